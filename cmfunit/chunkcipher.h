// Block cipher of enciphered archives: Blowfish structure with little-endian
// words, applied per chunk in CBC mode from the file entry's iv (portable).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wren {

struct tcipherstate {
    std::uint32_t T0[256], T1[256], T2[256], T3[256];
    std::uint32_t P[18];
};

// Standard Blowfish key schedule (pi tables, key folded into P, repeated
// encryption). key is 1 to 56 bytes.
void setupcipher(tcipherstate& state, const std::uint8_t* key, std::size_t keylength);

void encryptblock(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R);
void decryptblock(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R);

// CBC over count div 8 blocks of one chunk payload, chain starting at iv.
void encryptchunk(const tcipherstate& state, const std::uint32_t iv[2], std::uint8_t* payload, std::size_t count);
void decryptchunk(const tcipherstate& state, const std::uint32_t iv[2], std::uint8_t* payload, std::size_t count);

}  // namespace wren
