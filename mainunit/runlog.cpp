#include "mainunit/runlog.h"

#include <windows.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/files.h"
#include "cmfunit/log.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "mainunit/exitcodes.h"

#ifndef WREN_PROGRAM_VERSION
#error "WREN_PROGRAM_VERSION (this program's version) is set by the build"
#endif

namespace wren {
namespace {

std::wstring number(std::int64_t value, std::size_t width = 1) {
    std::wstring text = fromansi(inttotext(value));
    while (text.size() < width) text = L"0" + text;
    return text;
}

std::wstring defaultlogpath(bool uninstallmode, const std::string& productname) {
    wchar_t folder[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH, folder) == 0) return {};
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::wstring name = productname.empty() ? L"Wrenlow" : cleanfilename(fromansi(productname));
    return addbackslash(folder) + name + (uninstallmode ? L" uninstall " : L" install ") + number(now.wYear, 4) +
           L"-" + number(now.wMonth, 2) + L"-" + number(now.wDay, 2) + L" " + number(now.wHour, 2) + L"-" +
           number(now.wMinute, 2) + L"-" + number(now.wSecond, 2) + L".log";
}

std::wstring windowsversion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return L"unknown";
    std::wstring text = number(info.dwMajorVersion) + L"." + number(info.dwMinorVersion) + L" build " +
                        number(info.dwBuildNumber);
    return info.szCSDVersion[0] ? text + L" " + info.szCSDVersion : text;
}

const wchar_t* meaning(int code) {
    switch (code) {
        case exitcode::success: return L"success";
        case exitcode::cancelled: return L"cancelled by the user";
        case exitcode::failed: return L"failed";
        case exitcode::alreadyrunning: return L"another installation of this product is running";
        case exitcode::damagedsetup: return L"the setup file cannot be read or is damaged";
        case exitcode::badcommandline: return L"bad command line";
        default: return L"";
    }
}

}  // namespace

void startrunlog(const toptions& options, bool uninstallmode, const std::string& productname,
                 const std::string& version) {
    if (!options.log || logging()) return;
    const std::wstring path = options.logfile.empty() ? defaultlogpath(uninstallmode, productname) : options.logfile;
    if (path.empty() || !openlog(path)) return;
    logevent(std::wstring(L"Wrenlow ") + fromansi(WREN_PROGRAM_VERSION) +
             (uninstallmode ? L" uninstaller" : L" installer") + (options.silent ? L", silent" : L""));
    logevent(L"Command line: " + std::wstring(GetCommandLineW()));
    logevent(L"Windows version: " + windowsversion());
    const std::wstring self = getparam(0);
    if (uninstallmode) {
        logevent(L"Uninstaller: " + self);
    } else {
        tfilehandle file;
        const std::int64_t size = openread(file, self) ? filesize(file) : -1;
        logevent(L"Setup file: " + self + (size >= 0 ? L" (" + number(size) + L" bytes)" : L" (cannot be read)"));
    }
    if (!productname.empty())
        logevent(L"Product: " + fromansi(productname) + (version.empty() ? L"" : L" " + fromansi(version)));
}

void endrunlog(int code) {
    if (!logging()) return;
    logevent(L"Result: exit code " + number(code) + L" (" + meaning(code) + L")");
    closelog();
}

}  // namespace wren
