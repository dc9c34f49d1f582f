// The folder chooser form: its window, controls, layout and modal run.
#include "choosedir/choosedir.h"

#include <objbase.h>
#include <ole2.h>

#include "cmfunit/shell.h"

Tdir* dir = nullptr;

namespace {

constexpr wchar_t formclass[] = L"Wrenlow.Tdir";
constexpr wchar_t panelclass[] = L"Wrenlow.Tdir.Panel";
constexpr wchar_t caption[] = L"Select Folder";
constexpr int clientwidth = 271;
constexpr int clientheight = 310;
constexpr int buttonwidth = 81;
constexpr int buttonheight = 26;
constexpr DWORD formstyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
constexpr DWORD formexstyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// Registers a window class of the chooser once per process.
void registerclass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    if (GetClassInfoExW(instance, name, &info)) return;
    info = {};
    info.cbSize = sizeof info;
    info.lpfnWndProc = procedure;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = name;
    RegisterClassExW(&info);
}

void registerclasses(HINSTANCE instance, WNDPROC form, WNDPROC panel) {
    registerclass(instance, formclass, form);
    registerclass(instance, panelclass, panel);
}

// A control's rectangle in its parent's client coordinates.
RECT placeof(HWND control) {
    RECT box{};
    GetWindowRect(control, &box);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&box), 2);
    return box;
}

// Centred over owner, or over the work area without a visible owner, and
// kept inside the owner's monitor.
void centreover(HWND window, HWND owner) {
    RECT own{};
    RECT self{};
    GetWindowRect(window, &self);
    HMONITOR monitor = MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    GetMonitorInfoW(monitor, &screen);
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &own);
    else
        own = screen.rcWork;
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    int left = own.left + (own.right - own.left - width) / 2;
    int top = own.top + (own.bottom - own.top - height) / 2;
    if (left + width > screen.rcWork.right) left = screen.rcWork.right - width;
    if (top + height > screen.rcWork.bottom) top = screen.rcWork.bottom - height;
    if (left < screen.rcWork.left) left = screen.rcWork.left;
    if (top < screen.rcWork.top) top = screen.rcWork.top;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Tdir::~Tdir() {
    tree.detach();
    if (window && IsWindow(window)) DestroyWindow(window);
    if (font) DeleteObject(font);
}

void Tdir::FormCreate() {
    if (window) return;
    // The shell tree and its context menu need COM (and OLE for clipboard
    // verbs) on this thread; a thread that has it already keeps its own.
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    registerclasses(instance, formproc, panelproc);
    RECT frame{0, 0, clientwidth, clientheight};
    AdjustWindowRectEx(&frame, formstyle, FALSE, formexstyle);
    window = CreateWindowExW(formexstyle, formclass, caption, formstyle, CW_USEDEFAULT, CW_USEDEFAULT,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             instance, this);
    if (!window) return;
    // Only Close stays on the system menu of a fixed-size dialog.
    if (HMENU system = GetSystemMenu(window, FALSE)) {
        DeleteMenu(system, SC_SIZE, MF_BYCOMMAND);
        DeleteMenu(system, SC_MINIMIZE, MF_BYCOMMAND);
        DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
        DeleteMenu(system, SC_RESTORE, MF_BYCOMMAND);
    }
    createcontrols();

    invalidfoldertext = L"You have not specified a valid folder.\nPlease select a folder and click OK.";
    FormResize();
}

void Tdir::createcontrols() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");
    Panel1 = CreateWindowExW(WS_EX_CONTROLPARENT, panelclass, L"",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, clientwidth, clientheight,
                             window, nullptr, instance, nullptr);
    directory = tree.create(Panel1, directoryid, window);
    ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0,
                         buttonwidth, buttonheight, Panel1,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(okid)), instance, nullptr);
    cancel = CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                             0, 0, buttonwidth, buttonheight, Panel1,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(cancelid)), instance, nullptr);
    for (HWND control : {window, Panel1, directory, ok, cancel})
        if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void Tdir::FormResize() {
    if (!window || !Panel1) return;
    RECT client{};
    GetClientRect(window, &client);
    MoveWindow(Panel1, 0, 0, client.right, client.bottom, TRUE);
    RECT panel{};
    GetClientRect(Panel1, &panel);
    const RECT okplace = placeof(ok);
    const RECT cancelplace = placeof(cancel);
    const int okwidth = okplace.right - okplace.left;
    const int okheight = okplace.bottom - okplace.top;
    const int cancelwidth = cancelplace.right - cancelplace.left;
    const int cancelheight = cancelplace.bottom - cancelplace.top;

    const int directorytop = 6;
    const int directoryheight = panel.bottom - okheight - 18;
    MoveWindow(directory, 6, directorytop, panel.right - 12, directoryheight, TRUE);
    const int cancelleft = panel.right - cancelwidth - 6;
    const int canceltop = directorytop + directoryheight + 6;
    MoveWindow(cancel, cancelleft, canceltop, cancelwidth, cancelheight, TRUE);
    MoveWindow(ok, cancelleft - okwidth - 6, canceltop, okwidth, okheight, TRUE);
}

void Tdir::okClick() {
    // The button has set the result to OK; an unusable folder takes it back.
    if (selectedpath().empty()) {
        wren::showerror(window, invalidfoldertext);
        if (modalresult == modal::ok) modalresult = modal::running;
    }
}

void Tdir::cancelClick() { closemodal(IDCANCEL); }

bool Tdir::gotopath(const std::wstring& path) { return tree.gotopath(path); }

std::wstring Tdir::selectedpath() const { return tree.selectedpath(); }

void Tdir::closemodal(int result) {
    if (modalresult == modal::running) modalresult = result == IDOK ? modal::ok : modal::cancel;
}

bool Tdir::showmodal(HWND owner) {
    if (!window || modalresult == modal::running) return false;
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    centreover(window, owner);
    const bool ownerenabled = owner && IsWindowEnabled(owner);
    if (ownerenabled) EnableWindow(owner, FALSE);
    modalresult = modal::running;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(directory);

    MSG message{};
    while (modalresult == modal::running) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
            modalresult = modal::cancel;
            break;
        }
        if (got < 0) {
            modalresult = modal::cancel;
            break;
        }
        // While a node's name is edited, Enter and Escape belong to the editor.
        const bool editing = directory && TreeView_GetEditControl(directory);
        // Enter on a focused button presses that button, as in dialogs.
        if (!editing && message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
            (message.hwnd == ok || message.hwnd == cancel)) {
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            continue;
        }
        if (!editing && IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // Re-enable the owner first, so activation returns to it.
    if (ownerenabled) EnableWindow(owner, TRUE);
    ShowWindow(window, SW_HIDE);
    if (owner) SetActiveWindow(owner);
    return modalresult == modal::ok;
}

LRESULT CALLBACK Tdir::formproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Tdir*>(create->lpCreateParams)->window = hwnd;
    }
    auto* form = reinterpret_cast<Tdir*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (form) form->window = nullptr;
        form = nullptr;
    }
    if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
    try {
        return form->handlemessage(message, wparam, lparam);
    } catch (...) {
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// Panel1 passes its children's commands and notifications to the form.
LRESULT CALLBACK Tdir::panelproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CONTEXTMENU:
            return SendMessageW(GetParent(hwnd), message, wparam, lparam);
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

LRESULT Tdir::handlemessage(UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    switch (message) {
        case WM_COMMAND:
            // Clicks, and Enter through the dialog manager (default button).
            if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == okid) {
                closemodal(IDOK);
                okClick();
            } else if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == cancelid) {
                cancelClick();
            }
            // IDCANCEL (Escape) is deliberately not bound to anything.
            return 0;
        case DM_GETDEFID:
            return MAKELRESULT(okid, DC_HASDEFID);
        case WM_NOTIFY: {
            bool handled = false;
            result = tree.notify(*reinterpret_cast<NMHDR*>(lparam), handled);
            return handled ? result : 0;
        }
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wparam) == directory) tree.contextmenu(lparam);
            return 0;
        case WM_INITMENUPOPUP:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_MENUCHAR:
            if (tree.menumessage(message, wparam, lparam, result)) return result;
            break;
        case wren::shellchangemessage:
            tree.changed(wparam, lparam);
            return 0;
        case wren::shelliconmessage:
            tree.iconarrived(lparam);
            return 0;
        case WM_SIZE:
            FormResize();
            return 0;
        case WM_CLOSE:
            // Closing the window any other way counts as Cancel; it only hides.
            closemodal(IDCANCEL);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
