// File system helpers: wide or 8-bit calls by OS version, 64-bit positions
// where the system offers them. A helper that fails leaves the reason in
// lastfailure() (failure.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "cmfunit/handles.h"

namespace wren {

// An open file. It owns its handle: fileclose closes it, and so does the
// end of the record's scope when nobody did.
struct tfilehandle {
    townedfile handle;
    std::int16_t mode = 0;  // 0 = openread, 1 = createwrite
};

// A failed open leaves the record as it was; a successful one closes the
// file the record held before. createwrite replaces an existing file, also
// a hidden or system one (a read-only file is refused), and makes the
// folders it lies in; createwritefile does the same in a folder that exists.
// createnewfile creates a file only where none stands: it fails when a file
// (or folder) is there, without a look into the folder first.
bool openread(tfilehandle& file, const std::wstring& path);
bool createwrite(tfilehandle& file, const std::wstring& path);
bool createwritefile(tfilehandle& file, const std::wstring& path);
bool createnewfile(tfilehandle& file, const std::wstring& path);
std::uint32_t fileread(tfilehandle& file, void* buffer, std::uint32_t& count);
std::uint32_t filereadat(tfilehandle& file, void* buffer, std::uint32_t& count, std::int64_t position);
bool filewrite(tfilehandle& file, const void* buffer, std::uint32_t count);
// Closes the file; the record then holds none (a second close does nothing).
// False when the system reports that the close failed (data it still held
// could not be written).
bool fileclose(tfilehandle& file);
bool fileseek(tfilehandle& file, std::int64_t position);
std::int64_t filepos(tfilehandle& file);
std::int64_t filesize(tfilehandle& file);
bool fileeof(tfilehandle& file);
bool direxists(const std::wstring& path);
bool forcedirs(const std::wstring& path);
// Creates the folder path in a folder that exists, without asking first;
// false also when something stands there already.
bool makefolder(const std::wstring& path);
bool removedir(const std::wstring& path);
bool fileexists(const std::wstring& path);
bool isdevicename(const std::string& path);
// The attributes of an open file, asked through its handle (no look-up of
// its path); INVALID_FILE_ATTRIBUTES when the system does not say (before
// Windows Vista).
std::uint32_t fileattributes(tfilehandle& file);
void setattributes(const std::wstring& path, std::uint32_t attributes);
bool removefile(const std::wstring& path);
// Renames a file or folder; refuses when to exists. Within one volume the
// file keeps its bytes, attributes and times.
bool renamefile(const std::wstring& from, const std::wstring& to);
// Writes what the system still holds of the file to the disk.
bool fileflush(tfilehandle& file);

}  // namespace wren
