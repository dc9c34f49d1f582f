#include "codec/crc32.h"

#include <memory>

namespace wren {
namespace {

// Sixteen tables: table[0] is the classic byte table; table[k][b] is the CRC
// of byte b followed by k zero bytes, so that sixteen bytes fold in at once
// (half again as fast as eight, which kept checking above a tenth of the
// install time; docs/integrity.md).
struct tcrctables {
    std::uint32_t table[16][256];

    tcrctables() {
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t c = b;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][b] = c;
        }
        for (std::uint32_t b = 0; b < 256; ++b)
            for (int k = 1; k < 16; ++k) table[k][b] = (table[k - 1][b] >> 8) ^ table[0][table[k - 1][b] & 0xFF];
    }
};

// Built on first use, on the heap: a static table would be computed by the
// compiler and stored as 16 KiB in the installer's file.
const tcrctables& crctables() {
    static const std::unique_ptr<const tcrctables> tables(new tcrctables);
    return *tables;
}

std::uint32_t littleword(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The four table lookups of one 32-bit word whose bytes are followed by
// `behind` more bytes of the same step.
std::uint32_t fold(const std::uint32_t (&t)[16][256], std::uint32_t word, int behind) {
    return t[behind + 3][word & 0xFF] ^ t[behind + 2][(word >> 8) & 0xFF] ^ t[behind + 1][(word >> 16) & 0xFF] ^
           t[behind][word >> 24];
}

}  // namespace

std::uint32_t crc32update_table(std::uint32_t crc, const void* data, std::size_t size) {
    const auto& t = crctables().table;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~crc;
    for (; size >= 16; size -= 16, p += 16)
        c = fold(t, littleword(p) ^ c, 12) ^ fold(t, littleword(p + 4), 8) ^ fold(t, littleword(p + 8), 4) ^
            fold(t, littleword(p + 12), 0);
    for (; size > 0; --size, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t crc32update(std::uint32_t crc, const void* data, std::size_t size) {
    static const auto way = crc32canfoldwidest() ? crc32update_widest
                            : crc32canfoldwide()   ? crc32update_wide
                            : crc32canfold()       ? crc32update_folded
                                                   : crc32update_table;
    return way(crc, data, size);
}

}  // namespace wren

#if defined(__i386__) || defined(__x86_64__)
// Folding by carry-less multiplication, in functions of their own that are
// compiled for the two instruction sets it needs; the rest of the program
// keeps the baseline ones and runs on any processor.
//
// The bytes are a polynomial over GF(2) (the first bit the highest power),
// and the CRC is that polynomial times x^32 modulo P. A part A of it that
// stands n bits before a part B may be replaced by A * (x^n mod P), which is
// the same modulo P and shorter: 128 bits of A, as halves H (higher powers)
// and L, become H * (x^(n+64) mod P) + L * (x^n mod P), two carry-less
// multiplications of 64 by 32 bits that fit in 128 bits again, to be added
// (XOR) to B. Four registers take 64 bytes per step (n = 512), fold into one
// (n = 128), and its 128 bits become the 32 of the CRC by two more folds and
// a Barrett reduction, which finds the quotient by P by multiplying with
// floor(x^64 / P) instead of dividing.
//
// The CRC is reflected: bit 0 of a register holds the highest power. The
// product of two reflected 64-bit halves comes out one place short of a
// reflected 128-bit value, so each constant x^n mod P is stored as
// x^(n-1) mod P, reflected, in the upper 32 bits of its half; the product
// supplies the missing factor x.
#include <cpuid.h>
#include <immintrin.h>

namespace wren {
namespace {

#define WREN_FOLDING __attribute__((target("pclmul,sse4.1")))

WREN_FOLDING __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x * x^n + next, with the constants of n in k (H's in the low half).
WREN_FOLDING __m128i foldinto(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The two reflected constants of folding by n bits: x^(n-1) mod P for the
// lower half (high) and x^(n+63) mod P for the higher half (low).
struct tfoldby {
    std::uint32_t high, low;
};
constexpr tfoldby by128{0x9BA54C6F, 0x65673B46};    // x^128, x^192
constexpr tfoldby by256{0x01B5FD1D, 0x9570D495};    // x^256, x^320
constexpr tfoldby by512{0xCAD38E8F, 0x653D9822};    // x^512, x^576
constexpr tfoldby by1024{0x7406FA95, 0x7D657A10};   // x^1024, x^1088
constexpr tfoldby by2048{0x03F9F863, 0x7CC8E1E7};   // x^2048, x^2112

// The constants in the upper halves of their 64 bits.
WREN_FOLDING __m128i constants(tfoldby k) {
    return _mm_set_epi32(static_cast<int>(k.high), 0, static_cast<int>(k.low), 0);
}

// x0 stands for the bytes before p: folds in what is left of size and
// reduces to the CRC.
WREN_FOLDING std::uint32_t crc32finish(__m128i x0, const std::uint8_t* p, std::size_t size) {
    for (; size >= 16; size -= 16, p += 16) x0 = foldinto(x0, constants(by128), load16(p));

    // x0 * x^32 = H * x^96 + L * x^32 (96 bits), whose upper 32 bits fold
    // by x^64 into the lower 64: S, of the same CRC.
    const __m128i by96and64 = constants({0xB8BC6765, 0xCCAA009E});
    __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(x0, by96and64, 0x00), _mm_slli_si128(_mm_srli_si128(x0, 8), 4));
    const __m128i s = _mm_srli_si128(_mm_xor_si128(_mm_clmulepi64_si128(t, by96and64, 0x10), t), 8);
    // Barrett: q = the upper 32 bits of S times floor(x^64 / P), divided by
    // x^32; S + q * P is S mod P, in S's lower 32 bits. Both constants have
    // 33 bits: reflected, with x^32 as bit 0.
    const __m128i barrett = _mm_set_epi32(1, static_cast<int>(0xDB710641), 1, static_cast<int>(0xF7011641));
    const __m128i low32 = _mm_cvtsi32_si128(-1);
    const __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(s, low32), barrett, 0x00), low32);
    const auto c = static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(s, _mm_clmulepi64_si128(q, barrett, 0x10)), 1));
    return crc32update_table(~c, p, size);
}

}  // namespace

WREN_FOLDING std::uint32_t crc32update_folded(std::uint32_t crc, const void* data, std::size_t size) {
    if (size < 64) return crc32update_table(crc, data, size);
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The CRC so far stands for the first 32 bits (initial value and chaining).
    __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
    p += 64;
    size -= 64;
    const __m128i k512 = constants(by512);
    for (; size >= 64; size -= 64, p += 64) {
        x0 = foldinto(x0, k512, load16(p));
        x1 = foldinto(x1, k512, load16(p + 16));
        x2 = foldinto(x2, k512, load16(p + 32));
        x3 = foldinto(x3, k512, load16(p + 48));
    }
    const __m128i k128 = constants(by128);
    x0 = foldinto(foldinto(foldinto(x0, k128, x1), k128, x2), k128, x3);
    return crc32finish(x0, p, size);
}

namespace {

#define WREN_WIDE __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

WREN_WIDE __m256i load32(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// foldinto on both 128-bit halves of x at once.
WREN_WIDE __m256i foldinto2(__m256i x, __m256i k, __m256i next) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), next);
}

WREN_WIDE __m256i constants2(tfoldby k) { return _mm256_broadcastsi128_si256(constants(k)); }

}  // namespace

// As crc32update_folded, with each instruction on two 16-byte lanes: four
// registers take 128 bytes per step (n = 1024); they fold into one by 64
// bytes and 32, and its two lanes by 16.
WREN_WIDE std::uint32_t crc32update_wide(std::uint32_t crc, const void* data, std::size_t size) {
    if (size < 256) return crc32update_folded(crc, data, size);
    const auto* p = static_cast<const std::uint8_t*>(data);
    __m256i y0 = _mm256_xor_si256(load32(p), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(~crc)));
    __m256i y1 = load32(p + 32), y2 = load32(p + 64), y3 = load32(p + 96);
    p += 128;
    size -= 128;
    const __m256i k1024 = constants2(by1024);
    for (; size >= 128; size -= 128, p += 128) {
        y0 = foldinto2(y0, k1024, load32(p));
        y1 = foldinto2(y1, k1024, load32(p + 32));
        y2 = foldinto2(y2, k1024, load32(p + 64));
        y3 = foldinto2(y3, k1024, load32(p + 96));
    }
    const __m256i k512 = constants2(by512);
    y2 = foldinto2(y0, k512, y2);
    y3 = foldinto2(y1, k512, y3);
    y3 = foldinto2(y2, constants2(by256), y3);
    const __m128i x0 = foldinto(_mm256_castsi256_si128(y3), constants(by128), _mm256_extracti128_si256(y3, 1));
    return crc32finish(x0, p, size);
}

namespace {

#define WREN_WIDEST __attribute__((target("avx512f,avx2,vpclmulqdq,pclmul,sse4.1")))

WREN_WIDEST __m512i load64(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

// foldinto on the four 128-bit lanes of x at once.
WREN_WIDEST __m512i foldinto4(__m512i x, __m512i k, __m512i next) {
    return _mm512_xor_si512(
        _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11)), next);
}

WREN_WIDEST __m512i constants4(tfoldby k) {
    const int high = static_cast<int>(k.high), low = static_cast<int>(k.low);
    return _mm512_set_epi32(high, 0, low, 0, high, 0, low, 0, high, 0, low, 0, high, 0, low, 0);
}

}  // namespace

// As crc32update_wide on four lanes: four registers take 256 bytes per step
// (n = 2048); they fold into one by 128 bytes and 64, its halves by 32 and
// its last two lanes by 16.
WREN_WIDEST std::uint32_t crc32update_widest(std::uint32_t crc, const void* data, std::size_t size) {
    if (size < 512) return crc32update_wide(crc, data, size);
    const auto* p = static_cast<const std::uint8_t*>(data);
    __m512i z0 = _mm512_xor_si512(load64(p), _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              static_cast<int>(~crc)));
    __m512i z1 = load64(p + 64), z2 = load64(p + 128), z3 = load64(p + 192);
    p += 256;
    size -= 256;
    const __m512i k2048 = constants4(by2048);
    for (; size >= 256; size -= 256, p += 256) {
        z0 = foldinto4(z0, k2048, load64(p));
        z1 = foldinto4(z1, k2048, load64(p + 64));
        z2 = foldinto4(z2, k2048, load64(p + 128));
        z3 = foldinto4(z3, k2048, load64(p + 192));
    }
    const __m512i k1024 = constants4(by1024);
    z2 = foldinto4(z0, k1024, z2);
    z3 = foldinto4(z1, k1024, z3);
    z3 = foldinto4(z2, constants4(by512), z3);
    // Its halves through memory: the compiler's ways to split a 512-bit
    // register warn of undefined lanes.
    std::uint8_t lanes[64];
    _mm512_storeu_si512(lanes, z3);
    const __m256i y = foldinto2(load32(lanes), constants2(by256), load32(lanes + 32));
    const __m128i x0 = foldinto(_mm256_castsi256_si128(y), constants(by128), _mm256_extracti128_si256(y, 1));
    return crc32finish(x0, p, size);
}

bool crc32canfold() {
    // Leaf 1 exists on every processor that runs the program (a Pentium or
    // later), so there is no need to ask for the highest leaf first.
    static const bool can = [] {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid(1, a, b, c, d);
        return (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
    }();
    return can;
}

bool crc32canfoldwide() {
    static const bool can = [] {
        if (!crc32canfold()) return false;
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid(1, a, b, c, d);
        if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
        // The system must keep the 256-bit registers (XCR0: SSE and AVX
        // state) across switches between threads.
        unsigned int low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        if ((low & 6) != 6 || __get_cpuid_max(0, nullptr) < 7) return false;
        __cpuid_count(7, 0, a, b, c, d);
        return (b & bit_AVX2) != 0 && (c & bit_VPCLMULQDQ) != 0;
    }();
    return can;
}

bool crc32canfoldwidest() {
    static const bool can = [] {
        if (!crc32canfoldwide()) return false;
        // The system must also keep the 512-bit registers and the mask
        // registers (XCR0: opmask, ZMM_Hi256, Hi16_ZMM).
        unsigned int low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        if ((low & 0xE6) != 0xE6) return false;
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(7, 0, a, b, c, d);
        return (b & bit_AVX512F) != 0;
    }();
    return can;
}

}  // namespace wren
#else
namespace wren {

std::uint32_t crc32update_folded(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32update_table(crc, data, size);
}

std::uint32_t crc32update_wide(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32update_table(crc, data, size);
}

std::uint32_t crc32update_widest(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32update_table(crc, data, size);
}

bool crc32canfold() { return false; }

bool crc32canfoldwide() { return false; }

bool crc32canfoldwidest() { return false; }

}  // namespace wren
#endif
