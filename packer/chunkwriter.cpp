#include "packer/chunkwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "codec/chunkcipher.h"
#include "codec/chunkcodec.h"
#include "packer/chunkencoder.h"
#include "packer/toolcrc32.h"

namespace wren {
namespace {

struct tfilecloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads a file's bytes piece by piece, from disk or from memory, and keeps
// the CRC-32 of what it read for the file's checksum.
class tpiecereader {
public:
    explicit tpiecereader(const tpackentry& source) : source_(source) {}

    bool open(std::string& error) {
        if (source_.sourcepath.empty()) {
            size_ = source_.data.size();
            return true;
        }
        file_.reset(std::fopen(source_.sourcepath.c_str(), "rb"));
        if (!file_ || fseeko(file_.get(), 0, SEEK_END) != 0) {
            error = source_.sourcepath + ": cannot read: " + std::strerror(errno);
            return false;
        }
        size_ = static_cast<std::uint64_t>(ftello(file_.get()));
        fseeko(file_.get(), 0, SEEK_SET);
        return true;
    }
    std::uint64_t size() const { return size_; }

    bool read(std::uint8_t* buffer, std::size_t n, std::string& error) {
        if (n == 0) return true;   // an empty file: its data may have no address
        if (source_.sourcepath.empty()) {
            std::memcpy(buffer, source_.data.data() + position_, n);
        } else if (std::fread(buffer, 1, n, file_.get()) != n) {
            error = source_.sourcepath + ": cannot read it whole (did it change while packing?)";
            return false;
        }
        addtochecksum(buffer, n);
        position_ += n;
        return true;
    }
    // The CRC-32 of the bytes read so far.
    std::uint32_t checksum() const { return checksum_; }

private:
    // The file's checksum is taken from the bytes as they were read, before
    // the encoder or the cipher sees them.
    void addtochecksum(const std::uint8_t* data, std::size_t n) { checksum_ = toolcrc32(checksum_, data, n); }

    const tpackentry& source_;
    std::unique_ptr<std::FILE, tfilecloser> file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::uint32_t checksum_ = 0;
};

std::uint32_t randomword() {
    static std::random_device device;
    return device();
}

}  // namespace

// Pieces in flight per thread: one being compressed, one waiting.
constexpr std::size_t piecesperthread = 2;

tchunkwriter::tchunkwriter(std::FILE* out, std::int64_t archiveoffset, const tpackoptions& options)
    : out_(out),
      archiveoffset_(archiveoffset),
      options_(options),
      pieces_(std::max<std::size_t>(1, options.jobs) * piecesperthread),
      pool_(options.jobs, pieces_.size()) {
    if (!options_.key.empty()) {
        cipher_ = std::make_unique<tcipherstate>();
        setupcipher(*cipher_, reinterpret_cast<const std::uint8_t*>(options_.key.data()), options_.key.size());
    }
}

tchunkwriter::~tchunkwriter() = default;

// The chunks of one piece, as the single-threaded writer always chose them;
// runs on a pool thread and touches nothing but the piece.
void tchunkwriter::makechunks(tpiece& piece) const {
    const std::size_t size = piece.size;
    std::uint8_t* data = piece.input.data();
    piece.chunkcount = 0;
    auto add = [&](bool compressed, const std::uint8_t* payload, std::size_t bytes, std::uint32_t bitlength, bool last) {
        piece.chunks[piece.chunkcount++] = {compressed, last, bitlength, payload, bytes};
    };
    if (size == 0) {
        // An empty file still needs a chunk that ends it, or the next file's
        // chunks would be read as its own.
        add(false, nullptr, 0, 0, true);
        return;
    }
    // A stored chunk writes its whole payload, so it can only carry a
    // multiple of 8 bytes; anything else goes through the encoder.
    const std::size_t storable = size / 8 * 8;
    bool compress = options_.compress || storable != size;
    std::uint32_t bits = 0;
    if (compress) {
        bits = encodechunk(data, size, piece.encoded);
        const bool smaller = piece.encoded.size() < size;
        const bool fits = piece.encoded.size() <= maxchunkoutput;
        if ((!smaller || !options_.compress) && storable == size) compress = false;
        else if (!fits) compress = false;
    }
    if (compress) {
        add(true, piece.encoded.data(), piece.encoded.size(), bits, piece.last);
    } else if (storable == size) {
        add(false, data, size, static_cast<std::uint32_t>(size * 8), piece.last);
    } else {
        // Too long to encode within one payload: store the 8-byte blocks
        // and encode only the short remainder.
        add(false, data, storable, static_cast<std::uint32_t>(storable * 8), false);
        bits = encodechunk(data + storable, size - storable, piece.encoded);
        add(true, piece.encoded.data(), piece.encoded.size(), bits, piece.last);
    }
    if (cipher_) {
        // The payloads are the piece's own buffers, enciphered in place.
        for (int i = 0; i < piece.chunkcount; ++i)
            encryptchunk(*cipher_, piece.entry->iv, const_cast<std::uint8_t*>(piece.chunks[i].payload), piece.chunks[i].bytes);
    }
}

bool tchunkwriter::writeoldest(std::string& error) {
    pool_.takeoldest();
    tpiece& piece = pieces_[oldest_];
    oldest_ = (oldest_ + 1) % pieces_.size();
    if (piece.first) {
        piece.entry->dataoffset = ftello(out_) - archiveoffset_;
        storedsize_ = 0;
    }
    for (int i = 0; i < piece.chunkcount; ++i) {
        const tchunk& c = piece.chunks[i];
        tchunkheader header;
        std::memset(&header, 0, sizeof header);
        header.tag = chunktag;
        header.compressed = c.compressed ? 1 : 0;
        header.bitlength = c.bitlength;
        header.last = c.last ? 1 : 0;
        storedsize_ += static_cast<std::int64_t>(c.bytes);
        if (std::fwrite(&header, 1, sizeof header, out_) != sizeof header ||
            (c.bytes != 0 && std::fwrite(c.payload, 1, c.bytes, out_) != c.bytes)) {
            error = std::strerror(errno);
            return false;
        }
    }
    if (piece.last) piece.entry->storedsize = storedsize_;
    return true;
}

bool tchunkwriter::writefile(const tpackentry& source, tfileentry& entry, std::string& error, bool& readfailed,
                             const std::function<void(std::uint64_t)>& done) {
    tpiecereader reader(source);
    readfailed = true;
    if (!reader.open(error)) return false;
    entry.originalsize = static_cast<std::int64_t>(reader.size());
    if (cipher_) {
        entry.iv[0] = randomword();
        entry.iv[1] = randomword();
    }

    std::uint64_t remaining = reader.size();
    bool first = true;
    do {
        if (pool_.full() && !writeoldest(error)) {
            readfailed = false;
            return false;
        }
        tpiece& piece = pieces_[(oldest_ + pool_.inflight()) % pieces_.size()];
        piece.size = remaining < maxchunkoutput ? static_cast<std::size_t>(remaining) : maxchunkoutput;
        piece.input.resize(maxchunkoutput);
        if (!reader.read(piece.input.data(), piece.size, error)) return false;
        remaining -= piece.size;
        piece.first = first;
        piece.last = remaining == 0;
        piece.entry = &entry;
        first = false;
        pool_.submit([this, &piece] { makechunks(piece); });
        done(piece.size);
    } while (remaining > 0);
    datachecksum_ = reader.checksum();
    return true;
}

bool tchunkwriter::finish(std::string& error) {
    while (pool_.inflight() > 0)
        if (!writeoldest(error)) return false;
    return true;
}

}  // namespace wren
