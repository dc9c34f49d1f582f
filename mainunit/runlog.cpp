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

std::wstring defaultlogpath(bool uninstallmode, const std::string& productname) {
    wchar_t folder[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH, folder) == 0) return {};
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    wsprintfA(stamp, "%04u-%02u-%02u %02u-%02u-%02u.log", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
    const std::wstring name = productname.empty() ? L"Wrenlow" : cleanfilename(fromansi(productname));
    std::wstring path = addbackslash(folder);
    path += name;
    path += uninstallmode ? L" uninstall " : L" install ";
    return path += fromansi(stamp);
}

std::wstring windowsversion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return L"unknown";
    char text[48];
    wsprintfA(text, "%lu.%lu build %lu", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
    std::wstring version = fromansi(text);
    if (info.szCSDVersion[0]) {
        version += L' ';
        version += info.szCSDVersion;
    }
    return version;
}

const char* meaning(int code) {
    switch (code) {
        case exitcode::success: return "success";
        case exitcode::cancelled: return "cancelled by the user";
        case exitcode::failed: return "failed";
        case exitcode::alreadyrunning: return "another installation of this product is running";
        case exitcode::damagedsetup: return "the setup file cannot be read or is damaged";
        case exitcode::badcommandline: return "bad command line";
        default: return "";
    }
}

}  // namespace

void startrunlog(const toptions& options, bool uninstallmode, const std::string& productname,
                 const std::string& version) {
    if (!options.log || logging()) return;
    const std::wstring path = options.logfile.empty() ? defaultlogpath(uninstallmode, productname) : options.logfile;
    if (path.empty() || !openlog(path)) return;
    char first[64];  // the version is a few numbers
    wsprintfA(first, "Wrenlow %s %s%s", WREN_PROGRAM_VERSION, uninstallmode ? "uninstaller" : "installer",
              options.silent ? ", silent" : "");
    logansi(first);
    logevent("Command line: ", GetCommandLineW());
    logevent("Windows version: ", windowsversion());
    const std::wstring self = getparam(0);
    if (uninstallmode) {
        logevent("Uninstaller: ", self);
    } else {
        tfilehandle file;
        const std::int64_t size = openread(file, self) ? filesize(file) : -1;
        std::string tail = " (cannot be read)";
        if (size >= 0) {
            tail = " (";
            tail += inttotext(size);
            tail += " bytes)";
        }
        std::wstring line = self;
        line += fromansi(tail);
        logevent("Setup file: ", line);
    }
    if (!productname.empty()) {
        std::string lead = "Product: ";
        lead += productname;
        std::wstring line = fromansi(lead);
        if (!version.empty()) {
            line += L' ';
            line += fromansi(version);
        }
        logevent(line);
    }
}

void endrunlog(int code) {
    if (!logging()) return;
    char line[96];  // the longest meaning is 43 characters
    wsprintfA(line, "Result: exit code %d (%s)", code, meaning(code));
    logansi(line);
    closelog();
}

}  // namespace wren
