#include "cmfunit/testseams.h"

#include <windows.h>

namespace wren {

ttestseams testseams;

void fixedwait(unsigned long milliseconds) {
    Sleep(static_cast<DWORD>(static_cast<double>(milliseconds) * testseams.waitscale));
}

}  // namespace wren
