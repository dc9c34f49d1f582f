// Start-up reading of the setup data: records found from the end of real
// setup files written by the packer, license text, bundle record, failures.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "cmfunit/certtable.h"
#include "cmfunit/strings.h"
#include "mainunit/loadsetupdata.h"
#include "packer/setupwriter.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;
using bytes = std::string;

const wchar_t* const notcomplete = L"This setup file was not downloaded completely.\nTry downloading the file again.";
const wchar_t* const unreadable = L"Unable to read from setup file!";

// The smallest executable header the search accepts: PE32, no certificate.
bytes minimalpe(std::size_t size) {
    bytes pe(size, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[60] = 64;
    pe[64] = 'P';
    pe[65] = 'E';
    pe[68] = 0x4C;
    pe[69] = 0x01;
    pe[68 + 16] = static_cast<char>(224);
    pe[88] = 0x0B;
    pe[89] = 0x01;
    return pe;
}

// This test program itself: a PE32+ image.
bytes ownimage() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return cmfunittest::readwhole(path);
}

std::uint32_t get32(const bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void put32(bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Offset of data-directory entry 4 (certificate table) in the header.
std::size_t certentry(const bytes& b) {
    std::size_t optional = get32(b, 60) + 24;
    bool plus = static_cast<unsigned char>(b[optional]) == 0x0B && b[optional + 1] == 0x02;
    return optional + (plus ? 144 : 128);
}

// Appends an 8-aligned signature block and names it in the header, as a
// signing tool does; returns the padding written in front of the block.
int sign(bytes& b) {
    int padding = static_cast<int>((8 - b.size() % 8) % 8);
    b.append(static_cast<std::size_t>(padding), '\0');
    put32(b, certentry(b), static_cast<std::uint32_t>(b.size()));
    bytes block(1032, '\x5A');
    put32(block, 0, 1032);
    b += block;
    return padding;
}

tsetupconfig record(const char* product) {
    tsetupconfig c;
    initconfig(c);
    c.exename.assign(std::string(product) + ".exe");
    c.productname.assign(product);
    return c;
}

struct tsetup {
    bytes stub = minimalpe(1024);
    std::optional<std::string> license;
    bool bundle = false;
    bool checksums = true;  // false: as written before setup files carried checksums
};

bytes build(const tsetup& s) {
    tsetupimage image;
    image.stub.assign(s.stub.begin(), s.stub.end());
    image.config = record("Main");
    if (s.bundle) {
        image.config.hasbundle = 1;
        image.bundleconfig = record("Bundle");
        image.bundleconfig->hasbundle = 2;
    }
    image.license = s.license;
    image.options.checksums = s.checksums;
    image.entries.push_back({u"", u"a.txt", u"", 0x20, 0, 0, "", {'h', 'i'}});
    if (s.bundle) image.entries.push_back({u"", u"b.txt", u"", 0x20, 2, 0, "", {'b'}});

    std::wstring folder = cmfunittest::freshfolder(L"setupbuild");
    std::string error;
    std::string path = toansi(folder) + "\\setup.exe";
    EXPECT_TRUE(writesetupfile(image, path, error)) << error;
    bytes file = cmfunittest::readwhole(fromansi(path));
    cmfunittest::removetree(folder);
    return file;
}

// Runs loadsetupdata on the bytes written to a file and keeps its outputs.
class LoadSetupData : public ::testing::Test {
protected:
    void SetUp() override { folder = cmfunittest::freshfolder(L"loadsetup-\u00e9"); }
    void TearDown() override {
        if (open) fileclose(file);
        cmfunittest::removetree(folder);
    }

    bool load(const bytes& b) {
        std::wstring path = folder + L"\\Setup \u00e9.exe";
        cmfunittest::writewhole(path, b);
        return loadpath(path);
    }
    bool loadpath(const std::wstring& path) {
        std::memset(&config, 0xEE, sizeof config);
        std::memset(&bundleconfig, 0xEE, sizeof bundleconfig);
        licensetext = "stale";
        message.clear();
        open = loadsetupdata(path, config, bundleconfig, licensetext, message, file);
        return open;
    }
    bool bundlezero() const { return allbytes(bundleconfig, 0); }
    static bool allbytes(const tsetupconfig& record, unsigned char value) {
        const auto* p = reinterpret_cast<const unsigned char*>(&record);
        for (std::size_t i = 0; i < sizeof record; ++i)
            if (p[i] != value) return false;
        return true;
    }

    std::wstring folder;
    tsetupconfig config;
    tsetupconfig bundleconfig;
    std::string licensetext;
    std::wstring message;
    tfilehandle file;
    bool open = false;
};

TEST_F(LoadSetupData, UnsignedFileWithLicense) {
    bytes b = build({minimalpe(1024), std::string("License terms"), false});
    ASSERT_TRUE(load(b)) << toansi(message);
    EXPECT_EQ(config.productname.str(), "Main");
    EXPECT_EQ(config.archiveoffset, 1024);
    EXPECT_EQ(config.haslicense, 1);
    EXPECT_EQ(licensetext, "License terms");
    EXPECT_TRUE(bundlezero());
    EXPECT_TRUE(message.empty());

    // The file stays open, shared for reading only.
    std::wstring path = folder + L"\\Setup \u00e9.exe";
    tfilehandle other;
    EXPECT_FALSE(createwrite(other, path));
    ASSERT_TRUE(openread(other, path));
    fileclose(other);
}

TEST_F(LoadSetupData, BundleRecordAndLicenseInFrontOfIt) {
    ASSERT_TRUE(load(build({minimalpe(2048), std::string("Terms"), true})));
    EXPECT_EQ(config.productname.str(), "Main");
    EXPECT_EQ(config.hasbundle, 1);
    EXPECT_EQ(bundleconfig.productname.str(), "Bundle");
    EXPECT_EQ(bundleconfig.hasbundle, 2);
    EXPECT_EQ(licensetext, "Terms");
}

TEST_F(LoadSetupData, NoLicenseReadsNothing) {
    // haslicense cleared in the main record while text still lies there (a
    // setup file without checksums, which would call this change damage).
    bytes b = build({minimalpe(1024), std::string("Ignored text"), false, false});
    b[b.size() - sizeof(tsetupconfig) + offsetof(tsetupconfig, haslicense)] = 0;
    ASSERT_TRUE(load(b));
    EXPECT_EQ(config.haslicense, 0);
    EXPECT_EQ(licensetext, "");
}

TEST_F(LoadSetupData, LicenseIsCutAtAZeroByte) {
    ASSERT_TRUE(load(build({minimalpe(1024), std::string("Before\0After", 12), false})));
    EXPECT_EQ(licensetext, "Before");
    EXPECT_EQ(config.haslicense, 1);
}

TEST_F(LoadSetupData, UnreadableLicenseClearsTheFlag) {
    bytes b = build({minimalpe(1024), std::string("Terms"), false, false});  // no checksums, as above
    put32(b, b.size() - sizeof(tsetupconfig) + offsetof(tsetupconfig, licenseoffset), 0xFFFFFFF0u);
    ASSERT_TRUE(load(b));
    EXPECT_EQ(config.haslicense, 0);
    EXPECT_EQ(licensetext, "");
}

// One changed byte anywhere in the records, the license, the archive header
// or the directory of a setup file with checksums is a damaged download; the
// same change in a file without checksums is read as before.
TEST_F(LoadSetupData, AChangedByteInTheStructuresIsADamagedDownload) {
    const bytes good = build({minimalpe(1024), std::string("License terms"), true});
    ASSERT_TRUE(load(good)) << toansi(message);
    fileclose(file);
    open = false;

    const std::size_t main = good.size() - sizeof(tsetupconfig);
    const std::size_t bundle = main - sizeof(tsetupconfig);
    const std::size_t license = get32(good, main + offsetof(tsetupconfig, licenseoffset));
    const std::size_t trailer = license - sizeof(tarchivetrailer);
    const std::size_t entry = trailer - sizeof(tfileentry);  // the last of the two entries
    const struct {
        const char* what;
        std::size_t position;
    } places[] = {
        {"archive header", 1024 + 7},
        {"archive header, reserved bytes", 1024 + 2647},
        {"directory entry name", entry + 8},
        {"directory entry size", entry + offsetof(tfileentry, originalsize)},
        {"directory entry checksum kind", entry + offsetof(tfileentry, checksumkind)},
        {"directory entry checksum", entry + offsetof(tfileentry, checksum)},
        {"trailer magic", trailer + 1},
        {"license text", license + 3},
        {"bundle record", bundle + 100},
        {"main record product name", main + offsetof(tsetupconfig, productname) + 1},
        {"main record checksum kind", main + offsetof(tsetupconfig, integritykind)},
        {"main record checksum", main + offsetof(tsetupconfig, integritydigest) + 17},
        {"main record, reserved bytes", main + sizeof(tsetupconfig) - 1},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.what);
        bytes b = good;
        b[p.position] = static_cast<char>(b[p.position] ^ 0x10);
        cmfunittest::writewhole(folder + L"\\damaged.exe", b);
        tloadresult why = tloadresult::ok;
        std::memset(&config, 0xEE, sizeof config);
        std::memset(&bundleconfig, 0xEE, sizeof bundleconfig);
        open = loadsetupdata(folder + L"\\damaged.exe", config, bundleconfig, licensetext, message, file, &why);
        EXPECT_FALSE(open);
        // A refused file leaves the records as they were (the silent run logs
        // no product then).
        EXPECT_TRUE(allbytes(config, 0xEE) && allbytes(bundleconfig, 0xEE));
        EXPECT_EQ(message, notcomplete);
        EXPECT_EQ(why, tloadresult::damaged);
        if (open) fileclose(file);
        open = false;
    }

    // The same kind of change in a file without checksums is read as ever.
    bytes old = build({minimalpe(1024), std::string("License terms"), true, false});
    old[get32(old, old.size() - sizeof(tsetupconfig) + offsetof(tsetupconfig, licenseoffset)) + 3] ^= 0x10;
    ASSERT_TRUE(load(old)) << toansi(message);
    EXPECT_EQ(licensetext, "Licunse terms");
}

TEST_F(LoadSetupData, SignedFilesAtEveryPadding) {
    // License lengths 1..8 move the end of the records through every
    // remainder modulo 8, so every padding 0..7 occurs once.
    bool seen[8] = {};
    for (bool bundle : {false, true}) {
        for (int length = 1; length <= 8; ++length) {
            std::string license(static_cast<std::size_t>(length), 'L');
            bytes b = build({minimalpe(1024), license, bundle});
            int padding = sign(b);
            seen[padding] = true;
            ASSERT_TRUE(load(b)) << "padding " << padding << ": " << toansi(message);
            EXPECT_EQ(config.productname.str(), "Main") << padding;
            EXPECT_EQ(licensetext, license) << padding;
            EXPECT_EQ(bundleconfig.productname.str(), bundle ? "Bundle" : "") << padding;
            fileclose(file);
            open = false;
        }
    }
    for (int padding = 0; padding < 8; ++padding) EXPECT_TRUE(seen[padding]) << padding;
}

TEST_F(LoadSetupData, SignedPe32PlusImage) {
    bytes b = build({ownimage(), std::string("Terms"), true});
    sign(b);
    ASSERT_TRUE(load(b)) << toansi(message);
    EXPECT_EQ(bundleconfig.productname.str(), "Bundle");
    EXPECT_EQ(licensetext, "Terms");
    EXPECT_EQ(certtableoffset(folder + L"\\Setup \u00e9.exe"), static_cast<std::int64_t>(b.size() - 1032));
}

TEST_F(LoadSetupData, ClearedCertificateEntryWithBlockStillThere) {
    bytes b = build({minimalpe(1024), std::string("Terms"), false});
    sign(b);
    put32(b, certentry(b), 0);
    EXPECT_FALSE(load(b));
    EXPECT_EQ(message, notcomplete);
}

TEST_F(LoadSetupData, TruncatedPayload) {
    bytes b = build({minimalpe(1024), std::string("Terms"), false});
    b.resize(b.size() - 100);
    EXPECT_FALSE(load(b));
    EXPECT_EQ(message, notcomplete);
}

TEST_F(LoadSetupData, ShorterThanARecord) {
    EXPECT_FALSE(load(minimalpe(12919)));
    EXPECT_EQ(message, unreadable);
}

TEST_F(LoadSetupData, NotAnExecutable) {
    // certtableoffset -1 moves the first candidate behind the end of the file.
    bytes b = build({minimalpe(1024), std::string("Terms"), false});
    b[0] = 'X';
    EXPECT_EQ(certtableoffset(folder + L"\\missing.exe"), -1);
    EXPECT_FALSE(load(b));
    EXPECT_EQ(message, unreadable);
}

TEST_F(LoadSetupData, MissingFileNamesTheFullPath) {
    const std::wstring path = folder + L"\\No Such \u00e9.exe";
    EXPECT_FALSE(loadpath(path));
    EXPECT_EQ(message, L"Unable to find Setup Files in " + path);
}

TEST_F(LoadSetupData, FileLockedByAnotherWriter) {
    std::wstring path = folder + L"\\locked.exe";
    cmfunittest::writewhole(path, build({minimalpe(1024), std::nullopt, false}));
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(loadpath(path));
    EXPECT_EQ(message, L"Unable to find Setup Files in " + path);
    CloseHandle(writer);
}

TEST_F(LoadSetupData, EightBitPath) {
    cmfunittest::tforcedversion version(false, false);
    bytes b = build({minimalpe(1024), std::string("Terms"), true});
    sign(b);
    ASSERT_TRUE(load(b)) << toansi(message);
    EXPECT_EQ(bundleconfig.productname.str(), "Bundle");
    EXPECT_EQ(licensetext, "Terms");
}

}  // namespace
