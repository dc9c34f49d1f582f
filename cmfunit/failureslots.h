// The thread storage slots that hold each thread's failure record, shared by
// failure.cpp (which writes it) and failurereport.cpp (which reads it).
#pragma once

#include <windows.h>

namespace wren {

struct tfailureslots {
    DWORD code;
    DWORD call;
};
extern const tfailureslots failureslots;

}  // namespace wren
