#include "setupdata/archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "codec/chunkcodec.h"

namespace wren {
namespace {

// 32-bit position arithmetic of the directory walk, widened with its sign.
std::int64_t entryposition(std::int64_t dirend, std::int32_t k) {
    std::uint32_t pos = static_cast<std::uint32_t>(dirend) -
                        static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(sizeof(tfileentry));
    return static_cast<std::int32_t>(pos);
}

bool readall(tbytesource& file, std::int32_t archiveoffset, std::int64_t licenseoffset, bool filter,
             std::uint8_t hasbundle, tarchiveheader& header, tarchivetrailer& trailer,
             std::vector<tfileentry>& entries) {
    entries.clear();
    if (file.readat(archiveoffset, &header, sizeof header) != sizeof header) return false;
    const std::int64_t dirend = directoryend(licenseoffset);
    if (file.readat(dirend, &trailer, sizeof trailer) != sizeof trailer) return false;

    // Entries are read from the trailer backwards; collecting them in reading
    // order and reversing at the end gives the same list as inserting each at
    // the front, without the quadratic cost.
    // Each entry is read in place (an entry is larger than a page of stack).
    bool ok = true;
    for (std::int32_t k = 1; k > 0 && k <= trailer.count; ++k) {
        entries.emplace_back();
        tfileentry& entry = entries.back();
        if (file.readat(entryposition(dirend, k), &entry, sizeof entry) != sizeof entry) {
            entries.pop_back();
            ok = false;
            break;
        }
        if (filter && entry.selector != hasbundle) entries.pop_back();
    }
    std::reverse(entries.begin(), entries.end());
    return ok;
}

}  // namespace

std::int64_t directoryend(std::int64_t licenseoffset) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(licenseoffset) - 8u);
}

bool readarchive(tbytesource& file, std::int32_t archiveoffset, std::int64_t licenseoffset,
                 std::uint8_t hasbundle, tarchiveheader& header, tarchivetrailer& trailer,
                 std::vector<tfileentry>& entries) {
    return readall(file, archiveoffset, licenseoffset, true, hasbundle, header, trailer, entries);
}

bool readdirectory(tbytesource& file, std::int32_t archiveoffset, std::int64_t licenseoffset,
                   tarchiveheader& header, tarchivetrailer& trailer,
                   std::vector<tfileentry>& entries) {
    return readall(file, archiveoffset, licenseoffset, false, 0, header, trailer, entries);
}

bool entrystart(std::int32_t archiveoffset, std::int64_t dataoffset, std::int64_t& position) {
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    if (archiveoffset > 0 ? dataoffset > highest - archiveoffset : dataoffset < lowest - archiveoffset)
        return false;
    position = static_cast<std::int64_t>(archiveoffset) + dataoffset;
    return true;
}

std::int64_t chunkpayloadbytes(const tchunkheader& chunk) {
    return blockbytes(64, static_cast<std::int64_t>(chunk.bitlength));
}

bool chunkpayloadfits(const tchunkheader& chunk) {
    return chunk.bitlength <= maxpayloadbits;
}

}  // namespace wren
