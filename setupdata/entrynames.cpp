/*
 * Judges the file names and folder paths of directory entries under the extraction or windows
 * rules, and returns the first fault found. checkentryname first scans every character for
 * separators, colons, control characters and, under windows rules only, forbidden characters. It
 * then tests, in order, for names made only of dots and blanks, for device names, and for a
 * trailing dot or blank (windows rules only). The folder checks test the prefix first: a leading
 * backslash for relative folders, a drive for absolute ones. They then split the rest with
 * nextfolderpart and run checkentryname on each part, stopping at the first part that is refused.
 */
#include "setupdata/entrynames.h"

#include <cstring>

namespace wren {
namespace {

bool isseparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Only a-z are mapped, so device matching ignores ASCII case alone; for example 'c' (0x63) becomes
// 'C' (0x43), and every other unit passes unchanged.
char16_t upperascii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool isdevice(std::u16string_view name) {
    // Windows opens the device whatever follows the first dot, and drops
    // blanks before that dot.
    std::size_t n = 0;
    while (n < name.size() && name[n] != u'.') ++n;
    while (n > 0 && name[n - 1] == u' ') --n;
    // n is now the stem length; only 3 (NUL) to 7 (CONOUT$) can match. For example, "nul .txt"
    // stops at the dot with n = 4, the blank is trimmed to n = 3, and the stem "NUL" matches.
    if (n < 3 || n > 7) return false;
    // Seven characters plus a zero; the zero fill terminates the stem at n, which strcmp relies
    // on.
    char stem[8] = {};
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = upperascii(name[i]);
        // Current Windows reads the superscript one, two and three as the
        // digits of a port; no other name holds a digit.
        if (c == 0x00B9) c = u'1';
        if (c == 0x00B2) c = u'2';
        if (c == 0x00B3) c = u'3';
        // No device name holds a zero or a non-ASCII unit after the superscript mapping, and
        // refusing them keeps the narrowing cast below lossless.
        if (c == 0 || c > 0x7F) return false;
        stem[i] = static_cast<char>(c);
    }
    static const char* const plainnames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* plain : plainnames)
        if (std::strcmp(stem, plain) == 0) return true;
    // COM and LPT need exactly one digit as the fourth character, so "COM¹" matches here as COM1
    // while "COM10" fails the length test.
    return n == 4 && (std::memcmp(stem, "COM", 3) == 0 || std::memcmp(stem, "LPT", 3) == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

// An empty name also yields true; checkentryname refuses empty names before calling this.
bool dotsandblanks(std::u16string_view name) {
    for (char16_t c : name)
        if (c != u'.' && c != u' ') return false;
    return true;
}

// Parts are checked in path order, and badpart points into the caller's string at the first
// refused part. A rest made only of separators has no parts and passes.
tnamefault checkparts(std::u16string_view rest, tnamerules rules, std::u16string_view* badpart) {
    for (std::u16string_view part = nextfolderpart(rest); !part.empty(); part = nextfolderpart(rest)) {
        const tnamefault fault = checkentryname(part, rules);
        if (fault != tnamefault::none) {
            if (badpart) *badpart = part;
            return fault;
        }
    }
    return tnamefault::none;
}

}  // namespace

// Character faults are reported in string order, so "a:b*" gives colon; under extraction rules the
// '*' would pass.
tnamefault checkentryname(std::u16string_view name, tnamerules rules) {
    const bool windows = rules == tnamerules::windows;
    if (name.empty()) return tnamefault::empty;
    for (char16_t c : name) {
        if (isseparator(c)) return tnamefault::separator;
        if (c == u':') return tnamefault::colon;
        if (c < 0x20) return tnamefault::control;
        if (windows && (c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*'))
            return tnamefault::forbidden;
    }
    // "..." and ". ." lead up a folder on some Windows versions, as ".." does.
    if (dotsandblanks(name)) return tnamefault::dots;
    // The device test runs under extraction rules as well, not only under windows rules.
    if (isdevice(name)) return tnamefault::device;
    // name is non-empty here, so back() is defined.
    if (windows && (name.back() == u'.' || name.back() == u' ')) return tnamefault::trailing;
    return tnamefault::none;
}

// Leading separators are skipped, so doubled separators yield no empty part. For "a//b", the first
// call returns "a" and leaves "//b"; the second returns "b" and leaves rest empty.
std::u16string_view nextfolderpart(std::u16string_view& rest) {
    while (!rest.empty() && isseparator(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isseparator(rest[end])) ++end;
    // The part is a view into the caller's string, not a copy.
    const std::u16string_view part(rest.data(), end);
    rest.remove_prefix(end);
    return part;
}

tnamefault checkrelfolder(std::u16string_view folder, tnamerules rules, std::u16string_view* badpart) {
    if (folder.empty()) return tnamefault::none;
    // "\sub\..." below the destination; "sub" would be a sibling of it.
    if (folder[0] != u'\\') return tnamefault::notrelative;
    // A second separator right after the leading backslash is tested before that backslash is
    // dropped, since dropping it would hide the pair.
    if (folder.size() > 1 && isseparator(folder[1])) return tnamefault::network;
    folder.remove_prefix(1);
    return checkparts(folder, rules, badpart);
}

tnamefault checkabsfolder(std::u16string_view folder, tnamerules rules, std::u16string_view* badpart) {
    // Only an ASCII letter, a colon and a separator open an absolute folder, so "C:" and "C:dir"
    // are notdrive. "C:\" with nothing after it passes with no parts.
    const bool drive = folder.size() >= 3 && upperascii(folder[0]) >= u'A' && upperascii(folder[0]) <= u'Z' &&
                       folder[1] == u':' && isseparator(folder[2]);
    if (!drive) return tnamefault::notdrive;
    folder.remove_prefix(3);
    return checkparts(folder, rules, badpart);
}

}  // namespace wren
