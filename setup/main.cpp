// Program entry of the installer and uninstaller.
//
// The program starts here instead of in the C runtime's start-up code
// (linked with -nostartfiles). That code prepares what the installer never
// uses: argc and argv, console and file modes, reports of floating-point
// and C runtime errors, fixes for data imported from DLLs (the installer
// imports none), and it cost about 9 KB of every download. What the
// installer needs is done here, in the same order as before. The C runtime
// library's own versions of the first two steps would bring their unwind
// tables, a section of their own in the file.
#include <windows.h>

#include <cstdlib>

#include "cmfunit/optional.h"
#include "mainunit/programrun.h"

// The lists of global constructors and destructors that the linker makes:
// -1 (or the count), the functions, then a zero.
extern "C" {
extern void (*__CTOR_LIST__[])();
extern void (*__DTOR_LIST__[])();
}

namespace {

void rundestructors() {
    for (auto* function = __DTOR_LIST__ + 1; *function; ++function) (*function)();
}

// The C++ global constructors, the last in the list first, as the
// compiler's start-up helper runs them; their destructors when the
// program ends.
void runconstructors() {
    auto count = reinterpret_cast<std::size_t>(__CTOR_LIST__[0]);
    if (count == static_cast<std::size_t>(-1))
        for (count = 0; __CTOR_LIST__[count + 1]; ++count) {
        }
    for (; count > 0; --count) __CTOR_LIST__[count]();
    std::atexit(rundestructors);
}

}  // namespace

// The name the linker gives a GUI program's entry by default.
extern "C" void WinMainCRTStartup() {
    __asm__ __volatile__("fninit");  // the floating-point unit's default state
    runconstructors();
    wren::bindoptionalfunctions();  // first: it also keeps planted DLLs out
    std::exit(wren::runprogram());  // runs the destructors, then ends the process
}
