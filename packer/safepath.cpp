#include "packer/safepath.h"

#include "packer/textcodec.h"

namespace wren {
namespace {

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension, and
// regardless of trailing spaces: Windows opens the device instead of a file.
bool isdevicename(const std::u16string& name) {
    std::u16string stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') stem.pop_back();
    for (auto& c : stem) c = upper(c);
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL" || stem == u"CONIN$" ||
        stem == u"CONOUT$")
        return true;
    if (stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0)) {
        char16_t d = stem[3];
        // Windows also treats the superscript digits 1, 2, 3 as port numbers.
        return (d >= u'1' && d <= u'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
    }
    return false;
}

std::string quoted(const std::u16string& s) { return "\"" + utf8fromutf16(s) + "\""; }

}  // namespace

std::string checkfilename(const std::u16string& name, tnamerules rules) {
    if (name.empty()) return "empty name";
    if (name == u"." || name == u"..") return quoted(name) + " is not a file name";
    for (char16_t c : name) {
        if (c == u'\\' || c == u'/') return quoted(name) + " holds a path separator";
        if (c == u':') return quoted(name) + " holds a colon (drive or stream name)";
        if (c < 0x20) return quoted(name) + " holds a control character";
        if (rules == tnamerules::windows &&
            (c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*'))
            return quoted(name) + " holds a character Windows does not allow in file names";
    }
    if (isdevicename(name)) return quoted(name) + " is a Windows device name";
    if (rules == tnamerules::windows && (name.back() == u'.' || name.back() == u' '))
        return quoted(name) + " ends with a dot or space, which Windows drops";
    return {};
}

std::string splitrelfolder(const std::u16string& folder, tnamerules rules,
                           std::vector<std::u16string>& parts) {
    parts.clear();
    if (folder.empty()) return {};
    if (folder[0] != u'\\')
        return "folder " + quoted(folder) + " does not begin with a backslash";
    if (folder.size() > 1 && (folder[1] == u'\\' || folder[1] == u'/'))
        return "folder " + quoted(folder) + " is a network (UNC) path";
    std::u16string part;
    auto flush = [&]() -> std::string {
        if (part.empty()) return {};  // "\a\\b" and a trailing backslash add nothing
        std::string why = checkfilename(part, rules);
        if (!why.empty()) return "folder " + quoted(folder) + ": " + why;
        parts.push_back(part);
        part.clear();
        return {};
    };
    for (std::size_t i = 1; i < folder.size(); ++i) {
        char16_t c = folder[i];
        if (c == u'\\' || c == u'/') {
            std::string why = flush();
            if (!why.empty()) return why;
        } else {
            part += c;
        }
    }
    return flush();
}

}  // namespace wren
