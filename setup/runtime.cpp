// The installer's own versions of the C++ runtime's error paths: the
// standard library's error raisers (std::__throw_*, called by containers
// and strings), the allocation operators, and the terminate handler; and
// atexit, which came with the C runtime's start-up code (main.cpp).
//
// The installer is built without exceptions: every failure it expects is a
// result its caller checks. What is left here cannot be expected: storage
// that cannot be had (a string or vector asked to grow past what the
// machine gives, or past its largest size) or a misuse of the library. The
// program then ends at once with the exit code of a failed installation,
// never with the library's versions, which would pull in the exception
// machinery, the unwinder and the demangler (well over 100 KB).
//
// Allocations whose size a setup file chooses ask with std::nothrow and
// handle the null pointer themselves.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "mainunit/exitcodes.h"

namespace {

[[noreturn]] void giveup() { ExitProcess(static_cast<UINT>(wren::exitcode::failed)); }

void* allocate(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

void* allocateorgiveup(std::size_t size) {
    void* p = allocate(size);
    if (!p) giveup();
    return p;
}

}  // namespace

// The tag of the allocations that may fail, defined here so that the
// library's file of it (with its new-handler functions and unwind tables)
// stays out.
namespace std {
const nothrow_t nothrow{};
}  // namespace std

void* operator new(std::size_t size) { return allocateorgiveup(size); }
void* operator new[](std::size_t size) { return allocateorgiveup(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace wren {

// The release build's inline raisers (librarymessages.h) end here.
void libraryfailure() { giveup(); }

}  // namespace wren

namespace std {

void __throw_bad_alloc() { giveup(); }
void __throw_bad_array_new_length() { giveup(); }
void __throw_bad_exception() { giveup(); }
void __throw_bad_cast() { giveup(); }
void __throw_bad_typeid() { giveup(); }
void __throw_bad_function_call() { giveup(); }
#ifndef WREN_INLINE_RAISERS  // inline in the release build (librarymessages.h)
void __throw_logic_error(const char*) { giveup(); }
void __throw_domain_error(const char*) { giveup(); }
void __throw_invalid_argument(const char*) { giveup(); }
void __throw_length_error(const char*) { giveup(); }
void __throw_out_of_range(const char*) { giveup(); }
void __throw_out_of_range_fmt(const char*, ...) { giveup(); }
void __throw_runtime_error(const char*) { giveup(); }
void __throw_range_error(const char*) { giveup(); }
void __throw_overflow_error(const char*) { giveup(); }
void __throw_underflow_error(const char*) { giveup(); }
#endif

}  // namespace std

// Guards of function-local statics. The library's versions raise an
// exception on a recursive initialization. Here the guard's first byte says
// "initialized" and its second "being initialized"; one short lock covers
// the look at both, and is not held while the initializer runs, so an
// initializer may start another or wait for another thread.
namespace {

volatile LONG guardlock = 0;

void lockguards() {
    while (InterlockedExchange(&guardlock, 1) != 0) Sleep(0);
}

void unlockguards() { InterlockedExchange(&guardlock, 0); }

unsigned char* guardbytes(void* guard) { return static_cast<unsigned char*>(guard); }

}  // namespace

extern "C" {

int __cxa_guard_acquire(void* guard) {
    unsigned char* bytes = guardbytes(guard);
    for (;;) {
        if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) return 0;
        lockguards();
        const bool done = bytes[0] != 0;
        const bool busy = bytes[1] != 0;
        if (!done && !busy) bytes[1] = 1;  // this thread initializes
        unlockguards();
        if (done) return 0;
        if (!busy) return 1;
        Sleep(1);  // another thread initializes: wait until it is done
    }
}

void __cxa_guard_release(void* guard) {
    unsigned char* bytes = guardbytes(guard);
    lockguards();
    __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
    bytes[1] = 0;
    unlockguards();
}

void __cxa_guard_abort(void* guard) {
    lockguards();
    guardbytes(guard)[1] = 0;
    unlockguards();
}

}  // extern "C"

namespace __gnu_cxx {

// The library's default prints the type of an uncaught exception to a
// console the installer does not have, with the demangler.
void __verbose_terminate_handler() { giveup(); }

}  // namespace __gnu_cxx

// Functions to run at exit (the destructors of statics) go into the C
// runtime library's own table, which std::exit runs.
extern "C" int atexit(void (*function)()) {
    return _onexit(reinterpret_cast<_onexit_t>(function)) ? 0 : -1;
}
