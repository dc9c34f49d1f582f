// Process and window helpers. The shell starts report nothing; one
// that fails leaves the reason in lastfailure() (failure.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace wren {

struct twindowinfo {
    HWND foundwindow = nullptr;
    std::string pattern;
};

void shellopen(HWND owner, const std::string& target);
void shellrun(const std::string& file);
// The same with the wide call (the 8-bit one before Windows 2000).
void shellrun(const std::wstring& file);
void shellrunquoted(const std::wstring& file, const std::wstring& parameters);
HWND findtitledwindow(const std::string& pattern);
BOOL CALLBACK findwindowproc(HWND window, LPARAM info);
std::string inttotext(std::int64_t value);

}  // namespace wren
