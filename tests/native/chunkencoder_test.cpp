// The chunk compressor against the decoder: single chunks of many kinds and
// sizes, and whole files through the setup writer read back chunk by chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/chunkcipher.h"
#include "codec/chunkcodec.h"
#include "packer/chunkencoder.h"
#include "packer/setupwriter.h"
#include "setupdata/archive.h"
#include "setupdata/bytesource.h"
#include "setupdata/peheader.h"
#include "setupdata/setupdata.h"
#include "testutil.h"

namespace {

using namespace wren;
using bytes = std::vector<std::uint8_t>;

// Each byte is the low eight bits of one draw from a generator seeded with seed, so the same seed
// always gives the same bytes; such data leaves the encoder little to match.
bytes randombytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    bytes b(size);
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    return b;
}

// Words from a small vocabulary: compressible like prose.
bytes textbytes(std::size_t size, std::uint32_t seed) {
    static const char* words[] = {"the ", "installer ", "writes ", "files ", "into ", "a ", "folder ",
                                  "and ", "registers ", "services\n", "of ", "product ", "Wrenlow ", "0x1F, "};
    std::mt19937 random(seed);
    bytes b;
    // Whole words are appended until size is reached and the last one is cut: for size 7, "the "
    // and then "files " make 10 bytes, trimmed to 7.
    while (b.size() < size) {
        const char* w = words[random() % (sizeof words / sizeof *words)];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(size);
    return b;
}

// Real machine code and data: this test program's own file.
bytes programbytes(std::size_t size) {
    // /proc/self/exe is this running program's own file on Linux; it is repeated end to end until
    // size bytes exist, then cut to size.
    bytes self = wrentest::readbytes("/proc/self/exe");
    bytes b;
    while (b.size() < size) b.insert(b.end(), self.begin(), self.end());
    b.resize(size);
    return b;
}

bytes periodic(std::size_t size, std::size_t period) {
    bytes b(size);
    // Byte i is (i % period) * 151 + 7, wrapped to eight bits: period 2 gives 7, 158, 7, 158 and
    // so on.
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i % period) * 151 + 7);
    return b;
}

// Encodes one chunk and checks the payload's shape before decoding it back: bits rounded up to
// whole 8-byte blocks, and never more than 9 bits per input byte, which is the cost of every byte
// sent as a literal of at most 9 bits.
void expectroundtrip(const bytes& data, const tencoderoptions& options) {
    bytes payload;
    const std::uint32_t bits = encodechunk(data.data(), data.size(), payload, options);
    ASSERT_EQ(payload.size(), static_cast<std::size_t>(blockbytes(64, bits)));
    ASSERT_LE(bits, data.size() * 9);
    // Bits past the stream are zero.
    for (std::uint32_t b = bits; b < payload.size() * 8; ++b)
        ASSERT_EQ((payload[b / 8] >> (7 - b % 8)) & 1, 0) << "padding bit " << b;
    bytes dest(chunkbuffersize);
    std::uint32_t length = bits;
    decodechunk(nullptr, payload.data(), dest.data(), length);
    ASSERT_EQ(length, data.size());
    ASSERT_TRUE(std::equal(data.begin(), data.end(), dest.begin()));
}

TEST(ChunkEncoder, SingleChunksRoundTrip) {
    struct tkind {
        const char* name;
        bytes (*make)(std::size_t);
    };
    const tkind kinds[] = {
        {"zeros", [](std::size_t n) { return bytes(n, 0); }},
        {"ones", [](std::size_t n) { return bytes(n, 0xFF); }},
        {"random", [](std::size_t n) { return randombytes(n, 7); }},
        {"text", [](std::size_t n) { return textbytes(n, 9); }},
        {"program", [](std::size_t n) { return programbytes(n); }},
        {"period 2", [](std::size_t n) { return periodic(n, 2); }},
        {"period 7", [](std::size_t n) { return periodic(n, 7); }},
        {"period 13", [](std::size_t n) { return periodic(n, 13); }},
        {"period 300", [](std::size_t n) { return periodic(n, 300); }},
        {"period 40000", [](std::size_t n) { return periodic(n, 40000); }},
    };
    // Sizes sit at the edges the format has: nothing, a few bytes around the shortest match, 259
    // and just past it (the longest match length), and one short of and exactly 65536, the most
    // one chunk may hold.
    const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 8, 9, 100, 259, 260, 262, 4095, 65535, 65536};
    // Every kind and size is encoded twice, with the default options and with the lazy parse.
    tencoderoptions lazy;
    lazy.parse = tparsemode::lazy;
    for (const tkind& kind : kinds) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size));
            const bytes data = kind.make(size);
            expectroundtrip(data, tencoderoptions{});
            expectroundtrip(data, lazy);
        }
    }
}

// Compression actually happens: long runs and repeated text shrink a lot,
// and matches far back in the chunk (beyond 32 KiB) are used.
TEST(ChunkEncoder, FindsMatches) {
    bytes payload;
    // 65536 zeros are one literal then about 253 matches of length 259; 30 bits for each of those,
    // 7590 bits in all, bounds the result far below the input.
    EXPECT_LT(encodechunk(bytes(65536, 0).data(), 65536, payload), 65536u / 259 * 30);
    // 40000 random bytes followed by their first 25536: 65536 bytes, whose copy lies 40000 back,
    // beyond 32 KiB; the bound allows 9 bits per random byte plus 40 bits for each of about 98
    // matches of 259.
    bytes twice = randombytes(40000, 3);
    twice.insert(twice.end(), twice.begin(), twice.begin() + 25536);
    const std::uint32_t bits = encodechunk(twice.data(), twice.size(), payload);
    EXPECT_LT(bits, 40000u * 9 + 25536u / 259 * 40);
    expectroundtrip(twice, tencoderoptions{});
}

// A small reader of our own: every entry of a setup file, chunk by chunk,
// with the decoder and (for keyed archives) the cipher.
std::vector<bytes> readback(const std::string& path, const std::string& key) {
    // Opens the file, locates the setup data from the certificate table offset, and reads the
    // directory lying between the archive and the license.
    tstdiosource file;
    EXPECT_TRUE(file.open(path));
    tsetupdata data;
    EXPECT_EQ(findsetupdata(file, certtableoffset(file), data), tloadresult::ok);
    tarchiveheader header;
    tarchivetrailer trailer;
    std::vector<tfileentry> entries;
    EXPECT_TRUE(readdirectory(file, data.config.archiveoffset, data.config.licenseoffset, header, trailer, entries));
    tcipherstate cipher;
    setupcipher(cipher, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    // An empty key must leave the archive unmarked, any other key must mark it as encrypted.
    EXPECT_EQ(header.encrypted, key.empty() ? 0 : 1);

    std::vector<bytes> files;
    bytes payload(chunkbuffersize), dest(chunkbuffersize);
    for (const tfileentry& entry : entries) {
        bytes content;
        std::int64_t pos = data.config.archiveoffset + entry.dataoffset;
        // A file's chunks follow its data offset one after another; the loop ends on a short read,
        // a zero bitlength, or a chunk flagged last.
        for (;;) {
            tchunkheader chunk;
            if (file.readat(pos, &chunk, sizeof chunk) != sizeof chunk) break;
            pos += sizeof chunk;
            EXPECT_EQ(chunk.tag, 'C');
            if (chunk.bitlength == 0) break;
            EXPECT_TRUE(chunkpayloadfits(chunk));
            const std::size_t size = static_cast<std::size_t>(blockbytes(64, chunk.bitlength));
            EXPECT_EQ(file.readat(pos, payload.data(), size), size);
            pos += static_cast<std::int64_t>(size);
            // Each chunk is deciphered from the entry's iv before it is decoded, so every chunk of
            // a file starts its chain afresh.
            if (header.encrypted == 1) decryptchunk(cipher, entry.iv, payload.data(), size);
            if (chunk.compressed == 1) {
                std::uint32_t length = chunk.bitlength;
                decodechunk(nullptr, payload.data(), dest.data(), length);
                content.insert(content.end(), dest.begin(), dest.begin() + length);
            } else {
                // A stored chunk is taken as it is: every one of its size payload bytes is
                // appended.
                content.insert(content.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(size));
            }
            if (chunk.last == 1) break;
        }
        files.push_back(std::move(content));
    }
    return files;
}

TEST(ChunkEncoder, FilesRoundTripThroughTheSetupWriter) {
    // Sizes straddle the 65536-byte chunk: empty, one byte, exactly one chunk, one byte more,
    // three chunks and 13 bytes, and over 3 MiB of program code.
    std::vector<bytes> contents = {
        {},
        bytes(1, 'x'),
        textbytes(7, 1),
        textbytes(65536, 2),
        textbytes(65537, 3),
        randombytes(65536, 4),
        randombytes(65537, 5),
        randombytes(3 * 65536 + 13, 6),
        bytes(200000, 0),
        programbytes(3 * 1024 * 1024 + 5),
    };
    // Many megabytes of mixed pieces.
    bytes mixed;
    // Random, text and periodic pieces take turns, the period growing as i * 3 + 1, until at least
    // 6 MiB are gathered.
    for (int i = 0; mixed.size() < 6 * 1024 * 1024; ++i) {
        bytes part = i % 3 == 0 ? randombytes(70000, static_cast<std::uint32_t>(i))
                     : i % 3 == 1 ? textbytes(90000, static_cast<std::uint32_t>(i))
                                  : periodic(50000, static_cast<std::size_t>(i) * 3 + 1);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    contents.push_back(mixed);

    // The same product is written twice, without a key and with one, and read back each time.
    for (const std::string key : {"", "pass phrase"}) {
        SCOPED_TRACE(key.empty() ? "plain" : "keyed");
        tsetupimage image;
        image.stub = wrentest::minimalpe(1024);
        initconfig(image.config);
        image.options.key = key;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            tpackentry entry;
            // Entries are named fa, fb and onward by their index.
            entry.filename = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i));
            entry.data = contents[i];
            image.entries.push_back(entry);
        }
        const std::string path = wrentest::tempdir("chunkencoder") + "/setup.exe";
        std::string error;
        ASSERT_TRUE(writesetupfile(image, path, error)) << error;
        const std::vector<bytes> files = readback(path, key);
        ASSERT_EQ(files.size(), contents.size());
        for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_TRUE(files[i] == contents[i]) << "file " << i;
    }
}

}  // namespace
