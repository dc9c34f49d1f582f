#include "cmfunit/failure.h"

#include <windows.h>

#include "cmfunit/failureslots.h"

namespace wren {

// One record per thread: the engine and the wizard never see each other's.
// It lives in two slots of the thread's own storage (the call, the code),
// taken at start-up before any other global object is constructed (the
// priority), so that none can fail a call into a slot not yet taken. The
// compiler's thread_local would bring its own emulation (about 2 KB) into the
// installer. A thread that never failed reads zeros, which is "none". Read
// and cleared in failurereport.cpp.
__attribute__((init_priority(101))) const tfailureslots failureslots{TlsAlloc(), TlsAlloc()};

bool failedcall(tcall call) { return failedcall(call, GetLastError()); }

bool failedcall(tcall call, std::uint32_t code) {
    TlsSetValue(failureslots.code, reinterpret_cast<void*>(static_cast<std::uintptr_t>(code)));
    TlsSetValue(failureslots.call, reinterpret_cast<void*>(static_cast<std::uintptr_t>(call)));
    return false;
}

bool checkcall(int result, tcall call) { return result != 0 || failedcall(call); }

}  // namespace wren
