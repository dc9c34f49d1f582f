// Program entry of the installer and uninstaller.
//
// The program starts here instead of in the C runtime's start-up code
// (linked with -nostartfiles). That code prepares what the installer never
// uses: argc and argv, console and file modes, reports of floating-point
// and C runtime errors, fixes for data imported from DLLs (the installer
// imports none), and it cost about 9 KB of every download. What the
// installer needs is done here, in the same order as before.
#include <windows.h>

#include <cstdlib>

#include "cmfunit/optional.h"
#include "mainunit/programrun.h"

extern "C" {
void __main();    // the C++ global constructors; registers their destructors
void _fpreset();  // the floating-point unit's default state
}

// The name the linker gives a GUI program's entry by default.
extern "C" void WinMainCRTStartup() {
    _fpreset();
    __main();
    wren::bindoptionalfunctions();  // first: it also keeps planted DLLs out
    std::exit(wren::runprogram());  // runs the destructors, then ends the process
}
