/*
 * Win32 file and folder helpers. Each one uses the wide calls from Windows 2000 on and converts
 * paths with toansi for the 8-bit calls before that. Most report success as a Boolean or a value
 * and, on failure, record the failing call and its error through failedcall so a caller can read
 * it back. tfilehandle carries the open handle and a mode, set to 0 for reading and 1 for writing.
 * Seeking, position and size use the optional 64-bit functions when the system has them and fall
 * back to the 32-bit calls otherwise. Folder creation makes each missing parent first.
 */
#include "cmfunit/files.h"

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/optional.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

// The wide calls from Windows 2000 on, the 8-bit ones before.
bool widecalls() { return osatleast50(); }

// Opens path into file (mode as given); the record stays as it was when
// the system refuses.
bool openfile(tfilehandle& file, const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
              std::int16_t mode) {
    HANDLE handle =
        widecalls() ? CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
               : CreateFileA(toansi(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    // failedcall records CreateFile with GetLastError and returns false. file keeps whatever
    // handle and mode it had.
    if (handle == INVALID_HANDLE_VALUE) return failedcall(tcall::createfile);
    file.handle.attach(handle);
    // Callers here pass 0 for the read opening and 1 for both write openings.
    file.mode = mode;
    return true;
}

// Attributes of the first match of path, or false when nothing matches.
bool findfirst(const std::wstring& path, DWORD& attributes) {
    townedsearch search;
    if (widecalls()) {
        WIN32_FIND_DATAW data;
        search.attach(FindFirstFileW(path.c_str(), &data));
        attributes = data.dwFileAttributes;
    } else {
        WIN32_FIND_DATAA data;
        search.attach(FindFirstFileA(toansi(path).c_str(), &data));
        attributes = data.dwFileAttributes;
    }
    // Success is judged by whether the search opened, so a path with wildcards counts as present
    // when anything matches.
    return search.isopen();
}

// Only ASCII letters are folded, which is all the device-name comparison needs.
char upperascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value filepos and filesize return when the system refuses.
constexpr std::int64_t failedposition = -1;

}  // namespace

// Other openers may read the file while this handle is open; writers are refused.
bool openread(tfilehandle& file, const std::wstring& path) {
    return openfile(file, path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
}

bool createwrite(tfilehandle& file, const std::wstring& path) {
    // The folder chain is made first. Its result is not checked, so a missing folder shows up as
    // the open's own createfile failure.
    std::wstring folder = extractfolder(path);
    if (!folder.empty()) forcedirs(folder);
    return createwritefile(file, path);
}

bool createwritefile(tfilehandle& file, const std::wstring& path) {
    // CREATE_ALWAYS refuses to replace a hidden or system file unless the
    // new one keeps those attributes; a read-only file stays refused.
    const DWORD existing = widecalls() ? GetFileAttributesW(path.c_str()) : GetFileAttributesA(toansi(path).c_str());
    constexpr DWORD hiddenorsystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // Example: a hidden, archive file becomes archive only; a file that is only hidden gets
    // FILE_ATTRIBUTE_NORMAL, because no attribute bits would remain. Folders are left alone.
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (existing & hiddenorsystem) != 0)
        setattributes(path, (existing & ~hiddenorsystem) != 0 ? existing & ~hiddenorsystem : FILE_ATTRIBUTE_NORMAL);
    // Share mode 0 opens exclusively; CREATE_ALWAYS truncates an existing file.
    return openfile(file, path, GENERIC_WRITE, 0, CREATE_ALWAYS, 1);
}

bool createnewfile(tfilehandle& file, const std::wstring& path) {
    // CREATE_NEW fails when path already exists, recorded as a createfile failure.
    return openfile(file, path, GENERIC_WRITE, 0, CREATE_NEW, 1);
}

// count goes in as the bytes wanted and comes back as the bytes read. A short or zero count is not
// a failure: only a refused call records one and sets count to 0.
std::uint32_t fileread(tfilehandle& file, void* buffer, std::uint32_t& count) {
    DWORD done = 0;
    if (!ReadFile(file.handle.get(), buffer, count, &done, nullptr)) {
        failedcall(tcall::readfile);
        count = 0;
        return 0;
    }
    count = done;
    return done;
}

std::uint32_t filereadat(tfilehandle& file, void* buffer, std::uint32_t& count, std::int64_t position) {
    // A failed seek returns 0 with count left as given, and the seek's failure recorded.
    if (!fileseek(file, position)) return 0;
    return fileread(file, buffer, count);
}

bool filewrite(tfilehandle& file, const void* buffer, std::uint32_t count) {
    DWORD done = 0;
    // done below count is recorded as ERROR_DISK_FULL against WriteFile.
    if (!WriteFile(file.handle.get(), buffer, count, &done, nullptr)) return failedcall(tcall::writefile);
    // A write the system cuts short has run out of room.
    return done == count || failedcall(tcall::writefile, ERROR_DISK_FULL);
}

bool fileclose(tfilehandle& file) { return checkcall(file.handle.close(), tcall::closehandle); }

bool fileseek(tfilehandle& file, std::int64_t position) {
    // The 64-bit call is used whenever the system provides it, so the 2^31 limit below applies
    // only without it.
    if (optionalfunctions.SetFilePointerEx) {
        LARGE_INTEGER distance;
        distance.QuadPart = position;
        return checkcall(optionalfunctions.SetFilePointerEx(file.handle.get(), distance, nullptr, FILE_BEGIN),
                         tcall::setfilepointerex);
    }
    // The 32-bit call takes a signed distance: positions from 2^31 upwards
    // (and negative ones) cannot be reached and leave the position alone.
    if (position < 0 || position > 0x7fffffff) return failedcall(tcall::setfilepointer, ERROR_INVALID_PARAMETER);
    DWORD low = static_cast<DWORD>(position);
    // SetFilePointer returns the new low position, so on success it equals low. Example:
    // 0x7fffffff passes, while 0x80000000 was refused above.
    return SetFilePointer(file.handle.get(), static_cast<LONG>(low), nullptr, FILE_BEGIN) == low ||
           failedcall(tcall::setfilepointer);
}

std::int64_t filepos(tfilehandle& file) {
    if (optionalfunctions.SetFilePointerEx) {
        LARGE_INTEGER zero{};
        LARGE_INTEGER now{};
        if (!optionalfunctions.SetFilePointerEx(file.handle.get(), zero, &now, FILE_CURRENT)) {
            failedcall(tcall::setfilepointerex);
            return failedposition;
        }
        return now.QuadPart;
    }
    // 0xFFFFFFFF is also a valid low position, so only a last error changed by the call marks a
    // failure.
    SetLastError(NO_ERROR);
    DWORD now = SetFilePointer(file.handle.get(), 0, nullptr, FILE_CURRENT);
    if (now == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        failedcall(tcall::setfilepointer);
        return failedposition;
    }
    return static_cast<std::int64_t>(now);
}

std::int64_t filesize(tfilehandle& file) {
    if (optionalfunctions.GetFileSizeEx) {
        LARGE_INTEGER size{};
        if (!optionalfunctions.GetFileSizeEx(file.handle.get(), &size)) {
            failedcall(tcall::getfilesizeex);
            return failedposition;
        }
        return size.QuadPart;
    }
    SetLastError(NO_ERROR);
    // Only the low 32 bits of the size are asked for here; the same last-error test as in filepos
    // separates a real size from a failure.
    DWORD size = GetFileSize(file.handle.get(), nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        failedcall(tcall::getfilesize);
        return failedposition;
    }
    return static_cast<std::int64_t>(size);
}

bool fileeof(tfilehandle& file) { return filepos(file) >= filesize(file); }

bool direxists(const std::wstring& path) {
    // The trailing backslash is dropped so FindFirstFile matches the folder itself rather than its
    // contents.
    std::wstring p = removebackslash(path);
    if (p.size() == 2 && path[1] == L':') return true;  // a drive: no query
    DWORD attributes = 0;
    return findfirst(p, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool forcedirs(const std::wstring& path) {
    // Recurses up to the first existing ancestor, then makes each level on the way back. For
    // C:\a\b, the parent C:\a leads to the drive C:, which needs no query; C:\a and then C:\a\b
    // are made. Only the last level's success is returned.
    std::size_t last = path.rfind(L'\\');
    if (last != std::wstring::npos) {
        std::wstring parent(path.data(), last);
        if (!direxists(parent)) forcedirs(parent);
    }
    return direxists(path) || makefolder(path);
}

bool makefolder(const std::wstring& path) {
    return checkcall(
        widecalls() ? CreateDirectoryW(path.c_str(), nullptr) : CreateDirectoryA(toansi(path).c_str(), nullptr),
        tcall::createdirectory);
}

bool removedir(const std::wstring& path) {
    return checkcall(widecalls() ? RemoveDirectoryW(path.c_str()) : RemoveDirectoryA(toansi(path).c_str()),
                     tcall::removedirectory);
}

bool fileexists(const std::wstring& path) {
    // Device names are refused before any query, so a path naming one is never reported as a file.
    if (isdevicename(toansi(path))) return false;
    DWORD attributes = 0;
    return findfirst(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// COM1..COM4, LPT1..LPT9 or AUX, in any case, as the count characters at name.
bool devicename(const char* name, std::size_t count) {
    // Callers pass 3 or 4 characters. For three only AUX matches, so upper[3] is read only when
    // four were copied.
    char upper[4];
    for (std::size_t i = 0; i < count; ++i) upper[i] = upperascii(name[i]);
    // Examples: "aux" is a device and "LPT9" is one, but "COM5" is not.
    if (count == 3) return upper[0] == 'A' && upper[1] == 'U' && upper[2] == 'X';
    const char digit = upper[3];
    if (upper[0] == 'C' && upper[1] == 'O' && upper[2] == 'M') return digit >= '1' && digit <= '4';
    if (upper[0] == 'L' && upper[1] == 'P' && upper[2] == 'T') return digit >= '1' && digit <= '9';
    return false;
}

}  // namespace

bool isdevicename(const std::string& path) {
    // The whole path, or its part after the last backslash, is the name.
    const std::size_t n = path.size();
    const char* text = path.c_str();
    // "com3" alone matches, and so does "C:\dir\com3" through the backslash five characters from
    // the end. "C:\dir\com3.txt" does not.
    if ((n == 3 || n == 4) && devicename(text, n)) return true;
    return (n >= 5 && text[n - 5] == '\\' && devicename(text + n - 4, 4)) ||
           (n >= 4 && text[n - 4] == '\\' && devicename(text + n - 3, 3));
}

std::uint32_t fileattributes(tfilehandle& file) {
    // Only the basic information: GetFileInformationByHandle asks for more
    // (under Wine it looks up the file's name as well, which costs more than
    // setting the attributes through the path).
    FILE_BASIC_INFO information;
    // Without the optional function, or when it fails, INVALID_FILE_ATTRIBUTES is returned and no
    // failure is recorded.
    if (!optionalfunctions.GetFileInformationByHandleEx ||
        !optionalfunctions.GetFileInformationByHandleEx(file.handle.get(), FileBasicInfo, &information,
                                                        sizeof information))
        return INVALID_FILE_ATTRIBUTES;
    return information.FileAttributes;
}

void setattributes(const std::wstring& path, std::uint32_t attributes) {
    // A refusal is recorded, but the caller gets no result to test.
    checkcall(widecalls() ? SetFileAttributesW(path.c_str(), attributes)
                     : SetFileAttributesA(toansi(path).c_str(), attributes),
              tcall::setfileattributes);
}

bool removefile(const std::wstring& path) {
    return checkcall(widecalls() ? DeleteFileW(path.c_str()) : DeleteFileA(toansi(path).c_str()), tcall::deletefile);
}

bool renamefile(const std::wstring& from, const std::wstring& to) {
    // MoveFile is called with no flags, so it refuses when to already exists; that is recorded as
    // a movefile failure.
    return checkcall(widecalls() ? MoveFileW(from.c_str(), to.c_str())
                                 : MoveFileA(toansi(from).c_str(), toansi(to).c_str()),
                     tcall::movefile);
}

// Any refusal is recorded as FlushFileBuffers.
bool fileflush(tfilehandle& file) { return checkcall(FlushFileBuffers(file.handle.get()), tcall::flushfilebuffers); }

}  // namespace wren
