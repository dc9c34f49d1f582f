#include "codec/chunkcipher.h"

#include <cstring>

namespace wren {

const std::uint32_t cipherpiwords[cipherpiwordcount] =
#include "codec/chunkcipher_tables.inc"
    ;

namespace {

// The round function. This cipher's own form takes T0 from the low byte of
// x; the textbook form takes it from the high byte.
template <bool standard>
inline std::uint32_t roundfunction(const tcipherstate& s, std::uint32_t x) {
    if (standard) return ((s.T0[x >> 24] + s.T1[(x >> 16) & 0xFF]) ^ s.T2[(x >> 8) & 0xFF]) + s.T3[x & 0xFF];
    return ((s.T0[x & 0xFF] + s.T1[(x >> 8) & 0xFF]) ^ s.T2[(x >> 16) & 0xFF]) + s.T3[x >> 24];
}

template <bool standard>
void encrypt(const tcipherstate& s, std::uint32_t& L, std::uint32_t& R) {
    std::uint32_t l = L, r = R;
    for (int i = 0; i < 16; i += 2) {
        l ^= s.P[i];
        r ^= roundfunction<standard>(s, l);
        r ^= s.P[i + 1];
        l ^= roundfunction<standard>(s, r);
    }
    L = r ^ s.P[17];
    R = l ^ s.P[16];
}

template <bool standard>
void decrypt(const tcipherstate& s, std::uint32_t& L, std::uint32_t& R) {
    std::uint32_t l = L, r = R;
    for (int i = 17; i > 1; i -= 2) {
        l ^= s.P[i];
        r ^= roundfunction<standard>(s, l);
        r ^= s.P[i - 1];
        l ^= roundfunction<standard>(s, r);
    }
    L = r ^ s.P[0];
    R = l ^ s.P[1];
}

template <bool standard>
void schedule(tcipherstate& s, const std::uint8_t* key, std::size_t keylength) {
    std::memcpy(s.P, cipherpiwords, sizeof s.P);
    std::memcpy(s.T0, cipherpiwords + 18, sizeof s.T0);
    std::memcpy(s.T1, cipherpiwords + 18 + 256, sizeof s.T1);
    std::memcpy(s.T2, cipherpiwords + 18 + 512, sizeof s.T2);
    std::memcpy(s.T3, cipherpiwords + 18 + 768, sizeof s.T3);
    if (keylength > 0) {
        std::size_t j = 0;
        for (std::uint32_t& p : s.P) {
            std::uint32_t data = 0;
            for (int k = 0; k < 4; ++k) {
                data = (data << 8) | key[j];
                j = (j + 1) % keylength;
            }
            p ^= data;
        }
    }
    std::uint32_t L = 0, R = 0;
    auto fill = [&](std::uint32_t* words, std::size_t count) {
        for (std::size_t i = 0; i < count; i += 2) {
            encrypt<standard>(s, L, R);
            words[i] = L;
            words[i + 1] = R;
        }
    };
    fill(s.P, 18);
    fill(s.T0, 256);
    fill(s.T1, 256);
    fill(s.T2, 256);
    fill(s.T3, 256);
}

std::uint32_t loadle32(const std::uint8_t* b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void storele32(std::uint8_t* b, std::uint32_t w) {
    b[0] = static_cast<std::uint8_t>(w);
    b[1] = static_cast<std::uint8_t>(w >> 8);
    b[2] = static_cast<std::uint8_t>(w >> 16);
    b[3] = static_cast<std::uint8_t>(w >> 24);
}

}  // namespace

void setupcipher(tcipherstate& state, const std::uint8_t* key, std::size_t keylength) {
    schedule<false>(state, key, keylength);
}

void encryptblock(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R) { encrypt<false>(state, L, R); }
void decryptblock(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R) { decrypt<false>(state, L, R); }

void setupcipherstandard(tcipherstate& state, const std::uint8_t* key, std::size_t keylength) {
    schedule<true>(state, key, keylength);
}

void encryptblockstandard(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R) {
    encrypt<true>(state, L, R);
}
void decryptblockstandard(const tcipherstate& state, std::uint32_t& L, std::uint32_t& R) {
    decrypt<true>(state, L, R);
}

void encryptchunk(const tcipherstate& state, const std::uint32_t iv[2], std::uint8_t* payload, std::size_t count) {
    std::uint32_t chain0 = iv[0], chain1 = iv[1];
    for (std::size_t i = 0; i + 8 <= count; i += 8) {
        std::uint32_t L = loadle32(payload + i) ^ chain0;
        std::uint32_t R = loadle32(payload + i + 4) ^ chain1;
        encryptblock(state, L, R);
        storele32(payload + i, L);
        storele32(payload + i + 4, R);
        chain0 = L;
        chain1 = R;
    }
}

// Every chunk starts again from the file's iv; the chain never carries over
// from the previous chunk.
void decryptchunk(const tcipherstate& state, const std::uint32_t iv[2], std::uint8_t* payload, std::size_t count) {
    std::uint32_t chain0 = iv[0], chain1 = iv[1];
    for (std::size_t i = 0; i + 8 <= count; i += 8) {
        const std::uint32_t c0 = loadle32(payload + i), c1 = loadle32(payload + i + 4);
        std::uint32_t L = c0, R = c1;
        decryptblock(state, L, R);
        storele32(payload + i, L ^ chain0);
        storele32(payload + i + 4, R ^ chain1);
        chain0 = c0;
        chain1 = c1;
    }
}

}  // namespace wren
