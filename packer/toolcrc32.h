// The tool's CRC-32 for the checksums it writes and checks: the same CRC as
// codec/crc32.h, from a library of the build machine where one is found, so
// that the installer's implementation and the tool's check each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wren {

std::uint32_t toolcrc32(std::uint32_t crc, const void* data, std::size_t size);

// Which implementation this build uses ("isa-l" or "portable").
const char* toolcrc32source();

}  // namespace wren
