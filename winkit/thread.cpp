#include "winkit/thread.h"

#include <exception>

#include "winkit/windowclass.h"

namespace wren {

namespace {

constexpr UINT syncmessage = WM_APP + 1;
constexpr wchar_t syncclassname[] = L"WrenlowThreadSync";

struct tsynccall {
    const std::function<void()>* method;
    std::exception_ptr error;
};

}  // namespace

tthread::tthread() {
    guithreadid_ = GetCurrentThreadId();
    resumeevent_.attach(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    registerwindowclass(syncclassname, &tthread::syncwindowproc);
    // A message-only window: never shown, but served by every message loop
    // of this thread.
    syncwindow_ = CreateWindowExW(0, syncclassname, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
}

tthread::~tthread() {
    stopandwait();
    if (syncwindow_ && GetCurrentThreadId() == guithreadid_) DestroyWindow(syncwindow_);
}

void tthread::Resume() {
    if (!thread_) {
        SetEvent(resumeevent_.get());
        DWORD id = 0;
        thread_.attach(CreateThread(nullptr, 0, &tthread::threadproc, this, 0, &id));
        if (!thread_) finished_ = true;
        return;
    }
    suspendpending_ = false;
    SetEvent(resumeevent_.get());
}

void tthread::Suspend() {
    ResetEvent(resumeevent_.get());
    suspendpending_ = true;
}

void tthread::stopandwait() {
    if (!thread_) return;
    terminated_ = true;
    suspendpending_ = false;
    SetEvent(resumeevent_.get());
    WaitFor();
}

void tthread::WaitFor() {
    if (!thread_) return;
    if (GetCurrentThreadId() != guithreadid_) {
        WaitForSingleObject(thread_.get(), INFINITE);
        return;
    }
    // The worker may be blocked in Synchronize: keep serving sent messages.
    for (;;) {
        const HANDLE thread = thread_.get();
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
}

void tthread::pausepoint() {
    // The flag spares the common case a system call per chunk.
    if (!suspendpending_) return;
    if (WaitForSingleObject(resumeevent_.get(), 0) == WAIT_OBJECT_0) return;
    paused_ = true;
    WaitForSingleObject(resumeevent_.get(), INFINITE);
    paused_ = false;
}

void tthread::Synchronize(const std::function<void()>& method) {
    if (GetCurrentThreadId() == guithreadid_) {
        method();
        return;
    }
    pausepoint();
    tsynccall call{&method, nullptr};
    SendMessageW(syncwindow_, syncmessage, 0, reinterpret_cast<LPARAM>(&call));
    if (call.error) std::rethrow_exception(call.error);
}

DWORD WINAPI tthread::threadproc(void* self) {
    auto* t = static_cast<tthread*>(self);
    try {
        t->Execute();
    } catch (...) {
        // Nothing may escape the thread; Execute reports its own failures.
    }
    t->finished_ = true;
    return 0;
}

LRESULT CALLBACK tthread::syncwindowproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == syncmessage) {
        auto* call = reinterpret_cast<tsynccall*>(lparam);
        try {
            (*call->method)();
        } catch (...) {
            call->error = std::current_exception();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace wren
