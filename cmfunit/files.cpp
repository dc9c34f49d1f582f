#include "cmfunit/files.h"

#include "cmfunit/cmdline.h"
#include "cmfunit/optional.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

bool wide() { return osatleast50(); }

HANDLE createfile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    if (wide())
        return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return CreateFileA(toansi(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Attributes of the first match of path, or false when nothing matches.
bool findfirst(const std::wstring& path, DWORD& attributes) {
    HANDLE search;
    if (wide()) {
        WIN32_FIND_DATAW data;
        search = FindFirstFileW(path.c_str(), &data);
        attributes = data.dwFileAttributes;
    } else {
        WIN32_FIND_DATAA data;
        search = FindFirstFileA(toansi(path).c_str(), &data);
        attributes = data.dwFileAttributes;
    }
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

char upperascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr std::int64_t failedposition = -1;

}  // namespace

bool openread(tfilehandle& file, const std::wstring& path) {
    HANDLE handle = createfile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file.handle = handle;
    file.mode = 0;
    return true;
}

bool createwrite(tfilehandle& file, const std::wstring& path) {
    std::wstring folder = extractfolder(path);
    if (!folder.empty()) forcedirs(folder);
    HANDLE handle = createfile(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file.handle = handle;
    file.mode = 1;
    return true;
}

std::uint32_t fileread(tfilehandle& file, void* buffer, std::uint32_t& count) {
    DWORD done = 0;
    if (!ReadFile(file.handle, buffer, count, &done, nullptr)) {
        count = 0;
        return 0;
    }
    count = done;
    return done;
}

std::uint32_t filereadat(tfilehandle& file, void* buffer, std::uint32_t& count, std::int64_t position) {
    if (!fileseek(file, position)) return 0;
    return fileread(file, buffer, count);
}

bool filewrite(tfilehandle& file, const void* buffer, std::uint32_t count) {
    DWORD done = 0;
    return WriteFile(file.handle, buffer, count, &done, nullptr) && done == count;
}

void fileclose(tfilehandle& file) { CloseHandle(file.handle); }

bool fileseek(tfilehandle& file, std::int64_t position) {
    if (optionalfunctions.SetFilePointerEx) {
        LARGE_INTEGER distance;
        distance.QuadPart = position;
        return optionalfunctions.SetFilePointerEx(file.handle, distance, nullptr, FILE_BEGIN) != 0;
    }
    // The 32-bit call takes a signed distance: positions from 2^31 upwards
    // (and negative ones) cannot be reached and leave the position alone.
    if (position < 0 || position > 0x7fffffff) return false;
    DWORD low = static_cast<DWORD>(position);
    return SetFilePointer(file.handle, static_cast<LONG>(low), nullptr, FILE_BEGIN) == low;
}

std::int64_t filepos(tfilehandle& file) {
    if (optionalfunctions.SetFilePointerEx) {
        LARGE_INTEGER zero{};
        LARGE_INTEGER now{};
        if (!optionalfunctions.SetFilePointerEx(file.handle, zero, &now, FILE_CURRENT)) return failedposition;
        return now.QuadPart;
    }
    SetLastError(NO_ERROR);
    DWORD now = SetFilePointer(file.handle, 0, nullptr, FILE_CURRENT);
    if (now == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return failedposition;
    return static_cast<std::int64_t>(now);
}

std::int64_t filesize(tfilehandle& file) {
    if (optionalfunctions.GetFileSizeEx) {
        LARGE_INTEGER size{};
        if (!optionalfunctions.GetFileSizeEx(file.handle, &size)) return failedposition;
        return size.QuadPart;
    }
    SetLastError(NO_ERROR);
    DWORD size = GetFileSize(file.handle, nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return failedposition;
    return static_cast<std::int64_t>(size);
}

bool fileeof(tfilehandle& file) { return filepos(file) >= filesize(file); }

bool direxists(const std::wstring& path) {
    std::wstring p = removebackslash(path);
    if (p.size() == 2 && path[1] == L':') return true;  // a drive: no query
    DWORD attributes = 0;
    return findfirst(p, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool forcedirs(const std::wstring& path) {
    std::size_t last = path.rfind(L'\\');
    if (last != std::wstring::npos) {
        std::wstring parent = path.substr(0, last);
        if (!direxists(parent)) forcedirs(parent);
    }
    if (direxists(path)) return true;
    if (wide()) return CreateDirectoryW(path.c_str(), nullptr) != 0;
    return CreateDirectoryA(toansi(path).c_str(), nullptr) != 0;
}

bool removedir(const std::wstring& path) {
    if (wide()) return RemoveDirectoryW(path.c_str()) != 0;
    return RemoveDirectoryA(toansi(path).c_str()) != 0;
}

bool fileexists(const std::wstring& path) {
    if (isdevicename(toansi(path))) return false;
    DWORD attributes = 0;
    return findfirst(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isdevicename(const std::string& path) {
    if (path.size() < 3) return false;
    std::string s;
    for (char c : path) s += upperascii(c);
    static const char* const names[] = {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3",
                                        "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "AUX"};
    for (const char* name : names)
        if (s == name) return true;
    char last = s.back();
    if (s.size() >= 5) {
        std::string before = s.substr(s.size() - 5, 4);
        if (before == "\\COM" && last >= '1' && last <= '4') return true;
        if (before == "\\LPT" && last >= '1' && last <= '9') return true;
    }
    return s.size() >= 4 && s.compare(s.size() - 4, 4, "\\AUX") == 0;
}

void setattributes(const std::wstring& path, std::uint32_t attributes) {
    if (wide())
        SetFileAttributesW(path.c_str(), attributes);
    else
        SetFileAttributesA(toansi(path).c_str(), attributes);
}

bool removefile(const std::wstring& path) {
    if (wide()) return DeleteFileW(path.c_str()) != 0;
    return DeleteFileA(toansi(path).c_str()) != 0;
}

}  // namespace wren
