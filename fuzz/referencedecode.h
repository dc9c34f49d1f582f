// The chunk bit stream read one bit at a time, for checking the fast decoder
// (tests and the decoder's fuzz target). Reads only the first
// ceil(n / 8) bytes of src.
#pragma once

#include <cstdint>
#include <vector>

namespace wrenfuzz {

inline std::vector<std::uint8_t> referencedecode(const std::uint8_t* src, std::uint32_t n) {
    static const unsigned lbase[30] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  14,  16,  18,  20,  24,
                                       28, 32, 36, 44, 52, 60, 68, 84, 100, 116, 132, 164, 196, 228, 259};
    static const unsigned lextra[30] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                        2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Only bits below size * 8 are read from src, so bits past n in the last byte are still read.
    // Beyond that, bits read as zero.
    const std::uint64_t size = (std::uint64_t(n) + 7) / 8;
    std::uint64_t p = 0;
    auto bit = [&]() -> unsigned {
        std::uint64_t byte = p / 8;
        unsigned b = byte < size ? (src[byte] >> (7 - p % 8)) & 1u : 0u;
        ++p;
        return b;
    };
    auto field = [&](unsigned count) {
        unsigned v = 0;
        while (count--) v = v << 1 | bit();
        return v;
    };
    std::vector<std::uint8_t> out;
    while (p < n) {
        unsigned code = field(7);
        unsigned L;
        // A 7-bit code below 0x18 is the length index itself. Otherwise an eighth bit follows.
        if (code < 0x18) {
            L = code;
        } else {
            code = code << 1 | bit();
            if (code < 0xC0) {
                if (out.size() == 65536) break;
                // The 8-bit codes 0x30 to 0xBF give the literals 0x00 to 0x8F. At 65536 output
                // bytes, a literal ends the whole decode.
                out.push_back(static_cast<std::uint8_t>(code - 0x30));
                continue;
            }
            if (code < 0xC8) {
                L = code - 0xC0 + 24;
                // The codes 0xC0 to 0xC7 give indexes 24 to 31, and only indexes up to 29 have
                // table entries.
                if (L > 29) break;
            } else {
                code = code << 1 | bit();
                if (out.size() == 65536) break;
                // The 9-bit codes 0x190 to 0x1FF give the literals 0x90 to 0xFF.
                out.push_back(static_cast<std::uint8_t>(code - 0x190 + 0x90));
                continue;
            }
        }
        unsigned length = lbase[L] + field(lextra[L]);
        unsigned D = field(5);
        unsigned f = D < 4 ? 0 : D / 2 - 1;
        // For D below 4 the distance is D + 1. Otherwise f = D / 2 - 1 extra bits are added to ((2
        // + (D & 1)) << f) + 1. For example, D = 6 gives 9 to 12 and D = 7 gives 13 to 16.
        unsigned distance = (D < 4 ? D + 1 : ((2u + (D & 1u)) << f) + 1) + field(f);
        // A distance reaching before the output's start is skipped without output; its bits are
        // already consumed.
        if (distance > out.size()) continue;
        for (unsigned i = 0; i < length; ++i) {
            if (out.size() == 65536) return out;
            out.push_back(out[out.size() - distance]);
        }
    }
    return out;
}

}  // namespace wrenfuzz
