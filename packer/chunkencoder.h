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
    int chaindepth = 24;             // earlier positions looked at per search
    std::uint32_t nicelength = 64;   // a match this long is taken at once
    // Optimal parsing: inside a match of length L > 2 * tailsearch found at
    // p, only the last tailsearch positions before p + L search for matches
    // of their own (the others are only entered); 0 searches everywhere.
    std::uint32_t tailsearch = 16;
};

// Compresses one piece of at most 65536 bytes into a bit stream whose codes
// decodechunk understands: literals and matches of 3 to 259 bytes reaching
// back only into the same piece. out receives the payload padded with zero
// bits to a whole number of 64-bit blocks; the result is the exact bit count.
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                          const tencoderoptions& options);

}  // namespace wren
