/*
 * Computes, stores and verifies the CRC-32 checksums of a setup file: five region sums in the main
 * record, and a data sum plus a self sum in each file entry. regionspans places the regions using
 * the main record and the archive trailer. regionchecksums reads the header, directory and license
 * from the file and takes both records from the parsed data. checkstructures compares those sums
 * with the words in integritydigest. A self sum treats its own four-byte slot as zero, so every
 * other field and word must be set before it is computed, which storeregionchecksums and
 * storeentrychecksums do in that order.
 */
#include "setupdata/integrity.h"

#include <cstring>
#include <vector>

#include "setupdata/archive.h"

namespace wren {
namespace {

constexpr std::size_t sumslot = 4;  // bytes of one CRC-32 in a checksum field
// tregion::mainrecord is 4, so the main record's own sum lies at bytes 16..19 of integritydigest.
constexpr std::size_t mainslot = static_cast<std::size_t>(tregion::mainrecord) * sumslot;
constexpr std::size_t entryslot = sumslot;  // the entry's own sum follows the data's

// Little-endian: the bytes 78 56 34 12 give 0x12345678.
std::uint32_t getword(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putword(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The CRC-32 of size bytes at position, read in pieces through buffer.
bool filechecksum(tbytesource& file, tspan span, std::vector<std::uint8_t>& buffer, tcrc32function crc,
                  std::uint32_t& sum) {
    // Continuing crc over successive pieces gives the sum of the whole span; a 100000-byte span is
    // read as 65536 and then 34464 bytes. A zero-size span yields 0 and true, and a short read
    // yields false.
    sum = 0;
    std::int64_t position = span.position, left = span.size;
    while (left > 0) {
        const std::size_t n = left < static_cast<std::int64_t>(buffer.size()) ? static_cast<std::size_t>(left)
                                                                              : buffer.size();
        if (file.readat(position, buffer.data(), n) != n) return false;
        sum = crc(sum, buffer.data(), n);
        position += static_cast<std::int64_t>(n);
        left -= static_cast<std::int64_t>(n);
    }
    return true;
}

// A record's CRC-32 with the four bytes at slot (an offset into the record)
// taken as zero.
template <typename Record>
std::uint32_t withslotzero(const Record& record, std::size_t slot, tcrc32function crc) {
    // Valid because the records are packed and mirror the stored bytes exactly.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    const std::uint8_t zero[sumslot] = {};
    // The bytes before the slot, four zeros, then the rest. For a tfileentry the slot is 6198 + 4
    // = 6202, so 6202 bytes, four zeros, then 26 bytes.
    std::uint32_t sum = crc(0, bytes, slot);
    sum = crc(sum, zero, sumslot);
    return crc(sum, bytes + slot + sumslot, sizeof record - slot - sumslot);
}

}  // namespace

const char* checksumkindname(std::uint8_t kind) {
    return kind == checksumnone ? "none" : kind == checksumcrc32 ? "crc32" : "unknown";
}

std::string checksumtext(std::uint32_t sum) {
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    // Filled from the last digit, shifting four bits per step, so 0x1a2b becomes "00001a2b".
    for (int i = 7; i >= 0; --i, sum >>= 4) text[static_cast<std::size_t>(i)] = digits[sum & 15];
    return text;
}

const char* regionname(tregion region) {
    switch (region) {
        case tregion::header: return "archive header";
        case tregion::directory: return "directory";
        case tregion::license: return "license text";
        case tregion::bundlerecord: return "bundle record";
        case tregion::mainrecord: return "main record";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

bool regionspans(tbytesource& file, const tsetupdata& data, tspan spans[regioncount]) {
    const tsetupconfig& main = data.config;
    const std::int64_t archiveoffset = main.archiveoffset;
    const std::int64_t licenseoffset = main.licenseoffset;
    const std::int64_t dirend = directoryend(licenseoffset);
    tarchivetrailer trailer;
    // The 8-byte trailer must end exactly at licenseoffset. For example, licenseoffset 100000 with
    // count 3 gives a trailer at 99992 and a directory at 99992 - 18696 = 81296.
    if (archiveoffset < 0 || dirend < 0 || dirend + 8 != licenseoffset ||
        file.readat(dirend, &trailer, sizeof trailer) != sizeof trailer)
        return false;
    // A count of zero or less means no entries, so the directory span is the trailer alone.
    const std::int64_t count = trailer.count > 0 ? trailer.count : 0;
    const std::int64_t directory = dirend - count * static_cast<std::int64_t>(sizeof(tfileentry));
    // The first record is the bundle record 12920 bytes before the main record when there is one;
    // otherwise it is the main record itself, which gives the bundle span size 0.
    const std::int64_t first =
        data.mainrecordpos - (main.hasbundle != 0 ? static_cast<std::int64_t>(configsize) : 0);
    const std::int64_t headerend = archiveoffset + static_cast<std::int64_t>(sizeof(tarchiveheader));
    // The directory must not start inside the header, and the license must not extend past the
    // records, so every span size is non-negative.
    if (directory < headerend || licenseoffset > first) return false;

    spans[static_cast<int>(tregion::header)] = {archiveoffset, static_cast<std::int64_t>(sizeof(tarchiveheader))};
    spans[static_cast<int>(tregion::directory)] = {directory, licenseoffset - directory};
    spans[static_cast<int>(tregion::license)] = {licenseoffset, first - licenseoffset};
    spans[static_cast<int>(tregion::bundlerecord)] = {first, data.mainrecordpos - first};
    spans[static_cast<int>(tregion::mainrecord)] = {data.mainrecordpos, static_cast<std::int64_t>(configsize)};
    return true;
}

bool regionchecksums(tbytesource& file, const tsetupdata& data, tcrc32function crc,
                     std::uint32_t sums[regioncount]) {
    tspan spans[regioncount];
    if (!regionspans(file, data, spans)) return false;
    // One 64 KiB buffer is reused for all three regions read from the file.
    std::vector<std::uint8_t> buffer(65536);
    for (tregion r : {tregion::header, tregion::directory, tregion::license}) {
        const int i = static_cast<int>(r);
        if (!filechecksum(file, spans[i], buffer, crc, sums[i])) return false;
    }
    // Without a bundle the sum is 0, the starting value with no bytes fed.
    sums[static_cast<int>(tregion::bundlerecord)] =
        data.config.hasbundle != 0 ? crc(0, &data.bundleconfig, sizeof data.bundleconfig) : 0;
    sums[static_cast<int>(tregion::mainrecord)] = mainrecordchecksum(data.config, crc);
    return true;
}

void storedregionchecksums(const tsetupconfig& main, std::uint32_t sums[regioncount]) {
    for (int i = 0; i < regioncount; ++i) sums[i] = getword(main.integritydigest + i * sumslot);
}

void storeregionchecksums(tsetupconfig& main, std::uint32_t sums[regioncount], tcrc32function crc) {
    main.integritykind = checksumcrc32;
    // Zeroing first makes words [20..31] zero. The main sum, computed last, covers the four other
    // words, so they must already be stored.
    std::memset(main.integritydigest, 0, sizeof main.integritydigest);
    for (int i = 0; i < regioncount; ++i)
        if (i != static_cast<int>(tregion::mainrecord)) putword(main.integritydigest + i * sumslot, sums[i]);
    // Whatever the caller passed in this slot is replaced.
    sums[static_cast<int>(tregion::mainrecord)] = mainrecordchecksum(main, crc);
    putword(main.integritydigest + mainslot, sums[static_cast<int>(tregion::mainrecord)]);
}

std::uint32_t mainrecordchecksum(const tsetupconfig& main, tcrc32function crc) {
    return withslotzero(main, offsetof(tsetupconfig, integritydigest) + mainslot, crc);
}

bool allzero(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

tintegrity checkstructures(tbytesource& file, const tsetupdata& data, tcrc32function crc) {
    // Kind 0 with a checksum behind it is a kind byte that was changed.
    if (data.config.integritykind == checksumnone)
        return allzero(data.config.integritydigest, sizeof data.config.integritydigest) ? tintegrity::none
                                                                                       : tintegrity::damaged;
    // An unknown kind counts as damage, not as absence.
    if (data.config.integritykind != checksumcrc32) return tintegrity::damaged;
    std::uint32_t computed[regioncount], stored[regioncount];
    if (!regionchecksums(file, data, crc, computed)) return tintegrity::damaged;
    storedregionchecksums(data.config, stored);
    // The main record's sum is compared too, so a change anywhere in it, including the stored
    // words, shows as damage.
    for (int i = 0; i < regioncount; ++i)
        if (computed[i] != stored[i]) return tintegrity::damaged;
    return tintegrity::intact;
}

std::uint32_t entrychecksum(const tfileentry& entry, tcrc32function crc) {
    return withslotzero(entry, offsetof(tfileentry, checksum) + entryslot, crc);
}

std::uint32_t storedentrychecksum(const tfileentry& entry) { return getword(entry.checksum + entryslot); }

std::uint32_t storeddatachecksum(const tfileentry& entry) { return getword(entry.checksum); }

void storeentrychecksums(tfileentry& entry, std::uint32_t datacrc, tcrc32function crc) {
    entry.checksumkind = checksumcrc32;
    // The data sum and zeroed bytes [8..31] are written before the self sum, which covers them.
    std::memset(entry.checksum, 0, sizeof entry.checksum);
    putword(entry.checksum, datacrc);
    putword(entry.checksum + entryslot, entrychecksum(entry, crc));
}

// expected_ is read whatever the kind, but it is compared only when the kind is 1; kind 0 with
// non-zero checksum bytes leaves the entry unusable.
tfilechecksum::tfilechecksum(const tfileentry& entry, tcrc32function crc)
    : crc_(crc),
      kind_(entry.checksumkind),
      usable_(kind_ == checksumcrc32 || (kind_ == checksumnone && allzero(entry.checksum, sizeof entry.checksum))),
      expected_(storeddatachecksum(entry)) {}

}  // namespace wren
