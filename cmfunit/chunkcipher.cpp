#include "cmfunit/chunkcipher.h"

// Placeholder until the key schedule and tables land.
namespace wren {
void setupcipher(tcipherstate&, const std::uint8_t*, std::size_t) {}
void encryptblock(const tcipherstate&, std::uint32_t&, std::uint32_t&) {}
void decryptblock(const tcipherstate&, std::uint32_t&, std::uint32_t&) {}
void encryptchunk(const tcipherstate&, const std::uint32_t*, std::uint8_t*, std::size_t) {}
void decryptchunk(const tcipherstate&, const std::uint32_t*, std::uint8_t*, std::size_t) {}
}  // namespace wren
