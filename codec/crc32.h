// CRC-32 of the checksums in setup files: the polynomial 0xEDB88320
// (reflected), initial value and final value all ones: the CRC of zlib, gzip
// and PNG. "123456789" gives 0xCBF43926. Portable: x86 processors with
// carry-less multiplication fold 64 bytes per step; every other processor,
// and short pieces, use tables (16 bytes per step). docs/integrity.md says
// what each costs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wren {

// Continues crc (0 for an empty start) over size bytes at data. Chaining
// calls over pieces gives the CRC of the pieces joined. Chooses the fastest
// of the two ways below that this processor has.
std::uint32_t crc32update(std::uint32_t crc, const void* data, std::size_t size);

// The two ways, for the tests and benchmarks that compare them. Both give
// the same result as crc32update.
std::uint32_t crc32update_table(std::uint32_t crc, const void* data, std::size_t size);
// Only where crc32canfold() is true: it runs instructions older processors
// do not have.
std::uint32_t crc32update_folded(std::uint32_t crc, const void* data, std::size_t size);

// Whether this processor has what crc32update_folded runs (carry-less
// multiplication and SSE4.1); asked once.
bool crc32canfold();

}  // namespace wren
