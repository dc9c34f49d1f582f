// Owners of system handles. An owner holds at most one handle and closes it
// when it goes out of scope, so no early return or exception leaks one. It
// cannot be copied; moving hands the handle on. For the rare hand-over,
// attach takes a handle opened elsewhere (closing the one held before) and
// detach gives the handle up without closing it.
//
//   townedkey key;
//   if (RegOpenKeyExA(root, name, 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return false;
//   ... key.get() ...                     // closed at every exit
#pragma once

#include <windows.h>
#include <objbase.h>

#include "cmfunit/optional.h"

namespace wren {

// Kind is a small struct: the handle's type, the value that means "no
// handle" (none) and the call that closes one (close, true on success).
template <typename Kind>
class towned {
public:
    using type = typename Kind::type;

    towned() noexcept = default;
    explicit towned(type handle) noexcept : handle_(handle) {}
    ~towned() { release(); }
    towned(towned&& other) noexcept : handle_(other.detach()) {}
    towned& operator=(towned&& other) noexcept {
        attach(other.detach());
        return *this;
    }
    towned(const towned&) = delete;
    towned& operator=(const towned&) = delete;

    type get() const noexcept { return handle_; }
    bool isopen() const noexcept { return handle_ != Kind::none(); }
    explicit operator bool() const noexcept { return isopen(); }
    // For interface pointers (tcomptr).
    type operator->() const noexcept { return handle_; }

    // Closes the handle held; true when it closed or none was held.
    bool close() noexcept {
        if (!isopen()) return true;
        const bool closed = Kind::close(handle_);
        handle_ = Kind::none();
        return closed;
    }
    void attach(type handle) noexcept {
        if (handle != handle_) release();
        handle_ = handle;
    }
    type detach() noexcept {
        const type handle = handle_;
        handle_ = Kind::none();
        return handle;
    }
    // Where a call that opens a handle stores it (an out argument); the
    // handle held before is closed first. When the call fails, detach what
    // it may have left there.
    type* receive() noexcept {
        release();
        handle_ = Kind::none();
        return &handle_;
    }

private:
    // Closes the handle held, leaving handle_ for the caller to set.
    void release() noexcept {
        if (isopen()) Kind::close(handle_);
    }

    type handle_ = Kind::none();
};

namespace handlekinds {

// Kernel objects that are null when absent: threads, events, processes.
struct kernel {
    using type = HANDLE;
    static HANDLE none() noexcept { return nullptr; }
    static bool close(HANDLE h) noexcept { return CloseHandle(h) != 0; }
};
// Files: CreateFile reports failure with INVALID_HANDLE_VALUE, not null.
struct file {
    using type = HANDLE;
    static HANDLE none() noexcept { return INVALID_HANDLE_VALUE; }
    static bool close(HANDLE h) noexcept { return CloseHandle(h) != 0; }
};
// A FindFirstFile search.
struct search {
    using type = HANDLE;
    static HANDLE none() noexcept { return INVALID_HANDLE_VALUE; }
    static bool close(HANDLE h) noexcept { return FindClose(h) != 0; }
};
struct key {
    using type = HKEY;
    static HKEY none() noexcept { return nullptr; }
    static bool close(HKEY h) noexcept { return RegCloseKey(h) == ERROR_SUCCESS; }
};
// The service control manager or one service.
struct service {
    using type = SC_HANDLE;
    static SC_HANDLE none() noexcept { return nullptr; }
    static bool close(SC_HANDLE h) noexcept { return CloseServiceHandle(h) != 0; }
};
// The local security policy, closed through the bound LsaClose (a policy
// handle exists only where LsaOpenPolicy was bound, from the same library).
struct policy {
    using type = LSA_HANDLE;
    static LSA_HANDLE none() noexcept { return nullptr; }
    static bool close(LSA_HANDLE h) noexcept {
        return optionalfunctions.LsaClose && optionalfunctions.LsaClose(h) == 0;
    }
};
template <typename T>
struct gdi {
    using type = T;
    static T none() noexcept { return nullptr; }
    static bool close(T h) noexcept { return DeleteObject(h) != 0; }
};
// A memory device context (CreateCompatibleDC).
struct memorydc {
    using type = HDC;
    static HDC none() noexcept { return nullptr; }
    static bool close(HDC h) noexcept { return DeleteDC(h) != 0; }
};
// Memory the system allocated and the caller frees with GlobalFree (the
// argument list of CommandLineToArgvW).
template <typename T>
struct global {
    using type = T;
    static T none() noexcept { return nullptr; }
    static bool close(T h) noexcept { return GlobalFree(h) == nullptr; }
};
// Memory the system allocated with LocalAlloc for the caller
// (FormatMessage's text).
template <typename T>
struct local {
    using type = T;
    static T none() noexcept { return nullptr; }
    static bool close(T h) noexcept { return LocalFree(h) == nullptr; }
};
template <typename T>
struct com {
    using type = T*;
    static T* none() noexcept { return nullptr; }
    static bool close(T* p) noexcept {
        p->Release();
        return true;
    }
};

}  // namespace handlekinds

using townedhandle = towned<handlekinds::kernel>;
using townedfile = towned<handlekinds::file>;
using townedsearch = towned<handlekinds::search>;
using townedkey = towned<handlekinds::key>;
using townedservice = towned<handlekinds::service>;
using townedpolicy = towned<handlekinds::policy>;
template <typename T>
using townedgdi = towned<handlekinds::gdi<T>>;
using townedmemorydc = towned<handlekinds::memorydc>;
template <typename T>
using townedglobal = towned<handlekinds::global<T>>;
template <typename T>
using townedlocal = towned<handlekinds::local<T>>;
template <typename T>
using tcomptr = towned<handlekinds::com<T>>;

// Where a COM call hands back an interface (CoCreateInstance,
// QueryInterface): pointer.receive() as the untyped out argument.
template <typename T>
void** comout(tcomptr<T>& pointer) noexcept {
    return reinterpret_cast<void**>(pointer.receive());
}

// COM for the calling thread while it lives (CoInitialize); uninitialized
// again only when the initialization succeeded.
class tcomscope {
public:
    tcomscope() noexcept : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~tcomscope() {
        if (initialized_) CoUninitialize();
    }
    tcomscope(const tcomscope&) = delete;
    tcomscope& operator=(const tcomscope&) = delete;

private:
    bool initialized_;
};

}  // namespace wren
