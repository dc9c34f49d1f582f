// The stored-name rules as the tool applies them: its checks, wrenpack build
// on a maker's description, and verify and extract on setup files holding
// every name of the shared table (which the installer's tests read too).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "packer/safepath.h"
#include "packer/setupwriter.h"
#include "packer/textcodec.h"
#include "testutil.h"
#include "tests/shared/entrynames.h"

namespace fs = std::filesystem;

namespace {

using entrynames::rows;
using wren::tnamerules;

std::string show(const std::u16string& name) { return "\"" + wren::utf8fromutf16(name) + "\""; }

// A TOML basic string holding text: everything but plain ASCII escaped.
std::string tomlstring(const std::u16string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        char buffer[16];
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\')
            out += static_cast<char>(c);
        else if (c < 0x10000)
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c)), out += buffer;
        else
            std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(c)), out += buffer;
    }
    return out + "\"";
}

std::string wrenpack() { return std::getenv("WRENPACK"); }

TEST(EntryNames, ToolChecksFollowTheTable) {
    for (const auto& row : rows) {
        const std::u16string name = row.name;
        EXPECT_EQ(wren::checkfilename(name, tnamerules::extraction).empty(), row.installs) << show(name);
        EXPECT_EQ(wren::checkfilename(name, tnamerules::windows).empty(), row.builds) << show(name);
        if (!entrynames::folderpart(row)) continue;
        std::vector<std::u16string> parts;
        EXPECT_EQ(wren::splitrelfolder(u"\\sub\\" + name, tnamerules::extraction, parts).empty(), row.installs)
            << show(name);
        EXPECT_EQ(wren::splitrelfolder(u"\\sub\\" + name + u"\\", tnamerules::windows, parts).empty(), row.builds)
            << show(name);
        if (row.builds) {
            EXPECT_EQ(parts, (std::vector<std::u16string>{u"sub", name}));
        }
        EXPECT_EQ(wren::checkabsolutefolder(u"C:\\sub\\" + name, tnamerules::extraction).empty(), row.installs)
            << show(name);
    }
}

class EntryNamesTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = wrentest::tempdir(std::string("entrynames-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wrentest::writebytes(dir_ + "/stub.exe", wrentest::stubpe());
        fs::create_directories(dir_ + "/src");
        wrentest::writebytes(dir_ + "/src/a.txt", {'a'});
        wrentest::writebytes(dir_ + "/src/prog.exe", {'p'});
    }
    int tool(const std::string& args, std::string& out) { return wrentest::run(wrenpack() + " " + args, out); }
    // wrenpack build on a description whose first file has the given keys;
    // the program the description names lies in a folder of its own.
    int build(const std::string& filekeys, std::string& out) {
        const std::string text = "stub = \"stub.exe\"\n[product]\nexename = \"bin\\\\prog.exe\"\n"
                                 "productname = \"P\"\nstartmenufolder = \"\\\\P\"\ndefaultfolder = \"\\\\P\"\n"
                                 "[[product.files]]\nsource = \"src/a.txt\"\n" +
                                 filekeys +
                                 "[[product.files]]\nsource = \"src/prog.exe\"\nfolder = \"\\\\bin\"\n";
        wrentest::writebytes(dir_ + "/d.toml", std::vector<std::uint8_t>(text.begin(), text.end()));
        return tool("build " + dir_ + "/d.toml -o " + dir_ + "/setup.exe", out);
    }
    std::string dir_;
};

TEST_F(EntryNamesTool, BuildStoresOnlyNamesWindowsAccepts) {
    for (const auto& row : rows) {
        const std::u16string name = row.name;
        SCOPED_TRACE(show(name));
        std::string out;
        int status = build("name = " + tomlstring(name) + "\n", out);
        EXPECT_EQ(status == 0, row.builds) << out;
        if (status != 0) {
            EXPECT_NE(out.find("product.files[0].name"), std::string::npos) << out;
            continue;
        }
        // What was stored comes back unchanged and passes verify.
        ASSERT_EQ(tool("list --json " + dir_ + "/setup.exe", out), 0) << out;
        auto list = nlohmann::json::parse(out);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]["filename"], wren::utf8fromutf16(name));
        EXPECT_EQ(tool("verify " + dir_ + "/setup.exe", out), 0) << out;
    }
    for (const auto& row : rows) {
        if (!entrynames::folderpart(row)) continue;
        const std::u16string name = row.name;
        SCOPED_TRACE(show(name));
        std::string out;
        int status = build("folder = " + tomlstring(u"\\sub\\" + name) + "\n", out);
        EXPECT_EQ(status == 0, row.builds) << out;
        if (status != 0) {
            EXPECT_NE(out.find("product.files[0].folder"), std::string::npos) << out;
        }
        status = build("absfolder = " + tomlstring(u"C:\\sub\\" + name) + "\n", out);
        EXPECT_EQ(status == 0, row.builds) << out;
        if (status != 0) {
            EXPECT_NE(out.find("product.files[0].absfolder"), std::string::npos) << out;
        }
    }
}

// Entries the tool would never build, each name once as a file name, as a
// folder part and in an absolute folder. verify reports exactly the ones the
// installer refuses; extract, which never uses the absolute folder, writes
// exactly the others.
TEST_F(EntryNamesTool, VerifyAndExtractRefuseWhatTheInstallerRefuses) {
    struct tcase {
        std::string path;  // as the tool names the entry
        bool installs;
        bool extracted;    // extract looks at this name
    };
    std::vector<tcase> cases;
    wren::tsetupimage image;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::u16string name = rows[i].name;
        std::u16string tag = u"\\row";
        for (char digit : std::to_string(i)) tag += static_cast<char16_t>(digit);
        image.entries.push_back({tag, name, u"", 0x20, 0, 0, "", {'x'}});
        cases.push_back({wren::utf8fromutf16(tag + u"\\" + name), rows[i].installs, true});
        if (!entrynames::folderpart(rows[i])) continue;
        image.entries.push_back({tag + u"\\" + name, u"f.txt", u"", 0x20, 0, 0, "", {'x'}});
        cases.push_back({wren::utf8fromutf16(tag + u"\\" + name + u"\\f.txt"), rows[i].installs, true});
        image.entries.push_back({tag + u"abs", u"f.txt", u"C:\\" + name, 0x20, 0, 0, "", {'x'}});
        cases.push_back({wren::utf8fromutf16(tag + u"abs\\f.txt"), rows[i].installs, false});
    }
    image.stub = wrentest::minimalpe(1536);
    wren::initconfig(image.config);
    image.config.productname.assign("Names");
    std::string error;
    ASSERT_TRUE(wren::writesetupfile(image, dir_ + "/names.exe", error)) << error;

    std::string verify, extract;
    EXPECT_NE(tool("verify " + dir_ + "/names.exe", verify), 0);
    EXPECT_NE(tool("extract " + dir_ + "/names.exe " + dir_ + "/out", extract), 0);
    // Every problem is a line "wrenpack: SETUP: ENTRY: ...".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(verify.find(": " + c.path + ": unsafe path") == std::string::npos, c.installs) << verify;
        if (c.extracted) {
            EXPECT_EQ(extract.find(": " + c.path + ": refused") == std::string::npos, c.installs)
                << extract;
        }
    }
}

}  // namespace
