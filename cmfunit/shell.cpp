#include "cmfunit/shell.h"

#include <shellapi.h>
#include <stdlib.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

std::string lowerascii(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// ShellExecute gives a value above 32 when it started the program; on
// failure the system's error code is the thread's last error.
void shellexecuted(HINSTANCE result) {
    if (reinterpret_cast<INT_PTR>(result) <= 32) failedcall(tcall::shellexecute);
}

}  // namespace

void shellopen(HWND owner, const std::string& target) {
    shellexecuted(ShellExecuteA(owner, "open", target.c_str(), nullptr, nullptr, SW_SHOW));
}

void shellrun(const std::string& file) {
    shellexecuted(ShellExecuteA(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOW));
}

void shellrun(const std::wstring& file) {
    shellexecuted(osatleast50() ? ShellExecuteW(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOW)
                                : ShellExecuteA(nullptr, nullptr, toansi(file).c_str(), nullptr, nullptr, SW_SHOW));
}

void shellrunquoted(const std::wstring& file, const std::wstring& parameters) {
    const std::wstring quoted = L"\"" + file + L"\"";
    shellexecuted(osatleast50() ? ShellExecuteW(nullptr, nullptr, quoted.c_str(), parameters.c_str(), nullptr, SW_SHOW)
                                : ShellExecuteA(nullptr, nullptr, toansi(quoted).c_str(), toansi(parameters).c_str(),
                                                nullptr, SW_SHOW));
}

HWND findtitledwindow(const std::string& pattern) {
    if (pattern.empty()) return nullptr;
    twindowinfo info;
    info.pattern = pattern;
    EnumWindows(findwindowproc, reinterpret_cast<LPARAM>(&info));
    return info.foundwindow;
}

BOOL CALLBACK findwindowproc(HWND window, LPARAM parameter) {
    auto* info = reinterpret_cast<twindowinfo*>(parameter);
    char title[256];
    int length = GetWindowTextA(window, title, sizeof title);
    if (length <= 0) return TRUE;
    std::wstring widetitle = fromansi(lowerascii(std::string(title, static_cast<std::size_t>(length))));
    std::wstring widepattern = fromansi(lowerascii(info->pattern));
    if (!matchwildcard(widepattern, widetitle)) return TRUE;
    info->foundwindow = window;
    return FALSE;
}

std::string inttotext(std::int64_t value) {
    // The C runtime's own conversion: a 64-bit division of our own would
    // bring the compiler's helpers for it.
    char digits[24];
    return _i64toa(value, digits, 10);
}

}  // namespace wren
