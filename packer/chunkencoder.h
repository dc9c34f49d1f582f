// Compressor for the chunk bit stream that decodechunk reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wren {

enum class tparsemode {
    lazy,      // greedy with one step of look-ahead
    optimal,   // cheapest path through all matches found (the codes have fixed costs)
};

struct tencoderoptions {
    tparsemode parse = tparsemode::optimal;
    int chaindepth = 48;           // earlier positions looked at per search
    std::uint32_t nicelength = 128;  // a match this long is taken at once
};

// Compresses one piece of at most 65536 bytes into a bit stream whose codes
// decodechunk understands: literals and matches of 3 to 259 bytes reaching
// back only into the same piece. out receives the payload padded with zero
// bits to a whole number of 64-bit blocks; the result is the exact bit count.
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                          const tencoderoptions& options);

}  // namespace wren
