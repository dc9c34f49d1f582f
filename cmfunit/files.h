// File system helpers: wide or 8-bit calls by OS version, 64-bit positions
// where the system offers them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace wren {

struct tfilehandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::int16_t mode = 0;  // 0 = openread, 1 = createwrite
};

bool openread(tfilehandle& file, const std::wstring& path);
bool createwrite(tfilehandle& file, const std::wstring& path);
std::uint32_t fileread(tfilehandle& file, void* buffer, std::uint32_t& count);
std::uint32_t filereadat(tfilehandle& file, void* buffer, std::uint32_t& count, std::int64_t position);
bool filewrite(tfilehandle& file, const void* buffer, std::uint32_t count);
void fileclose(tfilehandle& file);
bool fileseek(tfilehandle& file, std::int64_t position);
std::int64_t filepos(tfilehandle& file);
std::int64_t filesize(tfilehandle& file);
bool fileeof(tfilehandle& file);
bool direxists(const std::wstring& path);
bool forcedirs(const std::wstring& path);
bool removedir(const std::wstring& path);
bool fileexists(const std::wstring& path);
bool isdevicename(const std::string& path);
void setattributes(const std::wstring& path, std::uint32_t attributes);
bool removefile(const std::wstring& path);

}  // namespace wren
