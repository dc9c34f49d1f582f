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

// The initial tables of the key schedule: the fractional hexadecimal digits
// of pi, P[0..17] first, then T0, T1, T2 and T3.
constexpr std::size_t cipherpiwordcount = 18 + 4 * 256;
extern const std::uint32_t cipherpiwords[cipherpiwordcount];

// Standard Blowfish key schedule (pi tables, key bytes folded into P as
// big-endian words, cycling over the key, then the all-zero block encrypted
// repeatedly) with this cipher's round function. Keys of 1 to 56 bytes are
// the usual range; bytes past 72 have no effect; an empty key folds nothing.
void setupcipher(tcipherstate& state, const std::uint8_t* key, std::size_t keylength);

// One block; L and R are the block's first and second little-endian words.
// The round function indexes T0 by the low byte of its input.
void encryptblock(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R);
void decryptblock(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R);

// CBC over count div 8 blocks of one chunk payload, chain starting at iv.
// Bytes after the last whole block are left as they are.
void encryptchunk(const tcipherstate& state, const std::uint32_t iv[2], std::uint8_t* payload, std::size_t count);
void decryptchunk(const tcipherstate& state, const std::uint32_t iv[2], std::uint8_t* payload, std::size_t count);

// The textbook variant (T0 indexed by the high byte, schedule run with that
// round function). Archives never use it; it exists so that tests can check
// the tables and the schedule against published test vectors.
void setupcipherstandard(tcipherstate& state, const std::uint8_t* key, std::size_t keylength);
void encryptblockstandard(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R);
void decryptblockstandard(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R);

}  // namespace wren
