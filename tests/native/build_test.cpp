// wrenpack build and the maker's files: an interrupted or failed build keeps
// the previous setup file, the output never replaces an input, and only this
// system's installer is taken as the stub.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/stat.h>

#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using wrentest::bytesof;
using wrentest::randombytes;
using wrentest::textbytes;

std::string wrenpack() { return std::getenv("WRENPACK"); }

class Build : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = wrentest::tempdir(std::string("build-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wrentest::writebytes(dir_ + "/stub.exe", wrentest::stubpe());
        wrentest::writebytes(dir_ + "/license.txt", bytesof("Terms\n"));
        fs::create_directories(dir_ + "/app");
        wrentest::writebytes(dir_ + "/app/Main.exe", bytesof("main program"));
        wrentest::writebytes(dir_ + "/d.toml", bytesof(R"(stub = "stub.exe"
license = "license.txt"
[product]
exename = "Main.exe"
productname = "P"
startmenufolder = "\\P"
defaultfolder = "\\P"
[[product.files]]
source = "app"
)"));
    }
    int wrenpack(const std::string& args, std::string& out) { return wrentest::run(::wrenpack() + " " + args, out); }
    // Files wrenpack may have left in a folder while writing.
    std::vector<std::string> temporaries(const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".wrenpack-") != std::string::npos) found.push_back(e.path());
        return found;
    }
    std::string dir_;
};

// A write limit (ulimit -f) and signals stop the build part-way: the setup
// file of the previous build stays as it was and no temporary file is left.
TEST_F(Build, InterruptedBuildKeepsThePreviousSetupFile) {
    const std::string setup = dir_ + "/setup.exe";
    std::string out;
    ASSERT_EQ(wrenpack("build " + dir_ + "/d.toml -o " + setup, out), 0) << out;
    const auto good = wrentest::readbytes(setup);
    // Random bytes do not compress: the next build is 48 MB and takes a while.
    wrentest::writebytes(dir_ + "/app/big.bin", randombytes(48u << 20, 1));

    // sh counts ulimit -f in 512-byte blocks: 4 MB.
    int status = wrentest::run("ulimit -f 8192; exec " + ::wrenpack() + " build " + dir_ + "/d.toml -o " + setup, out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(out, "wrenpack: " + setup + ": cannot write: File too large; the previous setup file is unchanged\n");
    EXPECT_EQ(wrentest::readbytes(setup), good);
    EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});

    for (auto [signal, killed] : {std::pair{"INT", 130}, {"TERM", 143}, {"HUP", 129}}) {
        SCOPED_TRACE(signal);
        // Job control, so that the background build does not ignore Ctrl-C;
        // the signal comes once the temporary file exists.
        const std::string script = "set -m; " + ::wrenpack() + " build " + dir_ + "/d.toml -o " + setup +
                                   " & for i in $(seq 1 500); do ls -a " + dir_ +
                                   " | grep -q wrenpack- && break; sleep 0.01; done; kill -" + signal +
                                   " $!; wait $!; echo status $?";
        ASSERT_EQ(wrentest::run("bash -c '" + script + "'", out), 0) << out;
        EXPECT_NE(out.find("status " + std::to_string(killed)), std::string::npos)
            << "ended by the signal, not finished: " << out;
        EXPECT_EQ(wrentest::readbytes(setup), good);
        EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});
    }
}

// -o naming an input of the build, or a folder, is refused before anything
// is written; each stays as it was.
TEST_F(Build, OutputNeverReplacesAnInputOrAFolder) {
    fs::create_directories(dir_ + "/empty");
    fs::create_directories(dir_ + "/full");
    wrentest::writebytes(dir_ + "/full/keep.txt", bytesof("keep"));
    fs::create_hard_link(dir_ + "/d.toml", dir_ + "/linked.toml");
    struct {
        std::string output, says;
    } cases[] = {
        {"d.toml", "is the product description; the setup file needs a name of its own"},
        {"linked.toml", "is the product description; the setup file needs a name of its own"},
        {"license.txt", "is the license file; the setup file needs a name of its own"},
        {"stub.exe", "is the installer stub; the setup file needs a name of its own"},
        {"app/Main.exe",
         "is a file of the product (" + dir_ + "/app/Main.exe); the setup file needs a name of its own"},
        {"empty", "is a folder; -o names the setup file to write"},
        {"full", "is a folder; -o names the setup file to write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string target = dir_ + "/" + c.output;
        const bool folder = fs::is_directory(target);
        const auto before = folder ? std::vector<std::uint8_t>{} : wrentest::readbytes(target);
        std::string out;
        EXPECT_EQ(wrenpack("build " + dir_ + "/d.toml -o " + target, out), 1);
        EXPECT_EQ(out, "wrenpack: " + target + ": " + c.says + "\n");
        if (folder) EXPECT_TRUE(fs::is_directory(target));
        else EXPECT_EQ(wrentest::readbytes(target), before);
    }
    EXPECT_EQ(wrentest::readbytes(dir_ + "/full/keep.txt"), bytesof("keep"));
    EXPECT_TRUE(fs::is_empty(dir_ + "/empty"));
    EXPECT_EQ(temporaries(dir_), std::vector<std::string>{});
}

TEST_F(Build, MissingOutputFolderIsCreated) {
    const std::string setup = dir_ + "/out/release/setup.exe";
    std::string out;
    ASSERT_EQ(wrenpack("build " + dir_ + "/d.toml -o " + setup, out), 0) << out;
    EXPECT_EQ(wrenpack("verify " + setup, out), 0) << out;
    // A plain new file: readable by others as the umask allows, not only by
    // its owner as a temporary file would be.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(setup).permissions()), 0666 & ~mask);
    EXPECT_EQ(temporaries(dir_ + "/out/release"), std::vector<std::string>{});
}

// A stub is this system's installer: its manifest names it. Other programs,
// other files and setup files are refused, saying what a stub is.
TEST_F(Build, OnlyThisSystemsInstallerIsTakenAsTheStub) {
    const std::string what = "a stub is this system's installer program (build/win32/setup/wrenlow.exe), whose "
                             "manifest names it \"Wrenlow Installer and UnInstaller\"; the setup file is that "
                             "program with the product behind it";
    std::string out;
    ASSERT_EQ(wrenpack("build " + dir_ + "/d.toml -o " + dir_ + "/setup.exe", out), 0) << out;
    auto signedstub = wrentest::stubpe();
    signedstub[88 + 128] = 0x10;  // certificate table entry of the PE32 header
    wrentest::writebytes(dir_ + "/signed.exe", signedstub);
    wrentest::writebytes(dir_ + "/plain.exe", wrentest::minimalpe(4096));
    wrentest::writebytes(dir_ + "/other.exe", wrentest::stubpe(4096, "<description>Another Installer</description>"));
    wrentest::writebytes(dir_ + "/random.bin", randombytes(4096, 2));
    fs::create_directories(dir_ + "/folder.exe");
    struct {
        std::string stub, says;
    } cases[] = {
        {"plain.exe", "a Windows program, but not this system's installer: " + what},
        {"other.exe", "a Windows program, but not this system's installer: " + what},
        {"random.bin", "not a Windows program, so not an installer stub: " + what},
        {"license.txt", "not a Windows program, so not an installer stub: " + what},
        {"setup.exe", "already a setup file (it carries a product); give the installer program itself"},
        {"signed.exe", "the installer stub is signed; build from the unsigned stub and sign the setup file"},
        {"folder.exe", "is a folder, not a file"},
        {"missing.exe", "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stub);
        const std::string stub = dir_ + "/" + c.stub;
        EXPECT_EQ(wrenpack("build " + dir_ + "/d.toml --stub " + stub + " -o " + dir_ + "/new.exe", out), 1);
        EXPECT_EQ(out, "wrenpack: " + stub + ": " + c.says + "\n");
        EXPECT_FALSE(fs::exists(dir_ + "/new.exe"));
    }
}

}  // namespace

// The pieces are compressed on several threads and written in order: the
// setup file is the same byte for byte whatever the number of jobs, for a
// product of many small files (empty ones and odd sizes among them) and a
// large one that mixes text and random bytes, compressed or stored.
TEST_F(Build, TheSetupFileIsTheSameForAnyNumberOfJobs) {
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
        const std::size_t size = i % 50 == 0 ? 0 : rng() % 20000;
        std::vector<std::uint8_t> bytes = randombytes(size, static_cast<unsigned>(i));
        for (std::size_t k = 0; k < size; ++k)
            if (i % 3 != 0) bytes[k] = static_cast<std::uint8_t>("the files of the product "[(k * 7 + i) % 25]);
        wrentest::writebytes(dir_ + "/app/f" + std::to_string(i) + ".dat", bytes);
    }
    std::vector<std::uint8_t> large;
    for (int part = 0; part < 24; ++part) {
        std::vector<std::uint8_t> bytes = randombytes(100000 + 999 * static_cast<std::size_t>(part), static_cast<unsigned>(part));
        if (part % 2 == 0)
            for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>('a' + (k * k + part) % 23);
        large.insert(large.end(), bytes.begin(), bytes.end());
    }
    wrentest::writebytes(dir_ + "/app/large.bin", large);

    // A fixed build time, as for a reproducible build.
    auto build = [&](const std::string& options, const std::string& setup, std::string& out) {
        return wrentest::run("SOURCE_DATE_EPOCH=1700000000 " + ::wrenpack() + " build " + dir_ + "/d.toml -o " +
                                 setup + " " + options, out);
    };
    for (const std::string compress : {"", "--no-compress "}) {
        SCOPED_TRACE(compress);
        std::string out;
        const std::string one = dir_ + "/one.exe";
        ASSERT_EQ(build(compress + "-j 1", one, out), 0) << out;
        ASSERT_EQ(wrenpack("verify " + one, out), 0) << out;
        const auto expected = wrentest::readbytes(one);
        for (const std::string jobs : {"-j 2", "--jobs 7", ""}) {
            SCOPED_TRACE(jobs);
            const std::string many = dir_ + "/many.exe";
            ASSERT_EQ(build(compress + jobs, many, out), 0) << out;
            EXPECT_TRUE(wrentest::readbytes(many) == expected);
        }
    }
}
