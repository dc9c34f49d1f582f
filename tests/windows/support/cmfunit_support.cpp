/*
 * The shared test helpers come in several groups. Two scope guards copy a global struct when built
 * and write it back when destroyed. File and folder helpers rest on Win32 calls. freshfolder calls
 * removetree first to clear what an earlier run with the same process id left behind. filestate
 * uses readwhole for the bytes. findownbox walks the top-level windows with EnumWindows; it passes
 * its search struct to matchbox through the LPARAM, and the walk stops at the first match.
 */
#include "support/cmfunit_support.h"

#include <windows.h>

#include <vector>

#include "cmfunit/handles.h"

namespace cmfunittest {

// The whole testseams struct is saved, so anything changed while the guard lives, not only the
// version fields, is undone by the destructor.
tforcedversion::tforcedversion(bool atleast50, bool atleast52) : saved_(wren::testseams) {
    wren::testseams.forceversion = true;
    wren::testseams.atleast50 = atleast50;
    wren::testseams.atleast52 = atleast52;
}

tforcedversion::~tforcedversion() { wren::testseams = saved_; }

tsavedoptionals::tsavedoptionals() : saved_(wren::optionalfunctions) {}
tsavedoptionals::~tsavedoptionals() { wren::optionalfunctions = saved_; }

void removetree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    wren::townedsearch search(FindFirstFileW((path + L"\\*").c_str(), &data));
    if (search) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = path + L"\\" + name;
            // Clearing read-only first lets DeleteFileW and RemoveDirectoryW remove the entry.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removetree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(search.get(), &data));
    }
    // RemoveDirectoryW removes only an empty folder, so it comes after the contents. Failures,
    // including a path that does not exist, are ignored.
    RemoveDirectoryW(path.c_str());
}

std::wstring freshfolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1] = {};
    // The temporary path ends in a backslash, so the name is appended directly.
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs running at the same time out of each other's folders.
    std::wstring folder = std::wstring(temp) + L"wren-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    removetree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string readwhole(const std::wstring& path) {
    // Sharing write access lets a file be read while another handle still has it open for writing.
    wren::townedfile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

void writewhole(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces an existing file. When the file cannot be opened, nothing is written.
    wren::townedfile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD done = 0;
    if (file) WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

tfilestate filestate(const std::wstring& path) {
    tfilestate state;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return state;
    state.attributes = data.dwFileAttributes;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return state;
    // The two 32-bit halves of the write time make one 64-bit count for comparison.
    state.written = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    state.bytes = readwhole(path);
    return state;
}

namespace {

struct tboxsearch {
    const wchar_t* caption;
    HWND found = nullptr;
};

BOOL CALLBACK matchbox(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<tboxsearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t classname[16] = {};
    GetClassNameW(window, classname, 16);
    // Windows of other processes, hidden windows and anything not of the dialog class used by
    // message boxes are passed over before the caption is asked for.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || lstrcmpW(classname, L"#32770") != 0)
        return TRUE;
    // Asked only of a box, whose thread answers: the caption of a window of
    // this process is a message to its thread, which may be the waiting one.
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    if (search.caption && lstrcmpW(caption, search.caption) != 0) return TRUE;
    search.found = window;
    // Returning FALSE stops EnumWindows at this window.
    return FALSE;
}

}  // namespace

HWND findownbox(const wchar_t* caption) {
    tboxsearch search{caption};
    EnumWindows(matchbox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace cmfunittest
