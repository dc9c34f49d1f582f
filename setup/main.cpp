// Program entry of the installer and uninstaller.
#include <windows.h>

#include "choosedir/choosedir.h"
#include "cmfunit/optional.h"
#include "installengine/installengine.h"
#include "mainunit/riform.h"
#include "winkit/forms.h"

namespace {

// Libraries loaded by name come from the system folder only, never from the
// folder of the setup file (a downloads folder may hold a planted DLL).
// SetDefaultDllDirectories exists from Windows 7 with KB2533623 on, so it is
// looked up rather than imported.
void restrictdllsearch() {
    using tsetdefault = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel) {
        auto setdefault = reinterpret_cast<tsetdefault>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
        if (setdefault) setdefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    SetDllDirectoryW(L"");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    restrictdllsearch();
    wren::bindoptionalfunctions();

    riform = new Triform;  // runs FormCreate: the mode and the settings
    dir = new Tdir;        // the folder chooser, also after a failed start-up
    dir->FormCreate();
    riform->show();        // runs FormShow
    int result = wren::tform::run();

    // After a confirmed cancel the engine finishes the file it is writing
    // and stops; nothing is cut off in the middle.
    if (riform->engine) riform->engine->WaitFor();
    return result;
}
