#include "installengine/readahead.h"

#include <new>

#include "codec/chunkcodec.h"

namespace wren {

treadahead::~treadahead() {
    if (!thread_) return;
    AcquireSRWLockExclusive(&lock_);
    stop_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeConditionVariable(&changed_);
    WaitForSingleObject(thread_.get(), INFINITE);
}

bool treadahead::ready() {
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) std::uint8_t[slots * chunkbuffersize]);
        if (!buffer_) return false;
        for (std::uint32_t i = 0; i < slots; ++i) chunks_[i].bytes = buffer_.get() + i * chunkbuffersize;
    }
    if (!thread_) {
        DWORD id = 0;
        thread_.attach(CreateThread(nullptr, 0, &treadahead::threadproc, this, 0, &id));
    }
    return static_cast<bool>(thread_);
}

void treadahead::begin(treadfunction read, void* context) {
    AcquireSRWLockExclusive(&lock_);
    read_ = read;
    context_ = context;
    reading_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeConditionVariable(&changed_);
}

const treadahead::tchunk& treadahead::take() {
    AcquireSRWLockExclusive(&lock_);
    while (taken_ == filled_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    const tchunk& chunk = chunks_[taken_ % slots];
    ReleaseSRWLockExclusive(&lock_);
    return chunk;
}

void treadahead::release() {
    AcquireSRWLockExclusive(&lock_);
    ++taken_;
    const bool wake = refilling_ && filled_ - taken_ <= slots / 2;
    ReleaseSRWLockExclusive(&lock_);
    if (wake) WakeConditionVariable(&changed_);
}

void treadahead::finish() {
    AcquireSRWLockExclusive(&lock_);
    reading_ = false;
    while (busy_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    taken_ = filled_;
    ReleaseSRWLockExclusive(&lock_);
}

DWORD WINAPI treadahead::threadproc(void* self) {
    static_cast<treadahead*>(self)->run();
    return 0;
}

void treadahead::run() {
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        // Once every slot is full, the thread waits until half of them are
        // free again: one wake for several chunks, not a switch of threads
        // for every chunk.
        if (filled_ - taken_ == slots) refilling_ = true;
        while (!stop_ && !(reading_ && filled_ - taken_ <= (refilling_ ? slots / 2 : slots - 1)))
            SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (stop_) break;
        refilling_ = false;
        // The slot is this thread's until filled_ moves past it.
        tchunk& chunk = chunks_[filled_ % slots];
        busy_ = true;
        ReleaseSRWLockExclusive(&lock_);

        read_(context_, chunk);

        AcquireSRWLockExclusive(&lock_);
        busy_ = false;
        // A file finished meanwhile has no use for the chunk.
        if (reading_) {
            ++filled_;
            if (chunk.step != tchunkreader::tstep::chunk || chunk.last) reading_ = false;
        }
        WakeConditionVariable(&changed_);
    }
    ReleaseSRWLockExclusive(&lock_);
}

}  // namespace wren
