// The Windows side of the installation benchmark (scripts/bench-install.sh),
// run under Wine. Every figure is measured here, on Windows' own clock, so
// that the installer and the plain copy are timed the same way: as a child
// process started with CreateProcessW and waited for.
//
//   winbench.exe run COMMAND LINE...   start the command, wait for it, print
//                                       "seconds S exit E" (wall time)
//   winbench.exe copy SOURCE DEST      copy the folder SOURCE into DEST (made
//                                       here) with CopyFileW, file by file,
//                                       as a user's copy does; print
//                                       "files N bytes B", then "copied in
//                                       S" (seconds of the copy alone)
//   winbench.exe startup SETUP         start SETUP, wait for its wizard page
//                                       to be painted, print "window W
//                                       painted P" (seconds), then end it
//   winbench.exe noop                  exit at once (a Wine process's cost)
//
// Exit code 0 when the measured thing worked, 1 when it did not, 2 for a bad
// command line.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Closes a kernel handle when it goes out of scope.
struct thandle {
    HANDLE value = nullptr;
    thandle() = default;
    thandle(const thandle&) = delete;
    thandle& operator=(const thandle&) = delete;
    ~thandle() {
        if (value) CloseHandle(value);
    }
};

struct tchild {
    thandle process;
    thandle thread;
    DWORD pid = 0;
};

double now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The command line after this program's name and its first argument.
std::wstring commandafterverb() {
    const wchar_t* line = GetCommandLineW();
    for (int skip = 0; skip < 2; ++skip) {
        bool quoted = false;
        for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
            if (*line == L'"') quoted = !quoted;
        while (*line == L' ' || *line == L'\t') ++line;
    }
    return line;
}

bool startchild(std::wstring command, tchild& child) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "winbench: cannot start %ls (error %lu)\n", command.c_str(), GetLastError());
        return false;
    }
    child.process.value = info.hProcess;
    child.thread.value = info.hThread;
    child.pid = info.dwProcessId;
    return true;
}

int run(const std::wstring& command) {
    tchild child;
    const double start = now();
    if (!startchild(command, child)) return 1;
    WaitForSingleObject(child.process.value, INFINITE);
    const double elapsed = now() - start;
    DWORD code = 0;
    GetExitCodeProcess(child.process.value, &code);
    // Wall time only: under Wine, GetProcessTimes gave a tenth of a second
    // for installations that kept a core busy for seconds.
    std::printf("seconds %.6f exit %lu\n", elapsed, code);
    return code == 0 ? 0 : 1;
}

struct tcopied {
    unsigned long long files = 0;
    unsigned long long bytes = 0;
};

// Every file is new (dest is a new folder) and is made only where none
// stands, as the installer makes its files. Under Wine, replacing instead
// truncates the new file, and ext4 then starts writing a truncated file back
// when it is closed: a cost the installer does not pay.
bool copyfolder(const std::wstring& source, const std::wstring& dest, tcopied& copied) {
    if (!CreateDirectoryW(dest.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "winbench: cannot create %ls (error %lu)\n", dest.c_str(), GetLastError());
        return false;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((source + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "winbench: cannot list %ls (error %lu)\n", source.c_str(), GetLastError());
        return false;
    }
    bool ok = true;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring from = source + L"\\" + name, to = dest + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = copyfolder(from, to, copied);
        } else if (CopyFileW(from.c_str(), to.c_str(), TRUE)) {
            ++copied.files;
            copied.bytes += (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        } else {
            std::fprintf(stderr, "winbench: cannot copy %ls (error %lu)\n", from.c_str(), GetLastError());
            ok = false;
        }
    } while (ok && FindNextFileW(search, &found));
    FindClose(search);
    return ok;
}

struct tformsearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK findform(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<tformsearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = {};
    if (pid == search->pid && IsWindowVisible(window) && GetClassNameW(window, name, 64) &&
        std::wstring(name) == L"WrenlowForm") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK findunpainted(HWND window, LPARAM parameter) {
    if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(parameter) = true;
        return FALSE;
    }
    return TRUE;
}

// True when the form and every visible control on it have no region left to
// paint: each has had its WM_PAINT (or was validated by its owner).
bool painted(HWND form) {
    if (GetUpdateRect(form, nullptr, FALSE)) return false;
    bool unpainted = false;
    EnumChildWindows(form, findunpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

// The wizard counts as painted when its form is visible, its thread has
// answered a sent message (so it runs its message loop and is not inside
// a long step of start-up), and no visible window of it still has an update
// region. A window gets WM_PAINT only when its thread's queue is otherwise
// empty, so an empty update region after the round trip means the page has
// really been drawn, not just created.
int startup(const std::wstring& setup) {
    tchild child;
    const double start = now();
    if (!startchild(L"\"" + setup + L"\"", child)) return 1;
    double window = -1, done = -1;
    tformsearch search{child.pid, nullptr};
    while (now() - start < 120) {
        if (WaitForSingleObject(child.process.value, 0) == WAIT_OBJECT_0) break;
        if (!search.found) {
            EnumWindows(findform, reinterpret_cast<LPARAM>(&search));
            if (search.found) window = now() - start;
        }
        if (search.found) {
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(search.found, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &result) &&
                painted(search.found)) {
                done = now() - start;
                break;
            }
        }
        Sleep(1);
    }
    TerminateProcess(child.process.value, 0);
    WaitForSingleObject(child.process.value, 10000);
    if (done < 0) {
        std::fprintf(stderr, "winbench: the wizard of %ls was not painted\n", setup.c_str());
        return 1;
    }
    std::printf("window %.6f painted %.6f\n", window, done);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: winbench run COMMAND... | copy SOURCE DEST | startup SETUP | noop\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return usage();
    const std::wstring verb = argv[1];
    if (verb == L"noop") return 0;
    if (verb == L"run" && argc >= 3) return run(commandafterverb());
    if (verb == L"startup" && argc == 3) return startup(argv[2]);
    if (verb == L"copy" && argc == 4) {
        tcopied copied;
        const double start = now();
        if (!copyfolder(argv[2], argv[3], copied)) return 1;
        const double seconds = now() - start;
        std::printf("files %llu bytes %llu\ncopied in %.6f\n", copied.files, copied.bytes, seconds);
        return 0;
    }
    return usage();
}
