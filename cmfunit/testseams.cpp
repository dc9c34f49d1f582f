#include "cmfunit/testseams.h"

#include <windows.h>

namespace wren {

ttestseams testseams;

namespace {

DWORD scaled(unsigned long milliseconds) {
    return static_cast<DWORD>(static_cast<double>(milliseconds) * testseams.waitscale);
}

}  // namespace

void fixedwait(unsigned long milliseconds) { Sleep(scaled(milliseconds)); }

bool fixedwait(unsigned long milliseconds, void* wake) {
    return WaitForSingleObject(static_cast<HANDLE>(wake), scaled(milliseconds)) != WAIT_OBJECT_0;
}

}  // namespace wren
