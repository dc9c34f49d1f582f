#include "mainunit/uninstallsafety.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/optional.h"
#include "cmfunit/strings.h"

namespace wren {

namespace {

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

}  // namespace

bool foldersafe(const std::wstring& folder, const tprotectedfolders& protect) {
    auto full = splitfullpath(folder);
    if (!full || full->components.empty()) return false;  // nothing, or a drive or share root
    const std::wstring target = foldcase(full->text());
    for (const std::wstring& shared : protect.shared) {
        std::wstring other = comparable(shared);
        if (!other.empty() && folderholds(target, other)) return false;
    }
    for (const std::wstring& tree : protect.systemtrees) {
        std::wstring other = comparable(tree);
        if (!other.empty() && (folderholds(target, other) || folderholds(other, target))) return false;
    }
    return true;
}

bool shortcutpathsafe(const std::wstring& path) {
    auto full = splitfullpath(path);
    if (!full || full->components.empty()) return false;
    const std::wstring name = foldcase(full->components.back());
    return name.size() > 4 && name.rfind(L".LNK") == name.size() - 4;
}

namespace {

template <typename titem>
bool contains(const std::vector<titem>& list, const titem& item) {
    for (const titem& other : list)
        if (other == item) return true;
    return false;
}

// The shell and the environment name many folders twice, one of them at
// times in its short form: each is listed once (its long form is asked for
// once).
void addfolder(std::vector<std::wstring>& list, const std::wstring& folder) {
    if (folder.empty() || contains(list, folder)) return;
    list.push_back(folder);
    std::wstring longform = longfolderpath(folder);
    if (!contains(list, longform)) list.push_back(longform);
}

void addshellfolder(std::vector<std::wstring>& list, int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) addfolder(list, buffer);
}

void addenvironmentfolder(std::vector<std::wstring>& list, const char* name) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(fromansi(name).c_str(), buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) addfolder(list, buffer);
}

// The folder of the profiles and every folder directly inside it: each is
// some user's profile (the default and public ones too), whether or not that
// user has signed in here.
void addprofiles(std::vector<std::wstring>& list, const std::wstring& profiles) {
    if (profiles.empty()) return;
    addfolder(list, profiles);
    const std::wstring parent = addbackslash(profiles);
    WIN32_FIND_DATAW found;
    std::wstring pattern = parent;
    pattern += L'*';
    townedsearch search(FindFirstFileW(pattern.c_str(), &found));
    if (!search) return;
    do {
        const wchar_t* name = found.cFileName;
        const bool dots = name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));  // "." or ".."
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !dots) addfolder(list, parent + name);
    } while (FindNextFileW(search.get(), &found));
}

std::wstring profilesfolder() {
    if (!optionalfunctions.GetProfilesDirectoryW) return {};
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!optionalfunctions.GetProfilesDirectoryW(buffer, &length)) return {};
    return buffer;
}

void addid(std::vector<tfileid>& list, const std::wstring& path) {
    std::uint32_t error = 0;
    if (auto id = fileid(path, error))
        if (!contains(list, *id)) list.push_back(*id);
}

// The folders above full, nearest first, down to its root.
std::vector<std::wstring> parentsof(tfullpath full) {
    std::vector<std::wstring> parents;
    while (!full.components.empty()) {
        full.components.pop_back();
        parents.push_back(full.text());
    }
    return parents;
}

// Adds folder and every folder above it to holders. Most folders share
// their parents: a path in lookedup has been added already and is not opened
// again (each opening costs several look-ups of names).
void addholders(tprotectedfolders& protect, std::vector<std::wstring>& lookedup, const std::wstring& folder) {
    auto full = splitfullpath(folder);
    if (!full) return;
    auto add = [&](const std::wstring& path) {
        if (contains(lookedup, path)) return;
        lookedup.push_back(path);
        addid(protect.holders, path);
    };
    add(full->text());
    for (const std::wstring& parent : parentsof(*full)) add(parent);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }


}  // namespace

std::optional<tfileid> fileid(const std::wstring& path, std::uint32_t& error) {
    // No access beyond the attributes, every sharing mode: the check must
    // neither fail on nor disturb a folder another program has open.
    townedfile file(CreateFileW(uptozero(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !GetFileInformationByHandle(file.get(), &information)) {
        error = GetLastError();
        return std::nullopt;
    }
    return tfileid{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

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
    // Every CSIDL value fits in a byte.
    static const unsigned char sharedfolders[] = {
        CSIDL_PROGRAM_FILES,   CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,    CSIDL_PROGRAM_FILES_COMMONX86,
        CSIDL_PROFILE,         CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU,
        CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS,        CSIDL_COMMON_PROGRAMS,         CSIDL_STARTUP,
        CSIDL_COMMON_STARTUP,  CSIDL_APPDATA,          CSIDL_LOCAL_APPDATA,           CSIDL_COMMON_APPDATA,
        CSIDL_PERSONAL,        CSIDL_COMMON_DOCUMENTS};
    for (int csidl : sharedfolders) addshellfolder(protect.shared, csidl);
    // A 32-bit process sees the 32-bit Program Files folder through the shell;
    // the environment also names the 64-bit one.
    // The names are ASCII 8-bit texts, widened when read, in one block of
    // zero-ended texts that an empty one ends.
    for (const char* name = "ProgramFiles\0ProgramFiles(x86)\0ProgramW6432\0CommonProgramFiles\0"
                            "CommonProgramW6432\0USERPROFILE\0PUBLIC\0ALLUSERSPROFILE\0";
         *name; name += std::strlen(name) + 1)
        addenvironmentfolder(protect.shared, name);
    // The profiles: where the system keeps them, and where the current
    // user's lies.
    addprofiles(protect.shared, profilesfolder());
    wchar_t profile[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile) == S_OK)
        addprofiles(protect.shared, extractfolder(profile));

    addshellfolder(protect.systemtrees, CSIDL_WINDOWS);
    addshellfolder(protect.systemtrees, CSIDL_SYSTEM);
    wchar_t buffer[MAX_PATH] = {};
    UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) addfolder(protect.systemtrees, buffer);

    std::vector<std::wstring> lookedup;
    for (const std::wstring& tree : protect.systemtrees) {
        addid(protect.trees, tree);
        addholders(protect, lookedup, tree);
    }
    for (const std::wstring& folder : protect.shared) addholders(protect, lookedup, folder);
    return protect;
}

tfoldercheck checkfolder(const std::wstring& folder, const tprotectedfolders& protect) {
    tfoldercheck check{tfolderverdict::notfull, uptozero(folder)};
    auto full = splitfullpath(check.folder);
    if (!full) return check;  // notfull
    if (full->components.empty()) {
        check.verdict = tfolderverdict::root;
        return check;
    }
    const std::wstring text = full->text();
    check.verdict = tfolderverdict::shared;
    if (!foldersafe(text, protect) || !foldersafe(longfolderpath(text), protect)) return check;

    // A folder above it that is a system tree under another name (a link,
    // a drive made with subst, a network path to this machine).
    const std::vector<std::wstring> parents = parentsof(*full);
    auto inatree = [&] {
        std::uint32_t ignored = 0;
        for (const std::wstring& parent : parents)
            if (auto id = fileid(parent, ignored); id && contains(protect.trees, *id)) return true;
        return false;
    };

    // The folder as the system will see it when it is deleted.
    std::uint32_t error = 0;
    if (auto id = fileid(removebackslash(check.folder), error)) {
        if (contains(protect.holders, *id) || inatree()) return check;
        check.verdict = tfolderverdict::own;
        return check;
    }
    if (exists(text)) {
        check.verdict = tfolderverdict::uncheckable;
        check.error = error;
        return check;
    }
    if (inatree()) return check;
    // Gone, or on a drive or share that does not answer.
    if (!fileid(parents.back(), check.error)) {
        check.verdict = tfolderverdict::unreachable;
        return check;
    }
    check.error = 0;
    check.verdict = tfolderverdict::absent;
    return check;
}

std::wstring refusalreason(const tfoldercheck& check) {
    const wchar_t* lead = L"\"";  // before the folder
    const char* rest = "";          // after it: ASCII, widened once
    bool witherror = false;         // then the failure's reason and ")"
    switch (check.verdict) {
        case tfolderverdict::own:
        case tfolderverdict::absent:
            return {};
        case tfolderverdict::notfull:
            if (check.folder.empty()) return L"no folder is given";
            rest = "\" is not a complete folder path";
            break;
        case tfolderverdict::root:
            rest = "\" is the root of a drive or network share";
            break;
        case tfolderverdict::shared:
            rest = "\" is, holds or lies in a folder that Windows or other programs use";
            break;
        case tfolderverdict::uncheckable:
            rest = "\" cannot be opened to check which folder it is (";
            witherror = true;
            break;
        case tfolderverdict::unreachable:
            lead = L"the drive or network share of \"";
            rest = "\" cannot be reached (";
            witherror = true;
            break;
    }
    std::wstring text = lead;
    text += check.folder;
    text += fromansi(rest);
    if (witherror) {
        text += failurereason(check.error);
        text += L')';
    }
    return text;
}

std::wstring destinationrefusal(const std::wstring& folder) {
    const tfoldercheck check = checkfolder(folder, currentprotectedfolders());
    if (check.verdict == tfolderverdict::own || check.verdict == tfolderverdict::absent ||
        check.verdict == tfolderverdict::unreachable)
        return {};
    std::wstring reason = refusalreason(check);
    if (!reason.empty() && reason[0] >= L'a' && reason[0] <= L'z') reason[0] = static_cast<wchar_t>(reason[0] - 32);
    reason += L'.';
    return reason;
}

std::wstring serviceprogramfile(const std::wstring& commandline) {
    std::wstring text = uptozero(commandline);
    const std::size_t start = text.find_first_not_of(L' ');
    if (start == std::wstring::npos) return {};
    text.erase(text.begin(), text.begin() + start);
    // The program's text is cut from the line in place.
    if (text[0] == L'"') {
        const std::size_t close = text.find(L'"', 1);
        if (close == std::wstring::npos) return {};
        text.resize(close);
        text.erase(text.begin());
        return text;
    }
    const std::wstring upper = uppertext(text);
    const std::size_t exe = upper.find(L".EXE");
    if (exe != std::wstring::npos && (exe + 4 == text.size() || text[exe + 4] == L' ')) {
        text.resize(exe + 4);
        return text;
    }
    const std::size_t blank = text.find(L' ');
    if (blank != std::wstring::npos) text.resize(blank);
    return text;
}

bool pathinside(const std::wstring& path, const std::wstring& folder) {
    auto file = splitfullpath(path);
    auto within = splitfullpath(folder);
    if (!file || !within || within->components.empty()) return false;
    if (folderholds(foldcase(within->text()), foldcase(file->text())) && file->components.size() > within->components.size())
        return true;
    std::uint32_t error = 0;
    auto folderid = fileid(within->text(), error);
    if (!folderid) return false;
    for (const std::wstring& parent : parentsof(*file))
        if (auto id = fileid(parent, error); id && *id == *folderid) return true;
    return false;
}

}  // namespace wren
