// Setup files built by someone else: tests/tools/refwriter.py writes one from
// the layout tables alone (worked-example chunks, stored chunks, a bundle),
// with what wrenpack must print and extract.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "testutil.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::string& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = wrentest::readbytes(e.path().string());
    return files;
}

class Reference : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = wrentest::tempdir("reference");
        const fs::path writer = fs::path(__FILE__).parent_path().parent_path() / "tools" / "refwriter.py";
        std::string out;
        ASSERT_EQ(wrentest::run("python3 " + writer.string() + " " + dir_, out), 0) << out;
        std::ifstream in(dir_ + "/expected.json");
        expected_ = nlohmann::json::parse(in);
    }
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
    for (const std::string product : {"main", "bundle"}) {
        const std::string target = dir_ + "/extracted-" + product;
        fs::remove_all(target);
        wrenpack("extract " + std::string(product == "bundle" ? "--bundle " : "") + dir_ + "/setup.exe " + target);
        EXPECT_TRUE(snapshot(target) == snapshot(dir_ + "/expected/" + product)) << product;
    }
    // The worked example decodes to abc; the compressed tail holds 1 + 259 + 256 + 20 + 4 bytes.
    EXPECT_EQ(wrentest::readbytes(dir_ + "/extracted-main/abc.txt"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(fs::file_size(dir_ + "/extracted-main/data/deep/seven-stored.bin"), 7u * 65536u + 540u);
}

TEST_F(Reference, VerifyFindsNoProblem) {
    std::string out = wrenpack("verify " + dir_ + "/setup.exe");
    EXPECT_NE(out.find("7 files, 459428 bytes decoded, 0 problems"), std::string::npos) << out;
}

}  // namespace
