// The worker thread class: Synchronize served from any message loop of the
// GUI thread (a message box's included), Suspend taking effect only at the
// worker's safe points, Terminate seen between steps.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "winkit/thread.h"

namespace {

using wren::tthread;

class tprobe : public tthread {
public:
    std::function<void(tprobe&)> body;
    using tthread::pausepoint;
    using tthread::Synchronize;
    using tthread::Notify;
    std::function<void()> notified;
    ~tprobe() override { stopandwait(); }

protected:
    void Execute() override { body(*this); }
    void Notified() override {
        if (notified) notified();
    }
};

// Serves the GUI thread's messages until pred holds or timeoutms pass.
bool pumpuntil(const std::function<bool()>& pred, DWORD timeoutms) {
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > timeoutms) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

const wchar_t boxtitle[] = L"Wrenlow thread test";
std::atomic<bool> watchdogfired{false};

void CALLBACK watchdog(HWND, UINT, UINT_PTR, DWORD) {
    // Only reached when Synchronize was not served inside the box.
    watchdogfired = true;
    if (HWND box = FindWindowW(L"#32770", boxtitle)) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

TEST(Thread, SynchronizeIsServedWhileTheGuiThreadSitsInAMessageBox) {
    const DWORD guithread = GetCurrentThreadId();
    std::atomic<DWORD> ranon{0};
    std::atomic<bool> boxwasopen{false};
    tprobe t;
    t.body = [&](tprobe& self) {
        HWND box = nullptr;
        for (int i = 0; i < 2000 && !box; ++i) {
            box = FindWindowW(L"#32770", boxtitle);
            if (!box) Sleep(10);
        }
        if (!box) return;
        self.Synchronize([&] {
            ranon = GetCurrentThreadId();
            boxwasopen = IsWindow(box) != 0;
        });
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    };
    t.Resume();
    UINT_PTR timer = SetTimer(nullptr, 0, 20000, watchdog);
    int answer = MessageBoxW(nullptr, L"Waiting for the worker's synchronized call", boxtitle, MB_OKCANCEL);
    KillTimer(nullptr, timer);
    t.WaitFor();
    EXPECT_FALSE(watchdogfired);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(ranon.load(), guithread);
    EXPECT_TRUE(boxwasopen);
}

TEST(Thread, CreatedSuspendedAndNothingRunsBeforeResume) {
    std::atomic<bool> ran{false};
    {
        tprobe never;
        never.body = [&](tprobe&) { ran = true; };
        Sleep(100);
        EXPECT_FALSE(never.Finished());
    }
    EXPECT_FALSE(ran);

    tprobe t;
    t.body = [&](tprobe&) { ran = true; };
    Sleep(100);
    EXPECT_FALSE(ran);
    t.Resume();
    t.WaitFor();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(t.Finished());
}

TEST(Thread, SuspendPausesTheWorkerOnlyAtItsSafePoint) {
    // The worker holds a lock the GUI thread also needs while it works on a
    // step; a pause inside the step would leave the GUI thread waiting.
    CRITICAL_SECTION shared;
    InitializeCriticalSection(&shared);
    std::atomic<int> steps{0};
    tprobe t;
    t.body = [&](tprobe& self) {
        while (!self.Terminated()) {
            EnterCriticalSection(&shared);
            ++steps;
            Sleep(2);
            LeaveCriticalSection(&shared);
            self.pausepoint();
        }
    };
    t.Resume();
    ASSERT_TRUE(pumpuntil([&] { return steps > 10; }, 10000));

    t.Suspend();
    ASSERT_TRUE(pumpuntil([&] { return t.Paused(); }, 10000));
    EXPECT_TRUE(TryEnterCriticalSection(&shared)) << "paused while holding the lock";
    LeaveCriticalSection(&shared);
    const int atpause = steps;
    Sleep(200);
    EXPECT_EQ(steps.load(), atpause);

    t.Resume();
    EXPECT_TRUE(pumpuntil([&] { return steps > atpause + 5; }, 10000));
    EXPECT_FALSE(t.Paused());
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    DeleteCriticalSection(&shared);
}

TEST(Thread, ASuspendedWorkerWaitsAtItsNextSynchronize) {
    std::vector<int> calls;
    tprobe t;
    t.body = [&](tprobe& self) {
        for (int i = 0; i < 5; ++i)
            self.Synchronize([&, i] {
                calls.push_back(i);
                if (i == 1) t.Suspend();
            });
    };
    t.Resume();
    ASSERT_TRUE(pumpuntil([&] { return t.Paused(); }, 10000));
    // The GUI thread keeps serving messages; the paused worker sends none.
    pumpuntil([] { return false; }, 200);
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
    t.Resume();
    ASSERT_TRUE(pumpuntil([&] { return t.Finished(); }, 10000));
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Thread, TerminateIsSeenAtTheNextStep) {
    int steps = 0;
    tprobe t;
    t.body = [&](tprobe& self) {
        for (int i = 0; i < 10 && !self.Terminated(); ++i) {
            ++steps;
            self.Synchronize([&] {
                if (steps == 3) t.Terminate();
            });
        }
    };
    t.Resume();
    ASSERT_TRUE(pumpuntil([&] { return t.Finished(); }, 10000));
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(t.Terminated());
}

TEST(Thread, WaitForServesSynchronizeAndResultsReachTheWorker) {
    DWORD ranon = 0;
    bool refused = false;
    tprobe t;
    t.body = [&](tprobe& self) {
        self.Synchronize([&] { ranon = GetCurrentThreadId(); });
        // A failure on the GUI thread is a result the worker reads once
        // Synchronize has returned.
        bool ok = true;
        self.Synchronize([&] {
            Sleep(50);
            ok = false;
        });
        refused = !ok;
    };
    t.Resume();
    t.WaitFor();  // no message loop of its own: WaitFor must serve the calls
    EXPECT_EQ(ranon, GetCurrentThreadId());
    EXPECT_TRUE(refused);
}

TEST(Thread, NotifyNeverWaitsAndABurstIsServedOnceWithTheNewestState) {
    const DWORD guithread = GetCurrentThreadId();
    std::atomic<int> state{0};
    std::vector<int> seen;
    DWORD ranon = 0;
    tprobe t;
    t.notified = [&] {
        ranon = GetCurrentThreadId();
        seen.push_back(state);
    };
    t.body = [&](tprobe& self) {
        for (int i = 1; i <= 10000; ++i) {
            state = i;
            self.Notify();
        }
    };
    t.Resume();
    // Serves sent messages only: a worker waiting for the GUI thread would
    // never end here.
    ASSERT_TRUE(t.WaitFor(20000)) << "Notify waited for the GUI thread";
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(pumpuntil([&] { return !seen.empty(); }, 10000));
    pumpuntil([] { return false; }, 100);  // nothing else is queued
    EXPECT_EQ(seen, std::vector<int>{10000});
    EXPECT_EQ(ranon, guithread);
}

TEST(Thread, NotifyAfterAServedOneIsServedAgain) {
    int calls = 0;
    std::atomic<int> step{0};
    tprobe t;
    t.notified = [&] { ++calls; };
    t.body = [&](tprobe& self) {
        self.Notify();
        while (step == 0) Sleep(1);
        self.Notify();
    };
    t.Resume();
    ASSERT_TRUE(pumpuntil([&] { return calls == 1; }, 10000));
    step = 1;
    ASSERT_TRUE(pumpuntil([&] { return calls == 2 && t.Finished(); }, 10000));
}

}  // namespace
