/*
 * Registers a window class of this module with the arrow cursor, accepting a name already
 * registered as success so each caller may register on first use.
 */
#include "winkit/windowclass.h"

namespace wren {

HINSTANCE programinstance() { return GetModuleHandleW(nullptr); }

bool registerwindowclass(const wchar_t* name, WNDPROC procedure, int background, HICON icon) {
    WNDCLASSEXW windowclass{};
    windowclass.cbSize = sizeof windowclass;
    windowclass.lpfnWndProc = procedure;
    windowclass.hInstance = programinstance();
    windowclass.hIcon = icon;
    windowclass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // Win32 takes a system colour as its index plus one; a negative background leaves no brush.
    if (background >= 0) windowclass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background) + 1);
    windowclass.lpszClassName = name;
    return RegisterClassExW(&windowclass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace wren
