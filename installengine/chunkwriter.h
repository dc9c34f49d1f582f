// Writes the extracted chunks of a file on a thread of its own: while the
// system takes one chunk, the engine's thread reads, deciphers and decodes
// the next ones, so on two cores a file costs about the longer of the two
// sides instead of their sum. The CRC of the written bytes is taken here,
// beside the write, where it balances the decoding on the other side.
//
// A few slots of one chunk each are in flight, filled in turn and written in
// the order they were handed over: the memory is the same whatever the
// product's size, and what is on disk is always a front part of the file.
// After a failed write the file's later chunks are dropped, not written.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "cmfunit/failure.h"
#include "cmfunit/files.h"
#include "cmfunit/handles.h"
#include "setupdata/integrity.h"

namespace wren {

class tchunkwriter {
public:
    static constexpr std::uint32_t slots = 4;

    tchunkwriter() = default;
    // Ends the thread; every file must have been finished.
    ~tchunkwriter();
    tchunkwriter(const tchunkwriter&) = delete;
    tchunkwriter& operator=(const tchunkwriter&) = delete;

    // Gets the slots and starts the thread, once; false when either fails.
    bool ready();
    // A new file: its chunks go to output, and through checksum.
    void begin(tfilehandle& output, tfilechecksum& checksum);
    // The next free slot (chunkbuffersize bytes); waits for one.
    std::uint8_t* slot();
    // The slot slot() gave now holds count bytes: written after those
    // handed over before.
    void submit(std::uint32_t count);
    // A write of this file has failed.
    bool failed();
    // Waits until every chunk handed over is written (or dropped); false
    // when a write failed, with its failure then on record for the calling
    // thread as well (failure.h).
    bool finish();

    // Finishes the file at every way out of the caller's scope, before the
    // file's handle closes (declare it after the handle).
    struct tfileguard {
        tchunkwriter& writer;
        ~tfileguard() { writer.finish(); }
    };

private:
    static DWORD WINAPI threadproc(void* self);
    void run();

    std::unique_ptr<std::uint8_t[]> buffer_;  // slots * chunkbuffersize
    std::uint32_t sizes_[slots] = {};
    townedhandle thread_;
    // Guarded by lock_; changed_ is signalled at every change.
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    std::uint32_t submitted_ = 0;  // chunks handed over, ever
    std::uint32_t written_ = 0;    // of those, written or dropped
    bool failed_ = false;          // for the current file
    bool stop_ = false;
    tfailure failure_;             // what the failed write recorded
    tfilehandle* output_ = nullptr;
    tfilechecksum* checksum_ = nullptr;
};

}  // namespace wren
