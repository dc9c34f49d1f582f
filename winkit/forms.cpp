#include "winkit/forms.h"

#include <commctrl.h>

namespace wren {
namespace {

constexpr const wchar_t* formclassname = L"WrenlowForm";
constexpr const wchar_t* containerclassname = L"WrenlowPanel";
constexpr const wchar_t* pageclassname = L"WrenlowPage";
constexpr const wchar_t* imageclassname = L"WrenlowImage";
constexpr const wchar_t* frameproperty = L"wren.frame";

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

LRESULT CALLBACK imageproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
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
    } catch (...) {
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void registerclasses() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW windowclass{};
    windowclass.cbSize = sizeof windowclass;
    windowclass.hInstance = instance();
    windowclass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowclass.lpfnWndProc = imageproc;
    windowclass.lpszClassName = imageclassname;
    RegisterClassExW(&windowclass);
}

}  // namespace

std::wstring windowtext(HWND window) {
    int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

const wchar_t* tform::containerclass() { return containerclassname; }
const wchar_t* tform::pageclass() { return pageclassname; }
const wchar_t* tform::imageclass() { return imageclassname; }

tform::~tform() { destroy(); }

void tform::destroy() {
    if (window) {
        DestroyWindow(window);
        window = nullptr;
    }
    if (font) DeleteObject(font);
    if (boldfont) DeleteObject(boldfont);
    font = boldfont = nullptr;
}

void tform::createwindow(const std::wstring& text, int width, int height) {
    registerclasses();
    static bool ownclasses = false;
    if (!ownclasses) {
        ownclasses = true;
        WNDCLASSEXW windowclass{};
        windowclass.cbSize = sizeof windowclass;
        windowclass.hInstance = instance();
        windowclass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        windowclass.lpfnWndProc = windowproc;
        windowclass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowclass.lpszClassName = containerclassname;
        RegisterClassExW(&windowclass);
        windowclass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowclass.lpszClassName = pageclassname;
        RegisterClassExW(&windowclass);
        windowclass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowclass.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
        windowclass.lpszClassName = formclassname;
        RegisterClassExW(&windowclass);
    }

    font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");
    boldfont = CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");

    // Dialog border, a caption, and no system menu: no title-bar buttons.
    DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    DWORD exstyle = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, style, FALSE, exstyle);
    int outerwidth = outer.right - outer.left;
    int outerheight = outer.bottom - outer.top;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + (work.right - work.left - outerwidth) / 2;
    int y = work.top + (work.bottom - work.top - outerheight) / 2;
    window = CreateWindowExW(exstyle, formclassname, text.c_str(), style, x, y, outerwidth, outerheight, nullptr,
                             nullptr, instance(), this);
}

void tform::setcaption(const std::wstring& text) {
    if (window) SetWindowTextW(window, text.c_str());
}

std::wstring tform::caption() const { return window ? windowtext(window) : std::wstring(); }

int tform::clientwidth() const {
    RECT area{};
    if (window) GetClientRect(window, &area);
    return area.right;
}

int tform::clientheight() const {
    RECT area{};
    if (window) GetClientRect(window, &area);
    return area.bottom;
}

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

bool tform::onmessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

int tform::run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root && IsDialogMessageW(root, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void tform::processmessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root && IsDialogMessageW(root, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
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
        RemovePropW(hwnd, frameproperty);
        if (form && form->window == hwnd) form->window = nullptr;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    if (form) {
        try {
            return form->handlemessage(hwnd, message, wparam, lparam);
        } catch (...) {
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT tform::handlemessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (lparam) {
                // Controls of this layer carry themselves in GWLP_USERDATA;
                // containers carry their form instead and send no commands.
                HWND child = reinterpret_cast<HWND>(lparam);
                wchar_t name[16] = {};
                GetClassNameW(child, name, 16);
                auto control = reinterpret_cast<tcontrol*>(GetWindowLongPtrW(child, GWLP_USERDATA));
                if (control && lstrcmpiW(name, containerclassname) != 0 && lstrcmpiW(name, pageclassname) != 0)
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
            HWND child = reinterpret_cast<HWND>(lparam);
            GetClassNameW(child, name, 16);
            if (lstrcmpiW(name, L"STATIC") == 0) {
                auto label = reinterpret_cast<const tlabel*>(GetWindowLongPtrW(child, GWLP_USERDATA));
                if (label && label->colour != CLR_INVALID) SetTextColor(dc, label->colour);
            }
            return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
        }
        case WM_SETCURSOR: {
            HWND child = reinterpret_cast<HWND>(wparam);
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (child != hwnd && lstrcmpiW(name, L"STATIC") == 0) {
                auto label = reinterpret_cast<const tlabel*>(GetWindowLongPtrW(child, GWLP_USERDATA));
                if (label && label->handcursor) {
                    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                    return TRUE;
                }
            }
            break;
        }
        case WM_PAINT:
            if (GetPropW(hwnd, frameproperty)) {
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
    if (hwnd == window) {
        LRESULT result = 0;
        if (onmessage(message, wparam, lparam, result)) return result;
        switch (message) {
            case WM_CLOSE:
                onclose();
                return 0;
            case WM_SIZE:
                onresize();
                return 0;
            case WM_DESTROY:
                if (mainform) PostQuitMessage(0);
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace wren
