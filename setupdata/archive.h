// Reading the archive of a setup file: header, trailer and the directory of
// file entries, as the install engine opens it. Portable; the installer, the
// tool, tests and fuzzers share it.
//
//   archiveoffset        tarchiveheader (2648)
//   archiveoffset+2648   chunks: tchunkheader (12) + payload, per file
//   dirend - count*6232  tfileentry x count, first file at the lowest address
//   dirend               tarchivetrailer (8), dirend = licenseoffset - 8
//   licenseoffset        license text, records (see records.h)
#pragma once

#include <cstdint>
#include <vector>

#include "setupdata/bytesource.h"
#include "setupdata/records.h"

namespace wren {

// Reads the header at archiveoffset (widened with its sign), the trailer at
// the low 32 bits of licenseoffset - 8 and the directory backwards from the
// trailer, keeping the entries whose selector equals hasbundle. entries ends
// up in archive order. A count of 0 or less gives an empty list and success.
// A short read fails; entries then holds what was accepted before it.
bool readarchive(tbytesource& file, std::int32_t archiveoffset, std::int64_t licenseoffset,
                 std::uint8_t hasbundle, tarchiveheader& header, tarchivetrailer& trailer,
                 std::vector<tfileentry>& entries);

// Every directory entry regardless of its selector, in archive order (the
// tool's view of an archive). Same failure rules as readarchive.
bool readdirectory(tbytesource& file, std::int32_t archiveoffset, std::int64_t licenseoffset,
                   tarchiveheader& header, tarchivetrailer& trailer,
                   std::vector<tfileentry>& entries);

// Position of the directory's end (the trailer): the low 32 bits of
// licenseoffset - 8, widened with its sign.
std::int64_t directoryend(std::int64_t licenseoffset);

// Where an entry's first chunk header lies in the setup file:
// archiveoffset + dataoffset. False when a hostile entry makes the sum
// leave the signed 64-bit range; readers treat that as a failed seek.
bool entrystart(std::int32_t archiveoffset, std::int64_t dataoffset, std::int64_t& position);

// Bytes a chunk's payload occupies on disk: bitlength in whole 64-bit blocks.
std::int64_t chunkpayloadbytes(const tchunkheader& chunk);

// A payload larger than the 65536 bytes a chunk can hold (bitlength above
// 524288) would overflow the 65537-byte chunk buffers; readers treat such a
// chunk as damage ("File corrupt") before reading its payload.
bool chunkpayloadfits(const tchunkheader& chunk);

}  // namespace wren
