#include "winkit/thread.h"

#include "cmfunit/testseams.h"
#include "winkit/windowclass.h"

namespace wren {

namespace {

constexpr UINT syncmessage = WM_APP + 1;
constexpr UINT notifymessage = WM_APP + 2;  // lparam: the tthread
constexpr wchar_t syncclassname[] = L"WrenlowThreadSync";

}  // namespace

tthread::tthread() {
    guithreadid_ = GetCurrentThreadId();
    resumeevent_.attach(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    stopevent_.attach(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    registerwindowclass(syncclassname, &tthread::syncwindowproc);
    // A message-only window: never shown, but served by every message loop
    // of this thread.
    syncwindow_ = CreateWindowExW(0, syncclassname, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  programinstance(), nullptr);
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

void tthread::Terminate() {
    terminated_ = true;
    SetEvent(stopevent_.get());
}

bool tthread::stoppablewait(unsigned long milliseconds) {
    if (terminated_) return false;
    return fixedwait(milliseconds, stopevent_.get()) && !terminated_;
}

void tthread::Suspend() {
    ResetEvent(resumeevent_.get());
    suspendpending_ = true;
}

void tthread::stopandwait() {
    if (!thread_) return;
    Terminate();
    Resume();  // a paused worker wakes to see the request
    WaitFor();
}

void tthread::WaitFor() { WaitFor(INFINITE); }

bool tthread::WaitFor(unsigned long milliseconds) {
    if (!thread_) return true;
    const HANDLE thread = thread_.get();
    if (GetCurrentThreadId() != guithreadid_) return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    // The worker may be blocked in Synchronize: keep serving sent messages.
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD spent = GetTickCount() - start;
            if (spent >= milliseconds) return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
            left = milliseconds - spent;
        }
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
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

void tthread::synchronize(void (*call)(const void*), const void* method) {
    if (GetCurrentThreadId() == guithreadid_) {
        call(method);
        return;
    }
    pausepoint();
    const tsynccall synccall{call, method};
    SendMessageW(syncwindow_, syncmessage, 0, reinterpret_cast<LPARAM>(&synccall));
}

void tthread::Notify() {
    if (notifypending_.exchange(true)) return;
    // The window goes with the object, and a request queued for a window
    // that is gone is never delivered.
    if (!PostMessageW(syncwindow_, notifymessage, 0, reinterpret_cast<LPARAM>(this))) notifypending_ = false;
}

DWORD WINAPI tthread::threadproc(void* self) {
    auto* t = static_cast<tthread*>(self);
    t->Execute();
    t->finished_ = true;
    return 0;
}

LRESULT CALLBACK tthread::syncwindowproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == syncmessage) {
        const auto* synccall = reinterpret_cast<const tsynccall*>(lparam);
        synccall->call(synccall->method);
        return 0;
    }
    if (message == notifymessage) {
        auto* thread = reinterpret_cast<tthread*>(lparam);
        // Cleared before Notified reads the state: a change made after the
        // read posts a new request.
        thread->notifypending_ = false;
        thread->Notified();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace wren
