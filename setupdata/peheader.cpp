#include "setupdata/peheader.h"

#include <cstring>

namespace wren {
namespace {

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint16_t pe32plusmagic = 0x20B;
constexpr std::size_t pe32optionalsize = 224;
constexpr std::size_t pe32certentry = 128;      // data directory 4 in a PE32 optional header
constexpr std::size_t pe32pluscertentry = 144;  // the same in a PE32+ optional header

}  // namespace

std::int64_t certtableoffset(tbytesource& file) {
    unsigned char dos[64];
    if (file.readat(0, dos, sizeof dos) != sizeof dos || le16(dos) != 0x5A4D) return -1;

    std::int64_t pepos = le32(dos + 60);
    unsigned char signature[4];
    if (file.readat(pepos, signature, 4) != 4 || le32(signature) != 0x00004550) return -1;

    unsigned char fileheader[20];
    if (file.readat(pepos + 4, fileheader, 20) != 20 || le16(fileheader + 16) == 0) return -1;

    // A PE32+ optional header is 240 bytes; its certificate entry lies within
    // the 224 bytes read for PE32 as well, so one read serves both.
    unsigned char optional[pe32optionalsize];
    std::memset(optional, 0, sizeof optional);
    file.readat(pepos + 24, optional, sizeof optional);
    std::size_t entry = le16(optional) == pe32plusmagic ? pe32pluscertentry : pe32certentry;
    return static_cast<std::int64_t>(le32(optional + entry));
}

}  // namespace wren
