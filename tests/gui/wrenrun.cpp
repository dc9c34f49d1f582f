// Runs a command line as a distribution system does and reports what a Linux
// caller of Wine cannot see: the whole 32-bit exit code, and every visible
// top-level window the program showed while it ran.
//
//   wrenrun.exe COMMAND LINE...
//
// Prints "windows N" (with a line per window: class and title) and
// "exit CODE"; its own exit code is 0 when the program ran, 2 when it could
// not be started.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

struct twatch {
    DWORD pid;
    std::set<HWND>* seen;
};

BOOL CALLBACK collect(HWND window, LPARAM parameter) {
    auto* watch = reinterpret_cast<twatch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == watch->pid && IsWindowVisible(window)) watch->seen->insert(window);
    return TRUE;
}

// The command line after this program's own name.
std::wstring childcommand() {
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"') quoted = !quoted;
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

}  // namespace

int wmain() {
    std::wstring command = childcommand();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (command.empty() ||
        !CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "wrenrun: cannot start the command (error %lu)\n", GetLastError());
        return 2;
    }
    std::set<HWND> seen;
    twatch watch{process.dwProcessId, &seen};
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT)
        EnumWindows(collect, reinterpret_cast<LPARAM>(&watch));
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("windows %u\n", static_cast<unsigned>(seen.size()));
    for (HWND window : seen) {
        wchar_t name[64] = {}, title[256] = {};
        GetClassNameW(window, name, 64);
        GetWindowTextW(window, title, 256);
        std::printf("window %ls \"%ls\"\n", name, title);
    }
    std::printf("exit %lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
