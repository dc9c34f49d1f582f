// Compressor for the chunk bit stream that decodechunk reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wren {

// Compresses one piece of at most 65536 bytes into a bit stream whose codes
// decodechunk understands. out receives the payload padded with zero bits to
// a whole number of 64-bit blocks; the result is the exact bit count.
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

}  // namespace wren
