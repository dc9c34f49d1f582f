#include "packer/chunkwriter.h"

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

// The output refused a write: error takes the system's reason at once.
bool writefailed(std::string& error, bool& readfailed) {
    error = std::strerror(errno);
    readfailed = false;
    return false;
}

std::uint32_t randomword() {
    static std::random_device device;
    return device();
}

}  // namespace

tchunkwriter::tchunkwriter(std::FILE* out, std::int64_t archiveoffset, const tpackoptions& options)
    : out_(out), archiveoffset_(archiveoffset), options_(options), payload_(chunkbuffersize) {
    if (!options_.key.empty()) {
        cipher_ = std::make_unique<tcipherstate>();
        setupcipher(*cipher_, reinterpret_cast<const std::uint8_t*>(options_.key.data()), options_.key.size());
    }
}

tchunkwriter::~tchunkwriter() = default;

bool tchunkwriter::writechunk(bool compressed, const std::uint8_t* payload, std::size_t bytes,
                              std::uint32_t bitlength, bool last, const tfileentry& entry) {
    tchunkheader header;
    std::memset(&header, 0, sizeof header);
    header.tag = chunktag;
    header.compressed = compressed ? 1 : 0;
    header.bitlength = bitlength;
    header.last = last ? 1 : 0;
    if (cipher_ && bytes != 0 && payload != payload_.data()) {
        std::memcpy(payload_.data(), payload, bytes);
        payload = payload_.data();
    }
    if (cipher_) encryptchunk(*cipher_, entry.iv, payload_.data(), bytes);
    storedsize_ += static_cast<std::int64_t>(bytes);
    return std::fwrite(&header, 1, sizeof header, out_) == sizeof header &&
           (bytes == 0 || std::fwrite(payload, 1, bytes, out_) == bytes);
}

bool tchunkwriter::writefile(const tpackentry& source, tfileentry& entry, std::string& error, bool& readfailed,
                             const std::function<void(std::uint64_t)>& done) {
    tpiecereader reader(source);
    readfailed = true;
    if (!reader.open(error)) return false;
    entry.originalsize = static_cast<std::int64_t>(reader.size());
    entry.dataoffset = ftello(out_) - archiveoffset_;
    if (cipher_) {
        entry.iv[0] = randomword();
        entry.iv[1] = randomword();
    }
    storedsize_ = 0;

    std::vector<std::uint8_t> piece(maxchunkoutput);
    std::uint64_t remaining = reader.size();
    if (remaining == 0) {
        // An empty file still needs a chunk that ends it, or the next file's
        // chunks would be read as its own.
        if (!writechunk(false, nullptr, 0, 0, true, entry)) return writefailed(error, readfailed);
    }
    while (remaining > 0) {
        std::size_t size = remaining < maxchunkoutput ? static_cast<std::size_t>(remaining) : maxchunkoutput;
        if (!reader.read(piece.data(), size, error)) return false;
        remaining -= size;
        const bool last = remaining == 0;

        // A stored chunk writes its whole payload, so it can only carry a
        // multiple of 8 bytes; anything else goes through the encoder.
        std::size_t storable = size / 8 * 8;
        bool compress = options_.compress || storable != size;
        std::uint32_t bits = 0;
        std::size_t encodedbytes = 0;
        if (compress) {
            bits = encodechunk(piece.data(), size, encoded_);
            encodedbytes = encoded_.size();
            bool smaller = encodedbytes < size;
            bool fits = encodedbytes <= maxchunkoutput;
            if ((!smaller || !options_.compress) && storable == size) compress = false;
            else if (!fits) compress = false;
        }
        bool ok = true;
        if (compress) {
            ok = writechunk(true, encoded_.data(), encodedbytes, bits, last, entry);
        } else if (storable == size) {
            ok = writechunk(false, piece.data(), size, static_cast<std::uint32_t>(size * 8), last, entry);
        } else {
            // Too long to encode within one payload: store the 8-byte blocks
            // and encode only the short remainder.
            ok = writechunk(false, piece.data(), storable, static_cast<std::uint32_t>(storable * 8), false, entry);
            if (ok) {
                bits = encodechunk(piece.data() + storable, size - storable, encoded_);
                ok = writechunk(true, encoded_.data(), encoded_.size(), bits, last, entry);
            }
        }
        if (!ok) return writefailed(error, readfailed);
        done(size);
    }
    entry.storedsize = storedsize_;
    datachecksum_ = reader.checksum();
    return true;
}

}  // namespace wren
