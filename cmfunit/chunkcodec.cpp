/*
 * Decodes a bit stream of prefix codes into literal bytes and back-references, reading bits most
 * significant first through a 32-bit window. Length and distance codes each take a base from the
 * tables plus a number of extra bits that follow the code. The file also holds tsmufflz's bucket
 * table of node chains and small helpers for block-rounded byte counts and byte order.
 */
#include "cmfunit/chunkcodec.h"

namespace wren {
namespace {

// Indexed by length code L: the copy length is lengthbase[L] plus the value of lengthextra[L]
// following bits. Code 29 gives 259 with no extra bits.
constexpr std::uint16_t lengthbase[30] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  14,  16,  18,  20,  24,
                                          28, 32, 36, 44, 52, 60, 68, 84, 100, 116, 132, 164, 196, 228, 259};
constexpr std::uint8_t lengthextra[30] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint32_t distancebase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,   33,
                                            49,   65,   97,   129,  193,  257,   385,   513,   769,  1025, 1537,
                                            2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t distanceextra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4, 4, 5, 5, 6, 6,
                                            7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// The 32 bits starting at bit position p; bytes at or beyond size read as 0.
std::uint32_t window(const std::uint8_t* source, std::uint64_t size, std::uint64_t p) {
    // Five bytes cover 32 bits at any bit offset within the first byte. For p=11: byte 1, shift by
    // 5, giving stream bits 11 to 42.
    std::uint64_t byte = p >> 3;
    std::uint64_t w = 0;
    for (int i = 0; i < 5; ++i) {
        w <<= 8;
        if (byte + i < size) w |= source[byte + i];
    }
    return static_cast<std::uint32_t>(w >> (8 - (p & 7)));
}

}  // namespace

// The () value-initializes all 65536 heads to null, so the destructor can walk every bucket,
// including ones never used.
tsmufflz::tsmufflz() : heads_(new tnode*[65536]()) {}

tsmufflz::~tsmufflz() {
    for (std::size_t i = 0; i < 65536; ++i) {
        while (tnode* n = heads_[i]) {
            heads_[i] = n->next;
            delete n;
        }
    }
    delete[] heads_;
}

std::int64_t blockbytes(std::int64_t blockbits, std::int64_t n) {
    // Rounds n up to whole blocks of blockbits bits and returns their size in bytes. For
    // blockbits=64, n=100: 163/64=2 blocks, 2*8=16 bytes.
    return (n + blockbits - 1) / blockbits * (blockbits / 8);
}

std::uint32_t swapbytes32(std::uint32_t w) {
    // Reverses the byte order: 0x11223344 becomes 0x44332211.
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

void decodechunk(tsmufflz*, const std::uint8_t* source, std::uint8_t* dest, std::uint32_t& length) {
    // length arrives as the stream's size in bits and leaves as the count of bytes written to
    // dest.
    const std::uint64_t n = length;
    const std::uint64_t size = static_cast<std::uint64_t>(blockbytes(8, static_cast<std::int64_t>(n)));
    std::uint64_t p = 0;
    std::uint32_t out = 0;
    while (p < n) {
        std::uint32_t w = window(source, size, p);
        unsigned L;
        int c;
        // Seven-bit codes below 0x30 are length codes 0 to 23. Eight-bit 0x30 to 0xBF are literals
        // 0 to 143, eight-bit 0xC0 to 0xC7 are length codes 24 to 31, and nine-bit 0x190 to 0x1FF
        // are literals 144 to 255.
        if (w < 0x30000000u) {
            L = w >> 25;
            c = 7;
        } else if (w < 0xC0000000u) {
            if (out >= maxchunkoutput) break;
            dest[out++] = static_cast<std::uint8_t>((w >> 24) - 0x30u);
            p += 8;
            continue;
        } else if (w < 0xC8000000u) {
            L = (w >> 24) - 0xC0u + 24u;
            c = 8;
        } else {
            if (out >= maxchunkoutput) break;
            dest[out++] = static_cast<std::uint8_t>((w >> 23) - 0x190u + 0x90u);
            p += 9;
            continue;
        }
        // Codes 30 and 31 are never written; a stream holding one is damaged,
        // and decoding of the chunk ends there.
        if (L > 29) break;
        int e = lengthextra[L];
        std::uint32_t rest = w << c;
        // e and f are tested for zero because shifting a 32-bit value by 32 is undefined. The
        // widest code, 8+5+5+14 bits, still fits the window.
        std::uint32_t len = lengthbase[L] + (e ? rest >> (32 - e) : 0);
        rest <<= e;
        unsigned D = rest >> 27;
        rest <<= 5;
        int f = distanceextra[D];
        std::uint32_t distance = distancebase[D] + (f ? rest >> (32 - f) : 0);
        // For w=0x02100000: L=1 gives length 4, the next five bits give D=1 and distance 2, and p
        // advances 7+0+5+0=12 bits.
        p += static_cast<std::uint64_t>(c + e + 5 + f);
        if (distance > out) continue;
        for (std::uint32_t i = 0; i < len; ++i) {
            if (out >= maxchunkoutput) {
                length = out;
                return;
            }
            // The copy goes byte by byte, so a distance shorter than the length repeats recent
            // output: after "ab", distance 2 and length 4 append "abab".
            dest[out] = dest[out - distance];
            ++out;
        }
    }
    length = out;
}

}  // namespace wren
