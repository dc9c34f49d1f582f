// Checksums of a setup file: one per file over its extracted bytes, in its
// directory entry, and one per region of the setup file's structures, in the
// main record. Zero kinds mean "none": files built without them install as
// before. Which regions there are, where they lie and how the checksums are
// stored is decided here alone; the CRC-32 itself is given by the caller, so
// that the installer and the tool each bring their own implementation.
//
// Kind 1, CRC-32 (codec/crc32.h), little-endian words:
//
//   tfileentry.checksum       [0..3]  the file's extracted bytes
//                             [4..7]  the entry's own 6232 bytes, these four as zero
//                             [8..31] zero
//   tsetupconfig.integritydigest (main record)
//                             [0..3]  archive header (2648 bytes at archiveoffset)
//                             [4..7]  directory: every entry and the trailer
//                             [8..11] license text: licenseoffset up to the first record
//                             [12..15] bundle record (the CRC of nothing when there is none)
//                             [16..19] main record, these four bytes as zero
//                             [20..31] zero
//
// Not covered: the executable image (signing changes its header), the chunk
// data (the per-file checksums cover what it decodes to), the padding and
// signature behind the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "setupdata/bytesource.h"
#include "setupdata/records.h"
#include "setupdata/setupdata.h"

namespace wren {

constexpr std::uint8_t checksumnone = 0;
constexpr std::uint8_t checksumcrc32 = 1;

// "none", "crc32" or "unknown", as wrenpack shows a kind byte.
const char* checksumkindname(std::uint8_t kind);
// A stored CRC-32 as eight lower-case hex digits.
std::string checksumtext(std::uint32_t sum);

// A CRC-32 continued over size bytes (0 to start), as codec/crc32.h has it.
using tcrc32function = std::uint32_t (*)(std::uint32_t crc, const void* data, std::size_t size);

// The covered regions of the structures, in file order.
enum class tregion { header, directory, license, bundlerecord, mainrecord };
constexpr int regioncount = 5;

// "archive header", "directory", "license text", "bundle record", "main record".
const char* regionname(tregion region);

struct tspan {
    std::int64_t position = 0;
    std::int64_t size = 0;
};

// Where the regions of the setup file found in data lie. Reads the trailer
// for the directory's entry count. False when it cannot be read or the
// regions do not fit one after the other (a damaged record or trailer).
bool regionspans(tbytesource& file, const tsetupdata& data, tspan spans[regioncount]);

// The CRC-32 of every region: header, directory and license read from file
// (through one 64 KiB buffer), the records taken from data. False as for
// regionspans, or when a region cannot be read whole.
bool regionchecksums(tbytesource& file, const tsetupdata& data, tcrc32function crc,
                     std::uint32_t sums[regioncount]);

// The checksums stored in a main record of kind 1.
void storedregionchecksums(const tsetupconfig& main, std::uint32_t sums[regioncount]);

// Sets kind 1 in main and stores sums, computing the main record's own sum
// over main as it then is; sums[mainrecord] is replaced by it.
void storeregionchecksums(tsetupconfig& main, std::uint32_t sums[regioncount], tcrc32function crc);

// The main record's own checksum: its 12920 bytes with its own four as zero.
std::uint32_t mainrecordchecksum(const tsetupconfig& main, tcrc32function crc);

enum class tintegrity {
    none,     // integritykind 0: the setup file carries no checksum of its structures
    intact,   // every region matches
    damaged,  // a region differs or cannot be read, or the kind is unknown
};

// True when the size bytes are all zero.
bool allzero(const std::uint8_t* bytes, std::size_t size);

// The installer's start-up check: reads the covered regions once and
// compares. Never reads chunk data. Kind 0 with a non-zero digest is damage.
tintegrity checkstructures(tbytesource& file, const tsetupdata& data, tcrc32function crc);

// The entry's own checksum: its bytes with checksum[4..7] as zero.
std::uint32_t entrychecksum(const tfileentry& entry, tcrc32function crc);
std::uint32_t storedentrychecksum(const tfileentry& entry);
std::uint32_t storeddatachecksum(const tfileentry& entry);

// Sets kind 1 with the data's CRC-32 and then the entry's own checksum, so
// it must come after every other field of the entry.
void storeentrychecksums(tfileentry& entry, std::uint32_t datacrc, tcrc32function crc);

// The check of one file's extracted bytes while it is written: fed every
// piece in order, then asked whether they match the entry's checksum.
class tfilechecksum {
public:
    tfilechecksum(const tfileentry& entry, tcrc32function crc);
    // Kind 0 with no checksum behind it (nothing to check), or a kind this
    // reader knows; otherwise the entry is damaged.
    bool usable() const { return usable_; }
    bool checks() const { return kind_ == checksumcrc32; }
    void update(const void* data, std::size_t size) {
        if (checks()) sum_ = crc_(sum_, data, size);
    }
    // True without a checksum to compare with.
    bool matches() const { return !checks() || sum_ == expected_; }
    std::uint32_t computed() const { return sum_; }
    std::uint32_t expected() const { return expected_; }

private:
    tcrc32function crc_;
    std::uint8_t kind_;
    bool usable_;
    std::uint32_t expected_;
    std::uint32_t sum_ = 0;
};

}  // namespace wren
