// CRC-32 of the checksums in setup files: the polynomial 0xEDB88320
// (reflected), initial value and final value all ones: the CRC of zlib, gzip
// and PNG. "123456789" gives 0xCBF43926. Portable; the installer checks with
// it, so it is table-driven plain C++ (16 bytes per step) rather than tied to
// one processor's instructions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wren {

// Continues crc (0 for an empty start) over size bytes at data. Chaining
// calls over pieces gives the CRC of the pieces joined.
std::uint32_t crc32update(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace wren
