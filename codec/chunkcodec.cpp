#include "codec/chunkcodec.h"

#include <cstring>

#include "codec/chunktables.h"

namespace wren {
namespace {

// What the first 9 bits of the window say. Every code is 7 to 9 bits long,
// so 9 bits always decide it.
enum tcodekind : std::uint8_t { literalcode, matchcode, damagedcode };

struct tcode {
    std::uint16_t value;   // the literal byte, or the match's length base
    std::uint8_t bits;     // bits of the code itself
    std::uint8_t kind : 2;
    std::uint8_t extra : 6;  // extra length bits of a match
};

struct tcodetable {
    tcode entry[512];
};

constexpr tcodetable makecodetable() {
    tcodetable t{};
    for (std::uint32_t i = 0; i < 512; ++i) {
        const std::uint32_t w = i << 23;
        tcode c{};
        if (w < 0x30000000u || (w >= 0xC0000000u && w < 0xC8000000u)) {
            const std::uint32_t L = w < 0x30000000u ? w >> 25 : (w >> 24) - 0xC0u + 24u;
            c.bits = static_cast<std::uint8_t>(w < 0x30000000u ? 7 : 8);
            if (L > 29) {
                c.kind = damagedcode;
            } else {
                c.kind = matchcode;
                c.value = lengthbase[L];
                c.extra = lengthextra[L] & 0x3F;
            }
        } else if (w < 0xC0000000u) {
            c.kind = literalcode;
            c.value = static_cast<std::uint16_t>((w >> 24) - 0x30u);
            c.bits = 8;
        } else {
            c.kind = literalcode;
            c.value = static_cast<std::uint16_t>((w >> 23) - 0x190u + 0x90u);
            c.bits = 9;
        }
        t.entry[i] = c;
    }
    return t;
}

constexpr tcodetable codetable = makecodetable();

std::uint64_t load64be(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return v;
#else
    return __builtin_bswap64(v);
#endif
}

// The top bits of a left-aligned bit buffer; n may be 0.
inline std::uint32_t topbits(std::uint64_t buffer, unsigned n) {
    return static_cast<std::uint32_t>((buffer >> (63 - n)) >> 1);
}

// The 32 bits starting at bit position p; bytes at or beyond size read as 0.
std::uint32_t window(const std::uint8_t* source, std::uint64_t size, std::uint64_t p) {
    std::uint64_t byte = p >> 3;
    std::uint64_t w = 0;
    for (int i = 0; i < 5; ++i) {
        w <<= 8;
        if (byte + i < size) w |= source[byte + i];
    }
    return static_cast<std::uint32_t>(w >> (8 - (p & 7)));
}

// Copies a match whose source lies wholly inside the output. May write up to
// 15 bytes past out + length; the caller leaves room for that.
inline std::uint8_t* copymatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length) {
    const std::uint8_t* from = out - distance;
    std::uint8_t* const stop = out + length;
    if (distance >= 16) {
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < stop);
    } else if (distance >= 8) {
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < stop);
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else {
        do *out++ = *from++;
        while (out < stop);
    }
    return stop;
}

// Output positions up to which the fast loop may start a step: two literals
// and a longest match, plus the over-write of copymatch, stay inside the
// 65537-byte destination.
constexpr std::uint32_t fastoutputlimit = maxchunkoutput - 2 - maxmatch - 16 - 16;

}  // namespace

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
    return (n + blockbits - 1) / blockbits * (blockbits / 8);
}

std::uint32_t swapbytes32(std::uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// Two loops with the same meaning. The fast loop keeps a 64-bit buffer of
// stream bits and runs while at least 16 source bytes and a longest step of
// output remain, so it needs no bounds checks; the careful loop finishes the
// chunk from the 32-bit window with every check.
void decodechunk(tsmufflz*, const std::uint8_t* source, std::uint8_t* dest, std::uint32_t& length) {
    const std::uint64_t n = length;
    const std::uint64_t size = static_cast<std::uint64_t>(blockbytes(8, static_cast<std::int64_t>(n)));
    std::uint32_t out = 0;
    std::uint64_t p = 0;

    if (size >= 16) {
        const std::uint8_t* in = source;
        const std::uint8_t* const fastend = source + (size - 16);
        std::uint64_t bits = 0;    // left-aligned; the top count bits are stream bits
        unsigned count = 0;
        std::uint8_t* o = dest;
        std::uint8_t* const ofast = dest + fastoutputlimit;
        // At most 63 bits are decoded per round, and the round starts at
        // least 16 bytes before the end, so every code starts before n.
        while (in <= fastend && o <= ofast) {
            bits |= load64be(in) >> count;
            in += (63 - count) >> 3;
            count |= 56;

            tcode c = codetable.entry[bits >> 55];
            if (c.kind == literalcode) {
                *o++ = static_cast<std::uint8_t>(c.value);
                bits <<= c.bits;
                count -= c.bits;
                c = codetable.entry[bits >> 55];
                if (c.kind == literalcode) {
                    *o++ = static_cast<std::uint8_t>(c.value);
                    bits <<= c.bits;
                    count -= c.bits;
                    c = codetable.entry[bits >> 55];
                    if (c.kind == literalcode) {
                        *o++ = static_cast<std::uint8_t>(c.value);
                        bits <<= c.bits;
                        count -= c.bits;
                        continue;
                    }
                }
            }
            // At least 56 - 18 bits are left: the whole match is in the buffer.
            if (c.kind == damagedcode) {
                length = static_cast<std::uint32_t>(o - dest);
                return;
            }
            std::uint64_t rest = bits << c.bits;
            const std::uint32_t matchlength = c.value + topbits(rest, c.extra);
            rest <<= c.extra;
            const unsigned D = static_cast<unsigned>(rest >> 59);
            rest <<= 5;
            const unsigned f = distanceextra[D];
            const std::uint32_t distance = distancebase[D] + topbits(rest, f);
            const unsigned used = c.bits + c.extra + 5u + f;
            bits <<= used;
            count -= used;
            if (distance > static_cast<std::uint32_t>(o - dest)) continue;
            o = copymatch(o, distance, matchlength);
        }
        out = static_cast<std::uint32_t>(o - dest);
        p = static_cast<std::uint64_t>(in - source) * 8 - count;
    }

    while (p < n) {
        const std::uint32_t w = window(source, size, p);
        unsigned L;
        unsigned c;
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
        // The length codes 30 and 31 (11000110, 11000111) are never written.
        // A stream holding one is damaged; decoding of the chunk ends there,
        // keeping the bytes produced so far, rather than guessing a length.
        if (L > 29) break;
        const unsigned e = lengthextra[L];
        std::uint32_t rest = w << c;
        const std::uint32_t matchlength = lengthbase[L] + (e ? rest >> (32 - e) : 0);
        rest <<= e;
        const unsigned D = rest >> 27;
        rest <<= 5;
        const unsigned f = distanceextra[D];
        const std::uint32_t distance = distancebase[D] + (f ? rest >> (32 - f) : 0);
        p += c + e + 5 + f;
        if (distance > out) continue;
        for (std::uint32_t i = 0; i < matchlength; ++i) {
            if (out >= maxchunkoutput) {
                length = out;
                return;
            }
            dest[out] = dest[out - distance];
            ++out;
        }
    }
    length = out;
}

}  // namespace wren
