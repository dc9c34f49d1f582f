#include "cmfunit/cmdline.h"

#include <windows.h>
#include <shellapi.h>

#include "cmfunit/handles.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"

namespace wren {
namespace {

// The system's version as major * 256 + minor. The wide call, as in the run
// log: the only version call the program imports.
unsigned osversion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExW(&info);  // asked anew each time; a refusal leaves 0
    return info.dwMajorVersion * 256 + info.dwMinorVersion;
}

// Argument n of the 8-bit command line: blanks and control characters
// separate arguments, double quotes group blanks and are dropped.
std::string ansiargument(int n) {
    const char* p = GetCommandLineA();
    if (!p) return {};
    const char* start = p;
    for (int index = 0; index <= n; ++index) {
        while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') ++p;
        if (*p == '\0') return {};
        start = p;
        bool quoted = false;
        for (; *p != '\0' && (quoted || static_cast<unsigned char>(*p) > ' '); ++p)
            if (*p == '"') quoted = !quoted;
    }
    // The argument's text without its quotes.
    std::string argument;
    for (; start != p; ++start)
        if (*start != '"') argument += *start;
    return argument;
}

// The text the system hands back, empty when it hands back none.
std::wstring textof(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

}  // namespace

std::wstring getparam(int n) {
    if (!osatleast50()) {
        if (n <= 0) {
            char path[MAX_PATH + 1] = {};
            GetModuleFileNameA(nullptr, path, MAX_PATH);
            return fromansi(path);
        }
        return fromansi(ansiargument(n));
    }
    if (n <= 0) {
        wchar_t path[261] = {};
        GetModuleFileNameW(nullptr, path, 260);
        return textof(path);
    }
    int count = 0;
    townedglobal<LPWSTR*> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!arguments || n >= count) return {};
    return textof(arguments.get()[n]);
}

bool osatleast50() {
    if (testseams.forceversion) return testseams.atleast50;
    return osversion() >= 0x500;
}

bool osatleast52() {
    if (testseams.forceversion) return testseams.atleast52;
    return osversion() >= 0x502;
}

}  // namespace wren
