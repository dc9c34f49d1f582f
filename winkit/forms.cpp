#include "winkit/forms.h"

#include <commctrl.h>

#include "winkit/windowclass.h"

namespace wren {
namespace {

constexpr const wchar_t* formclassname = L"WrenlowForm";
constexpr const wchar_t* containerclassname = L"WrenlowPanel";
constexpr const wchar_t* pageclassname = L"WrenlowPage";
constexpr const wchar_t* imageclassname = L"WrenlowImage";
constexpr const wchar_t* framepropertyname = L"wren.frame";

LRESULT CALLBACK imageproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT area;
        GetClientRect(hwnd, &area);
        auto image = reinterpret_cast<const timage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        const tpicture* picture = image ? image->picture : nullptr;
        if (picture && picture->info) {
            const BITMAPINFOHEADER& header = picture->info->bmiHeader;
            bool compressed = header.biCompression != BI_RGB;
            SetStretchBltMode(dc, compressed ? COLORONCOLOR : HALFTONE);
            SetBrushOrgEx(dc, 0, 0, nullptr);
            StretchDIBits(dc, 0, 0, area.right, area.bottom, 0, 0, header.biWidth,
                          header.biHeight < 0 ? -header.biHeight : header.biHeight, picture->bits,
                          picture->info, DIB_RGB_COLORS, SRCCOPY);
        } else {
            FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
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

// What a click of button tells its parent; the focus stays where it is.
void pressbutton(HWND button) {
    SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetWindowLongPtrW(button, GWLP_ID), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// The label of this layer that a static control stands for; null for any
// other window.
const tlabel* labelof(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpiW(name, L"STATIC") != 0) return nullptr;
    return reinterpret_cast<const tlabel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

std::wstring windowtext(HWND window) {
    if (!window) return {};
    int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    // Cut after what was copied (erase, not resize: a resize that could
    // grow brings the library's code for filling, used nowhere else; by
    // iterators, as got is within the text).
    text.erase(text.begin() + (got > 0 ? got : 0), text.end());
    return text;
}

const wchar_t* tform::containerclass() { return containerclassname; }
const wchar_t* tform::pageclass() { return pageclassname; }
const wchar_t* tform::imageclass() { return imageclassname; }
const wchar_t* tform::frameproperty() { return framepropertyname; }

tform::~tform() { destroy(); }

void tform::destroy() {
    if (window) {
        DestroyWindow(window);
        window = nullptr;
    }
}

void tform::createwindow(const wchar_t* text, int width, int height, const wchar_t* dialogclass) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    registerwindowclass(imageclassname, imageproc);
    registerwindowclass(containerclassname, windowproc, COLOR_BTNFACE);
    registerwindowclass(pageclassname, windowproc, COLOR_WINDOW);
    dialog = dialogclass != nullptr;
    // The main window carries the program's icon; a dialog shows none.
    const wchar_t* windowclass = dialog ? dialogclass : formclassname;
    registerwindowclass(windowclass, windowproc, COLOR_BTNFACE,
                        dialog ? nullptr : LoadIconW(programinstance(), MAKEINTRESOURCEW(1)));

    font.create(formfontface);
    boldfont.create(formfontface, FW_BOLD);

    // Dialog border and a caption: the main window without a system menu,
    // so without title-bar buttons; a dialog with its close box.
    DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    DWORD exstyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    if (dialog) {
        style |= WS_SYSMENU | DS_MODALFRAME;
        exstyle |= WS_EX_WINDOWEDGE;
    } else {
        exstyle |= WS_EX_APPWINDOW;
    }
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, style, FALSE, exstyle);
    int outerwidth = outer.right - outer.left;
    int outerheight = outer.bottom - outer.top;
    // The main window is centred on the screen now, a dialog over its
    // owner whenever it is shown.
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (!dialog) {
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - outerwidth) / 2;
        y = work.top + (work.bottom - work.top - outerheight) / 2;
    }
    window = CreateWindowExW(exstyle, windowclass, text, style, x, y, outerwidth, outerheight, nullptr, nullptr,
                             programinstance(), this);
    if (!window || !dialog) return;
    // Only Move and Close stay on the system menu of a fixed-size dialog.
    static constexpr UINT removedcommands[] = {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE};
    if (HMENU system = GetSystemMenu(window, FALSE)) {
        for (UINT command : removedcommands)
            DeleteMenu(system, command, MF_BYCOMMAND);
    }
}

void tform::setcaption(const std::wstring& text) {
    if (window) SetWindowTextW(window, text.c_str());
}

std::wstring tform::caption() const { return windowtext(window); }

namespace {

// Empty before the window exists.
RECT clientarea(HWND window) {
    RECT area{};
    if (window) GetClientRect(window, &area);
    return area;
}

}  // namespace

int tform::clientwidth() const { return clientarea(window).right; }
int tform::clientheight() const { return clientarea(window).bottom; }

int tform::textwidth(HFONT textfont, const std::wstring& text) const {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, textfont);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

void tform::show() {
    if (!window) return;
    if (!shown) {
        shown = true;
        onshow();
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
}

void tform::close() {
    if (dialog) {
        modalresult = tmodalresult::cancel;
        return;
    }
    if (busy) {
        closepending = true;
        return;
    }
    destroy();
}

void tform::setbusy(bool value) {
    busy = value;
    if (!busy && closepending) {
        closepending = false;
        destroy();
    }
}

tmodalresult tform::showmodal(HWND owner) {
    if (!window || modalrunning) return tmodalresult::none;
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    centreover(window, owner);
    const bool ownerenabled = owner && IsWindowEnabled(owner);
    // The owner's focused control gets the focus back afterwards.
    HWND ownerfocus = GetFocus();
    if (!owner || !IsChild(owner, ownerfocus)) ownerfocus = nullptr;
    if (ownerenabled) EnableWindow(owner, FALSE);
    modalresult = tmodalresult::none;
    modalrunning = true;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    if (HWND first = GetNextDlgTabItem(window, nullptr, FALSE)) SetFocus(first);

    const int exitcode = loop(this);
    if (modalresult == tmodalresult::none) {
        // The quit message ended the run; the outer loop gets it again.
        PostQuitMessage(exitcode);
        modalresult = tmodalresult::cancel;
    }

    // Re-enable the owner first, so activation returns to it.
    modalrunning = false;
    if (ownerenabled) EnableWindow(owner, TRUE);
    ShowWindow(window, SW_HIDE);
    if (owner) SetActiveWindow(owner);
    if (ownerfocus && IsWindow(ownerfocus) && IsWindowVisible(ownerfocus) && IsWindowEnabled(ownerfocus))
        SetFocus(ownerfocus);
    return modalresult;
}

bool tform::onmessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void tform::processmessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(message);
    }
}

int tform::loop(const tform* modal) {
    MSG message{};
    while (!modal || modal->modalresult == tmodalresult::none) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got < 0) return 0;
        dispatch(message);
    }
    return 0;
}

// A form or container of this layer.
bool tform::ours(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == windowproc;
}

void tform::dispatch(MSG& message) {
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // The form whose window is root, if it is one of ours.
    tform* form = nullptr;
    if (root && ours(root)) form = reinterpret_cast<tform*>(GetWindowLongPtrW(root, GWLP_USERDATA));
    // The editor of a control's part (a tree node's name) is a window inside
    // that control: Enter, Escape and Tab are the editor's.
    if (!form || message.hwnd == root || ours(GetParent(message.hwnd))) {
        // With a default button, Enter presses the focused push button or
        // else the default one, as in dialogs; a control that wants Enter
        // keeps it.
        if (form && form->defaultbutton && message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
            const LRESULT code =
                SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message));
            if (!(code & DLGC_WANTMESSAGE)) {
                HWND button = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? message.hwnd
                                                                                   : form->defaultbutton->handle;
                if (IsWindowEnabled(button)) pressbutton(button);
                return;
            }
        }
        if (root && IsDialogMessageW(root, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// The procedure of the form and its containers. Each keeps its form in
// GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY; no exception leaves it.
LRESULT CALLBACK tform::windowproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto form = reinterpret_cast<tform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        RemovePropW(hwnd, framepropertyname);
        if (form && form->window == hwnd) form->window = nullptr;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    if (form) return form->handlemessage(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT tform::handlemessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            // Controls of this layer carry themselves in GWLP_USERDATA;
            // containers (served by this procedure) carry their form instead
            // and send no commands.
            if (HWND child = reinterpret_cast<HWND>(lparam); child && !ours(child)) {
                if (auto control = reinterpret_cast<tcontrol*>(GetWindowLongPtrW(child, GWLP_USERDATA)))
                    control->command(HIWORD(wparam));
            }
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // Controls take the colour of their container: window colour on
            // pages, face colour elsewhere; labels may have a text colour.
            wchar_t name[16] = {};
            GetClassNameW(hwnd, name, 16);
            int background = lstrcmpiW(name, pageclassname) == 0 ? COLOR_WINDOW : COLOR_BTNFACE;
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetBkColor(dc, GetSysColor(background));
            const tlabel* label = labelof(reinterpret_cast<HWND>(lparam));
            if (label && label->colour != CLR_INVALID) SetTextColor(dc, label->colour);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
        }
        case WM_SETCURSOR: {
            HWND child = reinterpret_cast<HWND>(wparam);
            const tlabel* label = child != hwnd ? labelof(child) : nullptr;
            if (label && label->handcursor) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                return TRUE;
            }
            break;
        }
        case WM_PAINT:
            if (GetPropW(hwnd, framepropertyname)) {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(hwnd, &paint);
                RECT area;
                GetClientRect(hwnd, &area);
                DrawEdge(dc, &area, EDGE_RAISED, BF_RECT);
                EndPaint(hwnd, &paint);
                return 0;
            }
            break;
        default:
            break;
    }
    // The form's own messages, and what controls on its containers tell
    // their parent about themselves, are the form's to handle.
    if (hwnd == window || message == WM_NOTIFY || message == WM_CONTEXTMENU) {
        LRESULT result = 0;
        if (onmessage(message, wparam, lparam, result)) return result;
    }
    if (hwnd == window) {
        switch (message) {
            case WM_CLOSE:
                onclose();
                return 0;
            // As dialogs do: the control that had the keyboard focus gets it
            // back when the form is active again (after a message box, a
            // dialog over it, another program's window), so Space and Enter
            // work without a Tab first.
            case WM_ACTIVATE:
                if (LOWORD(wparam) == WA_INACTIVE) {
                    rememberfocus();
                    break;
                }
                if (HIWORD(wparam) != 0) break;  // minimized
                restorefocus();
                return 0;
            case WM_SETFOCUS:
                restorefocus();
                return 0;
            case WM_ENABLE:
                if (!wparam) rememberfocus();
                break;
            case WM_SIZE:
                onresize();
                return 0;
            case WM_DESTROY:
                if (!dialog) PostQuitMessage(0);
                return 0;
            case DM_GETDEFID:
                if (defaultbutton) return MAKELRESULT(defaultbutton->id, DC_HASDEFID);
                break;
            default:
                break;
        }
    } else if (message == WM_CLOSE) {
        // A page or panel never closes: a multi-line edit on it posts
        // WM_CLOSE to its parent when Escape is pressed in a dialog.
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void tform::rememberfocus() {
    HWND focus = GetFocus();
    if (focus && focus != window && IsChild(window, focus)) focused = focus;
}

void tform::restorefocus() {
    auto usable = [this](HWND control) {
        return control && control != window && IsWindow(control) && IsChild(window, control) &&
               IsWindowVisible(control) && IsWindowEnabled(control);
    };
    HWND target = focused;
    if (!usable(target)) target = GetFocus();
    if (!usable(target)) target = GetNextDlgTabItem(window, nullptr, FALSE);
    if (usable(target) && GetFocus() != target) SetFocus(target);
}

}  // namespace wren
