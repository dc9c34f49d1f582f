/*
 * thost records each call the engine makes and flags any call that arrives off the thread that
 * built it. runinstall builds the engine on the heap and lets the job prepare it. It then hooks
 * chunkstarting into the engine's chunk seam through the file-level watch, resumes the engine and
 * pumps messages until it finishes or time runs out. Last, it copies the host's records and the
 * engine's state into a toutcome. The cancel is split between threads: chunkstarting only
 * suspends, on the engine's thread. The pump's predicate, on the test thread, calls Terminate and
 * Resume once the engine reports Paused. Because watch is global, runinstall serves one
 * installation at a time.
 */
#include "support/engine_host.h"

#include <atomic>
#include <memory>

#include "cmfunit/optional.h"
#include "cmfunit/testseams.h"

namespace enginetest {

// The constructing thread counts as the GUI thread; a call from any other thread sets
// offguithread.
thost::thost(const wren::tsetupconfig& c) : config_(c), guithread_(GetCurrentThreadId()) {}

void thost::showprogress(int percent) {
    if (GetCurrentThreadId() != guithread_) offguithread = true;
    progress.push_back(percent);
    if (onprogress) onprogress(percent);
}

void thost::installdone(bool failed) {
    if (GetCurrentThreadId() != guithread_) offguithread = true;
    installfailed = failed;
    ++donecalls;
}

bool pumpuntil(const std::function<bool()>& pred, DWORD timeoutms) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps.
        if (GetTickCount() - start > timeoutms) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // It waits up to 5 ms, or less if input arrives, so the loop neither spins nor leaves
        // messages waiting.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

namespace {

// What the engine's chunk seam, which takes no argument, works on: the one
// installation running.
struct tchunkwatch {
    const tinstalljob* job = nullptr;
    wren::tinstallengine* engine = nullptr;
    std::atomic<bool> suspended{false};
};
tchunkwatch watch;

void chunkstarting() {
    // Once suspended, cancelwhen is not asked again; with no cancelwhen, every chunk goes ahead.
    if (watch.suspended || !watch.job->cancelwhen) return;
    if (watch.job->cancelwhen(*watch.engine)) {
        watch.engine->Suspend();
        watch.suspended = true;
    }
}

}  // namespace

topenedengine::topenedengine(const wren::tsetupconfig& stored, const std::wstring& setuppath,
                             const std::wstring& destfolder)
    : host(stored), engine(host) {
    engine.setuppath = setuppath;
    opened = engine.openproduct(stored);
    engine.destfolder = destfolder;
}

toutcome runinstall(const tinstalljob& job, DWORD timeoutms) {
    // The optional functions are bound once per process, on the first run.
    static bool bound = false;
    if (!bound) {
        wren::bindoptionalfunctions();
        bound = true;
    }
    toutcome out;
    // Never freed by the wizard; here it is, once Execute has returned.
    auto opened = std::make_unique<topenedengine>(job.config, job.setuppath, job.destfolder);
    thost& host = opened->host;
    wren::tinstallengine* const engine = &opened->engine;
    out.opened = opened->opened;
    out.entries = engine->entrycount();
    if (job.beforeresume) job.beforeresume(*engine);

    watch.job = &job;
    watch.engine = engine;
    watch.suspended = false;
    wren::testseams.chunkstarting = &chunkstarting;
    const DWORD start = GetTickCount();
    engine->Resume();
    out.finished = pumpuntil(
        [&] {
            if (watch.suspended && !out.cancelled && engine->Paused()) {
                out.cancelled = true;
                engine->Terminate();
                engine->Resume();
            }
            return engine->Finished();
        },
        timeoutms);
    out.milliseconds = GetTickCount() - start;
    // When time runs out the seam stays installed, because the engine may still call it.
    if (out.finished) wren::testseams.chunkstarting = nullptr;
    out.donecalls = host.donecalls;
    out.failed = host.installfailed;
    out.terminated = engine->Terminated();
    out.offguithread = host.offguithread;
    out.message = engine->message;
    out.progress = host.progress;
    // The record is read only from an engine whose Execute has returned.
    if (out.finished) out.record = engine->record();
    if (!out.finished) opened.release();  // still running: leave it and its host alone
    return out;
}

}  // namespace enginetest
