// Setup files built by someone else: tests/tools/refwriter.py writes one from
// the layout tables alone (worked-example chunks, stored chunks, a bundle),
// with what wrenpack must print and extract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "setupdata/records.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

// Maps each regular file's path relative to root to its bytes, so comparing two snapshots catches
// extra, missing or changed files alike.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::string& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = wrentest::readbytes(e.path().string());
    return files;
}

class Reference : public ::testing::Test {
protected:
    // Runs once for the whole suite: the Python writer fills the temp folder with setup.exe, the
    // expected trees and expected.json, which every test then reads through the static members.
    static void SetUpTestSuite() {
        dir_ = wrentest::tempdir("reference");
        // The writer is found from this source file's own location, in tests/tools.
        const fs::path writer = fs::path(__FILE__).parent_path().parent_path() / "tools" / "refwriter.py";
        std::string out;
        ASSERT_EQ(wrentest::run("python3 " + writer.string() + " " + dir_, out), 0) << out;
        std::ifstream in(dir_ + "/expected.json");
        expected_ = nlohmann::json::parse(in);
    }
    // A status other than expectedstatus is recorded, and the output is returned anyway.
    static std::string wrenpack(const std::string& args, int expectedstatus = 0) {
        std::string out;
        EXPECT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " " + args, out), expectedstatus) << out;
        return out;
    }
    static std::string dir_;
    static nlohmann::json expected_;
};
std::string Reference::dir_;
nlohmann::json Reference::expected_;

TEST_F(Reference, InfoPrintsExactlyItsSettings) {
    EXPECT_EQ(nlohmann::json::parse(wrenpack("info --json " + dir_ + "/setup.exe")), expected_["info"]);
}

TEST_F(Reference, ListPrintsExactlyItsEntries) {
    EXPECT_EQ(nlohmann::json::parse(wrenpack("list --json " + dir_ + "/setup.exe")), expected_["list"]);
    EXPECT_EQ(nlohmann::json::parse(wrenpack("list --bundle --json " + dir_ + "/setup.exe")), expected_["bundlelist"]);
}

TEST_F(Reference, ExtractWritesExactlyItsFiles) {
    // The main product is extracted without --bundle; each tree must equal the writer's expected
    // tree.
    for (const std::string product : {"main", "bundle"}) {
        const std::string target = dir_ + "/extracted-" + product;
        fs::remove_all(target);
        wrenpack("extract " + std::string(product == "bundle" ? "--bundle " : "") + dir_ + "/setup.exe " + target);
        EXPECT_TRUE(snapshot(target) == snapshot(dir_ + "/expected/" + product)) << product;
    }
    // The worked example decodes to abc; the compressed tail holds 1 + 259 + 256 + 20 + 4 bytes.
    EXPECT_EQ(wrentest::readbytes(dir_ + "/extracted-main/abc.txt"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    // Seven full 65536-byte chunks plus a 540-byte tail give 459292 bytes.
    EXPECT_EQ(fs::file_size(dir_ + "/extracted-main/data/deep/seven-stored.bin"), 7u * 65536u + 540u);
}

TEST_F(Reference, VerifyFindsNoProblem) {
    std::string out = wrenpack("verify " + dir_ + "/setup.exe");
    // The count covers all seven files of both products, and the byte total is what the setup file
    // decodes to.
    EXPECT_NE(out.find("7 files, 459428 bytes decoded, 0 problems"), std::string::npos) << out;
}

// wrenpack build writes the header and records exactly as the reference
// writer does for the same product (reserved fields included).
TEST_F(Reference, BuildWritesTheSameHeaderAndRecords) {
    // Builds the same product with wrenpack, then has the writer lay out header and records from
    // the built file's archive offset, license offset and creation time, so the two can match byte
    // for byte.
    const std::string d = dir_ + "/rebuild";
    fs::create_directories(d);
    const std::string toml = R"(title = "Reference archive"
license = "license.txt"
[product]
exename = "Reference.exe"
productname = "Reference Product"
version = "3.1.4 \u00df"
price = "19.95"
startmenufolder = "\\Reference \u2713"
defaultfolder = "\\Reference Product"
settingsfolder = "Reference Settings"
[[product.services]]
file = "svc\\one.exe"
name = "RefOne"
[[product.services]]
file = "two.exe"
name = "RefTwo"
[[product.shortcuts]]
file = "Reference.exe"
caption = "Reference"
[[product.shortcuts]]
file = "docs\\readme.txt"
caption = "Read me \u20ac"
[product.association]
ext = ".ref"
progid = "Orvella.QPK"
desc = "Reference document"
exe = "Reference.exe"
[[product.files]]
source = "Reference.exe"
[[product.files]]
source = "two.exe"
[[product.files]]
source = "one.exe"
folder = "\\svc"
[[product.files]]
source = "readme.txt"
folder = "\\docs"
[bundle]
selector = 5
exename = "Reference.exe"
productname = "Reference Bundle"
version = "3.1.4 \u00df"
price = "19.95"
startmenufolder = "\\Reference \u2713"
defaultfolder = "\\Reference Bundle"
settingsfolder = "Reference Settings"
webpage = "bundle.html"
[[bundle.shortcuts]]
file = "Reference.exe"
caption = "Reference"
[[bundle.shortcuts]]
file = "docs\\readme.txt"
caption = "Read me \u20ac"
[[bundle.files]]
source = "Reference.exe"
[[bundle.files]]
source = "readme.txt"
folder = "/docs"
)";
    wrentest::writebytes(d + "/d.toml", std::vector<std::uint8_t>(toml.begin(), toml.end()));
    const std::string license = "Reference license\n\xC3\x9C" "ber alles: \xE2\x82\xAC 5\n";
    wrentest::writebytes(d + "/license.txt", std::vector<std::uint8_t>(license.begin(), license.end()));
    for (const char* file : {"/Reference.exe", "/one.exe", "/two.exe", "/readme.txt"})
        wrentest::writebytes(d + file, {'M', 'Z'});
    wrentest::writebytes(d + "/stub.exe", wrentest::stubpe(2345));
    wrenpack("build " + d + "/d.toml --stub " + d + "/stub.exe -o " + d + "/setup.exe");
    const auto built = wrentest::readbytes(d + "/setup.exe");
    // The file must hold at least the bundle and main records, each configsize bytes.
    ASSERT_GT(built.size(), 2 * wren::configsize);

    wren::tsetupconfig main;
    // The main record is the last configsize bytes of the file.
    std::memcpy(&main, &built[built.size() - wren::configsize], sizeof main);
    wren::tarchiveheader header;
    std::memcpy(&header, &built[static_cast<std::size_t>(main.archiveoffset)], sizeof header);
    char created[64];
    // %.17g prints the creation time with enough digits for the writer to read back the same
    // double.
    std::snprintf(created, sizeof created, "%.17g", header.created);
    const fs::path writer = fs::path(__FILE__).parent_path().parent_path() / "tools" / "refwriter.py";
    std::string out;
    ASSERT_EQ(wrentest::run("python3 " + writer.string() + " --layout " + d + " " +
                                std::to_string(main.archiveoffset) + " " + std::to_string(main.licenseoffset) + " " +
                                created,
                            out),
              0)
        << out;
    const auto records = wrentest::readbytes(d + "/records.bin");
    // The reference writes no checksums: the main record's are compared as
    // zero here, every other byte as it is.
    EXPECT_EQ(main.integritykind, 1);
    // The copy has the integrity kind byte and the digest bytes behind it zeroed, as the reference
    // writes them.
    auto unchecked = built;
    const std::size_t digest = unchecked.size() - wren::configsize + offsetof(wren::tsetupconfig, integritykind);
    std::fill_n(unchecked.begin() + static_cast<long>(digest), 1 + sizeof main.integritydigest, 0);
    // The writer's records must equal the copy's tail, the bundle record included.
    EXPECT_TRUE(std::equal(records.begin(), records.end(), unchecked.end() - static_cast<long>(records.size())));
    const auto expectedheader = wrentest::readbytes(d + "/header.bin");
    // The archive header must match the writer's byte for byte, creation time included.
    EXPECT_TRUE(std::equal(expectedheader.begin(), expectedheader.end(),
                           built.begin() + main.archiveoffset));
    // The license text lies between the archive and the records, in CR LF lines.
    const std::string stored(built.begin() + main.licenseoffset, built.end() - static_cast<long>(records.size()));
    EXPECT_EQ(stored, "Reference license\r\n\xDC" "ber alles: \x80 5\r\n");
}

}  // namespace
