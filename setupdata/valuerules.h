// Rules for the values of a setup record that the installer and the
// uninstaller act on: folders, key names, the association, service names and
// the programs that shortcuts and the association start.
//
// One rule each, shared: the uninstall refuses a registry value that breaks
// its rule before deleting anything, the installer picks programs by these
// rules, and wrenpack build refuses a description whose values break them, so
// a maker learns at build time what a user would otherwise meet. Pure
// functions of their arguments: no system calls, so the tool can use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setupdata/records.h"

namespace wren {

// text up to its first zero character: what the system calls will see.
std::string uptozero(const std::string& text);
std::wstring uptozero(const std::wstring& text);

// An absolute folder path split into its root ("C:" or "\\server\share")
// and its components, with "." and ".." resolved, repeated backslashes
// collapsed and the trailing dots and blanks that Windows drops removed.
template <typename Char>
struct tpathparts {
    using tstring = std::basic_string<Char>;
    tstring root;
    std::vector<tstring> components;

    // root and components joined by backslashes; a root alone ends with one
    tstring text() const {
        tstring result = root;
        if (components.empty()) return result + Char('\\');
        for (const tstring& component : components) result += Char('\\') + component;
        return result;
    }
};

// Nothing when path is empty, relative (also "\x" and "C:x"), a device path,
// holds a wildcard or a character no file name may hold, or climbs above its
// root with "..".
template <typename Char>
std::optional<tpathparts<Char>> splitfullpathof(const std::basic_string<Char>& path);
inline std::optional<tpathparts<wchar_t>> splitfullpath(const std::wstring& path) { return splitfullpathof(path); }
inline std::optional<tpathparts<char16_t>> splitfullpath(const std::u16string& path) { return splitfullpathof(path); }

// The Start Menu group ("\Maker\Product"), used both below the Programs
// folder and, as the "Startpath" value, below HKEY_CURRENT_USER\software:
// refused when it is empty once its backslashes are removed, holds "..", or
// begins with one of the keys Windows itself keeps below the user's software
// key (windowssoftwarekeys), which the uninstall would otherwise delete.
template <typename Char>
bool startpathsafeof(const std::basic_string<Char>& startpath);
inline bool startpathsafe(const std::wstring& startpath) { return startpathsafeof(startpath); }
inline bool startpathsafe(const std::u16string& startpath) { return startpathsafeof(startpath); }

// The default install folder below Program Files ("\Maker\Product"): it
// begins with a backslash and names a folder strictly below Program Files,
// so no "..", no drive, no network path, no character a folder name may not
// hold, and at least one folder name; and not a folder that programs share
// there (programfilessharedfolders), which the destination page and the
// uninstall refuse.
template <typename Char>
bool defaultfoldersafeof(const std::basic_string<Char>& folder);
inline bool defaultfoldersafe(const std::u16string& folder) { return defaultfoldersafeof(folder); }

// The settings folder name below the application-data folder: one plain
// folder name, not "." or "..", no separator, drive or wildcard character,
// not empty once the trailing dots and blanks Windows drops are removed.
bool settingsnamesafe(const std::string& name);

// The file extension of the association: ".ext", no backslash.
bool extensionsafe(const std::string& extension);

// The file-type class key the installer writes for every association; the
// extension opens with the product only when the record's progid names it.
constexpr const char* associationclass = "Orvella.QPK";

// The file-type class the extension points to: one key name, no backslash,
// not an extension itself, not "*" nor one of the class root's COM trees.
bool classnamesafe(const std::string& classname);

// progid names the class the installer writes (key names ignore ASCII case).
inline bool progidnamesassociationclass(const std::string& progid) {
    const std::string wanted = associationclass;
    if (progid.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < progid.size(); ++i) {
        char a = progid[i], b = wanted[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// The last component of a product key (program or product name): refused
// when empty once its backslashes are removed, since the key would then be
// the shared parent key itself.
bool keynamesafe(const std::string& name);

// A Windows service name: not empty, neither "/" nor "\" in it.
inline bool servicenamesafe(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string("\\/\0", 3)) == std::string::npos;
}

// A shortcut table entry "file -arguments" as the installer splits it: the
// program is the text before the first "-", the arguments start with it.
// Without a "-" the whole entry is the program and there are no arguments.
// shortcutsplit is where the arguments start: the first "-", or the end.
inline std::size_t shortcutsplit(const std::string& entry) {
    const std::size_t dash = entry.find('-');
    return dash == std::string::npos ? entry.size() : dash;
}
inline std::string shortcutprogram(const std::string& entry) { return entry.substr(0, shortcutsplit(entry)); }
inline std::string shortcutarguments(const std::string& entry) { return entry.substr(shortcutsplit(entry)); }

// Which program opens the associated files, as the installer picks it:
// mainprogram when assocexe equals exename, else the first shortcut slot
// (0 to 5) whose entry equals assocexe; both compared exactly. Nothing when
// no program matches: the installer then writes no association at all.
constexpr int mainprogram = -1;
std::optional<int> associationprogram(const tsetupconfig& config);

// The rules over both wide string types are templates defined here, so that
// a program carries only the instances it uses: the installer's size counts.
// Keys directly below HKEY_CURRENT_USER\software that Windows keeps: file
// associations, its own settings, policies, the 32-bit view, clients and
// registered programs. Letter case is ignored.
constexpr const char* windowssoftwarekeys[] = {"Classes", "Microsoft", "Policies", "Wow6432Node",
                                               "Clients", "RegisteredApplications", "AppDataLow"};

// Folders directly below Program Files that programs share.
constexpr const char* programfilessharedfolders[] = {"Common Files"};

namespace valuerulesdetail {

// Read as a C string, the text ends at its first zero.
template <typename S>
S uptozero(const S& text) {
    return S(text.c_str());
}

// Compared in place, character by character: no string is made of ascii.
template <typename S>
bool startswith(const S& text, const char* ascii) {
    using Char = typename S::value_type;
    for (std::size_t i = 0; ascii[i] != '\0'; ++i)
        if (i >= text.size() || text[i] != Char(ascii[i])) return false;
    return true;
}

template <typename S>
bool equalsascii(const S& text, const char* ascii) {
    return text.size() == std::char_traits<char>::length(ascii) && startswith(text, ascii);
}

// text equals ascii with ASCII letters compared without regard to case.
template <typename S>
bool equalsasciinocase(const S& text, const char* ascii) {
    const std::size_t length = std::char_traits<char>::length(ascii);
    if (text.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        auto a = static_cast<std::uint32_t>(text[i]);
        auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(ascii[i]));
        if (a >= 'a' && a <= 'z') a -= 'a' - 'A';
        if (b >= 'a' && b <= 'z') b -= 'a' - 'A';
        if (a != b) return false;
    }
    return true;
}

template <typename S, std::size_t N>
bool inlist(const S& text, const char* const (&list)[N]) {
    for (const char* entry : list)
        if (equalsasciinocase(text, entry)) return true;
    return false;
}

// Windows drops trailing dots and blanks of every path component.
template <typename S>
S withouttrailingdots(S text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

// Characters no file or folder name may hold, besides the separators.
template <typename Char>
bool forbiddennamechar(Char c) {
    if (static_cast<std::uint32_t>(c) < 32) return true;
    switch (c) {
    case '*': case '?': case '"': case '<': case '>': case '|': case ':':
        return true;
    default:
        return false;
    }
}

template <typename S>
std::vector<S> splitbackslash(const S& text) {
    std::vector<S> parts(1);
    for (auto c : text) {
        if (c == '\\') parts.emplace_back();
        else parts.back().push_back(c);
    }
    return parts;
}

}  // namespace valuerulesdetail

template <typename Char>
std::optional<tpathparts<Char>> splitfullpathof(const std::basic_string<Char>& input) {
    using namespace valuerulesdetail;
    using S = std::basic_string<Char>;
    S path = valuerulesdetail::uptozero(input);
    for (Char& c : path)
        if (c == '/') c = '\\';

    // Where the root begins after its prefix, and whether it names a share.
    std::size_t at = 0;
    bool unc = false;
    if (startswith(path, "\\\\?\\UNC\\")) {
        unc = true;
        at = 8;
    } else if (startswith(path, "\\\\?\\")) {
        at = 4;
    } else if (startswith(path, "\\\\.\\") || startswith(path, "\\??\\")) {
        return std::nullopt;  // device namespace
    } else if (startswith(path, "\\\\")) {
        unc = true;
        at = 2;
    }
    // The text from at up to the next backslash or the end; at moves past
    // that backslash, so it lies beyond the end once the path is used up.
    auto next = [&path, &at] {
        std::size_t end = path.find(Char('\\'), at);
        if (end == S::npos) end = path.size();
        S part(path.data() + at, end - at);
        at = end + 1;
        return part;
    };
    auto nameable = [](const S& name) {
        for (Char c : name)
            if (forbiddennamechar(c)) return false;
        return true;
    };

    tpathparts<Char> result;
    if (unc) {
        const S server = next();
        if (at > path.size()) return std::nullopt;  // no share
        const S share = withouttrailingdots(next());
        if (server.empty() || share.empty() || equalsascii(server, ".") || equalsascii(server, "?") ||
            !nameable(server) || !nameable(share))
            return std::nullopt;
        result.root.assign(2, Char('\\'));
        result.root += server;
        result.root += Char('\\');
        result.root += share;
    } else {
        // Only "X:\..." is a full path; "X:name", "\name" and "name" depend
        // on the current drive or folder.
        if (path.size() < at + 3 || path[at + 1] != ':' || path[at + 2] != '\\') return std::nullopt;
        Char drive = path[at];
        if (drive >= 'a' && drive <= 'z') drive = static_cast<Char>(drive - 'a' + 'A');
        if (drive < 'A' || drive > 'Z') return std::nullopt;
        result.root = {drive, Char(':')};
        at += 3;
    }

    while (at <= path.size()) {
        S part = next();
        if (part.empty() || equalsascii(part, ".")) continue;
        if (equalsascii(part, "..")) {
            if (result.components.empty()) return std::nullopt;
            result.components.pop_back();
            continue;
        }
        S name = withouttrailingdots(std::move(part));
        if (name.empty() || !nameable(name)) return std::nullopt;
        result.components.push_back(std::move(name));
    }
    return result;
}

template <typename Char>
bool startpathsafeof(const std::basic_string<Char>& startpath) {
    using namespace valuerulesdetail;
    using S = std::basic_string<Char>;
    const S text = valuerulesdetail::uptozero(startpath);
    const Char dots[] = {'.', '.', 0};
    if (text.find(dots) != S::npos) return false;
    // The registry takes only the backslash as a separator: the first key
    // name runs from the first other character to the next backslash.
    const std::size_t first = text.find_first_not_of(Char('\\'));
    if (first == S::npos) return false;
    std::size_t end = text.find(Char('\\'), first);
    if (end == S::npos) end = text.size();
    if (inlist(std::basic_string_view<Char>(text.data() + first, end - first), windowssoftwarekeys)) return false;
    for (Char c : text)
        if (c != '\\' && c != '/') return true;
    return false;
}

template <typename Char>
bool defaultfoldersafeof(const std::basic_string<Char>& folder) {
    using namespace valuerulesdetail;
    std::basic_string<Char> text = valuerulesdetail::uptozero(folder);
    if (text.empty() || text[0] != '\\') return false;
    if (text.size() > 1 && (text[1] == '\\' || text[1] == '/')) return false;  // a network path
    for (Char& c : text)
        if (c == '/') c = '\\';
    std::vector<std::basic_string<Char>> names;
    for (const auto& part : splitbackslash(text)) {
        if (part.empty() || equalsascii(part, ".")) continue;
        const auto name = withouttrailingdots(part);
        if (name.empty()) return false;  // "..", "...", ". ." climb or vanish
        for (Char c : name)
            if (forbiddennamechar(c)) return false;
        names.push_back(name);
    }
    return !names.empty() && !(names.size() == 1 && inlist(names[0], programfilessharedfolders));
}

}  // namespace wren
