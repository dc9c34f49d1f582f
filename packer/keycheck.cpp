/*
 * Derives an eight-byte check value by enciphering a fixed block with the key and a zero chain
 * start, stores it in the header when packing, and compares a recomputed value against the header
 * when reading.
 */
#include "packer/keycheck.h"

#include <cstring>

namespace wren {
namespace {

// The block enciphered with the key (chain start zero) is the check value.
constexpr std::uint8_t checkblock[8] = {'W', 'r', 'e', 'n', 'K', 'e', 'y', '1'};
constexpr std::uint32_t zeroiv[2] = {0, 0};

void checkvalue(const tcipherstate& cipher, std::uint8_t out[8]) {
    std::memcpy(out, checkblock, 8);
    encryptchunk(cipher, zeroiv, out, 8);
}

}  // namespace

void setkeycheck(tarchiveheader& header, const std::string& key) {
    tcipherstate cipher;
    setupcipher(cipher, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    checkvalue(cipher, header.keycheck);
}

tkeycheck checkkey(const tarchiveheader& header, const tcipherstate& cipher) {
    static constexpr std::uint8_t none[8] = {};
    // An all-zero field means the archive carries no check value, so no verdict on the key is
    // given.
    if (std::memcmp(header.keycheck, none, 8) == 0) return tkeycheck::none;
    std::uint8_t value[8];
    checkvalue(cipher, value);
    return std::memcmp(value, header.keycheck, 8) == 0 ? tkeycheck::fits : tkeycheck::wrong;
}

}  // namespace wren
