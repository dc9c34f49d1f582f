#include "codec/crc32.h"

#include <memory>

namespace wren {
namespace {

// Eight tables: table[0] is the classic byte table; table[k][b] is the CRC
// of byte b followed by k zero bytes, so that eight bytes fold in at once.
struct tcrctables {
    std::uint32_t table[8][256];

    tcrctables() {
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t c = b;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][b] = c;
        }
        for (std::uint32_t b = 0; b < 256; ++b)
            for (int k = 1; k < 8; ++k) table[k][b] = (table[k - 1][b] >> 8) ^ table[0][table[k - 1][b] & 0xFF];
    }
};

// Built on first use, on the heap: a static table would be computed by the
// compiler and stored as 8 KiB in the installer's file.
const tcrctables& crctables() {
    static const std::unique_ptr<const tcrctables> tables(new tcrctables);
    return *tables;
}

std::uint32_t littleword(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint32_t crc32update(std::uint32_t crc, const void* data, std::size_t size) {
    const auto& t = crctables().table;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~crc;
    for (; size >= 8; size -= 8, p += 8) {
        const std::uint32_t a = littleword(p) ^ c;
        const std::uint32_t b = littleword(p + 4);
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
            t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
    for (; size > 0; --size, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace wren
