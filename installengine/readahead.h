// Reads a file's chunks ahead of the writing, on a thread of its own: while
// the engine's thread checks and writes one chunk, this one reads,
// deciphers and decodes the next ones, so on two cores a file costs about
// the longer of the two sides instead of their sum. The writing stays on
// the engine's thread, so what reaches the disk, and when, is as if one
// thread did it all: a chunk is written only after those before it, and a
// cancel, a failed write or a damaged chunk stops the file at the same chunk.
//
// A few slots of one decoded chunk each are in flight: the memory is the
// same whatever the product's size. What fills a slot is the caller's
// function; the read-ahead only runs it and hands the slots over in order.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "cmfunit/handles.h"
#include "installengine/chunkreader.h"

namespace wren {

class treadahead {
public:
    static constexpr std::uint32_t slots = 8;

    // One chunk as the reading left it.
    struct tchunk {
        tchunkreader::tstep step = tchunkreader::tstep::end;
        std::uint8_t* bytes = nullptr;  // the slot: chunkbuffersize bytes
        std::uint32_t count = 0;        // of them, the chunk's
        bool last = false;              // the file's last chunk
        std::int64_t position = 0;      // in the setup file, behind the chunk
    };
    // Fills chunk (on the read-ahead's thread). A step other than chunk, or
    // the last chunk, ends the file's reading.
    using treadfunction = void (*)(void* context, tchunk& chunk);

    treadahead() = default;
    // Ends the thread; the file must have been finished.
    ~treadahead();
    treadahead(const treadahead&) = delete;
    treadahead& operator=(const treadahead&) = delete;

    // Gets the slots and starts the thread, once; false when either fails.
    bool ready();
    // A new file: read(context, ...) fills its chunks, one after the other.
    void begin(treadfunction read, void* context);
    // The file's next chunk, in order; waits for it.
    const tchunk& take();
    // The chunk take gave is done with: its slot can be filled again.
    void release();
    // Ends the file's reading, when it has not ended by itself, and drops
    // the chunks not taken; returns once the thread no longer reads.
    void finish();

    // Finishes the file at every way out of the caller's scope.
    struct tfileguard {
        treadahead& readahead;
        ~tfileguard() { readahead.finish(); }
    };

private:
    static DWORD WINAPI threadproc(void* self);
    void run();

    std::unique_ptr<std::uint8_t[]> buffer_;  // slots * chunkbuffersize
    tchunk chunks_[slots];
    townedhandle thread_;
    // Guarded by lock_; changed_ is signalled at every change.
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    treadfunction read_ = nullptr;
    void* context_ = nullptr;
    std::uint32_t filled_ = 0;  // chunks filled, ever
    std::uint32_t taken_ = 0;   // of those, taken and released
    bool reading_ = false;      // the file has chunks still to read
    bool busy_ = false;         // the thread is filling a slot
    bool refilling_ = false;    // it waits for half of the slots to be free
    bool stop_ = false;
};

}  // namespace wren
