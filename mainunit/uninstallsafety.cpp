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

bool shortcutpathsafe(const std::wstring& path) {
    auto full = splitfullpath(path);
    if (!full || full->components.empty()) return false;
    const std::wstring name = foldcase(full->components.back());
    return name.size() > 4 && name.compare(name.size() - 4, 4, L".LNK") == 0;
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
