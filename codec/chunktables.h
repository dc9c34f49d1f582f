// The code tables of the chunk bit stream, shared by the decoder and the
// compressor: match lengths 3 to 259 by length index L (0 to 29), distances
// 1 to 65536 by distance code D (0 to 31), each a base plus extra bits read
// most significant first.
#pragma once

#include <cstdint>

namespace wren {

constexpr std::uint32_t minmatch = 3;
constexpr std::uint32_t maxmatch = 259;

inline constexpr std::uint16_t lengthbase[30] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  14,  16,  18,  20,  24,
                                                 28, 32, 36, 44, 52, 60, 68, 84, 100, 116, 132, 164, 196, 228, 259};
inline constexpr std::uint8_t lengthextra[30] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::uint32_t distancebase[32] = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
inline constexpr std::uint8_t distanceextra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                   7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

}  // namespace wren
