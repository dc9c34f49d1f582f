// Reading one entry's chunks as the installer's extraction does: how a chunk
// sequence ends, what counts as damage, deciphering from the entry's iv.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/chunkcipher.h"
#include "packer/entryreader.h"

namespace {

using namespace wren;
using bytes = std::vector<std::uint8_t>;

bytes chunk(std::uint8_t tag, std::uint8_t compressed, std::uint32_t bitlength, std::uint8_t last,
            const bytes& payload) {
    tchunkheader h;
    // Filling with 0xA5 rather than zero means a reader that took meaning from an unused header
    // byte would see a nonzero value and fail these tests.
    std::memset(&h, 0xA5, sizeof h);  // the unused bytes may hold anything
    h.tag = tag;
    h.compressed = compressed;
    h.bitlength = bitlength;
    h.last = last;
    bytes out(sizeof h + payload.size());
    std::memcpy(out.data(), &h, sizeof h);
    if (!payload.empty()) std::memcpy(out.data() + sizeof h, payload.data(), payload.size());
    return out;
}
// A stored chunk declares 8 bits per payload byte, so the 8-byte payload used in the tests
// declares a bitlength of 64.
bytes stored(const bytes& data, std::uint8_t last) { return chunk('C', 0, static_cast<std::uint32_t>(data.size() * 8), last, data); }

const bytes abc = {0x91, 0x92, 0x93, 0, 0, 0, 0, 0};  // "abc", 24 bits

// ok is what read returned, end the reason the report gives, written every byte the sink received
// in order, and notes the number of irregularities the report collected.
struct tread {
    bool ok;
    tentryend end;
    bytes written;
    std::size_t notes;
};

// The whole archive is the source, from offset 0 to its size. The entry is encrypted only when a
// cipher is passed, and the sink appends what it gets before answering, so with sinkfails the
// bytes of the failing call are still counted in written.
tread readchunks(const bytes& archive, const tcipherstate* cipher = nullptr, const std::uint32_t* iv = nullptr,
                 bool sinkfails = false) {
    tmemorysource source(archive.data(), archive.size());
    tarchivecontext context;
    context.file = &source;
    context.archiveoffset = 0;
    context.archiveend = static_cast<std::int64_t>(archive.size());
    context.encrypted = cipher != nullptr;
    context.cipher = cipher;
    tfileentry entry;
    // Every entry field but the iv stays zero, so the reader's result rests on the chunks alone.
    std::memset(&entry, 0, sizeof entry);
    if (iv) std::memcpy(entry.iv, iv, sizeof entry.iv);
    tentryreader reader;
    tentryreport report;
    tread r;
    r.ok = reader.read(
        context, entry,
        [&](const std::uint8_t* data, std::size_t size) {
            r.written.insert(r.written.end(), data, data + size);
            return !sinkfails;
        },
        report);
    r.end = report.end;
    r.notes = report.notes.size();
    return r;
}

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each case traces where reading stops. In "bitlength 0" a non-last chunk declaring 0 bits ends
// the entry, so the stored chunk behind it is never written. In "end of file before a header"
// three bytes cannot hold a header, which still counts as success. In "payload cut off" 128 bits
// ask for 16 bytes but only 8 follow.
TEST(EntryReader, HowAChunkSequenceEnds) {
    const bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    struct {
        const char* name;
        bytes archive;
        bool ok;
        tentryend end;
        bytes written;
    } cases[] = {
        {"last chunk", stored(eight, 1) + stored(eight, 1), true, tentryend::lastchunk, eight},
        {"compressed last", chunk('C', 1, 24, 1, abc), true, tentryend::lastchunk, {'a', 'b', 'c'}},
        {"bitlength 0", chunk('C', 0, 0, 0, {}) + stored(eight, 1), true, tentryend::zerobitlength, {}},
        {"bitlength 0 after data", stored(eight, 0) + chunk('X', 0, 0, 1, {}), true, tentryend::zerobitlength, eight},
        {"end of file before a header", stored(eight, 0) + bytes{'C', 0, 0}, true, tentryend::shortheader, eight},
        {"stored then compressed", stored(eight, 0) + chunk('C', 1, 24, 1, abc), true, tentryend::lastchunk,
         eight + bytes{'a', 'b', 'c'}},
        {"tag", stored(eight, 0) + chunk('c', 0, 64, 1, eight), false, tentryend::corrupt, eight},
        {"payload above 65536 bytes", chunk('C', 0, 524289, 1, bytes(65544, 0)), false, tentryend::corrupt, {}},
        {"payload cut off", chunk('C', 0, 128, 1, eight), false, tentryend::shortpayload, {}},
        {"compressed flag other than 1 means stored", chunk('C', 2, 64, 1, eight), true, tentryend::lastchunk, eight},
    };
    for (const auto& c : cases) {
        auto r = readchunks(c.archive);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.end, c.end) << c.name;
        EXPECT_EQ(r.written, c.written) << c.name;
    }
}

// 65536 bytes declare 524288 bits, exactly the bound that the 524289-bit case above just exceeds,
// so this chunk must pass.
TEST(EntryReader, AFullStoredChunkIsNotDamage) {
    bytes full(65536, 0x5A);
    auto r = readchunks(stored(full, 1));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.written.size(), 65536u);
}

TEST(EntryReader, IrregularitiesAreNotedButDoNotStop) {
    bytes dirty = abc;
    dirty[5] = 1;  // padding behind the bit stream
    EXPECT_EQ(readchunks(chunk('C', 1, 24, 1, dirty)).notes, 1u);
    EXPECT_EQ(readchunks(chunk('C', 1, 24, 1, abc)).notes, 0u);
    // A set bit in the third byte, outside the 16 or 17 declared bits, is expected to yield one
    // note each while reading still succeeds.
    EXPECT_EQ(readchunks(chunk('C', 1, 16, 1, {0x91, 0x92, 0x80, 0, 0, 0, 0, 0})).notes, 1u);
    EXPECT_EQ(readchunks(chunk('C', 1, 17, 1, {0x91, 0x92, 0x40, 0, 0, 0, 0, 0})).notes, 1u);
    // The declared 40 bits cover 5 of the 8 payload bytes; the mismatch is noted, not refused.
    auto odd = readchunks(chunk('C', 0, 40, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(odd.ok);
    EXPECT_EQ(odd.written.size(), 8u) << "a stored chunk writes its whole payload";
    EXPECT_EQ(odd.notes, 1u);
}

// The sink refuses the first chunk, so its 8 bytes are counted but the second chunk is never read.
TEST(EntryReader, SinkFailureStops) {
    auto r = readchunks(stored({1, 2, 3, 4, 5, 6, 7, 8}, 0) + stored({1, 2, 3, 4, 5, 6, 7, 8}, 1), nullptr, nullptr,
                        true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.end, tentryend::writefailed);
    EXPECT_EQ(r.written.size(), 8u);
}

// Both chunks are enciphered separately from the same iv, so the reader must restart from the
// entry's iv at each chunk rather than carry the cipher state over from the previous one.
TEST(EntryReader, EveryChunkIsDecipheredFromTheEntrysIv) {
    tcipherstate cipher;
    const std::uint8_t key[] = {'k', 'e', 'y'};
    setupcipher(cipher, key, sizeof key);
    const std::uint32_t iv[2] = {0x01234567u, 0x89ABCDEFu};
    bytes plain1(16), plain2 = abc;
    for (std::size_t i = 0; i < plain1.size(); ++i) plain1[i] = static_cast<std::uint8_t>(i * 7);
    bytes c1 = plain1, c2 = plain2;
    encryptchunk(cipher, iv, c1.data(), c1.size());
    encryptchunk(cipher, iv, c2.data(), c2.size());
    auto r = readchunks(stored(c1, 0) + chunk('C', 1, 24, 1, c2), &cipher, iv);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.written, (plain1 + bytes{'a', 'b', 'c'}));
}

}  // namespace
