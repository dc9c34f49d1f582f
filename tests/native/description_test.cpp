// wrenpack build on product descriptions: every error names the file, the
// line and the key; good descriptions give the records and files they say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "testutil.h"

namespace fs = std::filesystem;

namespace {

const std::string product = R"(stub = "stub.exe"
[product]
exename = "a.txt"
productname = "P"
startmenufolder = "\\P"
defaultfolder = "\\P"
)";

// The file the product's exename names.
const std::string productfile = "[[product.files]]\nsource = \"src/a.txt\"\n";

// Concatenates n copies of s; n of zero or less gives an empty string. The webpage case uses it to
// write 256 TOML escapes, which the expected message counts as 256 bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// count services of the product's program, each with a name of its own.
std::string services(int count) {
    // Each entry gets its own name, s0 to s(count-1), so a case that adds one more entry trips
    // only the count limit and not a duplicate-name rule.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "[[product.services]]\nfile = \"a.txt\"\nname = \"s" + std::to_string(i) + "\"\n";
    // Count 5 plus the case's extra entry makes six, one above the limit the expected message
    // gives.
    return out;
}

// Each test gets a new temporary folder holding a stub, a src tree to pack and a few files that
// trigger particular rules. d.toml is rewritten on every build call.
class Description : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = wrentest::tempdir("description");
        wrentest::writebytes(dir_ + "/stub.exe", wrentest::stubpe());
        fs::create_directories(dir_ + "/src/sub");
        write("src/a.txt", "a");
        write("src/.dotfile", "hidden");
        write("src/sub/locked.txt", "read-only");
        // Removing every write bit leaves locked.txt read-only, and
        // AttributesComeFromTheSourcesOrTheOverride expects 0x21 for it: read-only 0x01 plus
        // archive 0x20.
        fs::permissions(dir_ + "/src/sub/locked.txt", fs::perms::owner_write | fs::perms::group_write |
                                                          fs::perms::others_write,
                        fs::perm_options::remove);
        // The explicit length keeps the embedded NUL, which a plain literal would end at; the
        // license "zero byte" case depends on this byte.
        write("zero.txt", std::string("a\0b", 3));
    }
    void write(const std::string& name, const std::string& text) {
        // Writes the bytes exactly as given, so CRLF, BOM and invalid UTF-8 in the license cases
        // reach the file unchanged.
        wrentest::writebytes(dir_ + "/" + name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Returns the wrenpack exit status and puts its output in out. The program path comes from the
    // WRENPACK environment variable, and the setup file always goes to setup.exe in the test
    // folder.
    int build(const std::string& text, std::string& out) {
        write("d.toml", text);
        return wrentest::run(std::string(std::getenv("WRENPACK")) + " build " + dir_ + "/d.toml -o " + dir_ +
                                 "/setup.exe",
                             out);
    }
    std::string dir_;
};

TEST_F(Description, ErrorsNameFileLineAndKey) {
    // "# here" marks the line the error must name.
    struct {
        // The whole description, including a "# here" marker on the line the error must name.
        std::string text;
        // Dotted key path expected between ": " separators; empty when the error is a syntax error
        // with no key.
        std::string key;
        // A substring the message must contain.
        std::string what;
    } cases[] = {
        {"colour = 1 # here\n" + product, "colour", "unknown key"},
        {product + "exenam = \"x\" # here\n", "product.exenam", "unknown key"},
        {product + "[product.association] # here\next = \".x\"\nprogid = \"Orvella.QPK\"\nbogus = 1 # here\n",
         "product.association.bogus", "unknown key"},
        {product + "version = \"" + std::string(65, 'v') + "\" # here\n", "product.version", "65 bytes, at most 64"},
        {product + "settingsfolder = \"" + std::string(256, 's') + "\" # here\n", "product.settingsfolder",
         "256 bytes, at most 255"},
        {product + "price = \"" + std::string(255, 'p') + "\"\nwebpage = \"" + repeat("\\u00e9", 256) +
             "\" # here\n",
         "product.webpage", "256 bytes, at most 255"},
        {R"(stub = "stub.exe"
[product]
exename = "a.txt"
productname = "P"
startmenufolder = "\\P"
defaultfolder = "\\)" + std::string(1023, 'd') + "\" # here\n",
         "product.defaultfolder", "1024 UTF-16 units, at most 1023"},
        {product + services(5) + "[[product.services]] # here\nfile = \"a.txt\"\nname = \"s\"\n",
         "product.services", "6 services, at most 5"},
        {product + repeat("[[product.shortcuts]]\nfile = \"a.txt\"\ncaption = \"c\"\n", 6) +
             "[[product.shortcuts]] # here\nfile = \"a.txt\"\ncaption = \"c\"\n",
         "product.shortcuts", "7 shortcuts, at most 6"},
        {R"(stub = "stub.exe"
[product]
exename = "a.txt"
productname = "P"
startmenufolder = "P" # here
defaultfolder = "\\P"
)",
         "product.startmenufolder", "must begin with a backslash"},
        {R"(stub = "stub.exe"
[product]
exename = "a.txt"
productname = "P"
startmenufolder = "\\P"
defaultfolder = "Program" # here
)",
         "product.defaultfolder", "must begin with a backslash"},
        {"stub = \"nostub.exe\" # here\n" + product.substr(product.find('\n') + 1), "stub", "no such file"},
        {product + "[[product.files]]\nsource = \"missing\" # here\n", "product.files[0].source",
         "no such file or folder"},
        {"stub = \"stub.exe\"\n[product]\nexename = \"a.txt\"\nproductname = \"Wren \\u2713\" # here\n"
         "startmenufolder = \"\\\\P\"\ndefaultfolder = \"\\\\P\"\n",
         "product.productname", "Windows-1252"},
        {"stub = \"stub.exe\"\n[product] # here\nproductname = \"P\"\nstartmenufolder = \"\\\\P\"\n"
         "defaultfolder = \"\\\\P\"\n",
         "product.exename", "missing"},
        {product + "[[product.services]]\nfile = \"a.txt\"\nname = \"\" # here\n", "product.services[0].name",
         "must not be empty"},
        {product + "[product.association]\next = \".x\"\nprogid = \"Orvella.QPK\"\nexe = \"other.exe\" # here\n",
         "product.association.exe", "exename or one of the shortcut files"},
        {product + "[[product.files]]\nsource = \"src/a.txt\"\nname = \"a:b\" # here\n", "product.files[0].name",
         "colon"},
        {product + "[[product.files]]\nsource = \"src\"\nfolder = \"\\\\..\" # here\n", "product.files[0].folder",
         "not a file name"},
        {product + "[[product.files]]\nsource = \"src\"\nattributes = [\"shiny\"] # here\n",
         "product.files[0].attributes", "unknown attribute"},
        {product + "[[product.files]]\nsource = \"src\"\n[[product.files]]\nsource = \"src/a.txt\" # here\n",
         "product.files[1].source", "a second file for install path \\a.txt"},
        {"license = \"zero.txt\" # here\n" + product, "license", "zero byte"},
        {product + "[bundle]\nselector = 0 # here\nexename = \"a.txt\"\nproductname = \"B\"\n"
                   "startmenufolder = \"\\\\B\"\ndefaultfolder = \"\\\\B\"\n[[bundle.files]]\nsource = \"src/a.txt\"\n",
         "bundle.selector", "from 1 to 255"},
        {product + "compress = \"yes\" # here\n", "product.compress", "unknown key"},
        {product + "[product.association # here\n", "", "expected ']'"},
    };
    for (const auto& c : cases) {
        std::string out;
        // The product's program is among its files unless the case adds files of its own.
        const bool ownfiles = c.text.find("[[product.files]]") != std::string::npos;
        int status = build(c.text + (ownfiles ? "" : productfile), out);
        SCOPED_TRACE(c.text);
        EXPECT_NE(status, 0);
        EXPECT_NE(out.find(c.what), std::string::npos) << out;
        // rfind picks the last marker. In the association case the section header also carries "#
        // here", but the error must name the bogus key's line.
        std::size_t here = c.text.rfind("# here");
        int line = 1 + static_cast<int>(std::count(c.text.begin(), c.text.begin() + static_cast<long>(here), '\n'));
        EXPECT_NE(out.find("d.toml:" + std::to_string(line) + ":"), std::string::npos) << out;
        if (!c.key.empty()) {
            // The ": " on both sides keeps a key from matching as part of a longer key.
            EXPECT_NE(out.find(": " + c.key + ": "), std::string::npos) << out;
        }
        EXPECT_FALSE(fs::exists(dir_ + "/setup.exe")) << "a failed build leaves no output";
        // Every message must be a single line, with its only newline at the end.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
    }
}

TEST_F(Description, AttributesComeFromTheSourcesOrTheOverride) {
    std::string out;
    // Four entries: the whole src folder with attributes read from disk, and three copies of a.txt
    // with an override given as a list of names, as a number and as an empty list.
    ASSERT_EQ(build(product + R"([[product.files]]
source = "src"
[[product.files]]
source = "src/a.txt"
folder = "\\over\\ride"
attributes = ["readonly", "system"]
[[product.files]]
source = "src/a.txt"
folder = "\\byte"
attributes = 0x80
[[product.files]]
source = "src/a.txt"
folder = "\\none"
attributes = []
)",
                    out),
              0)
        << out;
    // list --json gives one object per packed file, with its relfolder, filename and attributes.
    ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " list --json " + dir_ + "/setup.exe", out), 0);
    auto list = nlohmann::json::parse(out);
    std::vector<std::tuple<std::string, std::string, int>> got;
    for (const auto& e : list) got.emplace_back(e["relfolder"], e["filename"], e["attributes"]);
    // Hidden plus archive is 0x22 for .dotfile; readonly and system give 0x01|0x04 = 0x05; the
    // number 0x80 is kept as given; an empty list also yields 0x80. The comparison also fixes the
    // order of the entries.
    std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"", ".dotfile", 0x22},          {"", "a.txt", 0x20},          {"\\sub", "locked.txt", 0x21},
        {"\\over\\ride", "a.txt", 0x05}, {"\\byte", "a.txt", 0x80}, {"\\none", "a.txt", 0x80},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(Description, RecordsHoldWhatTheDescriptionSays) {
    std::string out;
    // The comma expression writes license.txt while the arguments are evaluated, before build runs
    // wrenpack. The license has a UTF-8 BOM, one LF line end, one CRLF line end and a two-byte
    // UTF-8 character.
    ASSERT_EQ(build(R"(stub = "stub.exe"
license = "license.txt"
[product]
exename = "a.txt"
productname = "Caf\u00e9"
version = "2.0"
price = "9.99"
startmenufolder = "\\St\u00e4rt \u2713"
defaultfolder = "\\Prog"
settingsfolder = "Settings"
[[product.services]]
file = "s1.exe"
name = "One"
[[product.services]]
file = "s2.exe"
name = "Two"
[[product.shortcuts]]
file = "a.txt"
caption = "A"
[product.association]
ext = ".wx"
progid = "Orvella.QPK"
desc = "W document"
[[product.files]]
source = "src/a.txt"
[[product.files]]
source = "src/a.txt"
name = "s1.exe"
[[product.files]]
source = "src/a.txt"
name = "s2.exe"
[bundle]
selector = 9
exename = "a.txt"
productname = "B"
startmenufolder = "\\B"
defaultfolder = "\\B"
webpage = "b.html"
[[bundle.files]]
source = "src/a.txt"
)",
                    (write("license.txt", "\xEF\xBB\xBFline1\nline2\r\n\xC2\xA9"), out)),
              0)
        << out;
    // info --json dumps the records of the built setup file.
    ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " info --json " + dir_ + "/setup.exe", out), 0);
    auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["productname"], "Caf\u00e9");
    EXPECT_EQ(j["version"], "2.0");
    EXPECT_EQ(j["startmenufolder"], "\\St\u00e4rt \u2713");
    EXPECT_EQ(j["defaultfolder"], "\\Prog");
    EXPECT_EQ(j["settingsfolder"], "Settings");
    // Service lists are padded to five slots with empty strings, the same limit the count error
    // reports. Shortcut lists at 324 are padded to six.
    EXPECT_EQ(j["services"], nlohmann::json({"s1.exe", "s2.exe", "", "", ""}));
    EXPECT_EQ(j["servicenames"], nlohmann::json({"One", "Two", "", "", ""}));
    EXPECT_EQ(j["shortcutfiles"], nlohmann::json({"a.txt", "", "", "", "", ""}));
    EXPECT_EQ(j["shortcutcaptions"][0], "A");
    EXPECT_EQ(j["assocext"], ".wx");
    EXPECT_EQ(j["assocprogid"], "Orvella.QPK");
    EXPECT_EQ(j["assocdesc"], "W document");
    // The description gives no association exe, yet the record holds a.txt, the product's exename.
    EXPECT_EQ(j["assocexe"], "a.txt");
    // hasbundle holds the bundle's selector, 9, rather than a flag.
    EXPECT_EQ(j["hasbundle"], 9);
    // The BOM is gone, the lone LF became CRLF and the existing CRLF was not doubled.
    EXPECT_EQ(j["license"], "line1\r\nline2\r\n\u00a9");
    EXPECT_EQ(j["bundle"]["productname"], "B");
    EXPECT_EQ(j["bundle"]["hasbundle"], 9);
    EXPECT_EQ(j["bundle"]["webpage"], "b.html");
    ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " list --bundle --json " + dir_ + "/setup.exe",
                            out),
              0);
    // The bundle's file list carries the same selector.
    EXPECT_EQ(nlohmann::json::parse(out)[0]["selector"], 9);
}

}  // namespace

namespace {

// A product whose values the installer and the uninstaller accept; each case
// below changes one line and must be refused there, with the key, file, line
// and column, by the rule the installer and uninstaller apply.
const std::string goodproduct = R"(stub = "stub.exe"
[product]
exename = "a.txt"
productname = "P"
startmenufolder = "\\Maker\\P"
defaultfolder = "\\Maker\\P"
settingsfolder = "P settings"
[[product.services]]
file = "a.txt"
name = "PService"
[[product.shortcuts]]
file = "a.txt -about"
caption = "About"
[product.association]
ext = ".pdoc"
progid = "Orvella.QPK"
exe = "a.txt"
[[product.files]]
source = "src"
)";

TEST_F(Description, RefusesValuesTheInstallerOrUninstallerWouldRefuse) {
    struct {
        std::string line;     // replaces the line that begins with the same key
        int after;            // ... counted from this line on (1-based)
        std::string key, what;
    } cases[] = {
        {"startmenufolder = \"\\\\..\\\\..\\\\Windows\"", 1, "product.startmenufolder",
         "\"\\..\\..\\Windows\" holds \"..\", which climbs out of the Start Menu"},
        {"startmenufolder = \"\\\\\"", 1, "product.startmenufolder",
         "\"\\\" names the Start Menu itself; give a folder below it"},
        {"startmenufolder = \"\\\\a<b\"", 1, "product.startmenufolder", "a character Windows does not allow"},
        {"startmenufolder = \"\\\\Classes\\\\Maker\"", 1, "product.startmenufolder",
         "begins with \"Classes\", a key Windows keeps below HKEY_CURRENT_USER\\Software"},
        {"startmenufolder = \"\\\\microsoft\"", 1, "product.startmenufolder",
         "begins with \"microsoft\", a key Windows keeps"},
        {"startmenufolder = \"\\\\Policies\"", 1, "product.startmenufolder", "a key Windows keeps"},
        {"startmenufolder = \"\\\\WOW6432Node\\\\P\"", 1, "product.startmenufolder", "a key Windows keeps"},
        {"defaultfolder = \"\\\\Common Files\"", 1, "product.defaultfolder",
         "\"\\Common Files\" is a folder that programs share below Program Files"},
        {"defaultfolder = \"\\\\common files\"", 1, "product.defaultfolder", "a folder that programs share"},
        {"defaultfolder = \"\\\\..\\\\..\\\\Windows\"", 1, "product.defaultfolder",
         "\"\\..\\..\\Windows\" holds \"..\", which climbs out of Program Files"},
        {"defaultfolder = \"\\\\\"", 1, "product.defaultfolder", "\"\\\" names Program Files itself"},
        {"defaultfolder = \"/\"", 1, "product.defaultfolder", "\"\\\" names Program Files itself"},
        {"defaultfolder = \"\\\\\\\\server\\\\share\"", 1, "product.defaultfolder", "network (UNC) path"},
        {"defaultfolder = \"C:\\\\Windows\"", 1, "product.defaultfolder", "must begin with a backslash"},
        {"settingsfolder = \"..\"", 1, "product.settingsfolder", "must be one folder name"},
        {"settingsfolder = \"Maker\\\\P\"", 1, "product.settingsfolder", "must be one folder name"},
        {"settingsfolder = \"Maker/P\"", 1, "product.settingsfolder", "must be one folder name"},
        {"name = \"P/Service\"", 1, "product.services[0].name", "which Windows refuses in a service name"},
        {"name = \"P\\\\Service\"", 1, "product.services[0].name", "which Windows refuses in a service name"},
        {"file = \"missing.exe\"", 1, "product.services[0].file",
         "\"missing.exe\" is not among the files of the product"},
        {"file = \"other.txt -about\"", 12, "product.shortcuts[0].file",
         "\"other.txt -about\" starts \"other.txt \" (the text before its first \"-\"), which is not among the files"},
        {"ext = \"pdoc\"", 1, "product.association.ext", "must be an extension with its dot"},
        {"ext = \".p\\\\doc\"", 1, "product.association.ext", "without a backslash"},
        {"progid = \"Maker.Document\"", 1, "product.association.progid",
         "the installer writes the file-type class \"Orvella.QPK\""},
        {"exe = \"A.TXT\"", 1, "product.association.exe", "exactly as written there"},
        {"exe = \"a.txt -about\"", 1, "product.association.exe",
         "\"a.txt -about\" is not among the files of the product"},
        {"productname = \"\\\\\"", 1, "product.productname", "names no uninstall entry of its own"},
    };
    for (const auto& c : cases) {
        // Replace the first line from c.after on that begins with the same key.
        std::vector<std::string> lines;
        // goodproduct ends with a newline, so each piece is one line without its terminator and
        // the loop stops after the last one.
        std::string text = goodproduct, line;
        for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
            end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
        }
        // The key is the text before the first space, for example "file" from the shortcut case's
        // line.
        const std::string key = c.line.substr(0, c.line.find(' '));
        int at = 0;
        for (std::size_t i = static_cast<std::size_t>(c.after) - 1; i < lines.size() && at == 0; ++i)
            if (lines[i].rfind(key + " =", 0) == 0) at = static_cast<int>(i) + 1;
        ASSERT_GT(at, 0) << c.line;
        // at is 1-based, the line number the error must report.
        lines[static_cast<std::size_t>(at) - 1] = c.line;
        text.clear();
        // Rejoining with "\n" after every line restores goodproduct's final newline.
        for (const auto& l : lines) text += l + "\n";

        std::string out;
        SCOPED_TRACE(c.line);
        // Refused descriptions must exit with status 1 exactly, not just nonzero.
        EXPECT_EQ(build(text, out), 1);
        // Output must begin with the program prefix, file and line; the column that follows is not
        // checked here.
        const std::string prefix = "wrenpack: " + dir_ + "/d.toml:" + std::to_string(at) + ":";
        EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
        EXPECT_NE(out.find(": " + c.key + ": "), std::string::npos) << out;
        EXPECT_NE(out.find(c.what), std::string::npos) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
        EXPECT_FALSE(fs::exists(dir_ + "/setup.exe"));
    }
    // The good product itself builds, and key names ignore letter case.
    std::string out;
    EXPECT_EQ(build(goodproduct, out), 0) << out;
    std::string lower = goodproduct;
    // The progid is 11 characters. Lower-casing it still builds, so the progid check ignores
    // letter case.
    lower.replace(lower.find("Orvella.QPK"), 11, "orvella.qpk");
    EXPECT_EQ(build(lower, out), 0) << out;
}

// Like a compiler: every mistake of the description in one run, in the
// order of the file, then how many there were.
TEST_F(Description, ReportsEveryMistakeInOneRun) {
    // The second line holds a three-byte UTF-8 character that is not in Windows-1252 after four
    // ASCII characters, hence column 5 in the expected message.
    write("bad-license.txt", "fine\nnot \xE2\x9C\x93 fine\n");
    // Five mistakes in file order: the license text, an unknown key, an exename not among the
    // files, a defaultfolder with "..", and two service names that differ only in letter case.
    const std::string text = R"(stub = "stub.exe"
license = "bad-license.txt"
colour = "blue"
[product]
exename = "missing.exe"
productname = "P"
startmenufolder = "\\P"
defaultfolder = "\\..\\Windows"
[[product.services]]
file = "a.txt"
name = "Same"
[[product.services]]
file = "a.txt"
name = "same"
[[product.files]]
source = "src"
)";
    std::string out;
    EXPECT_EQ(build(text, out), 1);
    const std::string d = dir_ + "/d.toml";
    // Each column is where the value or unknown key starts. For example, "license = " is 10
    // characters, so column 11, and "name = " gives column 8. The license error nests the license
    // file's own line and column. A last line without a line number gives the count.
    EXPECT_EQ(out, "wrenpack: " + d + ":2:11: license: " + dir_ +
                       "/bad-license.txt:2:5: \"\xE2\x9C\x93\" is not in Windows-1252, the code page of the license page\n"
                       "wrenpack: " + d + ":3:1: colour: unknown key\n"
                       "wrenpack: " + d + ":5:11: product.exename: \"missing.exe\" is not among the files of the product\n"
                       "wrenpack: " + d + ":8:17: product.defaultfolder: \"\\..\\Windows\" holds \"..\", "
                       "which climbs out of Program Files\n"
                       "wrenpack: " + d + ":14:8: product.services[1].name: \"same\" is already the name of "
                       "services[0]; Windows registers a name once\n"
                       "wrenpack: " + d + ": 5 errors; no setup file written\n");
    EXPECT_FALSE(fs::exists(dir_ + "/setup.exe"));
}

// Relative paths are stored with Windows separators, whichever the maker
// typed; a shortcut's arguments stay as written.
TEST_F(Description, StoresWindowsSeparators) {
    std::string out;
    // Every path is written with forward slashes. The shortcut's text after its file name contains
    // a slash that must survive.
    ASSERT_EQ(build(R"(stub = "stub.exe"
title = "Wren 1/2"
[product]
exename = "bin/a.txt"
productname = "P"
startmenufolder = "/Maker/P"
defaultfolder = "/Maker/P"
[[product.services]]
file = "bin/sub/locked.txt"
name = "S"
[[product.shortcuts]]
file = "bin/a.txt -mode/fast"
caption = "Fast"
[product.association]
ext = ".p"
progid = "Orvella.QPK"
exe = "bin/a.txt"
[[product.files]]
source = "src"
folder = "/bin"
absfolder = "C:/Maker/P"
)",
                    out),
              0)
        << out;
    ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " info --json " + dir_ + "/setup.exe", out), 0);
    auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["exename"], "bin\\a.txt");
    EXPECT_EQ(j["startmenufolder"], "\\Maker\\P");
    EXPECT_EQ(j["defaultfolder"], "\\Maker\\P");
    // locked.txt lies under src/sub, and src is installed into folder \bin, hence bin\sub.
    EXPECT_EQ(j["services"][0], "bin\\sub\\locked.txt");
    // Only the file part before the arguments is converted; "-mode/fast" keeps its slash.
    EXPECT_EQ(j["shortcutfiles"][0], "bin\\a.txt -mode/fast");
    EXPECT_EQ(j["assocexe"], "bin\\a.txt");
    ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " list --json " + dir_ + "/setup.exe", out), 0);
    auto list = nlohmann::json::parse(out);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]["relfolder"], "\\bin");
    // The drive-letter absfolder is converted too.
    EXPECT_EQ(list[0]["absfolder"], "C:\\Maker\\P");
    // Text that is no path, such as the archive title, stays as written.
    const auto setup = wrentest::readbytes(dir_ + "/setup.exe");
    // Title as UTF-16LE, 8 characters of 2 bytes each, 16 in all. The literal is split after each
    // "\0" that precedes a digit so that "\0" "1" is not read as the octal escape "\01". The slash
    // stays '/'.
    const std::string title("W\0r\0e\0n\0 \0" "1\0/\0" "2\0", 16);
    // Searches the raw bytes of the whole setup file for the title.
    EXPECT_NE(std::string(setup.begin(), setup.end()).find(title), std::string::npos);
}

// The license page shows Windows-1252: the first character it cannot show
// is named by its line and column (in characters) in the license file.
TEST_F(Description, LicenseNamesTheFirstCharacterItCannotShow) {
    struct {
        std::string text, says;
    } cases[] = {
        {"\xE2\x9C\x93 first", ":1:1: \"\xE2\x9C\x93\" is not in Windows-1252"},
        {"line\r\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE2\x86\x92 x \xE2\x86\x92", ":2:7: \"\xE2\x86\x92\" is not in Windows-1252"},
        {"ok\nbad \xFF byte", ":2:5: not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        write("license.txt", c.text);
        std::string out;
        EXPECT_EQ(build("license = \"license.txt\"\n" + product + productfile, out), 1);
        // Only the Windows-1252 messages end with the code-page clause; the UTF-8 case is told
        // apart by its text.
        EXPECT_EQ(out, "wrenpack: " + dir_ + "/d.toml:1:11: license: " + dir_ + "/license.txt" + c.says +
                           (c.says.find("UTF-8") == std::string::npos ? ", the code page of the license page" : "") +
                           "\n");
    }
}

}  // namespace
