// Registration of the window classes this program defines: forms, their
// containers and pictures, the folder chooser, the thread's hidden window.
#pragma once

#include <windows.h>

namespace wren {

// The program's own module: the owner of its window classes and resources.
HINSTANCE programinstance();

// Registers the window class name of this program once per process: later
// calls with a name already registered change nothing and succeed. Windows
// of the class show the arrow cursor; background is a system colour
// (COLOR_BTNFACE) they are cleared with, or -1 when they paint all of
// themselves; icon is the class's icon, if any.
bool registerwindowclass(const wchar_t* name, WNDPROC procedure, int background = -1, HICON icon = nullptr);

}  // namespace wren
