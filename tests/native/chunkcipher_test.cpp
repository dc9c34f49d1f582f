// The chunk cipher: tables, key schedule, block cipher and per-chunk chaining.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/chunkcipher.h"

namespace {

using namespace wren;

std::vector<std::uint8_t> hexbytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t i) {
    return std::uint32_t(b[i]) << 24 | std::uint32_t(b[i + 1]) << 16 | std::uint32_t(b[i + 2]) << 8 | b[i + 3];
}

tcipherstate keyed(const std::string& key) {
    tcipherstate state;
    setupcipher(state, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    return state;
}

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

TEST(ChunkCipher, PiTablesHoldKnownWords) {
    EXPECT_EQ(cipherpiwords[0], 0x243F6A88u);
    EXPECT_EQ(cipherpiwords[1], 0x85A308D3u);
    EXPECT_EQ(cipherpiwords[17], 0x8979FB1Bu);
    EXPECT_EQ(cipherpiwords[18], 0xD1310BA6u);          // first word of T0
    EXPECT_EQ(cipherpiwords[18 + 256], 0x4B7A70E9u);    // first word of T1
    EXPECT_EQ(cipherpiwords[18 + 512], 0xE93D5A68u);    // first word of T2
    EXPECT_EQ(cipherpiwords[18 + 768], 0x3A39CE37u);    // first word of T3
    EXPECT_EQ(cipherpiwords[cipherpiwordcount - 1], 0x3AC372E6u);
}

// The textbook round function and big-endian blocks, run through the same
// schedule code, reproduce published vectors: proof of tables and schedule.
TEST(ChunkCipher, TextbookVariantMatchesPublishedVectors) {
    struct tvector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const tvector vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"FFFFFFFFFFFFFFFF0000000000000000", "FFFFFFFFFFFFFFFF", "5AACFB5A8DC0155D"},
    };
    for (const tvector& v : vectors) {
        SCOPED_TRACE(v.key);
        auto key = hexbytes(v.key), plain = hexbytes(v.plain), cipher = hexbytes(v.cipher);
        tcipherstate state;
        setupcipherstandard(state, key.data(), key.size());
        std::uint32_t L = be32(plain, 0), R = be32(plain, 4);
        encryptblockstandard(state, L, R);
        EXPECT_EQ(L, be32(cipher, 0));
        EXPECT_EQ(R, be32(cipher, 4));
        decryptblockstandard(state, L, R);
        EXPECT_EQ(L, be32(plain, 0));
        EXPECT_EQ(R, be32(plain, 4));
    }
}

// This cipher's own answers (low-byte round function, little-endian words),
// fixed so that a change of schedule or word order cannot pass unnoticed.
TEST(ChunkCipher, KnownAnswers) {
    struct tvector {
        const char* key;
        std::uint32_t L, R, cipherL, cipherR;
    };
    const tvector vectors[] = {
        {"wrenlow", 0x00000000u, 0x00000000u, 0xF9BC4861u, 0xFE9DB4F5u},
        {"wrenlow", 0x03020100u, 0x07060504u, 0x887690E1u, 0x7D22CCD8u},
        {"a much longer key of forty-two bytes .....", 0xDEADBEEFu, 0x01234567u, 0xAC861314u, 0x8640D6F5u},
    };
    for (const tvector& v : vectors) {
        tcipherstate state = keyed(v.key);
        std::uint32_t L = v.L, R = v.R;
        encryptblock(state, L, R);
        EXPECT_EQ(L, v.cipherL);
        EXPECT_EQ(R, v.cipherR);
        decryptblock(state, L, R);
        EXPECT_EQ(L, v.L);
        EXPECT_EQ(R, v.R);
    }
}

TEST(ChunkCipher, ChunkRoundTrips) {
    const tcipherstate state = keyed("secret");
    const std::uint32_t iv[2] = {0x11223344u, 0x55667788u};
    for (std::size_t size : {8u, 16u, 4096u, 65536u}) {
        auto plain = pattern(size), bytes = plain;
        encryptchunk(state, iv, bytes.data(), bytes.size());
        EXPECT_NE(bytes, plain);
        decryptchunk(state, iv, bytes.data(), bytes.size());
        EXPECT_EQ(bytes, plain) << size;
    }
}

// One block is deciphered and then combined with iv, word by word.
TEST(ChunkCipher, OneBlockChainsFromIv) {
    const tcipherstate state = keyed("secret");
    const std::uint32_t iv[2] = {0xA5A5A5A5u, 0x0F0F0F0Fu};
    std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    decryptchunk(state, iv, block, 8);
    std::uint32_t L = 0x04030201u, R = 0x08070605u;
    decryptblock(state, L, R);
    L ^= iv[0];
    R ^= iv[1];
    const std::uint8_t expected[8] = {std::uint8_t(L), std::uint8_t(L >> 8), std::uint8_t(L >> 16), std::uint8_t(L >> 24),
                                      std::uint8_t(R), std::uint8_t(R >> 8), std::uint8_t(R >> 16), std::uint8_t(R >> 24)};
    EXPECT_EQ(0, std::memcmp(block, expected, 8));
}

// Deciphering a payload block by block, each with the previous ciphertext
// as its chain, equals deciphering it in one call; a second chunk of the
// same file starts from iv again, not from the first chunk's last block.
TEST(ChunkCipher, ChainedAgainstOneShotAndRestartPerChunk) {
    const tcipherstate state = keyed("secret");
    const std::uint32_t iv[2] = {0x01020304u, 0x05060708u};
    const auto plain = pattern(64);
    auto oneshot = plain;
    encryptchunk(state, iv, oneshot.data(), oneshot.size());

    auto blockwise = oneshot;
    std::uint32_t chain[2] = {iv[0], iv[1]};
    for (std::size_t i = 0; i < blockwise.size(); i += 8) {
        std::uint32_t next[2];
        std::memcpy(next, oneshot.data() + i, 8);   // little-endian host
        decryptchunk(state, chain, blockwise.data() + i, 8);
        chain[0] = next[0];
        chain[1] = next[1];
    }
    EXPECT_EQ(blockwise, plain);

    // Two chunks of one file: the same plain text gives the same cipher text.
    auto first = pattern(16), second = pattern(16);
    encryptchunk(state, iv, first.data(), 16);
    encryptchunk(state, iv, second.data(), 16);
    EXPECT_EQ(first, second);
    decryptchunk(state, iv, second.data(), 16);
    EXPECT_EQ(second, pattern(16));
}

TEST(ChunkCipher, BytesAfterTheLastBlockStay) {
    const tcipherstate state = keyed("secret");
    const std::uint32_t iv[2] = {1, 2};
    auto bytes = pattern(13);
    encryptchunk(state, iv, bytes.data(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.end(), pattern(13).begin() + 8));
    decryptchunk(state, iv, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, pattern(13));
}

TEST(ChunkCipher, DifferentKeysDiffer) {
    std::uint32_t L1 = 0, R1 = 0, L2 = 0, R2 = 0;
    encryptblock(keyed("key one"), L1, R1);
    encryptblock(keyed("key two"), L2, R2);
    EXPECT_FALSE(L1 == L2 && R1 == R2);
}

}  // namespace
