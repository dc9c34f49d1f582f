// A worker thread whose object belongs to the GUI thread that created it.
//
// The thread is created suspended: nothing runs until the first Resume.
// Synchronize runs a method on the GUI thread and blocks the worker until it
// has run; it is delivered as a message sent to a hidden window of the GUI
// thread, so any message loop serves it, a modal dialog's or a message box's
// included. Suspend never stops the worker from outside (no SuspendThread):
// it asks the worker to pause at its next safe point (pausepoint, called by
// the worker itself between steps, and on entry to every Synchronize), where
// it holds nothing the GUI thread needs. Resume lets it go on.
//
// Notify is the worker's way to tell the GUI thread something without
// waiting for it: it posts a request to the same hidden window, at most one
// at a time, and the GUI thread runs Notified when its message loop gets to
// it. Notified reads the newest state itself, so a burst of Notify calls
// costs one run of it. A loop that serves only sent messages (WaitFor) does
// not run it; whatever must be shown before an answer or an ending goes
// through Synchronize.
//
// Cancelling from the GUI thread: Suspend, ask, then either Resume, or
// Terminate and Resume. Terminate sets the stop request, which Execute looks
// at where stopping is safe, and ends the worker's stoppablewait at once.
#pragma once

#include <windows.h>

#include <atomic>

#include "cmfunit/handles.h"

namespace wren {

class tthread {
public:
    // Must run on the GUI thread: the hidden window that serves Synchronize
    // is created here.
    tthread();
    // Asks the worker to stop, lets it run to its end and waits for it.
    virtual ~tthread();
    tthread(const tthread&) = delete;
    tthread& operator=(const tthread&) = delete;

    // First call starts the thread; later calls let a paused worker go on.
    void Resume();
    // The worker pauses at its next safe point until Resume.
    void Suspend();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Execute has returned.
    bool Finished() const { return finished_; }
    // The worker sits at a safe point, waiting for Resume.
    bool Paused() const { return paused_; }
    // Waits until Execute has returned; on the GUI thread it serves
    // Synchronize calls meanwhile. Returns at once when never started.
    void WaitFor();
    // The same for at most milliseconds; false when Execute still runs.
    bool WaitFor(unsigned long milliseconds);

protected:
    virtual void Execute() = 0;
    // Runs method (anything callable without arguments) on the GUI thread
    // and waits until it has run.
    template <typename F>
    void Synchronize(const F& method) {
        synchronize(&callmethod<F>, &method);
    }
    // Asks the GUI thread to run Notified soon and returns at once; while a
    // request is still queued, further calls add nothing to it.
    void Notify();
    // Runs on the GUI thread for Notify.
    virtual void Notified() {}
    // A safe point of the worker: waits here while a Suspend is pending.
    void pausepoint();
    // A fixed wait of the worker (fixedwait, testseams.h) that a stop
    // request ends early; false when it did.
    bool stoppablewait(unsigned long milliseconds);
    // Sets the stop request, releases a paused worker and waits for Execute
    // to return. Derived destructors call it before their members go.
    void stopandwait();

private:
    // A call handed to the GUI thread: a plain function and what it works
    // on, so that a method costs no wrapper object.
    struct tsynccall {
        void (*call)(const void* method);
        const void* method;
    };
    template <typename F>
    static void callmethod(const void* method) {
        (*static_cast<const F*>(method))();
    }
    void synchronize(void (*call)(const void*), const void* method);
    static DWORD WINAPI threadproc(void* self);
    static LRESULT CALLBACK syncwindowproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND syncwindow_ = nullptr;
    DWORD guithreadid_ = 0;
    townedhandle resumeevent_;  // signalled unless a Suspend is pending
    townedhandle stopevent_;    // signalled by Terminate
    townedhandle thread_;
    std::atomic<bool> suspendpending_{false};  // lets pausepoint skip the wait
    std::atomic<bool> notifypending_{false};   // a Notify request is queued
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> paused_{false};
};

}  // namespace wren
