// Checksums of setup files: the installer's CRC-32 and the tool's agree, and
// wrenpack verify finds one changed byte anywhere in the parts a setup file's
// checksums cover and names the place; setup files without checksums still
// verify as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "codec/crc32.h"
#include "packer/toolcrc32.h"
#include "setupdata/archive.h"
#include "setupdata/integrity.h"
#include "setupdata/setupdata.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using wrentest::bytesof;
using wrentest::randombytes;
using wrentest::textbytes;

using namespace wren;

// Each UTF-16 unit is narrowed to one char, which keeps the text only for the ASCII names these
// tests store.
std::string ascii(const std::u16string& s) { return {s.begin(), s.end()}; }

// Runs the program named by the WRENPACK environment variable with args and returns its exit
// status, with its output in out.
int tool(const std::string& args, std::string& out) {
    return wrentest::run(std::string(std::getenv("WRENPACK")) + " " + args, out);
}

TEST(Crc32, InstallerAndToolImplementationsAgree) {
    // The tool's comes from a library; the installer's is our own code.
    EXPECT_STREQ(toolcrc32source(), "isa-l");
    // 0xCBF43926 is the standard CRC-32 check value of the nine digits; an empty input from a
    // start of 0 must stay 0.
    EXPECT_EQ(crc32update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(toolcrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32update(0, "", 0), 0u);

    // Starts 0 to 7 and sizes on both sides of 8, 16, 64 and 4096 bytes make both implementations
    // take every combination of unaligned head and short tail.
    const auto data = randombytes(200000, 11);
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t size : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 255u, 1000u, 4097u, 65536u}) {
            SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(size));
            EXPECT_EQ(crc32update(0, data.data() + start, size), toolcrc32(0, data.data() + start, size));
        }
    // Pieces of any size chained give the CRC of the whole.
    std::mt19937 rng(5);
    // Each piece takes 0 to 69999 bytes, clipped to what is left, and passes the previous result
    // in as the start value.
    std::uint32_t installer = 0, toolsum = 0;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min<std::size_t>(rng() % 70000, data.size() - at);
        installer = crc32update(installer, data.data() + at, n);
        toolsum = toolcrc32(toolsum, data.data() + at, n);
        at += n;
    }
    // The installer's chained result must equal the tool's single pass over all 200000 bytes, and
    // both chained results must match.
    EXPECT_EQ(installer, toolcrc32(0, data.data(), data.size()));
    EXPECT_EQ(toolsum, installer);
}

// The installer's two ways (tables everywhere; folding by carry-less
// multiplication where the processor has it) against each other and the
// tool's library: every length of the first few steps at every alignment,
// long inputs, pieces of any size chained, and known values that zlib gives.
TEST(Crc32, FoldingAndTablesAgreeWithTheTool) {
#if defined(__i386__) || defined(__x86_64__)
    // Every x86 processor since 2010 has it; without it this test would only
    // check the tables against themselves.
    ASSERT_TRUE(crc32canfold()) << "this processor cannot fold: the folded CRC-32 is untested here";
#endif
    using tway = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);
    // wide and widest stay null where the processor lacks the wider folding; chosen is whichever
    // way crc32update itself picks.
    const struct {
        const char* name;
        tway crc;
    } ways[] = {{"table", crc32update_table},
                {"folded", crc32update_folded},
                {"wide", crc32canfoldwide() ? crc32update_wide : nullptr},
                {"widest", crc32canfoldwidest() ? crc32update_widest : nullptr},
                {"chosen", crc32update}};

    std::string nines;
    for (int i = 0; i < 8; ++i) nines += "123456789";
    // 1024 bytes counting 0 to 255 four times give a fixed input with a known CRC.
    std::vector<std::uint8_t> counting(1024);
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
    // One MiB plus 64 bytes leaves room for an alignment offset of up to 15 in front of the 1 MiB
    // case.
    const auto data = randombytes((1 << 20) + 64, 17);
    for (const auto& way : ways) {
        // Not every processor folds 256-bit or 512-bit registers; the test
        // says so.
        if (!way.crc) {
            std::printf("[ NOTE     ] this processor cannot run crc32update_%s: it is untested here\n", way.name);
            continue;
        }
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.crc(0, "123456789", 9), 0xCBF43926u);
        EXPECT_EQ(way.crc(0, nines.data(), nines.size()), 0x8811A440u);  // one step of 64 bytes and a tail
        EXPECT_EQ(way.crc(0, counting.data(), counting.size()), 0xB70B4C26u);
        for (std::size_t align = 0; align < 16; ++align) {
            // Past two steps of the widest folding (256 bytes each) with
            // every tail.
            for (std::size_t size = 0; size <= 1100; ++size) {
                // The start value changes with size, so the test also checks chaining from nonzero
                // CRCs, not just from 0.
                const std::uint32_t start = static_cast<std::uint32_t>(size * 2654435761u);
                const std::uint32_t want = toolcrc32(start, data.data() + align, size);
                const std::uint32_t got = way.crc(start, data.data() + align, size);
                // ADD_FAILURE with align and size keeps all 16 times 1101 comparisons running and
                // names each one that differs.
                if (got != want) ADD_FAILURE() << align << "+" << size << ": " << got << " != " << want;
            }
            for (std::size_t size : {4095u, 4096u, 65536u, 65536u + 48u, 1u << 20})
                EXPECT_EQ(way.crc(0, data.data() + align, size), toolcrc32(0, data.data() + align, size))
                    << align << "+" << size;
        }
        // Chained pieces, from empty to long, give the CRC of the whole.
        std::mt19937 rng(23);
        std::uint32_t chained = 0;
        for (std::size_t at = 0; at < data.size();) {
            // Three of four pieces are under 300 bytes and one is up to 199999, so both short
            // tails and long folding runs are chained, empty pieces included.
            const std::size_t n = std::min<std::size_t>(rng() % 4 == 0 ? rng() % 200000 : rng() % 300, data.size() - at);
            chained = way.crc(chained, data.data() + at, n);
            at += n;
        }
        EXPECT_EQ(chained, toolcrc32(0, data.data(), data.size()));
    }
}

// Each test gets its own folder with a stub, a main product in p, a bundle in b, a license and a
// description naming them; build then writes setup.exe there.
class Integrity : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = wrentest::tempdir(std::string("integrity-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wrentest::writebytes(dir_ + "/stub.exe", wrentest::stubpe());
        // At 2 * 65536 + 100 bytes the random file fills more than two chunks of at most 65536
        // bytes, so placesof finds two stored chunks in it.
        put("p/noise.bin", randombytes(2 * 65536 + 100, 1));  // stored chunks
        put("p/text.txt", textbytes(150000));                  // compressed chunks
        put("p/docs/small.txt", bytesof("small"));
        put("b/bundle.txt", textbytes(3000));
        put("license.txt", bytesof("The license of the product.\nSecond line.\n"));
        put("d.toml", bytesof(R"(stub = "stub.exe"
license = "license.txt"
[product]
exename = "noise.bin"
productname = "Checked"
startmenufolder = "\\Checked"
defaultfolder = "\\Checked"
[[product.files]]
source = "p"
[bundle]
exename = "bundle.txt"
productname = "Checked bundle"
startmenufolder = "\\Bundle"
defaultfolder = "\\Bundle"
[[bundle.files]]
source = "b"
)"));
    }
    // Parent folders are created first so that nested names such as p/docs/small.txt can be
    // written.
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
        wrentest::writebytes(dir_ + "/" + name, bytes);
    }
    // A failed build is recorded with EXPECT_EQ and is not fatal; the path is returned either way.
    std::string build(const std::string& options) {
        std::string out;
        EXPECT_EQ(tool("build " + dir_ + "/d.toml -o " + dir_ + "/setup.exe " + options, out), 0) << out;
        return dir_ + "/setup.exe";
    }
    std::string dir_;
};

// Where a changed byte lies, and what verify must name for it.
struct tplace {
    // what describes the place for the trace, position is its offset in the file, and names is
    // text that verify's output must contain.
    std::string what;
    std::size_t position;
    std::string names;
};

// The file is read back as archive, directory entries, trailer, license, bundle record and main
// record, in that order. The bundle record is the configsize bytes just before the main record,
// the trailer ends where the license starts, and the directory ends where the trailer starts.
std::vector<tplace> placesof(const std::vector<std::uint8_t>& file) {
    tmemorysource source(file.data(), file.size());
    tsetupdata data;
    EXPECT_EQ(findsetupdata(source, 0, data), tloadresult::ok);
    tarchiveheader header;
    tarchivetrailer trailer;
    std::vector<tfileentry> entries;
    EXPECT_TRUE(readdirectory(source, data.config.archiveoffset, data.config.licenseoffset, header, trailer, entries));
    const auto archive = static_cast<std::size_t>(data.config.archiveoffset);
    const auto license = static_cast<std::size_t>(data.config.licenseoffset);
    const std::size_t main = static_cast<std::size_t>(data.mainrecordpos);
    const std::size_t bundle = main - configsize;
    const std::size_t trailerpos = license - sizeof trailer;
    const std::size_t directory = trailerpos - entries.size() * sizeof(tfileentry);

    std::vector<tplace> places;
    // Every sampled byte of the archive header is expected to be reported under the header's own
    // checksum.
    for (std::size_t at : {0u, 6u, 8u, 1000u, 2060u, 2640u, 2647u}) places.push_back({"archive header", archive + at, "archive header: checksum differs"});
    bool sawstored = false, sawcompressed = false;
    for (const auto& e : entries) {
        const std::string name = ascii(arraytext(e.relfolder)) + "\\" + ascii(arraytext(e.filename)) + ": ";
        std::size_t chunk = archive + static_cast<std::size_t>(e.dataoffset);
        // Reading stops after two chunks or at the last chunk, whichever comes first, moving by
        // header size plus payload each time.
        for (int n = 0; n < 2; ++n) {  // the first two chunks of each file
            tchunkheader h;
            std::memcpy(&h, &file[chunk], sizeof h);
            const std::string kind = h.compressed == 1 ? "compressed" : "stored";
            (h.compressed == 1 ? sawcompressed : sawstored) = true;
            for (std::size_t at = 0; at < sizeof h; ++at)
                places.push_back({kind + " chunk header byte " + std::to_string(at), chunk + at, name});
            // The first, middle and last payload bytes are sampled, e.g. 0, 4 and 7 for an 8-byte
            // payload; the at < payload test drops all three for an empty payload, where payload -
            // 1 would wrap around.
            const auto payload = static_cast<std::size_t>(chunkpayloadbytes(h));
            for (std::size_t at : {std::size_t{0}, payload / 2, payload - 1})
                if (at < payload) places.push_back({kind + " chunk payload", chunk + sizeof h + at, name});
            if (h.last == 1) break;
            chunk += sizeof h + payload;
        }
    }
    // Both kinds must turn up, or the stored or the compressed decoding path would go untested.
    EXPECT_TRUE(sawstored && sawcompressed);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t entry = directory + i * sizeof(tfileentry);
        // Each sampled byte of each entry is expected under that entry's offset, except byte 6197,
        // which verify is expected to report as a checksum difference of the whole directory.
        for (std::size_t at : {0u, 8u, 9u, 2056u, 4104u, 4112u, 6160u, 6168u, 6169u, 6176u, 6184u, 6192u, 6196u,
                               6197u, 6198u, 6201u, 6202u, 6205u, 6220u, 6230u, 6231u})
            places.push_back({"directory entry byte " + std::to_string(at), entry + at,
                              at == 6197 ? "directory: checksum differs"
                                         : "directory entry at offset " + std::to_string(entry) + ": checksum differs"});
    }
    // Every trailer byte is expected only to bring the word "directory" into the report.
    for (std::size_t at = 0; at < sizeof trailer; ++at)
        places.push_back({"trailer byte " + std::to_string(at), trailerpos + at, "directory"});
    // First, middle and last byte of the license text, which ends right where the bundle record
    // begins.
    for (std::size_t at : {license, (license + bundle) / 2, bundle - 1})
        places.push_back({"license text", at, "license text: checksum differs"});
    for (std::size_t at : {0u, 5u, 24u, 28u, 1000u, 11112u, 12140u, 12141u, 12919u})
        places.push_back({"bundle record byte " + std::to_string(at), bundle + at, "bundle record: checksum differs"});
    // Only the prefix is fixed for the main record, so any message about it counts.
    for (std::size_t at : {24u, 28u, 1000u, 11108u, 11112u, 12140u, 12141u, 12142u, 12150u, 12173u, 12174u, 12919u})
        places.push_back({"main record byte " + std::to_string(at), main + at, "main record: "});
    // A change at byte 3 is expected to stop verify from recognising the file as a setup file at
    // all.
    places.push_back({"main record marker", main + 3, "not a setup file"});
    return places;
}

// After a clean verify, each place gets its low bit flipped in a fresh copy of the original, and
// verify must fail and name that place.
TEST_F(Integrity, VerifyFailsForEveryChangedByteAndNamesThePlace) {
    const std::string path = build("");
    std::string out;
    ASSERT_EQ(tool("verify " + path, out), 0) << out;
    EXPECT_NE(out.find("0 problems (checksums compared)"), std::string::npos) << out;
    const auto original = wrentest::readbytes(path);
    const auto places = placesof(original);
    // More than 150 places keep the sampling wide across every part the checksums cover.
    ASSERT_GT(places.size(), 150u);

    for (const auto& p : places) {
        SCOPED_TRACE(p.what + " at " + std::to_string(p.position));
        // Copying from the original each time makes sure only one byte differs from the clean
        // file.
        auto bytes = original;
        bytes[p.position] ^= 0x01;
        wrentest::writebytes(path, bytes);
        EXPECT_NE(tool("verify " + path, out), 0) << out;
        EXPECT_NE(out.find(p.names), std::string::npos) << out;
    }
}

TEST_F(Integrity, InfoAndListShowWhetherASetupFileCarriesChecksums) {
    for (const bool checksums : {true, false}) {
        SCOPED_TRACE(checksums);
        const std::string path = build(checksums ? "" : "--no-checksums");
        std::string out;
        ASSERT_EQ(tool("verify " + path, out), 0) << out;
        EXPECT_NE(out.find(checksums ? "(checksums compared)" : "(no checksums to compare)"), std::string::npos);

        ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " info --json " + path, out, false), 0);
        EXPECT_EQ(nlohmann::json::parse(out)["checksums"], checksums ? "crc32" : "none");
        ASSERT_EQ(tool("info " + path, out), 0);
        EXPECT_NE(out.find(std::string("checksums         ") + (checksums ? "crc32" : "none")), std::string::npos)
            << out;

        ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " list --json " + path, out, false), 0);
        const auto list = nlohmann::json::parse(out);
        // The three files of p make up the main product; the bundle's file is not listed without
        // --bundle.
        ASSERT_EQ(list.size(), 3u);
        for (const auto& e : list) {
            EXPECT_EQ(e["checksumkind"], checksums ? "crc32" : "none");
            EXPECT_EQ(e["checksum"].is_string(), checksums);
        }
        // The stored CRC is that of the file's bytes, by the installer's code.
        if (checksums) {
            const auto noise = wrentest::readbytes(dir_ + "/p/noise.bin");
            const auto entry = std::find_if(list.begin(), list.end(),
                                            [](const nlohmann::json& e) { return e["filename"] == "noise.bin"; });
            ASSERT_NE(entry, list.end());
            // The stored text must match the installer's own CRC of the source file, formatted by
            // checksumtext.
            EXPECT_EQ((*entry)["checksum"], checksumtext(crc32update(0, noise.data(), noise.size())));
        }
        ASSERT_EQ(tool("list " + path, out), 0);
        EXPECT_NE(out.find(checksums ? "checksums: all files, structures: crc32" : "checksums: none, structures: none"),
                  std::string::npos)
            << out;

        // Without checksums a changed byte in a stored chunk goes unnoticed,
        // as it always did; with them verify names the file.
        auto bytes = wrentest::readbytes(path);
        const auto places = placesof(bytes);
        const auto stored = std::find_if(places.begin(), places.end(),
                                         [](const tplace& p) { return p.what == "stored chunk payload"; });
        ASSERT_NE(stored, places.end());
        // The low bit is not used here; flipping 0x40 still changes one byte of the first stored
        // chunk payload found.
        bytes[stored->position] ^= 0x40;
        wrentest::writebytes(path, bytes);
        EXPECT_EQ(tool("verify " + path, out), checksums ? 1 : 0) << out;
        if (checksums) {
            EXPECT_NE(out.find("\\noise.bin: extracted bytes: checksum differs"), std::string::npos) << out;
        }
        // extract leaves no file whose bytes differ from its checksum.
        fs::remove_all(dir_ + "/x");
        // With checksums extract fails and leaves noise.bin out, while text.txt is written in both
        // runs.
        EXPECT_EQ(tool("extract " + path + " " + dir_ + "/x", out), checksums ? 1 : 0) << out;
        EXPECT_EQ(fs::exists(dir_ + "/x/noise.bin"), !checksums);
        EXPECT_TRUE(fs::exists(dir_ + "/x/text.txt"));
    }
}

}  // namespace
