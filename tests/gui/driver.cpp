/*
 * Drives a wizard process from outside it for tests. twizard starts or owns the process and finds
 * its visible top-level "WrenlowForm" window with waitform; every call that takes a control id
 * goes through control, which finds nothing until waitform has set window. Controls are read with
 * messages sent with a five-second hang timeout, and they are clicked, typed into and keyed with
 * posted messages, so a modal box opened by the wizard never blocks the test. Message boxes are
 * found as "#32770" windows of the same process and answered by button label. snapshot asks an
 * outside script for a screen picture through a request file.
 */
#include "driver.h"

#include <cstdio>

namespace guidriver {
namespace {

// Passed to EnumWindows through its LPARAM; a null windowclass accepts every class.
struct tsearch {
    DWORD pid;
    const wchar_t* windowclass;
    std::vector<HWND> found;
};

// Returns TRUE for every window so the whole list is walked; a class name is read into 64
// characters, so a longer one is cut and never equals windowclass.
BOOL CALLBACK collecttoplevel(HWND window, LPARAM parameter) {
    auto search = reinterpret_cast<tsearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (!search->windowclass || lstrcmpW(name, search->windowclass) == 0) search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> toplevel(DWORD pid, const wchar_t* windowclass) {
    tsearch search{pid, windowclass, {}};
    EnumWindows(collecttoplevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct tchildsearch {
    int id;
    HWND found;
};

// Returning FALSE stops the walk, so the first control enumerated with the id wins;
// EnumChildWindows also visits nested children.
BOOL CALLBACK findchild(HWND window, LPARAM parameter) {
    auto search = reinterpret_cast<tchildsearch*>(parameter);
    if (GetDlgCtrlID(window) == search->id) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collectchildren(HWND window, LPARAM parameter) {
    reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
    return TRUE;
}

std::wstring classof(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

}  // namespace

// Text is cut at 4095 characters; a failed or timed-out call leaves the zeroed buffer, giving an
// empty string.
std::wstring windowtext(HWND window) {
    // WM_GETTEXT reaches controls of other processes too.
    wchar_t buffer[4096] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    return buffer;
}

// kill needs hProcess to terminate and wait, so it runs before the handles are closed.
twizard::~twizard() {
    kill();
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
}

// CreateProcessW may write into the command line, so a writable copy is passed; with suspended the
// main thread waits for resume.
bool twizard::start(const std::wstring& exe, const std::wstring& arguments, bool suspended) {
    std::wstring commandline = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandline += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(exe.c_str(), &commandline[0], nullptr, nullptr, FALSE,
                          suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &process) != 0;
}

// No application name is passed, so CreateProcessW takes the program from the first token of the
// line.
bool twizard::startcommand(const std::wstring& commandline) {
    std::wstring line = commandline;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) != 0;
}

std::vector<HWND> twizard::visiblewindows() const { return toplevel(process.dwProcessId, nullptr); }

// STILL_ACTIVE comes back both while the process runs and when none was started.
DWORD twizard::exitcode() const {
    DWORD code = STILL_ACTIVE;
    if (process.hProcess) GetExitCodeProcess(process.hProcess, &code);
    return code;
}

void twizard::resume() {
    if (process.hThread) ResumeThread(process.hThread);
}

// Polls until a form shows or the process ends; on exit, window is null and so is the result. When
// several forms show, the first one enumerated is kept.
HWND twizard::waitform(DWORD milliseconds) {
    waitfor(
        [this] {
            auto forms = toplevel(process.dwProcessId, L"WrenlowForm");
            window = forms.empty() ? nullptr : forms.front();
            return window != nullptr || !running();
        },
        milliseconds);
    return window;
}

HWND twizard::control(int id) const {
    if (!window) return nullptr;
    tchildsearch search{id, nullptr};
    EnumChildWindows(window, findchild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring twizard::text(int id) const {
    HWND child = control(id);
    return child ? windowtext(child) : L"<no control>";
}

std::wstring twizard::caption() const { return window ? windowtext(window) : std::wstring(); }

bool twizard::visible(int id) const {
    HWND child = control(id);
    return child && IsWindowVisible(child);
}

bool twizard::enabled(int id) const {
    HWND child = control(id);
    return child && IsWindowEnabled(child);
}

// result stays 0 when the control is missing or the call times out, which reads as unchecked.
bool twizard::checked(int id) const {
    HWND child = control(id);
    DWORD_PTR result = 0;
    if (child) SendMessageTimeoutW(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return result == BST_CHECKED;
}

int twizard::progress(int id) const {
    HWND child = control(id);
    DWORD_PTR result = 0;
    if (child) SendMessageTimeoutW(child, 0x0408 /* PBM_GETPOS */, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<int>(result);
}

// The screen rectangle is mapped into the parent's client coordinates; the RECT is read as two
// POINTs.
RECT twizard::bounds(int id) const {
    RECT area{};
    HWND child = control(id);
    if (!child) return area;
    GetWindowRect(child, &area);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&area), 2);
    return area;
}

bool twizard::click(int id) {
    HWND child = control(id);
    if (!child || !IsWindowVisible(child) || !IsWindowEnabled(child)) return false;
    // Posted, not sent: the click may open a modal box that waits for us.
    return PostMessageW(child, BM_CLICK, 0, 0) != 0;
}

// For controls that do not handle BM_CLICK: a press and release are posted at client point (2, 2).
bool twizard::clicklabel(int id) {
    HWND child = control(id);
    if (!child || !IsWindowVisible(child) || !IsWindowEnabled(child)) return false;
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    return PostMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(2, 2)) != 0;
}

// Select-all and a backspace clear the field, then each character follows in the same queue.
// Success only when the control's text equals value within ten seconds.
bool twizard::type(int id, const std::wstring& value) {
    HWND child = control(id);
    if (!child || !IsWindowVisible(child) || !IsWindowEnabled(child)) return false;
    PostMessageW(child, EM_SETSEL, 0, -1);
    PostMessageW(child, WM_CHAR, VK_BACK, 1);
    for (wchar_t c : value) PostMessageW(child, WM_CHAR, c, 1);
    return waitfor([&] { return windowtext(child) == value; }, 10000);
}

HWND twizard::focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!window || !GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

bool twizard::presskey(UINT key) {
    HWND target = focus();
    if (!target) return false;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // 0xC0000001 is repeat count 1 with the previous-state and transition bits set, as a key-up
    // carries.
    return PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001)) != 0;
}

bool twizard::pressalt(wchar_t letter) {
    HWND target = focus();
    if (!target) return false;
    // Bit 29 of the key data: Alt is down.
    return PostMessageW(target, WM_SYSCHAR, letter, 0x20000001) != 0;
}

// Hidden buttons are left out of buttons; the text comes from the Static with id 0xFFFF, and the
// last such control wins.
std::vector<tdialog> twizard::dialogs() const {
    std::vector<tdialog> result;
    for (HWND box : toplevel(process.dwProcessId, L"#32770")) {
        tdialog dialog;
        dialog.handle = box;
        dialog.caption = windowtext(box);
        std::vector<HWND> children;
        EnumChildWindows(box, collectchildren, reinterpret_cast<LPARAM>(&children));
        for (HWND child : children) {
            std::wstring name = classof(child);
            if (lstrcmpiW(name.c_str(), L"Button") == 0 && IsWindowVisible(child))
                dialog.buttons.push_back(windowtext(child));
            if (lstrcmpiW(name.c_str(), L"Static") == 0) {
                if (GetDlgCtrlID(child) == 0xFFFF) dialog.text = windowtext(child);
                if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
                    dialog.hasicon = true;
            }
        }
        result.push_back(dialog);
    }
    return result;
}

tdialog twizard::waitdialog(DWORD milliseconds) const {
    tdialog found;
    waitfor(
        [&] {
            auto boxes = dialogs();
            // Only a single open box with at least one visible button ends the wait; while two
            // boxes are open, it keeps polling.
            if (boxes.size() == 1 && !boxes.front().buttons.empty()) found = boxes.front();
            return found.handle != nullptr;
        },
        milliseconds);
    return found;
}

// Posts BN_CLICKED to the box itself, so a hidden or disabled button whose label matches is
// answered too. The label is compared exactly, "&" included.
bool twizard::answer(const tdialog& dialog, const std::wstring& label) {
    std::vector<HWND> children;
    EnumChildWindows(dialog.handle, collectchildren, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (lstrcmpiW(classof(child).c_str(), L"Button") == 0 && windowtext(child) == label) {
            PostMessageW(dialog.handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED),
                         reinterpret_cast<LPARAM>(child));
            return true;
        }
    }
    return false;
}

bool twizard::running() const {
    return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
}

bool twizard::waitexit(DWORD milliseconds) {
    return process.hProcess && WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
}

// Exit code 1; waits up to ten seconds for the process to end.
void twizard::kill() {
    if (running()) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
}

// Does nothing without WREN_SHOT_DIR or when no window shows; a path starting with "/" gets "Z:"
// in front.
void twizard::snapshot(const std::wstring& name) const {
    wchar_t folder[1024] = {};
    if (!GetEnvironmentVariableW(L"WREN_SHOT_DIR", folder, 1024)) return;
    std::wstring path = folder;
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    Sleep(300);  // let the last paint reach the screen
    // The wizard and any message box over it.
    RECT area{};
    if (window && IsWindowVisible(window)) GetWindowRect(window, &area);
    for (const tdialog& dialog : dialogs()) {
        RECT box;
        GetWindowRect(dialog.handle, &box);
        // area starts empty, and a union with an empty rectangle gives the other, so dialogs alone
        // still form the area.
        UnionRect(&area, &area, &box);
    }
    if (IsRectEmpty(&area)) return;
    std::wstring request = path + L"\\" + name + L".request";
    FILE* file = _wfopen(request.c_str(), L"w");
    if (!file) return;
    // Width, height, left, top: a box from (100, 50) to (740, 530) writes "640 480 100 50".
    std::fprintf(file, "%ld %ld %ld %ld\n", area.right - area.left, area.bottom - area.top, area.left, area.top);
    std::fclose(file);
    // The script takes the picture and removes the request.
    waitfor([&] { return GetFileAttributesW(request.c_str()) == INVALID_FILE_ATTRIBUTES; }, 30000);
}

}  // namespace guidriver
