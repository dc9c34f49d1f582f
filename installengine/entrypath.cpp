#include "installengine/entrypath.h"

#include "cmfunit/strings.h"

namespace wren {
namespace {

std::wstring arraywide(const tutf16array& a) {
    std::u16string s = arraytext(a);
    return std::wstring(s.begin(), s.end());
}

wchar_t upperascii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool isdevice(const std::wstring& name) {
    // Windows maps these names to devices in every folder, whatever the
    // extension; trailing blanks before the dot do not change that.
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = upperascii(c);
    static const wchar_t* const plain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* p : plain)
        if (base == p) return true;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        wchar_t d = base[3];
        // Superscript one, two and three count as digits here.
        return (d >= L'0' && d <= L'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
    }
    return false;
}

// Every part of a folder path (split at either separator) that is not empty
// must be a safe name.
bool safeparts(const std::wstring& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring part = path.substr(start, end - start);
        if (!part.empty() && !safepathpart(part)) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool safepathpart(const std::wstring& name) {
    if (name.empty()) return false;
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return false;
    if (name.find_first_not_of(L". ") == std::wstring::npos) return false;
    for (wchar_t c : name)
        if (c < 0x20) return false;
    return !isdevice(name);
}

bool entrytargetfolder(const std::wstring& destfolder, const tfileentry& entry, std::wstring& folder) {
    folder.clear();
    if (!safepathpart(arraywide(entry.filename))) return false;
    if (!destfolder.empty()) {
        std::wstring rel = arraywide(entry.relfolder);
        if (!rel.empty()) {
            // Either "\sub\..." below the folder, never "sub" (a sibling of
            // the folder) and never "\\server" (a UNC path).
            if (rel[0] != L'\\' || (rel.size() > 1 && (rel[1] == L'\\' || rel[1] == L'/'))) return false;
            if (!safeparts(rel)) return false;
        }
        folder = addbackslash(removebackslash(destfolder) + rel);
        return true;
    }
    std::wstring abs = arraywide(entry.absfolder);
    // Without an install folder the entry names its own: a drive path only.
    bool drive = abs.size() >= 3 && ((abs[0] >= L'A' && abs[0] <= L'Z') || (abs[0] >= L'a' && abs[0] <= L'z')) &&
                 abs[1] == L':' && (abs[2] == L'\\' || abs[2] == L'/');
    if (!drive || !safeparts(abs.substr(3))) return false;
    folder = addbackslash(abs);
    return true;
}

std::wstring unsafeentrymessage(const tfileentry& entry) {
    std::wstring where = arraywide(entry.relfolder);
    if (where.empty()) where = arraywide(entry.absfolder);
    if (!where.empty()) where = addbackslash(where);
    return L"Refused a file whose name leads outside the install folder (" + where + arraywide(entry.filename) +
           L")";
}

}  // namespace wren
