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

std::uint32_t crc32update(std::uint32_t crc, const void* data, std::size_t size) {
    const auto& t = crctables().table;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~crc;
    for (; size >= 16; size -= 16, p += 16)
        c = fold(t, littleword(p) ^ c, 12) ^ fold(t, littleword(p + 4), 8) ^ fold(t, littleword(p + 8), 4) ^
            fold(t, littleword(p + 12), 0);
    for (; size > 0; --size, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace wren
