#include "codec/chunkcodec.h"

#include <cstring>

#include "codec/chunktables.h"

namespace wren {
namespace {

// The fast loop reads the stream through two tables, built once at run time
// (so that their 18 KB stay out of the installer's file):
//
// - the quick table, indexed by the next 12 bits, decodes the common symbols
//   whole: a literal, or a match of 3 to 19 bytes (a length code with at most
//   one extra bit) at a distance of at least 17;
// - the code table, indexed by the next 9 bits, classifies every code (every
//   code is 7 to 9 bits long), for the other matches.

// A quick-table entry:
//   bits 0-5    the symbol's bits, its distance's extra bits included;
//               0: not a quick symbol, decode it with the code table
//   bits 8-15   bytes produced: 1 for a literal, the match's length
//   bits 16-23  a literal's byte; a match's distance pair (see below)
//   bit 31      a match
//
// The 12 bits hold a match's length code, its extra bit if any, and at least
// the first 4 bits of the distance code D. The codes 2k and 2k + 1 share
// their count of extra bits f, and base(2k + 1) = base(2k) + 2^f, so the
// distance is base(2k) plus the number formed by the last bit of D and the
// extra bits. The distance pair is k, plus 16 when the length has an extra
// bit (then the bits after the first 11 of the symbol begin with the last bit
// of k, which the pair's base takes away again).
constexpr std::uint32_t quickmatch = 1u << 31;
constexpr std::uint32_t quickmaxlength = 19;

struct tquickdistance {
    std::uint32_t base;
    std::uint32_t shift;   // takes the rest of the distance from the symbol's bits after the first 11
};

struct tquickdistancetable {
    tquickdistance entry[32];
};

constexpr tquickdistancetable makequickdistancetable() {
    tquickdistancetable t{};
    for (std::uint32_t i = 0; i < 32; ++i) {
        const std::uint32_t k = i & 15u;
        const std::uint32_t lengthbit = i >> 4;
        const std::uint32_t f = distanceextra[2 * k];
        t.entry[i].base = distancebase[2 * k] - (lengthbit ? (k & 1u) << (1u + f) : 0u);
        t.entry[i].shift = 64u - lengthbit - 1u - f;
    }
    return t;
}

constexpr tquickdistancetable quickdistancetable = makequickdistancetable();

// A code-table entry. For a literal, bits is the code's length and value the
// byte. For a match, bits covers the code and its extra length bits, and the
// length is the number those bits form plus value (negative: it takes away
// the code).
enum tcodekind : std::uint8_t { literalcode, matchcode, damagedcode };

struct tcode {
    std::int16_t value;
    std::uint8_t bits;
    tcodekind kind;
};

// A distance code with its extra bits: the distance is the number the
// 5 + extra bits form plus value.
struct tdistancecode {
    std::int32_t value;
    std::uint32_t bits;
};

struct tdistancetable {
    tdistancecode entry[32];
};

constexpr tdistancetable makedistancetable() {
    tdistancetable t{};
    for (std::uint32_t D = 0; D < 32; ++D) {
        t.entry[D].bits = 5u + distanceextra[D];
        t.entry[D].value = static_cast<std::int32_t>(distancebase[D]) - static_cast<std::int32_t>(D << distanceextra[D]);
    }
    return t;
}

constexpr tdistancetable distancetable = makedistancetable();

struct tdecodetables {
    std::uint32_t quick[4096];
    tcode code[512];
    // Every byte value at its own position, so that a literal is copied like
    // a match: 32 bytes from &bytevalues[literal].
    std::uint8_t bytevalues[256 + 32];
};

std::uint32_t quickentry(std::uint32_t w) {   // w: the 12 bits at the top
    if (w < 0x30000000u) {
        const std::uint32_t L = w >> 25;
        const std::uint32_t lengthbit = lengthextra[L];
        const std::uint32_t k = (w >> (21 - lengthbit)) & 15u;
        if (lengthbit > 1 || k < 4) return 0;   // distances 1 to 16 overlap the copy
        const std::uint32_t length = lengthbase[L] + (lengthbit ? (w >> 24) & 1u : 0u);
        return (7u + lengthbit + 5u + distanceextra[2 * k]) | (length << 8) | ((k | lengthbit << 4) << 16) | quickmatch;
    }
    if (w < 0xC0000000u) return 8u | (1u << 8) | (((w >> 24) - 0x30u) << 16);
    if (w < 0xC8000000u) return 0;
    return 9u | (1u << 8) | (((w >> 23) - 0x190u + 0x90u) << 16);
}

tcode codeentry(std::uint32_t w) {   // w: the 9 bits at the top
    tcode c{};
    if (w < 0x30000000u || (w >= 0xC0000000u && w < 0xC8000000u)) {
        const bool shortcode = w < 0x30000000u;
        const std::uint32_t L = shortcode ? w >> 25 : (w >> 24) - 0xC0u + 24u;
        const std::uint32_t codebits = shortcode ? 7 : 8;
        if (L > 29) {
            c.kind = damagedcode;
            c.bits = static_cast<std::uint8_t>(codebits);
        } else {
            const std::uint32_t code = w >> (32 - codebits);
            c.kind = matchcode;
            c.bits = static_cast<std::uint8_t>(codebits + lengthextra[L]);
            c.value = static_cast<std::int16_t>(static_cast<std::int32_t>(lengthbase[L]) -
                                                static_cast<std::int32_t>(code << lengthextra[L]));
        }
    } else if (w < 0xC0000000u) {
        c.kind = literalcode;
        c.value = static_cast<std::int16_t>((w >> 24) - 0x30u);
        c.bits = 8;
    } else {
        c.kind = literalcode;
        c.value = static_cast<std::int16_t>((w >> 23) - 0x190u + 0x90u);
        c.bits = 9;
    }
    return c;
}

bool filldecodetables(tdecodetables& t) {
    for (std::uint32_t i = 0; i < 4096; ++i) t.quick[i] = quickentry(i << 20);
    for (std::uint32_t i = 0; i < 512; ++i) t.code[i] = codeentry(i << 23);
    for (std::uint32_t i = 0; i < 256; ++i) t.bytevalues[i] = static_cast<std::uint8_t>(i);
    return true;
}

// Filled in place on first use (a guarded static, so threads may race to it),
// rather than initialized from a constant, which the compiler would store in
// the executable.
const tdecodetables& decodetables() {
    static tdecodetables tables;
    static const bool filled = filldecodetables(tables);
    (void)filled;
    return tables;
}

std::uint64_t load64be(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return v;
#else
    return __builtin_bswap64(v);
#endif
}

// The top n bits of a left-aligned bit buffer, 1 <= n <= 63.
inline std::uint32_t topbits(std::uint64_t buffer, unsigned n) {
    return static_cast<std::uint32_t>(buffer >> (64 - n));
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

// Word copies through a register, so source and destination may overlap.
inline void copy8(std::uint8_t* to, const std::uint8_t* from) {
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(to, &word, 8);
}
inline void copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t words[16];
    std::memcpy(words, from, 16);
    std::memcpy(to, words, 16);
}

// How far past its end a copy of the fast loop may write.
constexpr std::uint32_t copyoverwrite = 32;

// Copies a match whose source lies wholly inside the output, in whole words:
// it may write up to copyoverwrite bytes past out + length, which the caller
// leaves room for and later overwrites or ignores.
inline std::uint8_t* copymatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length) {
    const std::uint8_t* from = out - distance;
    std::uint8_t* const stop = out + length;
    if (distance >= 16) {
        // Most matches are short: the first 32 bytes without a loop.
        copy16(out, from);
        copy16(out + 16, from + 16);
        if (length > 32) {
            out += 32;
            from += 32;
            do {
                copy16(out, from);
                out += 16;
                from += 16;
            } while (out < stop);
        }
    } else if (distance >= 8) {
        copy8(out, from);
        copy8(out + 8, from + 8);
        if (length > 16) {
            out += 16;
            from += 16;
            do {
                copy8(out, from);
                out += 8;
                from += 8;
            } while (out < stop);
        }
    } else if (distance == 1) {
        const std::uint64_t run = 0x0101010101010101ull * *from;
        do {
            std::memcpy(out, &run, 8);
            out += 8;
        } while (out < stop);
    } else {
        // A short period: each 8-byte step is right in its first distance
        // bytes, and the next step starts there.
        do {
            copy8(out, from);
            out += distance;
            from += distance;
        } while (out < stop);
    }
    return stop;
}

// Output positions up to which the fast loop may start a round: a quick
// symbol and a longest match, plus the over-write of the copies, stay inside
// the 65537-byte destination.
constexpr std::uint32_t fastoutputlimit = maxchunkoutput - quickmaxlength - maxmatch - copyoverwrite;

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

std::uint32_t swapbytes32(std::uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// Two loops with the same meaning. The fast loop keeps a 64-bit buffer of
// stream bits and runs while at least 16 source bytes and a longest round of
// output remain, so it needs no bounds checks; the careful loop finishes the
// chunk from the 32-bit window with every check.
void decodechunk(tsmufflz*, const std::uint8_t* source, std::uint8_t* dest, std::uint32_t& length, std::uint64_t* end) {
    const std::uint64_t n = length;
    const std::uint64_t size = static_cast<std::uint64_t>(blockbytes(8, static_cast<std::int64_t>(n)));
    std::uint32_t out = 0;
    std::uint64_t p = 0;

    if (size >= 16) {
        const tdecodetables& tables = decodetables();
        const std::uint8_t* in = source;
        const std::uint8_t* const fastend = source + (size - 16);
        std::uint64_t bits = 0;    // left-aligned; the top count bits are stream bits
        unsigned count = 0;
        std::uint8_t* o = dest;
        std::uint8_t* const ofast = dest + fastoutputlimit;

        // Fills the buffer to 56 bits or more with one 8-byte load. A round
        // refills at most twice and takes at most 27 + 32 bits, and it starts
        // at least 16 bytes before the end, so every load stays inside the
        // source and every code it decodes starts before n.
        auto refill = [&] {
            bits |= load64be(in) >> count;
            in += (63 - count) >> 3;
            count |= 56;
        };

        // One literal or short match through the quick table (27 bits at
        // most); false for any other symbol, which stays in the buffer.
        // Literal and match take the same steps, chosen with masks rather
        // than branches: their mix is what a branch predictor cannot learn.
        auto quick = [&]() -> bool {
            const std::uint32_t e = tables.quick[bits >> 52];
            const unsigned used = e & 63u;
            if (used == 0) return false;
            const tquickdistance d = quickdistancetable.entry[(e >> 16) & 31u];
            const std::uint32_t distance = d.base + static_cast<std::uint32_t>((bits << 11) >> d.shift);
            bits <<= used;
            count -= used;
            const std::uintptr_t matchmask = 0 - static_cast<std::uintptr_t>(e >> 31);
            const std::uintptr_t matchfrom = reinterpret_cast<std::uintptr_t>(o) - distance;
            // A match reaching before the start copies nothing.
            if (matchmask & (matchfrom < reinterpret_cast<std::uintptr_t>(dest))) return true;
            const std::uintptr_t literalfrom = reinterpret_cast<std::uintptr_t>(tables.bytevalues) + (e >> 16);
            const auto from = reinterpret_cast<const std::uint8_t*>(literalfrom ^ ((literalfrom ^ matchfrom) & matchmask));
            copy16(o, from);
            copy16(o + 16, from + 16);
            o += (e >> 8) & 0xFFu;
            return true;
        };

        // Any match through the code table (32 bits at most); false when the
        // stream is damaged.
        auto match = [&]() -> bool {
            const tcode c = tables.code[bits >> 55];
            // The length codes 30 and 31 are never written: see below.
            if (c.kind == damagedcode) return false;
            const std::uint32_t matchlength = static_cast<std::uint32_t>(static_cast<std::int32_t>(topbits(bits, c.bits)) + c.value);
            bits <<= c.bits;
            const tdistancecode d = distancetable.entry[bits >> 59];
            const std::uint32_t distance = static_cast<std::uint32_t>(static_cast<std::int32_t>(topbits(bits, d.bits)) + d.value);
            bits <<= d.bits;
            count -= c.bits + d.bits;
            if (distance <= static_cast<std::uint32_t>(o - dest)) o = copymatch(o, distance, matchlength);
            return true;
        };

        while (in <= fastend && o <= ofast) {
            refill();
            if (quick() && quick()) continue;
            refill();
            if (!match()) {
                length = static_cast<std::uint32_t>(o - dest);
                if (end) *end = 0;  // damaged: no symbol boundary to report
                return;
            }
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
        if (L > 29) {
            p = 0;  // damaged: no symbol boundary to report
            break;
        }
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
                if (end) *end = p;
                return;
            }
            dest[out] = dest[out - distance];
            ++out;
        }
    }
    length = out;
    if (end) *end = p;
}

}  // namespace wren
