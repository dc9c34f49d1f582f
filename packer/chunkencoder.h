// Compressor for the chunk bit stream that decodechunk reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wren {

enum class tparsemode {
    lazy,      // greedy with look-ahead: a literal first when the next match saves more
    optimal,   // cheapest path through all matches found (the codes have fixed costs)
};

// The defaults (lazy, deep chains) compress a little better than zlib's best
// with fixed codes at several times its speed; optimal parsing gains about
// one per cent more at half the speed of zlib (see docs/performance.md).
struct tencoderoptions {
    tparsemode parse = tparsemode::lazy;
    int chaindepth = 256;             // earlier positions looked at per search
    std::uint32_t nicelength = 259;   // a match this long is taken at once
    // Optimal parsing: inside a match of length L > 2 * tailsearch found at
    // p, only the last tailsearch positions before p + L search for matches
    // of their own (the others are only entered); 0 searches everywhere.
    std::uint32_t tailsearch = 16;
};

// Settings for optimal parsing that keep its speed near zlib's best.
inline tencoderoptions optimalencoderoptions() {
    tencoderoptions o;
    o.parse = tparsemode::optimal;
    o.chaindepth = 24;
    o.nicelength = 64;
    return o;
}

// Compresses one piece of at most 65536 bytes into a bit stream whose codes
// decodechunk understands: literals and matches of 3 to 259 bytes reaching
// back only into the same piece. out receives the payload padded with zero
// bits to a whole number of 64-bit blocks; the result is the exact bit count.
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                          const tencoderoptions& options);

}  // namespace wren
