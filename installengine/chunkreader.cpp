#include "installengine/chunkreader.h"

#include <cstring>
#include <new>

#include "setupdata/archive.h"

namespace wren {

static_assert(tchunkreader::buffersize >= sizeof(tchunkheader) + 65536, "a whole chunk fits the buffer");

bool tchunkreader::ready() {
    if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[buffersize]);
    return buffer_ != nullptr;
}

bool tchunkreader::start(tfilehandle& file, std::int64_t position) {
    // Already in the buffer: usually the next file's chunks, read along with
    // the previous file's.
    if (file_ == &file && position >= bufferstart_ && position <= bufferstart_ + filled_) {
        cursor_ = static_cast<std::uint32_t>(position - bufferstart_);
        return true;
    }
    file_ = &file;
    bufferstart_ = position;
    cursor_ = filled_ = 0;
    if (fileseek(file, position)) return true;
    file_ = nullptr;  // where the file stands is not known
    return false;
}

bool tchunkreader::have(std::uint32_t wanted) {
    if (filled_ - cursor_ >= wanted) return true;
    // What is left moves to the front; the rest of the buffer is read in
    // one call, as much as the file has.
    const std::uint32_t left = filled_ - cursor_;
    std::memmove(buffer_.get(), buffer_.get() + cursor_, left);
    bufferstart_ += cursor_;
    cursor_ = 0;
    filled_ = left;
    while (filled_ < wanted) {
        std::uint32_t count = buffersize - filled_;
        // At its position: others may have moved the file's pointer since.
        const std::uint32_t got = filereadat(*file_, buffer_.get() + filled_, count, bufferstart_ + filled_);
        if (got == 0) return false;  // the end of the file, or a failed read
        filled_ += got;
    }
    return true;
}

tchunkreader::tstep tchunkreader::next(tchunkheader& header, std::uint8_t*& payload, std::uint32_t& payloadbytes) {
    if (!have(sizeof header)) return tstep::end;
    std::memcpy(&header, buffer_.get() + cursor_, sizeof header);
    if (header.bitlength == 0) return tstep::end;
    if (header.tag != chunktag || !chunkpayloadfits(header)) return tstep::corrupt;
    payloadbytes = static_cast<std::uint32_t>(chunkpayloadbytes(header));
    if (!have(sizeof header + payloadbytes)) return tstep::readfailed;
    payload = buffer_.get() + cursor_ + sizeof header;
    cursor_ += static_cast<std::uint32_t>(sizeof header) + payloadbytes;
    return tstep::chunk;
}

}  // namespace wren
