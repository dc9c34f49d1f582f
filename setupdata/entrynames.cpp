#include "setupdata/entrynames.h"

namespace wren {
namespace {

bool isseparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t upperascii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool isdevice(std::u16string_view name) {
    // Windows opens the device whatever follows the first dot, and drops
    // blanks before that dot.
    std::u16string_view stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
    if (stem.size() < 3 || stem.size() > 7) return false;
    char16_t s[7];
    for (std::size_t i = 0; i < stem.size(); ++i) s[i] = upperascii(stem[i]);
    const std::u16string_view upper(s, stem.size());
    for (std::u16string_view plain : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (upper == plain) return true;
    if (upper.size() == 4 && (upper.substr(0, 3) == u"COM" || upper.substr(0, 3) == u"LPT")) {
        const char16_t digit = upper[3];
        // Current Windows reads the superscript one, two and three as digits too.
        return (digit >= u'0' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    }
    return false;
}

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
    if (name.find_first_not_of(u". ") == std::u16string_view::npos) return tnamefault::dots;
    if (isdevice(name)) return tnamefault::device;
    if (windows && (name.back() == u'.' || name.back() == u' ')) return tnamefault::trailing;
    return tnamefault::none;
}

std::u16string_view nextfolderpart(std::u16string_view& rest) {
    while (!rest.empty() && isseparator(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isseparator(rest[end])) ++end;
    std::u16string_view part = rest.substr(0, end);
    rest.remove_prefix(end);
    return part;
}

tnamefault checkrelfolder(std::u16string_view folder, tnamerules rules, std::u16string_view* badpart) {
    if (folder.empty()) return tnamefault::none;
    // "\sub\..." below the destination; "sub" would be a sibling of it.
    if (folder[0] != u'\\') return tnamefault::notrelative;
    if (folder.size() > 1 && isseparator(folder[1])) return tnamefault::network;
    return checkparts(folder.substr(1), rules, badpart);
}

tnamefault checkabsfolder(std::u16string_view folder, tnamerules rules, std::u16string_view* badpart) {
    const bool drive = folder.size() >= 3 && upperascii(folder[0]) >= u'A' && upperascii(folder[0]) <= u'Z' &&
                       folder[1] == u':' && isseparator(folder[2]);
    if (!drive) return tnamefault::notdrive;
    return checkparts(folder.substr(3), rules, badpart);
}

}  // namespace wren
