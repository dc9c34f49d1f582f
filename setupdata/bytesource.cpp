/*
 * Three byte sources over a stdio file, a memory block and memory pieces placed at file positions.
 * Each readat returns how many bytes arrived, 0 for a negative position, a closed file or a
 * position past the end; tpiecesource reads each piece through a temporary tmemorysource and
 * carries on into the next piece until a gap.
 */
#include "setupdata/bytesource.h"

#include <cstring>
#include <sys/stat.h>

namespace wren {

tstdiosource::~tstdiosource() {
    if (file_) std::fclose(file_);
}

bool tstdiosource::open(const std::string& path) {
    struct stat st {};
    // A missing path or a non-regular file such as a directory fails before fopen.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

std::int64_t tstdiosource::size() {
    if (!file_ || fseeko(file_, 0, SEEK_END) != 0) return 0;
    return static_cast<std::int64_t>(ftello(file_));
}

std::size_t tstdiosource::readat(std::int64_t pos, void* buffer, std::size_t n) {
    if (!file_ || pos < 0 || fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, n, file_);
}

std::size_t tmemorysource::readat(std::int64_t pos, void* buffer, std::size_t n) {
    // Size 10, pos 8, n 5: available is 2, so 2 bytes are copied.
    if (pos < 0 || static_cast<std::uint64_t>(pos) >= size_) return 0;
    std::size_t available = size_ - static_cast<std::size_t>(pos);
    std::size_t count = n < available ? n : available;
    std::memcpy(buffer, data_ + pos, count);
    return count;
}

void tpiecesource::add(std::int64_t position, const void* data, std::size_t size) {
    pieces_.push_back({position, static_cast<const unsigned char*>(data), size});
    if (position + static_cast<std::int64_t>(size) > end_) end_ = position + static_cast<std::int64_t>(size);
}

std::size_t tpiecesource::readat(std::int64_t pos, void* buffer, std::size_t n) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        std::size_t got = 0;
        for (const tpiece& p : pieces_) {
            // With overlapping pieces the first one added that covers pos is used.
            if (pos < p.position || pos >= p.position + static_cast<std::int64_t>(p.size)) continue;
            tmemorysource piece(p.data, p.size);
            got = piece.readat(pos - p.position, out + done, n - done);
            break;
        }
        if (got == 0) break;
        done += got;
        pos += static_cast<std::int64_t>(got);
    }
    return done;
}

}  // namespace wren
