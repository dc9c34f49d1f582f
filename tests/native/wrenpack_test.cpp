// wrenpack build, list, extract, verify and info from the outside: round
// trips, refused paths, damaged and enciphered archives, bad inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "packer/safepath.h"
#include "packer/textcodec.h"
#include "packer/setupwriter.h"
#include "setupdata/archive.h"
#include "setupdata/setupdata.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using wrentest::bytesof;
using wrentest::randombytes;
using wrentest::textbytes;

using namespace wren;

// WRENPACK must name the built tool.
std::string wrenpack() { return std::getenv("WRENPACK"); }

// The arguments pass through the shell, so options with spaces need shell quotes, as in --key
// 'right key'.
int tool(const std::string& args, std::string& out) { return wrentest::run(wrenpack() + " " + args, out); }

// Every regular file below root, by relative path, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::string& root) {
    // Keyed by relative path, so trees under different roots compare equal when their files and
    // bytes match.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = wrentest::readbytes(e.path().string());
    return files;
}

class Wrenpack : public ::testing::Test {
protected:
    // Each test gets its own folder, named after it, holding the stubpe stub that the build
    // configs name as stub.exe.
    void SetUp() override {
        dir_ = wrentest::tempdir(std::string("wrenpack-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wrentest::writebytes(dir_ + "/stub.exe", wrentest::stubpe());
    }
    // Parent folders are made first, so names with folders work.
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

// Sizes sit on both sides of 8-byte and 65536-byte boundaries, with random bytes that do not
// compress and text that does, plus empty files, deep folders and non-ASCII names. The build runs
// three ways: default, uncompressed, and with a non-ASCII key.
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
        // For the keyed run the whole option string is reused for verify and extract; otherwise
        // nothing is added.
        std::string key = options.rfind("--key", 0) == 0 ? options : "";
        ASSERT_EQ(tool("verify " + dir_ + "/setup.exe " + key, out), 0) << out;
        fs::remove_all(dir_ + "/x");
        ASSERT_EQ(tool("extract " + dir_ + "/setup.exe " + dir_ + "/x " + key, out), 0) << out;
        EXPECT_TRUE(snapshot(dir_ + "/x") == product);

        fs::remove_all(dir_ + "/y");
        ASSERT_EQ(tool("extract --bundle " + dir_ + "/setup.exe " + dir_ + "/y " + key, out), 0) << out;
        auto bundle = snapshot(dir_ + "/y");
        // The bundle takes p/one at its root and folder b under \extra, so exactly two files.
        ASSERT_EQ(bundle.size(), 2u);
        EXPECT_EQ(bundle["one"], product.at("one"));
        EXPECT_EQ(bundle["extra/bundle-only.txt"], textbytes(100));
    }
}

// Only the two entries whose fifth field is 0 are expected in the plain listing; ordered_json
// keeps the tool's key order so the order itself is checked.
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
                                              "selector", "dataoffset", "filetime", "checksumkind", "checksum"}));
    EXPECT_TRUE(list[0]["filetime"].is_null()) << "an entry without a file time";
    EXPECT_EQ(list[0]["absfolder"], "C:\\abs");
    EXPECT_EQ(list[0]["attributes"], 0x21);
    EXPECT_EQ(list[0]["dataoffset"], 2648);
    EXPECT_EQ(list[1]["relfolder"], "\\sub");
    EXPECT_EQ(list[1]["filename"], "\u00e9t\u00e9.txt");
    EXPECT_EQ(list[1]["originalsize"], 70000);
    // The second entry's data comes after the first entry's data.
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
    // One good entry first, so the test can show it is still written while the others are refused.
    entries.push_back({u"\\ok", u"good.txt", u"", 0x20, 0, 0, "", {'g'}});
    for (const auto& b : bad) entries.push_back({b.folder, b.name, u"", 0x20, 0, 0, "", {'x'}});
    auto path = writeimage(entries);

    fs::create_directories(dir_ + "/jail/dest");
    std::string out;
    EXPECT_NE(tool("extract " + path + " " + dir_ + "/jail/dest", out), 0);
    // One line for each refused entry plus two more.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(std::size(bad)) + 2) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_NE(out.find("\\..\\up.txt: refused"), std::string::npos) << out;
    auto written = snapshot(dir_ + "/jail");
    ASSERT_EQ(written.size(), 1u) << out;
    EXPECT_EQ(written.begin()->first, "dest/ok/good.txt");
    // Nothing escaped above the folder named on the command line.
    EXPECT_FALSE(fs::exists(dir_ + "/up.txt"));
    // 16 of 17: every bad entry plus the one good file.
    EXPECT_NE(out.find(path + ": 16 of 17 files failed and were not extracted\n"), std::string::npos) << out;
    // verify reports the same entries as unsafe, and how many files failed.
    EXPECT_NE(tool("verify " + path, out), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(std::size(bad)) + 2) << out;
    EXPECT_NE(out.find(path + ": 16 of 17 files failed verification\n"), std::string::npos) << out;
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
    // A chunk's file offset is the archive offset plus the dataoffset from the directory.
    const std::size_t chunka = static_cast<std::size_t>(data.config.archiveoffset + entries[0].dataoffset);
    const std::size_t chunkb = static_cast<std::size_t>(data.config.archiveoffset + entries[1].dataoffset);
    ASSERT_EQ(original[chunka], 'C');
    // b is the last directory entry, which this layout puts right before 8 bytes that end at
    // licenseoffset.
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
        {"size in directory", [&](auto& b) { b[entryb + offsetof(tfileentry, originalsize)] ^= 1; },
         "\\b.txt: decodes to 300 bytes, the directory says 301", "decodes to 300 bytes"},
        {"stored chunk of odd length", [&](auto& b) { setword(b, chunka + 4, 65536 * 8 - 8); }, nullptr,
         "not a whole number of 8-byte blocks"},
        {"zero bitlength ends the file early", [&](auto& b) { setword(b, chunka + 4, 0); },
         "\\a.bin: decodes to 0 bytes, the directory says 65600", "decodes to 0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case patches a fresh copy of the original, so no damage carries into the next case.
        auto bytes = original;
        c.patch(bytes);
        wrentest::writebytes(path, bytes);
        std::string out;
        fs::remove_all(dir_ + "/x");
        int status = tool("extract " + path + " " + dir_ + "/x", out);
        if (c.extractsays) {
            EXPECT_NE(status, 0);
            EXPECT_NE(out.find(c.extractsays), std::string::npos) << out;
            EXPECT_NE(out.find(path + ": 1 of 2 files failed and were not extracted\n"), std::string::npos) << out;
            // The damaged file is removed, so only the other file is left.
            EXPECT_EQ(snapshot(dir_ + "/x").size(), 1u) << "only the good file is left";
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
    // list needs no key and only says that the archive is enciphered.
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
    // The key file's first line is the key; its trailing newline is not part of it.
    ASSERT_EQ(tool("extract --key-file " + dir_ + "/key.txt " + path + " " + dir_ + "/x", out), 0) << out;
    EXPECT_EQ(wrentest::readbytes(dir_ + "/x/secret.txt"), textbytes(5000));
}

// Files that are no setup file: the tool says what it found, then what the
// installer would show for the same file, in the installer's own words.
TEST_F(Wrenpack, BadInputsSayWhatWasFoundAndWhatTheInstallerWouldShow) {
    wrentest::writebytes(dir_ + "/empty.exe", {});
    wrentest::writebytes(dir_ + "/garbage.exe", randombytes(40000, 9));  // not an executable
    auto elf = randombytes(40000, 10);
    std::memcpy(elf.data(), "\x7f" "ELF", 4);
    wrentest::writebytes(dir_ + "/program.elf", elf);
    put("d.toml", std::vector<std::uint8_t>(20000, '#'));
    wrentest::writebytes(dir_ + "/nopayload.exe", wrentest::minimalpe(40000));
    fs::create_directories(dir_ + "/folder.exe");
    ASSERT_EQ(mkfifo((dir_ + "/pipe.exe").c_str(), 0600), 0);  // opening it to read would wait for a writer
    const std::string shorter = "not a setup file: 2048 bytes, shorter than one setup record";
    const std::string notprogram = "not a setup file: not a Windows program, and no setup records at its end";
    const std::string unreadable = "Unable to read from setup file!";
    struct {
        std::string file, found, installer;
    } cases[] = {
        {"empty.exe", "not a setup file: 0 bytes, shorter than one setup record", unreadable},
        {"stub.exe", shorter, unreadable},
        {"garbage.exe", notprogram, unreadable},
        {"program.elf", notprogram, unreadable},
        {"d.toml", notprogram, unreadable},
        {"nopayload.exe",
         "not a setup file: a Windows program without setup records at its end (or a setup file cut off before its end)",
         "This setup file was not downloaded completely.\nTry downloading the file again."},
        {"folder.exe", "is a folder, not a file", ""},
        {"pipe.exe", "is not a regular file", ""},
        {"missing.exe", "no such file", ""},
    };
    for (const auto& c : cases) {
        const std::string file = dir_ + "/" + c.file;
        std::string expected = "wrenpack: " + file + ": " + c.found + "\n";
        if (!c.installer.empty()) expected += "wrenpack: " + file + ": the installer would show: " + c.installer + "\n";
        // Every command prints the same lines with status 1; the installer line appears only for
        // files the tool could open and read.
        for (const std::string command : {"info", "info --json", "list", "verify", "extract"}) {
            SCOPED_TRACE(command + " " + c.file);
            std::string out;
            int status = tool(command + " " + file + (command == "extract" ? " " + dir_ + "/x" : ""), out);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(out, expected);
        }
    }
    EXPECT_FALSE(fs::exists(dir_ + "/x")) << "nothing extracted, no folder made";
}

TEST_F(Wrenpack, UnreadableFileGivesOneLine) {
    // root ignores the missing permission, so the read would succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    put("locked.exe", wrentest::readbytes(dir_ + "/stub.exe"));
    fs::permissions(dir_ + "/locked.exe", fs::perms::none);
    std::string out;
    EXPECT_EQ(tool("info " + dir_ + "/locked.exe", out), 1);
    EXPECT_EQ(out, "wrenpack: " + dir_ + "/locked.exe: Permission denied\n");
}

// A wrong key is refused before anything is written; in an archive without
// the key check value (built before it existed), or with a damaged chunk,
// every file that decodes wrongly is an error and none of them is left.
TEST_F(Wrenpack, WrongKeyAndDamageFailEveryCommandThatDecodes) {
    auto path = writeimage({{u"", u"one.txt", u"", 0x20, 0, 0, "", textbytes(14848)},
                            {u"\\sub", u"two.txt", u"", 0x20, 0, 0, "", textbytes(3000)}},
                           "right key");
    std::string out;
    for (const std::string& command : {"extract " + path + " " + dir_ + "/x", "verify " + path}) {
        SCOPED_TRACE(command);
        // The key check value rejects a wrong key before any file is decoded or written, so x is
        // never made.
        EXPECT_EQ(tool(command + " --key 'wrong key'", out), 1);
        EXPECT_EQ(out, "wrenpack: " + path + ": the key does not fit this archive (the archive's key check value differs)\n");
    }
    EXPECT_FALSE(fs::exists(dir_ + "/x"));

    // Without the check value a wrong key shows as damage, file by file.
    auto bytes = wrentest::readbytes(path);
    tmemorysource source(bytes.data(), bytes.size());
    tsetupdata data;
    ASSERT_EQ(findsetupdata(source, 0, data), tloadresult::ok);
    const std::size_t header = static_cast<std::size_t>(data.config.archiveoffset);
    // Zeroing the 8-byte key check value in the header at archiveoffset makes the archive look as
    // if it had none, so a wrong key is only noticed as damage while files decode.
    std::fill_n(bytes.begin() + static_cast<long>(header + offsetof(tarchiveheader, keycheck)), 8, 0);
    wrentest::writebytes(path, bytes);
    EXPECT_EQ(tool("extract " + path + " " + dir_ + "/x --key 'wrong key'", out), 1);
    EXPECT_NE(out.find(path + ": \\one.txt: "), std::string::npos) << out;
    EXPECT_NE(out.find(path + ": \\sub\\two.txt: "), std::string::npos) << out;
    EXPECT_NE(out.find(path + ": 2 of 2 files failed and were not extracted\n"), std::string::npos) << out;
    EXPECT_TRUE(snapshot(dir_ + "/x").empty()) << "no damaged file is left";
    EXPECT_EQ(tool("verify " + path + " --key 'wrong key'", out), 1);
    EXPECT_NE(out.find(path + ": 2 of 2 files failed verification\n"), std::string::npos) << out;
    EXPECT_EQ(tool("extract " + path + " " + dir_ + "/x --key 'right key'", out), 0) << out;
    EXPECT_EQ(wrentest::readbytes(dir_ + "/x/one.txt"), textbytes(14848));

    // One changed byte inside a compressed chunk of an unenciphered archive.
    auto plain = writeimage({{u"", u"one.txt", u"", 0x20, 0, 0, "", textbytes(14848)},
                             {u"", u"two.txt", u"", 0x20, 0, 0, "", textbytes(3000)}});
    bytes = wrentest::readbytes(plain);
    tmemorysource again(bytes.data(), bytes.size());
    ASSERT_EQ(findsetupdata(again, 0, data), tloadresult::ok);
    // The first file's chunk begins right after the archive header.
    const std::size_t chunk = static_cast<std::size_t>(data.config.archiveoffset) + sizeof(tarchiveheader);
    ASSERT_EQ(bytes[chunk + 1], 1) << "the first file's chunk is compressed";
    // Flips one byte 20 bytes into the compressed payload of one.txt, leaving two.txt intact.
    bytes[chunk + sizeof(tchunkheader) + 20] ^= 0x5A;
    wrentest::writebytes(plain, bytes);
    fs::remove_all(dir_ + "/y");
    EXPECT_EQ(tool("extract " + plain + " " + dir_ + "/y", out), 1);
    EXPECT_NE(out.find(plain + ": \\one.txt: "), std::string::npos) << out;
    EXPECT_NE(out.find(plain + ": 1 of 2 files failed and were not extracted\n"), std::string::npos) << out;
    EXPECT_EQ(snapshot(dir_ + "/y").size(), 1u);
    EXPECT_EQ(tool("verify " + plain, out), 1);
    EXPECT_NE(out.find(plain + ": 1 of 2 files failed verification\n"), std::string::npos) << out;
}

// An empty key would mean no cipher at all; a key file that cannot be used
// says why. Nothing is read or written.
TEST_F(Wrenpack, EmptyOrUnusableKeysAreRefused) {
    put("p/a.txt", textbytes(100));
    put("d.toml", [] {
        // A one-file build config, so build too can be tried with each bad key option.
        std::string t = "stub = \"stub.exe\"\n[product]\nexename = \"a.txt\"\nproductname = \"P\"\n"
                        "startmenufolder = \"\\\\P\"\ndefaultfolder = \"\\\\P\"\n[[product.files]]\nsource = \"p\"\n";
        return std::vector<std::uint8_t>(t.begin(), t.end());
    }());
    auto path = writeimage({{u"", u"a.txt", u"", 0x20, 0, 0, "", textbytes(100)}}, "right key");
    put("empty.key", {});
    put("newline.key", {'\n'});
    // 57 bytes is one more than the cipher's limit of 56.
    put("long.key", std::vector<std::uint8_t>(57, 'k'));
    fs::create_directories(dir_ + "/folder.key");
    const std::string f = dir_ + "/";
    struct {
        std::string option, says;
    } cases[] = {
        {"--key ''", "wrenpack: --key: the key is empty; give 1 to 56 bytes"},
        {"--key-file " + f + "empty.key", "wrenpack: " + f + "empty.key: the key file is empty: its first line is the key"},
        {"--key-file " + f + "newline.key", "wrenpack: " + f + "newline.key: the key file is empty: its first line is the key"},
        {"--key-file " + f + "long.key", "wrenpack: " + f + "long.key: the key is 57 bytes long; the cipher takes 1 to 56"},
        {"--key " + std::string(57, 'k'), "wrenpack: --key: the key is 57 bytes long; the cipher takes 1 to 56"},
        {"--key-file " + f + "folder.key",
         "wrenpack: " + f + "folder.key: cannot use it as the key file: is a folder, not a file"},
        {"--key-file " + f + "missing.key", "wrenpack: " + f + "missing.key: cannot use it as the key file: no such file"},
    };
    for (const auto& c : cases) {
        for (const std::string& command :
             {"build " + f + "d.toml -o " + f + "setup.exe", "extract " + path + " " + f + "x", "verify " + path}) {
            SCOPED_TRACE(command + " " + c.option);
            std::string out;
            // build, extract and verify each print exactly the one reason line with status 1.
            EXPECT_EQ(tool(command + " " + c.option, out), 1);
            EXPECT_EQ(out, c.says + "\n");
        }
    }
    // No command got as far as writing output.
    EXPECT_FALSE(fs::exists(f + "setup.exe"));
    EXPECT_FALSE(fs::exists(f + "x"));
}

TEST_F(Wrenpack, CommandLineSaysWhatIsWrong) {
    std::string out;
    EXPECT_EQ(tool("--version", out), 0);
    EXPECT_TRUE(std::regex_match(out, std::regex("wrenpack [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << out;
    // An unknown command exits with a status above 100, apart from the status 1 of the other
    // failures.
    EXPECT_GT(tool("frobnicate " + dir_ + "/stub.exe", out), 100);
    EXPECT_EQ(out, "wrenpack: frobnicate: no such command; the commands are build, info, list, extract, verify "
                   "(wrenpack --help)\n");
    fs::create_directories(dir_ + "/d.toml");
    EXPECT_EQ(tool("build " + dir_ + "/d.toml", out), 1);
    EXPECT_EQ(out, "wrenpack: " + dir_ + "/d.toml: is a folder, not a file\n");
    auto path = writeimage({{u"", u"a.txt", u"", 0x20, 0, 0, "", textbytes(10)}});
    // The extract target names an existing file, not a folder.
    EXPECT_EQ(tool("extract " + path + " " + dir_ + "/stub.exe", out), 1);
    EXPECT_EQ(out, "wrenpack: " + dir_ + "/stub.exe: is a file, not a folder to extract to\n");
}

// The lines a progress bar drew on stderr: each draw begins with a carriage
// return and ends by clearing the rest of the line.
std::vector<std::string> progressdraws(const std::string& output) {
    std::vector<std::string> draws;
    for (std::size_t at = output.find('\r'); at != std::string::npos; at = output.find('\r', at + 1)) {
        std::size_t end = output.find("\033[K", at);
        if (end == std::string::npos) break;
        draws.push_back(output.substr(at + 1, end - at - 1));
    }
    return draws;
}

double secondssince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bar ends at 100 %, shows file, amounts and rate, is redrawn only when
// it changes and at most ten times a second, and stays away from short runs
// and from a stderr that is no terminal.
TEST_F(Wrenpack, ProgressBarReachesTheEndAndRedrawsSparingly) {
    // Forty text files of about 400 KB each, large enough for the bar to be drawn.
    std::vector<tpackentry> entries;
    for (int i = 0; i < 40; ++i) {
        const std::u16string name = u"part" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".txt";
        entries.push_back({u"\\data", name, u"", 0x20, 0, 0, "", textbytes(400000 + 1000 * static_cast<std::size_t>(i))});
    }
    auto path = writeimage(entries);
    for (const std::string& command : {"verify " + path, "extract " + path + " " + dir_ + "/x"}) {
        SCOPED_TRACE(command);
        std::string out;
        auto start = std::chrono::steady_clock::now();
        // stderr alone, into the pipe: no terminal.
        const std::string run = "WRENPACK_PROGRESS=always COLUMNS=120 " + wrenpack() + " " + command;
        // 2>&1 before >/dev/null sends stderr into the pipe and stdout, the JSON, away; withstderr
        // is false so run adds no second redirect.
        ASSERT_EQ(wrentest::run(run + " --json 2>&1 >/dev/null", out, false), 0) << out;
        double seconds = secondssince(start);
        auto draws = progressdraws(out);
        ASSERT_FALSE(draws.empty()) << out;
        // Ten redraws a second at most, plus two for the first and last draws.
        EXPECT_LE(draws.size(), 2 + static_cast<std::size_t>(10 * seconds)) << seconds << " s";
        EXPECT_NE(draws.back().find("] 100%"), std::string::npos) << draws.back();
        EXPECT_NE(draws.back().find("MiB of"), std::string::npos) << draws.back();
        EXPECT_NE(draws.back().find("/s"), std::string::npos) << draws.back();
        EXPECT_NE(draws.front().find("  \\data\\parta.txt"), std::string::npos) << draws.front();
        for (std::size_t i = 1; i < draws.size(); ++i) EXPECT_NE(draws[i], draws[i - 1]) << "an identical redraw";
        EXPECT_EQ(out.back(), '\n');
    }
    // A terminal, but a short run: no bar. No terminal: no bar.
    std::string out;
    ASSERT_EQ(wrentest::run("script -qec '" + wrenpack() + " verify " + path + "' /dev/null", out), 0) << out;
    // script gives the run a terminal; at most one carriage return, from the terminal's line end,
    // means no bar was drawn.
    EXPECT_EQ(out.find('\r'), out.rfind('\r')) << "only the terminal's line end: " << out;
    ASSERT_EQ(wrentest::run(wrenpack() + " verify " + path + " 2>&1", out), 0);
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;

    // A build long enough for the bar, in a real terminal.
    put("big/a.txt", textbytes(6u << 20));
    put("big.toml", [] {
        std::string t = "stub = \"stub.exe\"\n[product]\nexename = \"a.txt\"\nproductname = \"P\"\n"
                        "startmenufolder = \"\\\\P\"\ndefaultfolder = \"\\\\P\"\n[[product.files]]\nsource = \"big\"\n";
        return std::vector<std::uint8_t>(t.begin(), t.end());
    }());
    auto start = std::chrono::steady_clock::now();
    const std::string build = wrenpack() + " build " + dir_ + "/big.toml -o " + dir_ + "/big.exe";
    ASSERT_EQ(wrentest::run("script -qec '" + build + "' /dev/null", out), 0) << out;
    double seconds = secondssince(start);
    auto draws = progressdraws(out);
    // Between 0.4 and 0.9 seconds the timing is too close to call, so neither case is checked.
    if (seconds > 0.9) {  // well past the half second, start-up of script included
        ASSERT_FALSE(draws.empty()) << seconds << " s: " << out;
        // The first half second draws nothing, so only the rest counts toward the ten-a-second
        // limit.
        EXPECT_LE(draws.size(), 2 + static_cast<std::size_t>(10 * (seconds - 0.5))) << seconds << " s";
        EXPECT_NE(draws.back().find("packing ["), std::string::npos) << draws.back();
        EXPECT_NE(draws.back().find("] 100%"), std::string::npos) << draws.back();
    } else if (seconds < 0.4) {
        EXPECT_TRUE(draws.empty()) << seconds << " s: " << out;
    }
}

// verify --json and extract --json: the result of every file for scripts.
TEST_F(Wrenpack, JsonGivesTheResultOfEveryFile) {
    // The seventh field, 45000.5, is the file time that list is expected to print in UTC; the
    // second entry's folder steps above the root.
    auto path = writeimage({{u"", u"good.txt", u"", 0x20, 0, 45000.5, "", textbytes(300)},
                            {u"\\..", u"bad.txt", u"", 0x20, 0, 0, "", textbytes(10)}});
    std::string out;
    // stdout alone, so out is just the JSON.
    EXPECT_EQ(wrentest::run(wrenpack() + " verify --json " + path, out, false), 1);
    auto j = nlohmann::ordered_json::parse(out);
    EXPECT_EQ(j["setup"], path);
    ASSERT_EQ(j["files"].size(), 2u);
    EXPECT_EQ(j["files"][0]["path"], "\\good.txt");
    EXPECT_EQ(j["files"][0]["ok"], true);
    EXPECT_EQ(j["files"][0]["size"], 300);
    EXPECT_EQ(j["files"][0]["decoded"], 300);
    EXPECT_EQ(j["files"][0]["problems"], nlohmann::ordered_json::array());
    EXPECT_EQ(j["files"][1]["ok"], false);
    ASSERT_EQ(j["files"][1]["problems"].size(), 1u);
    EXPECT_NE(j["files"][1]["problems"][0].get<std::string>().find("unsafe path"), std::string::npos);
    EXPECT_EQ(j["failed"], 1);

    EXPECT_EQ(wrentest::run(wrenpack() + " extract --json " + path + " " + dir_ + "/x", out, false), 1);
    j = nlohmann::ordered_json::parse(out);
    ASSERT_EQ(j["files"].size(), 2u);
    EXPECT_EQ(j["files"][0]["ok"], true);
    EXPECT_EQ(j["files"][0]["written"], 300);
    EXPECT_TRUE(j["files"][0]["problem"].is_null());
    EXPECT_EQ(j["files"][1]["ok"], false);
    // Extract reports a single problem string per file, where verify gives a list.
    EXPECT_NE(j["files"][1]["problem"].get<std::string>().find("refused"), std::string::npos);
    EXPECT_EQ(j["extracted"], 1);
    EXPECT_EQ(j["failed"], 1);

    // list shows the file time (UTC), in text and JSON.
    EXPECT_EQ(tool("list " + path, out), 0);
    EXPECT_NE(out.find("  2023-03-15 12:00:00  \\good.txt\n"), std::string::npos) << out;
    EXPECT_EQ(tool("list --json " + path, out), 0);
    EXPECT_EQ(nlohmann::ordered_json::parse(out)[0]["filetime"], "2023-03-15T12:00:00Z");
}

TEST(SafePath, Folders) {
    struct {
        std::u16string folder;
        // Expected folder names after splitting, in order.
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
        // Returns an empty reason on success. A leading backslash is required; repeated separators
        // and forward slashes are accepted, while parent steps, UNC paths, drive letters and
        // device names are refused.
        std::string why = splitrelfolder(c.folder, tnamerules::extraction, parts);
        EXPECT_EQ(why.empty(), c.ok) << utf8fromutf16(c.folder) << ": " << why;
        if (c.ok) {
            EXPECT_EQ(parts, c.parts) << utf8fromutf16(c.folder);
        }
    }
}

}  // namespace
