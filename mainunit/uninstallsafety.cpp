#include "mainunit/uninstallsafety.h"

#include <windows.h>
#include <shlobj.h>

namespace wren {

namespace {

bool startswith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Upper case as the file system compares names.
std::wstring foldcase(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

std::string foldcase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Windows drops trailing dots and blanks of every path component.
template <typename S>
S withouttrailingdots(S text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

bool forbiddennamechar(wchar_t c) {
    if (c < 32) return true;
    switch (c) {
    case '*': case '?': case '"': case '<': case '>': case '|': case ':':
        return true;
    default:
        return false;
    }
}

std::vector<std::wstring> splitbackslash(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : text) {
        if (c == L'\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    parts.push_back(part);
    return parts;
}

// Full text of path folded for comparison, or empty when path is no full path.
std::wstring comparable(const std::wstring& path) {
    auto full = splitfullpath(path);
    return full ? foldcase(full->text()) : std::wstring();
}

// a equals b or holds it.
bool equalsorholds(const std::wstring& a, const std::wstring& b) {
    return a == b || startswith(b, a + L"\\");
}

}  // namespace

std::wstring tfullpath::text() const {
    std::wstring result = root;
    if (components.empty()) return result + L"\\";
    for (const std::wstring& component : components) result += L"\\" + component;
    return result;
}

std::optional<tfullpath> splitfullpath(const std::wstring& input) {
    std::wstring path = uptozero(input);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';

    bool unc = false;
    std::wstring rest;
    if (startswith(path, L"\\\\?\\UNC\\")) {
        unc = true;
        rest = path.substr(8);
    } else if (startswith(path, L"\\\\?\\")) {
        rest = path.substr(4);
    } else if (startswith(path, L"\\\\.\\") || startswith(path, L"\\??\\")) {
        return std::nullopt;  // device namespace
    } else if (startswith(path, L"\\\\")) {
        unc = true;
        rest = path.substr(2);
    } else {
        rest = path;
    }

    tfullpath result;
    std::vector<std::wstring> parts;
    if (unc) {
        parts = splitbackslash(rest);
        if (parts.size() < 2) return std::nullopt;
        const std::wstring server = parts[0], share = withouttrailingdots(parts[1]);
        if (server.empty() || share.empty() || server == L"." || server == L"?") return std::nullopt;
        for (wchar_t c : server + share)
            if (forbiddennamechar(c)) return std::nullopt;
        result.root = L"\\\\" + server + L"\\" + share;
        parts.erase(parts.begin(), parts.begin() + 2);
    } else {
        // Only "X:\..." is a full path; "X:name", "\name" and "name" depend
        // on the current drive or folder.
        if (rest.size() < 3 || rest[1] != L':' || rest[2] != L'\\') return std::nullopt;
        wchar_t drive = rest[0];
        if (drive >= L'a' && drive <= L'z') drive = static_cast<wchar_t>(drive - L'a' + L'A');
        if (drive < L'A' || drive > L'Z') return std::nullopt;
        result.root = std::wstring(1, drive) + L":";
        parts = splitbackslash(rest.substr(3));
    }

    for (const std::wstring& part : parts) {
        if (part.empty() || part == L".") continue;
        if (part == L"..") {
            if (result.components.empty()) return std::nullopt;
            result.components.pop_back();
            continue;
        }
        std::wstring name = withouttrailingdots(part);
        if (name.empty()) return std::nullopt;
        for (wchar_t c : name)
            if (forbiddennamechar(c)) return std::nullopt;
        result.components.push_back(name);
    }
    return result;
}

bool foldersafe(const std::wstring& folder, const tprotectedfolders& protect) {
    auto full = splitfullpath(folder);
    if (!full || full->components.empty()) return false;  // nothing, or a drive or share root
    const std::wstring target = foldcase(full->text());
    for (const std::wstring& shared : protect.shared) {
        std::wstring other = comparable(shared);
        if (!other.empty() && equalsorholds(target, other)) return false;
    }
    for (const std::wstring& tree : protect.systemtrees) {
        std::wstring other = comparable(tree);
        if (!other.empty() && (equalsorholds(target, other) || equalsorholds(other, target))) return false;
    }
    return true;
}

bool startpathsafe(const std::wstring& startpath) {
    std::wstring text = uptozero(startpath);
    if (text.find(L"..") != std::wstring::npos) return false;
    return text.find_first_not_of(L"\\/") != std::wstring::npos;
}

bool settingsnamesafe(const std::string& name) {
    std::string text = uptozero(name);
    if (withouttrailingdots(text).empty()) return false;  // also "." and ".."
    for (char c : text)
        if (c == '\\' || c == '/' || forbiddennamechar(static_cast<wchar_t>(static_cast<unsigned char>(c))))
            return false;
    return true;
}

bool extensionsafe(const std::string& extension) {
    std::string text = uptozero(extension);
    return text.size() >= 2 && text[0] == '.' && text.find('\\') == std::string::npos;
}

bool classnamesafe(const std::string& classname) {
    std::string text = uptozero(classname);
    if (text.empty() || text[0] == '.' || text.find('\\') != std::string::npos) return false;
    const std::string folded = foldcase(text);
    for (const char* shared : {"*", "CLSID", "INTERFACE", "TYPELIB", "APPID"})
        if (folded == shared) return false;
    return true;
}

bool keynamesafe(const std::string& name) {
    return uptozero(name).find_first_not_of('\\') != std::string::npos;
}

bool shortcutpathsafe(const std::wstring& path) {
    auto full = splitfullpath(path);
    if (!full || full->components.empty()) return false;
    const std::wstring name = foldcase(full->components.back());
    return name.size() > 4 && name.compare(name.size() - 4, 4, L".LNK") == 0;
}

std::string uptozero(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

std::wstring uptozero(const std::wstring& text) {
    return text.substr(0, text.find(L'\0'));
}

namespace {

void addfolder(std::vector<std::wstring>& list, const std::wstring& folder) {
    if (folder.empty()) return;
    list.push_back(folder);
    std::wstring longform = longfolderpath(folder);
    if (longform != folder) list.push_back(longform);
}

void addshellfolder(std::vector<std::wstring>& list, int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) addfolder(list, buffer);
}

void addenvironmentfolder(std::vector<std::wstring>& list, const wchar_t* name) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) addfolder(list, buffer);
}

}  // namespace

std::wstring longfolderpath(const std::wstring& path) {
    std::wstring text = uptozero(path);
    DWORD size = GetLongPathNameW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring result(size, L'\0');
    DWORD written = GetLongPathNameW(text.c_str(), &result[0], size);
    if (written == 0 || written >= size) return text;
    result.resize(written);
    return result;
}

tprotectedfolders currentprotectedfolders() {
    tprotectedfolders protect;
    for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
                      CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY,
                      CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS,
                      CSIDL_COMMON_PROGRAMS, CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_APPDATA,
                      CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS})
        addshellfolder(protect.shared, csidl);
    // A 32-bit process sees the 32-bit Program Files folder through the shell;
    // the environment also names the 64-bit one.
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"CommonProgramFiles",
                                L"CommonProgramW6432", L"USERPROFILE", L"PUBLIC", L"ALLUSERSPROFILE"})
        addenvironmentfolder(protect.shared, name);

    addshellfolder(protect.systemtrees, CSIDL_WINDOWS);
    addshellfolder(protect.systemtrees, CSIDL_SYSTEM);
    wchar_t buffer[MAX_PATH] = {};
    UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) addfolder(protect.systemtrees, buffer);
    return protect;
}

}  // namespace wren
