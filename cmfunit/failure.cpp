#include "cmfunit/failure.h"

#include <windows.h>

namespace wren {

// One record per thread: the engine and the wizard never see each other's.
// Read and cleared in failurereport.cpp.
thread_local tfailure lastfailurerecord;

bool failedcall(tcall call) { return failedcall(call, GetLastError()); }

bool failedcall(tcall call, std::uint32_t code) {
    lastfailurerecord.code = code;
    lastfailurerecord.call = call;
    return false;
}

bool checkcall(int result, tcall call) { return result != 0 || failedcall(call); }

}  // namespace wren
