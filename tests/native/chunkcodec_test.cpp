// The chunk decoder: worked examples, edge cases, and the fast loop against
// a bit-at-a-time reading of the format on random streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "codec/chunkcodec.h"
#include "fuzz/referencedecode.h"

// Every allocation of this program is counted, so that a test can show that
// decoding allocates nothing.
static std::size_t allocations = 0;

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace wren;
using bytes = std::vector<std::uint8_t>;

// "1001 0001 ..." -> packed bytes (most significant bit first), padded with
// zero bits to whole 64-bit blocks; bitcount receives the number of bits.
bytes packbits(const std::string& text, std::uint32_t& bitcount) {
    bytes out;
    bitcount = 0;
    for (char ch : text) {
        if (ch != '0' && ch != '1') continue;
        if (bitcount % 8 == 0) out.push_back(0);
        if (ch == '1') out.back() |= static_cast<std::uint8_t>(0x80u >> (bitcount % 8));
        ++bitcount;
    }
    out.resize((bitcount + 63) / 64 * 8, 0);
    return out;
}

// Decodes from a copy of the bytes the decoder may read, followed by bytes of
// all ones that it must never see.
bytes decode(const bytes& payload, std::uint32_t bitlength) {
    bytes source(payload.begin(), payload.begin() + (bitlength + 7) / 8);
    source.resize(source.size() + 64, 0xFF);
    bytes dest(chunkbuffersize, 0xEE);
    std::uint32_t length = bitlength;
    decodechunk(nullptr, source.data(), dest.data(), length);
    EXPECT_LE(length, maxchunkoutput);
    dest.resize(length);
    return dest;
}

std::string repeat(const std::string& bits, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += bits + " ";
    return s;
}

struct tcase {
    const char* name;
    const char* bits;
    int bitlength;          // -1: exactly the bits given
    std::string expected;
};

TEST(ChunkCodec, WorkedExamplesAndEdgeCases) {
    const tcase cases[] = {
        {"abc", "10010001 10010010 10010011", -1, "abc"},
        {"abcabc", "10010001 10010010 10010011 0000000 00010", -1, "abcabc"},
        {"empty", "", 0, ""},
        {"bitlength 0 ignores the payload", "10010001", 0, ""},
        {"8-bit literal 00110000 is 0x00", "00110000", -1, std::string(1, '\0')},
        {"9-bit literal 111111111 is 0xFF", "111111111", -1, "\xFF"},
        {"9-bit literal 110010000 is 0x90", "110010000", -1, "\x90"},
        {"8-bit literal 10111111 is 0x8F", "10111111", -1, "\x8F"},
        // 'a', then length 259 (11000101) at distance 1: 260 equal bytes.
        {"run of 260", "10010001 11000101 00000", -1, std::string(260, 'a')},
        // A match reaching before the chunk's start is skipped.
        {"first code is a match", "0000000 00000 10010001", -1, "a"},
        {"distance beyond output", "10010001 0000000 00001 10010010", -1, "ab"},
        // Length 20 + extra bits 10 (L = 13) = 22, distance 9 + extra bits 01
        // (D = 6) = 10; read least significant bit first they would be 21 and 11.
        {"extra bits, most significant first", "10010001 10010010 10010011 10010100 10010101 10010110"
                                              " 10010111 10011000 10011001 10011010 0001101 10 00110 01",
         -1, "abcdefghij" "abcdefghijabcdefghijab"},
        // Length code L = 28: base 228 + 5 extra bits 11111 = 259.
        {"longest coded length", "10010001 11000100 11111 00000", -1, std::string(260, 'a')},
        // 11000110 and 11000111 would be lengths 30 and 31: damage ends the chunk.
        {"unused length code 30 ends decoding", "10010001 11000110 00000 10010010", -1, "a"},
        {"unused length code 31 ends decoding", "10010001 10010010 11000111 10010011", -1, "ab"},
        // The window past the last byte reads zeros: the match at the end
        // takes its distance code 00000 from missing bits.
        {"missing bits read as zero", "10010001 10010010 0000000", -1, "abbbb"},
        {"last code ends at bitlength", "10010001 10010010 0000000 00000", -1, "abbbb"},
        // Decoding stops at bitlength; the zero padding is not read as codes
        // (it would be matches of length 3 at distance 1).
        {"padding is never decoded", "10010001", 8, "a"},
        // A code starting before bitlength is decoded whole, with the bits of
        // the last byte that lie past bitlength.
        {"last code runs past bitlength", "10010001 10010010", 9, "ab"},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t bits = 0;
        bytes payload = packbits(c.bits, bits);
        std::uint32_t bitlength = c.bitlength < 0 ? bits : static_cast<std::uint32_t>(c.bitlength);
        bytes expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(decode(payload, bitlength), expected);
        EXPECT_EQ(wrenfuzz::referencedecode(payload.data(), bitlength), expected);
    }
}

TEST(ChunkCodec, WorkedExamplePayloadBytes) {
    std::uint32_t bits = 0;
    EXPECT_EQ(packbits("10010001 10010010 10010011", bits), (bytes{0x91, 0x92, 0x93, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(packbits("10010001 10010010 10010011 0000000 00010", bits),
              (bytes{0x91, 0x92, 0x93, 0x00, 0x20, 0, 0, 0}));
    EXPECT_EQ(bits, 36u);
}

// More than 65536 bytes of output: exactly 65536, and nothing written past
// the 65537-byte buffer's last byte.
TEST(ChunkCodec, OutputIsCutAt65536) {
    for (int literals : {1, 2, 3, 7}) {
        std::string text = repeat("10010001", literals) + repeat("11000101 00000", 300);
        std::uint32_t bits = 0;
        bytes payload = packbits(text, bits);
        bytes dest(chunkbuffersize + 64, 0xEE);
        std::uint32_t length = bits;
        decodechunk(nullptr, payload.data(), dest.data(), length);
        ASSERT_EQ(length, 65536u);
        for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(dest[i], 'a') << i;
        for (std::size_t i = chunkbuffersize; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << i;
    }
}

// Decoding needs no memory of its own, whatever the chunk.
TEST(ChunkCodec, DecodingAllocatesNothing) {
    std::uint32_t bits = 0;
    const bytes payload = packbits("10010001 110010101 " + repeat("11000101 00000 0001101 10 00110 01", 400), bits);
    const std::size_t counting = allocations;
    bytes dest(chunkbuffersize);
    ASSERT_GT(allocations, counting);   // the counter sees allocations
    const std::size_t before = allocations;
    std::uint32_t length = bits;
    decodechunk(nullptr, payload.data(), dest.data(), length);
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(length, 65536u);
}

TEST(ChunkCodec, Helpers) {
    EXPECT_EQ(blockbytes(8, 0), 0);
    EXPECT_EQ(blockbytes(8, 1), 1);
    EXPECT_EQ(blockbytes(8, 36), 5);
    EXPECT_EQ(blockbytes(64, 36), 8);
    EXPECT_EQ(blockbytes(64, 65), 16);
    EXPECT_EQ(blockbytes(64, 524288), 65536);
    EXPECT_EQ(blockbytes(64, 0xFFFFFFFFll), 536870912ll);   // no 32-bit overflow
    EXPECT_EQ(swapbytes32(0x11223344u), 0x44332211u);
    tsmufflz codec;   // holds only empty chains; creating and destroying it is all
}

// Random streams: arbitrary bytes, and streams of valid codes that build long
// outputs with many matches, against the bit-at-a-time reading.
TEST(ChunkCodec, FastLoopAgreesWithBitwiseReading) {
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round) {
        bytes payload;
        if (round % 2 == 0) {
            payload.resize(random() % 4096);
            for (auto& b : payload) b = static_cast<std::uint8_t>(random());
        } else {
            // Literals and matches of random lengths and distances.
            std::string text;
            int codes = static_cast<int>(random() % 30000);
            for (int i = 0; i < codes; ++i) {
                unsigned r = static_cast<unsigned>(random() % 10);
                if (r < 4) text += (random() & 1) ? "10010001 " : "110010101 ";
                else if (r < 5) text += "11000101 00000 ";                   // 259 at distance 1
                else if (r < 6) text += "0000011 00011 ";                    // 6 at distance 4
                else text += std::string("0001") + ((random() & 1) ? "011" : "100") + " 0" +
                             ((random() & 1) ? "1001" : "0110") + " 101 ";   // distances with extra bits
            }
            std::uint32_t bits = 0;
            payload = packbits(text, bits);
        }
        const std::uint32_t maxbits = static_cast<std::uint32_t>(payload.size() * 8);
        const std::uint32_t bitlength = maxbits == 0 ? 0 : maxbits - static_cast<std::uint32_t>(random() % std::min<std::uint32_t>(maxbits, 80));
        // Exactly the bytes the decoder may read, so a sanitizer build sees
        // any read past them.
        bytes exact(payload.begin(), payload.begin() + (bitlength + 7) / 8);
        SCOPED_TRACE(round);
        ASSERT_EQ(decode(exact, bitlength), wrenfuzz::referencedecode(exact.data(), bitlength));
    }
}

}  // namespace
