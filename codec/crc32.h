// CRC-32 of the checksums in setup files: the polynomial 0xEDB88320
// (reflected), initial value and final value all ones: the CRC of zlib, gzip
// and PNG. "123456789" gives 0xCBF43926. Portable: x86 processors with
// carry-less multiplication fold 64 bytes per step (128 where they have it
// for 256-bit registers, 256 for 512-bit ones); every other processor, and
// short pieces, use tables (16 bytes per step). docs/integrity.md says what each costs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wren {

// Continues crc (0 for an empty start) over size bytes at data. Chaining
// calls over pieces gives the CRC of the pieces joined. Chooses the fastest
// of the ways below that this processor has.
std::uint32_t crc32update(std::uint32_t crc, const void* data, std::size_t size);

// The ways, for the tests and benchmarks that compare them. All give the
// same result as crc32update.
std::uint32_t crc32update_table(std::uint32_t crc, const void* data, std::size_t size);
// Only where crc32canfold() is true: it runs instructions older processors
// do not have.
std::uint32_t crc32update_folded(std::uint32_t crc, const void* data, std::size_t size);

// The same folding on 32 bytes per instruction: twice the bytes per step
// for the same count of instructions. Only where crc32canfoldwide() is true.
std::uint32_t crc32update_wide(std::uint32_t crc, const void* data, std::size_t size);

// The same on 64 bytes per instruction. Only where crc32canfoldwidest() is
// true.
std::uint32_t crc32update_widest(std::uint32_t crc, const void* data, std::size_t size);

// Whether this processor has what crc32update_folded runs (carry-less
// multiplication and SSE4.1); asked once.
bool crc32canfold();
// Whether it also has what crc32update_wide runs (AVX2 and carry-less
// multiplication of 256-bit registers), and the system keeps those
// registers; asked once.
bool crc32canfoldwide();
// Whether it also has what crc32update_widest runs (AVX-512 and carry-less
// multiplication of 512-bit registers), and the system keeps those
// registers; asked once.
bool crc32canfoldwidest();

}  // namespace wren
