// Finding the configuration records and the license text from the end of a
// setup file: unsigned, really signed (osslsigncode) with every padding,
// damaged, and with or without a bundle record and a license.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "packer/setupwriter.h"
#include "setupdata/peheader.h"
#include "setupdata/setupdata.h"
#include "testutil.h"

namespace {

using namespace wren;

// Returns an image around a 1000-byte minimalpe stub with one product entry holding "hi";
// UnsignedFileIsFoundAtShiftZero expects archiveoffset 1000, right after that stub. With bundle it
// adds a second config and a second entry, and license is stored as given, nullopt meaning none.
tsetupimage sampleimage(bool bundle = false, std::optional<std::string> license = std::nullopt) {
    tsetupimage image;
    image.stub = wrentest::minimalpe(1000);
    initconfig(image.config);
    image.config.exename.assign("Sample.exe");
    image.config.productname.assign("Sample");
    image.entries.push_back({u"", u"a.txt", u"", 0x20, 0, 0, "", {'h', 'i'}});
    if (bundle) {
        tsetupconfig b;
        initconfig(b);
        b.productname.assign("Sample Bundle");
        // Both configs get hasbundle 4, and LicenseAndBundle expects 4 back from each.
        b.hasbundle = 4;
        image.bundleconfig = b;
        image.config.hasbundle = 4;
        image.entries.push_back({u"", u"b.txt", u"", 0x20, 4, 0, "", {'b'}});
    }
    image.license = license;
    return image;
}

// Every call with the default name shares one folder, which tempdir empties first, so an older
// setup.exe is gone before the write. A failed write is only a non-fatal expectation, and
// readbytes then throws if no file exists.
std::vector<std::uint8_t> build(const tsetupimage& image, const std::string& name = "setupdata") {
    std::string dir = wrentest::tempdir(name);
    std::string error;
    EXPECT_TRUE(writesetupfile(image, dir + "/setup.exe", error)) << error;
    return wrentest::readbytes(dir + "/setup.exe");
}

// Passes the certificate table offset read from the PE header, so signed files are searched below
// their signature; for an unsigned file it is 0.
tloadresult load(const std::vector<std::uint8_t>& bytes, tsetupdata& data) {
    tmemorysource source(bytes.data(), bytes.size());
    return findsetupdata(source, certtableoffset(source), data);
}

// Byte-wise check over the whole struct, padding included, used to show that a file without a
// bundle leaves bundleconfig all zero.
bool allzero(const tsetupconfig& c) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&c);
    for (std::size_t i = 0; i < sizeof c; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Unsigned: no padding and no certificate table, so the main record is exactly the last configsize
// bytes.
TEST(SetupData, UnsignedFileIsFoundAtShiftZero) {
    auto bytes = build(sampleimage());
    tsetupdata data;
    ASSERT_EQ(load(bytes, data), tloadresult::ok);
    EXPECT_EQ(data.shift, 0);
    EXPECT_EQ(data.certoffset, 0);
    EXPECT_EQ(data.config.productname.str(), "Sample");
    EXPECT_EQ(data.config.archiveoffset, 1000);
    EXPECT_EQ(data.mainrecordpos, static_cast<std::int64_t>(bytes.size() - configsize));
}

TEST(SetupData, TooShortFilesAreUnreadable) {
    // Empty, one byte and one byte short of a record all give unreadable, not incomplete: the file
    // cannot hold even one config record.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, configsize - 1}) {
        std::vector<std::uint8_t> bytes(size, 0);
        tsetupdata data;
        EXPECT_EQ(load(bytes, data), tloadresult::unreadable) << size;
    }
    EXPECT_EQ(loadmessage(tloadresult::unreadable, ""), "Unable to read from setup file!");
}

TEST(SetupData, TruncatedPayloadIsIncomplete) {
    auto bytes = build(sampleimage(true, std::string("license")));
    // Cuts of 1, 7 and 8 bytes sit around an 8-byte boundary; the others cut half a record, more
    // than a record and half the file. Every cut must give incomplete, never ok or unreadable.
    for (std::size_t cut : {std::size_t{1}, std::size_t{7}, std::size_t{8}, configsize / 2, configsize + 100,
                            bytes.size() / 2}) {
        std::vector<std::uint8_t> shortened(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut));
        tsetupdata data;
        EXPECT_EQ(load(shortened, data), tloadresult::incomplete) << "cut " << cut;
    }
    EXPECT_EQ(loadmessage(tloadresult::incomplete, ""),
              "This setup file was not downloaded completely.\nTry downloading the file again.");
    EXPECT_EQ(loadmessage(tloadresult::cannotopen, "C:\\x\\setup.exe"), "Unable to find Setup Files in C:\\x\\setup.exe");
}

TEST(SetupData, LicenseAndBundle) {
    // A license with a zero byte inside; the cases expect only "first" back, so the text is read
    // up to the first zero.
    const std::string withzero("first\0second", 12);
    struct {
        bool bundle;
        std::optional<std::string> license;
        bool clearhaslicense;  // patch haslicense to 0 after building
        std::string expected;
    } cases[] = {
        {false, std::nullopt, false, ""},
        {false, std::string("Terms\r\nMore terms"), false, "Terms\r\nMore terms"},
        {true, std::string("Bundle terms"), false, "Bundle terms"},
        {true, std::nullopt, false, ""},
        {false, withzero, false, "first"},
        {true, withzero, false, "first"},
        {false, std::string("ignored text"), true, ""},
        {true, std::string("ignored text"), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected + (c.bundle ? " with bundle" : " without bundle"));
        auto bytes = build(sampleimage(c.bundle, c.license));
        // The main record is the last configsize bytes of an unsigned file, so this clears
        // haslicense there while the text stays in the file; the expected empty text shows the
        // flag decides.
        if (c.clearhaslicense) bytes[bytes.size() - configsize + offsetof(tsetupconfig, haslicense)] = 0;
        tsetupdata data;
        ASSERT_EQ(load(bytes, data), tloadresult::ok);
        EXPECT_EQ(data.licensetext, c.expected);
        // haslicense reads 1 only when a license was given and the flag was not cleared
        // afterwards.
        EXPECT_EQ(data.config.haslicense, c.license && !c.clearhaslicense ? 1 : 0);
        if (c.bundle) {
            EXPECT_EQ(data.config.hasbundle, 4);
            EXPECT_EQ(data.bundleconfig.productname.str(), "Sample Bundle");
            EXPECT_EQ(data.bundleconfig.hasbundle, 4);
        } else {
            // With no bundle record, nothing is read into bundleconfig.
            EXPECT_TRUE(allzero(data.bundleconfig));
        }
    }
}

// A real executable for osslsigncode, compiled once per test run.
class SignedSetup : public ::testing::Test {
protected:
    // Runs once for the suite: cross-compiles a stripped, do-nothing C program into a real PE32+
    // executable and makes a self-signed RSA key and certificate for osslsigncode. The mingw
    // compiler and openssl must be on PATH.
    static void SetUpTestSuite() {
        dir_ = wrentest::tempdir("signed");
        std::string out;
        wrentest::writebytes(dir_ + "/stub.c", {'i', 'n', 't', ' ', 'm', 'a', 'i', 'n', '(', 'v', 'o', 'i', 'd', ')',
                                                 '{', 'r', 'e', 't', 'u', 'r', 'n', ' ', '0', ';', '}', '\n'});
        ASSERT_EQ(wrentest::run("x86_64-w64-mingw32-gcc -O2 -s -o " + dir_ + "/stub.exe " + dir_ + "/stub.c", out), 0)
            << out;
        ASSERT_EQ(wrentest::run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=wrentest -keyout " +
                                    dir_ + "/key.pem -out " + dir_ + "/cert.pem",
                                out),
                  0)
            << out;
    }

    // Builds image with the compiled stub, signs it, and returns the bytes.
    static std::vector<std::uint8_t> signedfile(tsetupimage image, std::size_t& unsignedsize) {
        image.stub = wrentest::readbytes(dir_ + "/stub.exe");
        std::string error;
        EXPECT_TRUE(writesetupfile(image, dir_ + "/setup.exe", error)) << error;
        // The unsigned size is kept because signing pads the file and appends the certificate
        // table after it.
        unsignedsize = wrentest::readbytes(dir_ + "/setup.exe").size();
        std::string out;
        // Removing the old output means a failed sign cannot leave the previous signed.exe to be
        // read.
        std::remove((dir_ + "/signed.exe").c_str());
        EXPECT_EQ(wrentest::run("osslsigncode sign -certs " + dir_ + "/cert.pem -key " + dir_ + "/key.pem -in " +
                                    dir_ + "/setup.exe -out " + dir_ + "/signed.exe",
                                out),
                  0)
            << out;
        return wrentest::readbytes(dir_ + "/signed.exe");
    }

    // One folder shared by every test in the suite, set in SetUpTestSuite.
    static std::string dir_;
};
std::string SignedSetup::dir_;

TEST_F(SignedSetup, RecordsAreFoundAtEveryPaddingBeforeTheSignature) {
    std::set<int> shifts;
    // Each extra license byte grows the unsigned file by one, so lengths 1 to 8 are expected to
    // give every padding 0 to 7 once; bundle alternates with even lengths.
    for (std::size_t length = 1; length <= 8; ++length) {
        const bool bundle = length % 2 == 0;
        const std::string license(length, 'L');
        SCOPED_TRACE("license of " + std::to_string(length) + " bytes");
        std::size_t unsignedsize = 0;
        auto bytes = signedfile(sampleimage(bundle, license), unsignedsize);
        ASSERT_GT(bytes.size(), unsignedsize);

        tsetupdata data;
        ASSERT_EQ(load(bytes, data), tloadresult::ok);
        // Padding to the next multiple of 8: an unsigned size of 1003 gives (8 - 3) % 8 = 5, and a
        // size of 1000 gives (8 - 0) % 8 = 0.
        const int padding = static_cast<int>((8 - unsignedsize % 8) % 8);
        EXPECT_EQ(data.shift, padding);
        EXPECT_EQ(data.certoffset, static_cast<std::int64_t>(unsignedsize) + padding);
        // The main record stays at the unsigned end, before the padding, whatever the shift.
        EXPECT_EQ(data.mainrecordpos, static_cast<std::int64_t>(unsignedsize - configsize));
        EXPECT_EQ(data.licensetext, license);
        EXPECT_EQ(data.config.productname.str(), "Sample");
        EXPECT_EQ(data.bundleconfig.productname.str(), bundle ? "Sample Bundle" : "");
        shifts.insert(data.shift);

        // The tool reports the same through info --json.
        wrentest::writebytes(dir_ + "/check.exe", bytes);
        std::string out;
        // WRENPACK names the built tool; its info --json must match the search: shift, certificate
        // offset, license text, and a null bundle when there is none.
        ASSERT_EQ(wrentest::run(std::string(std::getenv("WRENPACK")) + " info --json " + dir_ + "/check.exe", out), 0)
            << out;
        auto j = nlohmann::json::parse(out);
        EXPECT_EQ(j["shift"], padding);
        EXPECT_EQ(j["certtableoffset"], data.certoffset);
        EXPECT_EQ(j["license"], license);
        EXPECT_EQ(j["bundle"].is_null(), !bundle);
    }
    EXPECT_EQ(shifts.size(), 8u) << "license lengths 1..8 give every padding 0..7";
}

// Zeroing the certificate entry leaves the signature bytes as the file's end, so the records are
// not found there and the result is incomplete.
TEST_F(SignedSetup, ClearedCertificateEntryLeavesTheFileIncomplete) {
    std::size_t unsignedsize = 0;
    auto bytes = signedfile(sampleimage(true, std::string("terms")), unsignedsize);
    // Data-directory entry 4 of the PE32+ optional header: offset and size.
    std::uint32_t pe = 0;
    std::memcpy(&pe, &bytes[60], 4);
    // 0x20B is the PE32+ magic, at pe + 24, past the 4-byte signature and the 20-byte file header.
    ASSERT_EQ(bytes[pe + 24] | bytes[pe + 25] << 8, 0x20B);
    // In PE32+ the data directories begin 112 bytes into the optional header; entry 4 is 4 × 8 =
    // 32 further, 144 in all, and its 8 bytes are offset and size.
    std::memset(&bytes[pe + 24 + 144], 0, 8);
    tsetupdata data;
    EXPECT_EQ(load(bytes, data), tloadresult::incomplete);
}

}  // namespace
