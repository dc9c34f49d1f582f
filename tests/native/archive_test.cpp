// Reading the archive header, trailer and directory as the install engine does.
#include <gtest/gtest.h>

#include <cstring>

#include "packer/setupwriter.h"
#include "setupdata/archive.h"
#include "setupdata/setupdata.h"
#include "testutil.h"

namespace {

using namespace wren;

// An archive laid out by hand: header at archiveoffset, one directory entry
// per selector (their dataoffset numbers them 0, 1, ...), trailer, nothing else.
struct tarchivebytes {
    // bytes is the whole file image, archiveoffset is where the header starts, and licenseoffset
    // is the file size, just past the trailer, which readarchive is given as the end of the
    // directory.
    std::vector<std::uint8_t> bytes;
    std::int32_t archiveoffset = 0;
    std::int64_t licenseoffset = 0;
};

// The archiveoffset bytes in front are filled with 0xEE, so a read that strays before the header
// meets a known byte. count goes into the trailer as given and may differ from the number of
// entries written, which lets the tests claim more or fewer entries than exist.
tarchivebytes handmade(const std::vector<std::uint8_t>& selectors, std::int32_t count,
                       std::int32_t archiveoffset = 100) {
    tarchivebytes a;
    a.archiveoffset = archiveoffset;
    a.bytes.assign(static_cast<std::size_t>(archiveoffset), 0xEE);
    tarchiveheader header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, "XXXX", 4);  // the magic is never tested
    header.compression = 1;
    auto put = [&](const void* p, std::size_t n) {
        auto b = static_cast<const std::uint8_t*>(p);
        a.bytes.insert(a.bytes.end(), b, b + n);
    };
    put(&header, sizeof header);
    for (std::size_t i = 0; i < selectors.size(); ++i) {
        tfileentry e;
        std::memset(&e, 0, sizeof e);
        e.selector = selectors[i];
        e.dataoffset = static_cast<std::int64_t>(i);
        put(&e, sizeof e);
    }
    tarchivetrailer trailer;
    std::memcpy(trailer.magic, "\0\0\0\0", 4);
    trailer.count = count;
    put(&trailer, sizeof trailer);
    a.licenseoffset = static_cast<std::int64_t>(a.bytes.size());
    return a;
}

struct tresult {
    bool ok;
    std::vector<std::int64_t> order;  // dataoffset of every kept entry
    tarchiveheader header;
    tarchivetrailer trailer;
};

// A negative licenseoffset means the one handmade computed. Each kept entry is reduced to its
// dataoffset, which is its index in the directory.
tresult readback(const tarchivebytes& a, std::uint8_t hasbundle, std::int64_t licenseoffset = -1) {
    tmemorysource source(a.bytes.data(), a.bytes.size());
    tresult r;
    std::vector<tfileentry> entries;
    r.ok = readarchive(source, a.archiveoffset, licenseoffset < 0 ? a.licenseoffset : licenseoffset,
                       hasbundle, r.header, r.trailer, entries);
    for (const auto& e : entries) r.order.push_back(e.dataoffset);
    return r;
}

using order = std::vector<std::int64_t>;

TEST(Archive, KeepsTheEntriesOfTheProductInForceInArchiveOrder) {
    // The six entries alternate between products 0 and 3. hasbundle 0 keeps indices 0, 2 and 5,
    // and 3 keeps 1, 3 and 4; 7 matches none and still succeeds.
    auto a = handmade({0, 3, 0, 3, 3, 0}, 6);
    struct {
        std::uint8_t hasbundle;
        order expected;
    } cases[] = {{0, {0, 2, 5}}, {3, {1, 3, 4}}, {7, {}}};
    for (const auto& c : cases) {
        auto r = readback(a, c.hasbundle);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.order, c.expected) << "hasbundle " << int(c.hasbundle);
    }
}

TEST(Archive, CountOfZeroOrLessIsAnEmptySuccess) {
    for (std::int32_t count : {0, -1, INT32_MIN}) {
        auto r = readback(handmade({0, 0}, count), 0);
        EXPECT_TRUE(r.ok) << count;
        EXPECT_TRUE(r.order.empty()) << count;
        // The trailer is copied out even when no entry is read.
        EXPECT_EQ(r.trailer.count, count);
    }
}

TEST(Archive, UnreadableEntryNextToTheTrailerFailsWithAnEmptyList) {
    // The only entry would start before the beginning of the file.
    auto r = readback(handmade({}, 1, 0), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.order.empty());
}

TEST(Archive, ShortReadKeepsTheEntriesAcceptedBeforeIt) {
    // Three claimed, two present: the third read lands before the file's start.
    auto r = readback(handmade({0, 0}, 3, 0), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.order, (order{0, 1}));
}

TEST(Archive, CountBeyondTheDirectoryReadsTheBytesInFrontAsEntries) {
    // Like the installer: the extra entry is whatever lies in front (here
    // filler and header bytes, selector byte 0 inside the header), accepted
    // when its selector byte matches.
    auto a = handmade({0}, 2, 7000);
    auto r = readback(a, 0);
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.order.size(), 2u);
    // The real entry, dataoffset 0, comes second because the extra one lies in front of it.
    EXPECT_EQ(r.order[1], 0);
    // With 0xEE neither entry is kept: the extra entry's selector byte is 0, from the header, not
    // the filler.
    EXPECT_EQ(readback(a, 0xEE).order.size(), 0u);
}

TEST(Archive, HeaderOrTrailerReadShortFails) {
    auto a = handmade({0}, 1);
    tmemorysource source(a.bytes.data(), a.bytes.size());
    tarchiveheader header;
    tarchivetrailer trailer;
    std::vector<tfileentry> entries;
    struct {
        std::int32_t archiveoffset;
        std::int64_t licenseoffset;
    } cases[] = {
        {-1, a.licenseoffset},                                        // header before the file
        {static_cast<std::int32_t>(a.bytes.size()) - 10, a.licenseoffset},  // header past the end
        {a.archiveoffset, a.licenseoffset + 1},                       // trailer runs past the end
        {a.archiveoffset, 4},                                         // trailer at -4
    };
    // entries is shared by all the cases, so each check also shows that a failed read leaves it
    // empty.
    for (const auto& c : cases) {
        EXPECT_FALSE(readarchive(source, c.archiveoffset, c.licenseoffset, 0, header, trailer, entries))
            << c.archiveoffset << " " << c.licenseoffset;
        EXPECT_TRUE(entries.empty());
    }
}

TEST(Archive, OnlyTheLow32BitsOfTheLicenseOffsetCount) {
    auto a = handmade({0, 0}, 2);
    // Adding 5 << 32 changes nothing, since only the low 32 bits of the license offset are used.
    auto r = readback(a, 0, a.licenseoffset + (std::int64_t{5} << 32));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.order, (order{0, 1}));
    // The directory end is the low 32 bits minus 8: 0x1'0000'0010 gives 0x10 - 8 = 8, 4 gives -4,
    // and 0x8000'0000 gives 0x7FFF'FFF8, so the low bits count as unsigned, not as a negative
    // int32.
    EXPECT_EQ(directoryend(0x1'0000'0010), 8);
    EXPECT_EQ(directoryend(4), -4);
    EXPECT_EQ(directoryend(0x8000'0000), 0x7FFF'FFF8);
}

TEST(Archive, HeaderAndTrailerAreCopied) {
    auto r = readback(handmade({0}, 1), 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::memcmp(r.header.magic, "XXXX", 4), 0);
    EXPECT_EQ(r.header.compression, 1);
    EXPECT_EQ(r.trailer.count, 1);
}

TEST(Archive, ReadsWhatTheWriterWrites) {
    tsetupimage image;
    // Entries 1 and 3 get selector 2, the others 0. Their sizes are the index times 40000 bytes,
    // so f0 is empty. findsetupdata supplies the offsets that readarchive needs.
    image.stub = wrentest::minimalpe(777);
    initconfig(image.config);
    image.config.hasbundle = 2;
    tsetupconfig bundle;
    initconfig(bundle);
    bundle.hasbundle = 2;
    image.bundleconfig = bundle;
    image.license = "terms";
    for (int i = 0; i < 5; ++i) {
        tpackentry e;
        e.filename = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        e.selector = static_cast<std::uint8_t>(i % 2 ? 2 : 0);
        e.data.assign(static_cast<std::size_t>(i) * 40000, static_cast<std::uint8_t>(i));
        image.entries.push_back(e);
    }
    std::string dir = wrentest::tempdir("archive");
    std::string error;
    ASSERT_TRUE(writesetupfile(image, dir + "/setup.exe", error)) << error;
    auto bytes = wrentest::readbytes(dir + "/setup.exe");
    tmemorysource source(bytes.data(), bytes.size());
    tsetupdata data;
    ASSERT_EQ(findsetupdata(source, 0, data), tloadresult::ok);

    for (std::uint8_t selector : {std::uint8_t{0}, std::uint8_t{2}}) {
        tarchiveheader header;
        tarchivetrailer trailer;
        std::vector<tfileentry> entries;
        ASSERT_TRUE(readarchive(source, data.config.archiveoffset, data.config.licenseoffset, selector,
                                header, trailer, entries));
        // The trailer counts all five entries whatever the selector filters.
        EXPECT_EQ(trailer.count, 5);
        std::vector<std::u16string> names;
        for (const auto& e : entries) names.push_back(arraytext(e.filename));
        EXPECT_EQ(names, selector == 0 ? (std::vector<std::u16string>{u"f0", u"f2", u"f4"})
                                       : (std::vector<std::u16string>{u"f1", u"f3"}));
    }
}

// The payload is bitlength rounded up to whole 64-bit words, in bytes: 65 bits give 2 words, or 16
// bytes, and 0xFFFFFFFF gives 2^26 words, or 536870912 bytes, with no overflow. Going by these
// cases, 65536 bytes still fit and 65544 do not.
TEST(Archive, PayloadSizeCheck) {
    struct {
        std::uint32_t bitlength;
        std::int64_t bytes;
        bool fits;
    } cases[] = {
        {0, 0, true},          {1, 8, true},          {64, 8, true},
        {65, 16, true},        {524288, 65536, true}, {524289, 65544, false},
        {0xFFFFFFFFu, 536870912, false},
    };
    for (const auto& c : cases) {
        tchunkheader chunk;
        std::memset(&chunk, 0, sizeof chunk);
        chunk.bitlength = c.bitlength;
        EXPECT_EQ(chunkpayloadbytes(chunk), c.bytes) << c.bitlength;
        EXPECT_EQ(chunkpayloadfits(chunk), c.fits) << c.bitlength;
    }
}

}  // namespace
