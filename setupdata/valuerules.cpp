/*
 * Checks single names from a setup record (settings folder, extension, class key, product key) and
 * picks the program for the association. Each rule first cuts its argument at the first zero
 * character with uptozero, so it judges only the text a system call would see.
 */
#include "setupdata/valuerules.h"

namespace wren {
namespace {

std::string foldascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::string uptozero(const std::string& text) { return valuerulesdetail::uptozero(text); }
std::wstring uptozero(const std::wstring& text) { return valuerulesdetail::uptozero(text); }

bool settingsnamesafe(const std::string& name) {
    const std::string text = uptozero(name);
    // Trailing dots and blanks are dropped first, so "...", ". ." and a name of blanks become
    // empty and are refused as well.
    if (valuerulesdetail::withouttrailingdots(text).empty()) return false;  // also "." and ".."
    for (char c : text)
        if (c == '\\' || c == '/' || valuerulesdetail::forbiddennamechar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool extensionsafe(const std::string& extension) {
    const std::string text = uptozero(extension);
    return text.size() >= 2 && text[0] == '.' && text.find('\\') == std::string::npos;
}

bool classnamesafe(const std::string& classname) {
    const std::string text = uptozero(classname);
    if (text.empty() || text[0] == '.' || text.find('\\') != std::string::npos) return false;
    // Only ASCII letters are folded, so "clsid" and "AppId" also match the shared trees.
    const std::string folded = foldascii(text);
    for (const char* shared : {"*", "CLSID", "INTERFACE", "TYPELIB", "APPID"})
        if (folded == shared) return false;
    return true;
}

bool keynamesafe(const std::string& name) {
    return uptozero(name).find_first_not_of('\\') != std::string::npos;
}

std::optional<int> associationprogram(const tsetupconfig& config) {
    const std::string program = config.assocexe.str();
    // exename is checked before the slots, so a program that is both exename and a shortcut entry
    // gives mainprogram.
    if (program == config.exename.str()) return mainprogram;
    for (int slot = 0; slot < 6; ++slot)
        if (config.shortcutfiles[slot].str() == program) return slot;
    return std::nullopt;
}

}  // namespace wren
