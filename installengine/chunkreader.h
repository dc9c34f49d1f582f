// Reads the chunks of the archive front to back through one large buffer:
// a single ReadFile brings in many chunks (or many small files), and each
// chunk is handed out where it lies in the buffer, without a copy. The
// buffer is kept from one file to the next, so a file whose chunks follow
// the previous file's costs no seek and often no read at all.
//
// What a chunk is and when it is damage is decided as the extraction always
// did it: fewer than 12 bytes left for a header, or a bit length of 0, end
// the file; a wrong tag or a payload larger than a chunk holds is damage; a
// payload cut short is a read failure.
#pragma once

#include <cstdint>
#include <memory>

#include "cmfunit/files.h"
#include "setupdata/records.h"

namespace wren {

class tchunkreader {
public:
    // The size of the buffer: room for many whole chunks.
    static constexpr std::uint32_t buffersize = 1u << 20;

    enum class tstep {
        chunk,       // header and payload are valid
        end,         // the file has no further chunk
        corrupt,     // a chunk header no archive writes
        readfailed,  // the payload could not be read whole
    };

    // Gets the buffer once; false when there is not enough memory.
    bool ready();
    // The next chunk is read at position (of the setup file); false when the
    // system refuses to move there.
    bool start(tfilehandle& file, std::int64_t position);
    // The next chunk of the file: its header, and its payload in the buffer
    // (deciphered there in place by the caller; valid until the next call).
    tstep next(tchunkheader& header, std::uint8_t*& payload, std::uint32_t& payloadbytes);
    // The position in the setup file behind the last chunk handed out.
    std::int64_t position() const { return bufferstart_ + static_cast<std::int64_t>(cursor_); }

private:
    // At least wanted bytes behind the cursor, as far as the file has them;
    // false when fewer are there.
    bool have(std::uint32_t wanted);

    std::unique_ptr<std::uint8_t[]> buffer_;
    tfilehandle* file_ = nullptr;
    std::int64_t bufferstart_ = 0;  // the file's position of buffer_[0]
    std::uint32_t cursor_ = 0;      // next byte to hand out
    std::uint32_t filled_ = 0;      // bytes read into the buffer
};

}  // namespace wren
