// wrenpack build, list, extract, verify and info from the outside: round
// trips, refused paths, damaged and enciphered archives, bad inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <unistd.h>

#include "packer/safepath.h"
#include "packer/textcodec.h"
#include "packer/setupwriter.h"
#include "setupdata/archive.h"
#include "setupdata/setupdata.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using namespace wren;

std::string wrenpack() { return std::getenv("WRENPACK"); }

int tool(const std::string& args, std::string& out) { return wrentest::run(wrenpack() + " " + args, out); }

std::vector<std::uint8_t> randombytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::vector<std::uint8_t> textbytes(std::size_t n) {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; v.size() < n; ++i) {
        std::string line = "line " + std::to_string(i % 97) + " of a compressible file\n";
        v.insert(v.end(), line.begin(), line.end());
    }
    v.resize(n);
    return v;
}

// Every regular file below root, by relative path, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::string& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = wrentest::readbytes(e.path().string());
    return files;
}

class Wrenpack : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = wrentest::tempdir(std::string("wrenpack-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wrentest::writebytes(dir_ + "/stub.exe", wrentest::minimalpe(1536));
    }
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
        wrentest::writebytes(dir_ + "/" + name, bytes);
    }
    // A setup file written directly by the writer, for entries the tool
    // would never build.
    std::string writeimage(std::vector<tpackentry> entries, const std::string& key = "") {
        tsetupimage image;
        image.stub = wrentest::minimalpe(1536);
        initconfig(image.config);
        image.config.productname.assign("Raw");
        image.entries = std::move(entries);
        image.options.key = key;
        std::string error;
        EXPECT_TRUE(writesetupfile(image, dir_ + "/raw.exe", error)) << error;
        return dir_ + "/raw.exe";
    }
    std::string dir_;
};

TEST_F(Wrenpack, BuildThenExtractReproducesTheProduct) {
    put("p/empty", {});
    put("p/one", {'1'});
    put("p/seven.bin", randombytes(7, 1));
    put("p/eight.bin", randombytes(8, 2));
    put("p/exact64k.bin", randombytes(65536, 3));
    put("p/exact64k1.bin", randombytes(65537, 4));
    put("p/text64k.txt", textbytes(65536));
    put("p/text64k1.txt", textbytes(65537));
    put("p/big.bin", randombytes(3 * 65536 + 5, 5));
    put("p/a/b/c/d/deep.txt", textbytes(1000));
    put("p/a/b/empty-in-folder", {});
    put("p/Gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", textbytes(50));
    put("p/emoji \xF0\x9F\x90\xA6.txt", textbytes(3));
    put("b/bundle-only.txt", textbytes(100));
    put("d.toml", [] {
        std::string t = R"(stub = "stub.exe"
[product]
exename = "one"
productname = "Round trip"
startmenufolder = "\\R"
defaultfolder = "\\R"
[[product.files]]
source = "p"
[bundle]
exename = "one"
productname = "Bundle"
startmenufolder = "\\B"
defaultfolder = "\\B"
[[bundle.files]]
source = "p/one"
[[bundle.files]]
source = "b"
folder = "\\extra"
)";
        return std::vector<std::uint8_t>(t.begin(), t.end());
    }());
    const auto product = snapshot(dir_ + "/p");

    for (const std::string options : {"", "--no-compress", "--key 'k\xC3\xA9y 12'"}) {
        SCOPED_TRACE(options);
        std::string out;
        ASSERT_EQ(tool("build " + dir_ + "/d.toml -o " + dir_ + "/setup.exe " + options, out), 0) << out;
        std::string key = options.rfind("--key", 0) == 0 ? options : "";
        ASSERT_EQ(tool("verify " + dir_ + "/setup.exe " + key, out), 0) << out;
        fs::remove_all(dir_ + "/x");
        ASSERT_EQ(tool("extract " + dir_ + "/setup.exe " + dir_ + "/x " + key, out), 0) << out;
        EXPECT_TRUE(snapshot(dir_ + "/x") == product);

        fs::remove_all(dir_ + "/y");
        ASSERT_EQ(tool("extract --bundle " + dir_ + "/setup.exe " + dir_ + "/y " + key, out), 0) << out;
        auto bundle = snapshot(dir_ + "/y");
        ASSERT_EQ(bundle.size(), 2u);
        EXPECT_EQ(bundle["one"], product.at("one"));
        EXPECT_EQ(bundle["extra/bundle-only.txt"], textbytes(100));
    }
}

TEST_F(Wrenpack, ListJsonHasTheEntryFieldsInArchiveOrder) {
    auto path = writeimage({
        {u"", u"first.txt", u"C:\\abs", 0x21, 0, 0, "", {'a'}},
        {u"\\sub", u"\u00e9t\u00e9.txt", u"", 0x80, 0, 0, "", textbytes(70000)},
        {u"\\b", u"bundle.txt", u"", 0x20, 2, 0, "", {'b'}},
    });
    std::string out;
    ASSERT_EQ(tool("list --json " + path, out), 0) << out;
    auto list = nlohmann::ordered_json::parse(out);
    ASSERT_EQ(list.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : list[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"relfolder", "filename", "absfolder", "originalsize", "attributes",
                                              "selector", "dataoffset"}));
    EXPECT_EQ(list[0]["absfolder"], "C:\\abs");
    EXPECT_EQ(list[0]["attributes"], 0x21);
    EXPECT_EQ(list[0]["dataoffset"], 2648);
    EXPECT_EQ(list[1]["relfolder"], "\\sub");
    EXPECT_EQ(list[1]["filename"], "\u00e9t\u00e9.txt");
    EXPECT_EQ(list[1]["originalsize"], 70000);
    EXPECT_GT(list[1]["dataoffset"], 2648);
    // The bundle entry belongs to no product here: --bundle has nothing to show.
    EXPECT_NE(tool("list --bundle " + path, out), 0);
    EXPECT_NE(out.find("no bundle product"), std::string::npos) << out;
}

TEST_F(Wrenpack, ExtractRefusesEntriesThatWouldLeaveTheFolder) {
    struct {
        std::u16string folder, name;
    } bad[] = {
        {u"\\..", u"up.txt"},          {u"\\a\\..\\..", u"up2.txt"}, {u"\\a/../..", u"up3.txt"},
        {u"..\\x", u"rel.txt"},        {u"C:\\Windows", u"drive.txt"}, {u"\\C:", u"drive2.txt"},
        {u"\\\\server\\share", u"unc.txt"}, {u"", u".."},            {u"", u"a\\b.txt"},
        {u"", u"a/b.txt"},             {u"", u"CON"},               {u"\\nul.txt", u"f.txt"},
        {u"\\LPT1", u"f.txt"},         {u"", u"com3.log"},          {u"", u"stream:x"},
        {u"", u""},
    };
    std::vector<tpackentry> entries;
    entries.push_back({u"\\ok", u"good.txt", u"", 0x20, 0, 0, "", {'g'}});
    for (const auto& b : bad) entries.push_back({b.folder, b.name, u"", 0x20, 0, 0, "", {'x'}});
    auto path = writeimage(entries);

    fs::create_directories(dir_ + "/jail/dest");
    std::string out;
    EXPECT_NE(tool("extract " + path + " " + dir_ + "/jail/dest", out), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(std::size(bad)) + 2) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_NE(out.find("\\..\\up.txt: refused"), std::string::npos) << out;
    auto written = snapshot(dir_ + "/jail");
    ASSERT_EQ(written.size(), 1u) << out;
    EXPECT_EQ(written.begin()->first, "dest/ok/good.txt");
    EXPECT_FALSE(fs::exists(dir_ + "/up.txt"));
    // verify reports the same entries as unsafe.
    EXPECT_NE(tool("verify " + path, out), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(std::size(bad)) + 1) << out;
}

// Patches a built setup file and checks what extract and verify say.
TEST_F(Wrenpack, DamagedChunksAreReported) {
    auto path = writeimage({
        {u"", u"a.bin", u"", 0x20, 0, 0, "", randombytes(65536 + 64, 7)},  // stored + tail
        {u"", u"b.txt", u"", 0x20, 0, 0, "", textbytes(300)},
    });
    const auto original = wrentest::readbytes(path);
    tmemorysource source(original.data(), original.size());
    tsetupdata data;
    ASSERT_EQ(findsetupdata(source, 0, data), tloadresult::ok);
    tarchiveheader header;
    tarchivetrailer trailer;
    std::vector<tfileentry> entries;
    ASSERT_TRUE(readdirectory(source, data.config.archiveoffset, data.config.licenseoffset, header, trailer, entries));
    ASSERT_EQ(entries.size(), 2u);
    const std::size_t chunka = static_cast<std::size_t>(data.config.archiveoffset + entries[0].dataoffset);
    const std::size_t chunkb = static_cast<std::size_t>(data.config.archiveoffset + entries[1].dataoffset);
    ASSERT_EQ(original[chunka], 'C');
    const std::size_t entryb = static_cast<std::size_t>(data.config.licenseoffset) - 8 - sizeof(tfileentry);

    auto setword = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    struct tcase {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> patch;
        const char* extractsays;  // nullptr: extract succeeds
        const char* verifysays;
    } cases[] = {
        {"tag", [&](auto& b) { b[chunkb] = 'X'; }, "File corrupt", "does not begin with \"C\""},
        {"huge bitlength", [&](auto& b) { setword(b, chunkb + 4, 524289); }, "File corrupt",
         "more than a 65536-byte payload"},
        {"maximal bitlength", [&](auto& b) { setword(b, chunkb + 4, 0xFFFFFFFFu); }, "File corrupt",
         "more than a 65536-byte payload"},
        {"payload past the end", [&](auto& b) { setword(b, chunkb + 4, 524288); b[chunkb + 1] = 0; },
         "the setup file ends inside a chunk", "the setup file ends inside a chunk"},
        {"size in directory", [&](auto& b) { b[entryb + offsetof(tfileentry, originalsize)] ^= 1; }, nullptr,
         "decodes to 300 bytes"},
        {"stored chunk of odd length", [&](auto& b) { setword(b, chunka + 4, 65536 * 8 - 8); }, nullptr,
         "not a whole number of 8-byte blocks"},
        {"zero bitlength ends the file early", [&](auto& b) { setword(b, chunka + 4, 0); }, nullptr,
         "decodes to 0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = original;
        c.patch(bytes);
        wrentest::writebytes(path, bytes);
        std::string out;
        fs::remove_all(dir_ + "/x");
        int status = tool("extract " + path + " " + dir_ + "/x", out);
        if (c.extractsays) {
            EXPECT_NE(status, 0);
            EXPECT_NE(out.find(c.extractsays), std::string::npos) << out;
        } else {
            EXPECT_EQ(status, 0) << out;
        }
        EXPECT_NE(tool("verify " + path, out), 0);
        EXPECT_NE(out.find(c.verifysays), std::string::npos) << out;
    }
}

TEST_F(Wrenpack, EncipheredArchiveNeedsItsKey) {
    auto path = writeimage({{u"", u"secret.txt", u"", 0x20, 0, 0, "", textbytes(5000)}}, "right key");
    std::string out;
    EXPECT_EQ(tool("list " + path, out), 0) << out;
    EXPECT_NE(out.find("enciphered"), std::string::npos) << out;
    for (const std::string& command : {"extract " + path + " " + dir_ + "/x", "verify " + path}) {
        EXPECT_NE(tool(command, out), 0);
        EXPECT_NE(out.find("the archive is enciphered; give its key with --key KEY"), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/x/secret.txt"));
    EXPECT_NE(tool("verify --key 'wrong key' " + path, out), 0);
    EXPECT_EQ(tool("verify --key 'right key' " + path, out), 0) << out;
    wrentest::writebytes(dir_ + "/key.txt", {'r', 'i', 'g', 'h', 't', ' ', 'k', 'e', 'y', '\n'});
    ASSERT_EQ(tool("extract --key-file " + dir_ + "/key.txt " + path + " " + dir_ + "/x", out), 0) << out;
    EXPECT_EQ(wrentest::readbytes(dir_ + "/x/secret.txt"), textbytes(5000));
}

TEST_F(Wrenpack, BadInputsGiveOneLineAndAFailureStatus) {
    wrentest::writebytes(dir_ + "/empty.exe", {});
    wrentest::writebytes(dir_ + "/garbage.exe", randombytes(40000, 9));  // not an executable
    wrentest::writebytes(dir_ + "/nopayload.exe", wrentest::minimalpe(40000));
    fs::create_directories(dir_ + "/folder.exe");
    struct {
        std::string file;
        std::string says;
    } cases[] = {
        {dir_ + "/empty.exe", "Unable to read from setup file!"},
        {dir_ + "/garbage.exe", "Unable to read from setup file!"},
        {dir_ + "/nopayload.exe", "This setup file was not downloaded completely."},
        {dir_ + "/stub.exe", "Unable to read from setup file!"},
        {dir_ + "/folder.exe", "not a readable file"},
        {dir_ + "/missing.exe", "not a readable file"},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"info", "info --json", "list", "verify"}) {
            SCOPED_TRACE(command + " " + c.file);
            std::string out;
            int status = tool(command + " " + c.file, out);
            EXPECT_GT(status, 0) << "a failure status, not a crash";
            EXPECT_NE(out.find(c.says), std::string::npos) << out;
            if (command.rfind("info", 0) != 0) {
                EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
            }
        }
    }
}

TEST_F(Wrenpack, UnreadableFileGivesOneLine) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    put("locked.exe", wrentest::readbytes(dir_ + "/stub.exe"));
    fs::permissions(dir_ + "/locked.exe", fs::perms::none);
    std::string out;
    EXPECT_EQ(tool("info " + dir_ + "/locked.exe", out), 1);
    EXPECT_EQ(out, "wrenpack: " + dir_ + "/locked.exe: not a readable file\n");
}

TEST(SafePath, Folders) {
    struct {
        std::u16string folder;
        std::vector<std::u16string> parts;  // empty with ok false: refused
        bool ok;
    } cases[] = {
        {u"", {}, true},
        {u"\\", {}, true},
        {u"\\a\\b\\", {u"a", u"b"}, true},
        {u"\\a\\\\b", {u"a", u"b"}, true},
        {u"\\a/b", {u"a", u"b"}, true},
        {u"a", {}, false},
        {u"\\..", {}, false},
        {u"\\a\\..\\b", {}, false},
        {u"\\\\srv\\share", {}, false},
        {u"C:\\x", {}, false},
        {u"\\x\\aux", {}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> parts;
        std::string why = splitrelfolder(c.folder, tnamerules::extraction, parts);
        EXPECT_EQ(why.empty(), c.ok) << utf8fromutf16(c.folder) << ": " << why;
        if (c.ok) {
            EXPECT_EQ(parts, c.parts) << utf8fromutf16(c.folder);
        }
    }
}

}  // namespace
