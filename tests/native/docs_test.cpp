// The examples of docs/wrenpack.md and docs/description-format.md, run as a
// maker would run them, in a copy of docs/example with a stub as wrenlow.exe:
// - a ```toml block whose first line is "# NAME.toml" is that file (and,
//   when docs/example holds NAME.toml, the same text as it);
// - in a ```console block every "$ " line is a command, and the lines below
//   it are exactly what it prints: "..." stands for any text within a line,
//   and a line of its own "..." for any number of lines. A command whose
//   lines include an error ("wrenpack: ...", not a warning) must fail; any
//   other must succeed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testutil.h"

namespace fs = std::filesystem;

namespace {

const fs::path docs = fs::path(__FILE__).parent_path().parent_path().parent_path() / "docs";

std::string readtext(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct tblock {
    std::string kind;  // the fence's first word: toml, console, ...
    std::vector<std::string> lines;
    int line = 0;      // of the opening fence
};

std::vector<tblock> fencedblocks(const std::string& markdown) {
    std::vector<tblock> blocks;
    auto all = lines(markdown);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].rfind("```", 0) != 0) continue;
        tblock b;
        b.kind = all[i].substr(3);
        b.line = static_cast<int>(i) + 1;
        for (++i; i < all.size() && all[i].rfind("```", 0) != 0; ++i) b.lines.push_back(all[i]);
        blocks.push_back(b);
    }
    return blocks;
}

// text matches pattern, where "..." in pattern stands for any text.
bool linematches(const std::string& pattern, const std::string& text) {
    std::size_t star = pattern.find("...");
    if (star == std::string::npos) return pattern == text;
    if (text.compare(0, star, pattern, 0, star) != 0) return false;
    const std::string rest = pattern.substr(star + 3);
    for (std::size_t from = star; from <= text.size(); ++from)
        if (linematches(rest, text.substr(from))) return true;
    return false;
}

bool linesmatch(const std::vector<std::string>& expected, std::size_t e, const std::vector<std::string>& actual,
                std::size_t a) {
    if (e == expected.size()) return a == actual.size();
    if (expected[e] == "...") {
        for (std::size_t k = a; k <= actual.size(); ++k)
            if (linesmatch(expected, e + 1, actual, k)) return true;
        return false;
    }
    return a < actual.size() && linematches(expected[e], actual[a]) && linesmatch(expected, e + 1, actual, a + 1);
}

class Docs : public ::testing::TestWithParam<const char*> {};

TEST_P(Docs, ExamplesRunAsShown) {
    const std::string dir = wrentest::tempdir(std::string("docs-") + GetParam());
    fs::copy(docs / "example", dir, fs::copy_options::recursive);
    wrentest::writebytes(dir + "/wrenlow.exe", wrentest::stubpe());
    const std::string wrenpack = std::getenv("WRENPACK");
    const std::string environment = "cd " + dir + " && PATH=" + fs::path(wrenpack).parent_path().string() +
                                    ":$PATH SOURCE_DATE_EPOCH=1700000000 WRENPACK_PROGRESS=never ";

    int commands = 0;
    for (const tblock& b : fencedblocks(readtext(docs / GetParam()))) {
        SCOPED_TRACE(std::string(GetParam()) + ":" + std::to_string(b.line));
        if (b.kind == "toml" && !b.lines.empty() && b.lines[0].rfind("# ", 0) == 0) {
            const std::string name = b.lines[0].substr(2, b.lines[0].find_first_of(": ", 2) - 2);
            ASSERT_EQ(fs::path(name).extension(), ".toml") << b.lines[0];
            std::string text;
            for (const auto& l : b.lines) text += l + "\n";
            if (fs::exists(docs / "example" / name)) {
                EXPECT_EQ(text, readtext(docs / "example" / name)) << "the document's copy of " << name;
            }
            wrentest::writebytes(dir + "/" + name, std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        if (b.kind != "console") continue;
        for (std::size_t i = 0; i < b.lines.size();) {
            ASSERT_EQ(b.lines[i].rfind("$ ", 0), 0u) << "a console block begins with a command: " << b.lines[i];
            const std::string command = b.lines[i].substr(2);
            std::vector<std::string> expected;
            bool fails = false;
            for (++i; i < b.lines.size() && b.lines[i].rfind("$ ", 0) != 0; ++i) {
                expected.push_back(b.lines[i]);
                fails = fails || (b.lines[i].rfind("wrenpack: ", 0) == 0 &&
                                  b.lines[i].find(": warning: ") == std::string::npos);
            }
            SCOPED_TRACE(command);
            std::string out;
            int status = wrentest::run(environment + command, out);
            ++commands;
            if (fails) EXPECT_NE(status, 0) << out;
            else EXPECT_EQ(status, 0) << out;
            EXPECT_TRUE(linesmatch(expected, 0, lines(out), 0)) << out;
        }
    }
    EXPECT_GT(commands, 0) << "no example to run";
}

INSTANTIATE_TEST_SUITE_P(Pages, Docs, ::testing::Values("wrenpack.md", "description-format.md"),
                         [](const ::testing::TestParamInfo<const char*>& page) {
                             std::string name = page.param;
                             return name.substr(0, name.find_first_of(".-"));
                         });

}  // namespace
