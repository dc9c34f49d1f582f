/*
 * One background thread writes decoded chunks to the output file while the caller produces the
 * next ones. slot() hands out one of slots buffers of chunkbuffersize bytes, submit() queues its
 * byte count, and run() checksums and writes the slots in order. submitted_ and written_ only
 * count up, and their difference is the number of slots in flight; both are guarded by lock_, and
 * changed_ wakes whichever side waits. Each file takes begin, then slot and submit pairs, then
 * finish.
 */
#include "installengine/chunkwriter.h"

#include <new>

#include "codec/chunkcodec.h"

namespace wren {

// run leaves only when nothing is pending, so the slots already submitted are still handled before
// the thread is joined.
tchunkwriter::~tchunkwriter() {
    if (!thread_) return;
    AcquireSRWLockExclusive(&lock_);
    stop_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeConditionVariable(&changed_);
    WaitForSingleObject(thread_.get(), INFINITE);
}

bool tchunkwriter::ready() {
    if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[slots * chunkbuffersize]);
    if (buffer_ && !thread_) {
        DWORD id = 0;
        thread_.attach(CreateThread(nullptr, 0, &tchunkwriter::threadproc, this, 0, &id));
    }
    return buffer_ && thread_;
}

void tchunkwriter::begin(tfilehandle& output, tfilechecksum& checksum) {
    // The thread is idle: the previous file was finished.
    AcquireSRWLockExclusive(&lock_);
    output_ = &output;
    checksum_ = &checksum;
    failed_ = false;
    ReleaseSRWLockExclusive(&lock_);
}

std::uint8_t* tchunkwriter::slot() {
    AcquireSRWLockExclusive(&lock_);
    while (submitted_ - written_ == slots) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    const std::uint32_t index = submitted_ % slots;
    ReleaseSRWLockExclusive(&lock_);
    return buffer_.get() + index * chunkbuffersize;
}

void tchunkwriter::submit(std::uint32_t count) {
    AcquireSRWLockExclusive(&lock_);
    sizes_[submitted_ % slots] = count;
    ++submitted_;
    ReleaseSRWLockExclusive(&lock_);
    WakeConditionVariable(&changed_);
}

bool tchunkwriter::failed() {
    AcquireSRWLockExclusive(&lock_);
    const bool result = failed_;
    ReleaseSRWLockExclusive(&lock_);
    return result;
}

bool tchunkwriter::finish() {
    AcquireSRWLockExclusive(&lock_);
    while (written_ != submitted_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    const bool written = !failed_;
    const tfailure failure = failure_;
    ReleaseSRWLockExclusive(&lock_);
    // The stored failure is reported outside the lock.
    if (!written) failedcall(failure.call, failure.code);
    return written;
}

DWORD WINAPI tchunkwriter::threadproc(void* self) {
    static_cast<tchunkwriter*>(self)->run();
    return 0;
}

void tchunkwriter::run() {
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        while (written_ == submitted_ && !stop_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (written_ == submitted_) break;  // stopped, with nothing left
        const std::uint32_t index = written_ % slots;
        // After a failure the remaining slots are consumed without checksum or write, so finish
        // still sees written_ reach submitted_.
        const bool skip = failed_;
        ReleaseSRWLockExclusive(&lock_);

        // The slot is this thread's until written_ moves past it.
        const std::uint8_t* bytes = buffer_.get() + index * chunkbuffersize;
        bool ok = true;
        if (!skip) {
            checksum_->update(bytes, sizes_[index]);
            ok = filewrite(*output_, bytes, sizes_[index]);
        }

        AcquireSRWLockExclusive(&lock_);
        if (!ok) {
            failed_ = true;
            failure_ = lastfailure();
        }
        // written_ moves only after the write, so slot() cannot hand out a buffer that is still
        // being written.
        ++written_;
        WakeConditionVariable(&changed_);
    }
    ReleaseSRWLockExclusive(&lock_);
}

}  // namespace wren
