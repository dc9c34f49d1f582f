// How the engine ends when an entry cannot be installed, when the user stops
// it, and what it refuses: the reason reaches the wizard, nothing after the
// failing entry is written, nothing is registered, nothing lands outside the
// install folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "cmfunit/optional.h"
#include "codec/chunkcipher.h"
#include "installengine/entrypath.h"
#include "installengine/rollback.h"
#include "setupdata/archive.h"
#include "support/cmfunit_support.h"
#include "support/engine_host.h"
#include "support/engine_probe.h"

namespace {

using namespace enginetest;

// The five file names of every tfiveproduct, in entry order. The tests look files up by index, and
// index 2, "three.txt", is the entry the EngineFailure cases make fail.
const char* const names[5] = {"one.txt", "two.bin", "three.txt", "four.txt", "five.txt"};

// Converts to the ANSI code page in two calls: the first, with no buffer, returns the byte count
// n, and the second fills a string of exactly n bytes. The length is passed explicitly, so no
// terminating null is counted, and an empty input gives an empty string. The result names paths
// for fopen and makes gtest messages readable.
std::string narrow(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The App Paths subkey under HKEY_LOCAL_MACHINE for an exe name. The tests check that it is absent
// to show that a failed or stopped run registered nothing.
std::string apppaths(const std::string& exename) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exename;
}

// A product of five files; the second one spans several chunks.
struct tfiveproduct {
    // "wrenfail" + tag + ".exe". A distinct tag per test keeps the registry keys and the journal
    // path of different cases apart.
    std::string exename;
    // The original bytes of each entry, indexed like names, kept to compare against what lands on
    // disk.
    std::vector<std::vector<std::uint8_t>> data;
    wren::tsetupimage image;

    // Entry 1 is 300000 bytes of noise. The cases below treat a full chunk as 65536*8 bits, so
    // this entry needs several chunks. The others are text of 5000 + 100*i bytes, so entry 2 holds
    // 5200 bytes.
    explicit tfiveproduct(const std::string& tag) : exename("wrenfail" + tag + ".exe") {
        image.stub = stubimage();
        image.config = productconfig("Wrenlow Failure " + tag, exename, L"\\Wrenlow Failure " + widen(tag));
        for (int i = 0; i < 5; ++i) {
            data.push_back(i == 1 ? noisebytes(300000, 20) : textbytes(5000 + 100 * i, 30 + i));
            std::string name = names[i];
            // The empty relfolder puts each file directly in the install folder. The name is
            // widened char by char, which holds only for these ASCII names.
            image.entries.push_back(memoryentry(u"", std::u16string(name.begin(), name.end()), data.back()));
        }
    }
};

// Byte-level changes to a written setup file.
struct tpatcher {
    std::wstring path;
    // Filled by writesetup. Its archiveoffset and licenseoffset locate the archive and its
    // directory for every patch below.
    wren::tsetupconfig config;

    // Reopens the setup file on each call, so it sees earlier patches. It returns the directory
    // entries in archive order; the header and trailer are read but dropped.
    std::vector<wren::tfileentry> directory() {
        wren::tstdiosource source;
        source.open(narrow(path));
        wren::tarchiveheader header;
        wren::tarchivetrailer trailer;
        std::vector<wren::tfileentry> entries;
        wren::readdirectory(source, config.archiveoffset, config.licenseoffset, header, trailer, entries);
        return entries;
    }
    // Position of directory entry i (archive order) in the file.
    std::int64_t entryposition(std::size_t i, std::size_t count) {
        // Directory records are fixed-size and packed so that the last one ends at
        // directoryend(licenseoffset). For count 5 and i 2 this gives end - 3 *
        // sizeof(tfileentry).
        return wren::directoryend(config.licenseoffset) -
               static_cast<std::int64_t>((count - i) * sizeof(wren::tfileentry));
    }
    void write(std::int64_t position, const void* bytes, std::size_t size) {
        // Mode "r+b" overwrites bytes in place without truncating the file. An ASSERT in this void
        // helper returns only from the helper, not from the test.
        std::FILE* f = std::fopen(narrow(path).c_str(), "r+b");
        ASSERT_TRUE(f);
        _fseeki64(f, position, SEEK_SET);
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
    void read(std::int64_t position, void* bytes, std::size_t size) {
        std::FILE* f = std::fopen(narrow(path).c_str(), "rb");
        ASSERT_TRUE(f);
        _fseeki64(f, position, SEEK_SET);
        // A short read is recorded as a test failure, but the caller goes on with whatever bytes
        // were read.
        EXPECT_EQ(std::fread(bytes, 1, size, f), size);
        std::fclose(f);
    }
    std::int64_t append(const void* bytes, std::size_t size) {
        // Append mode makes every write land at the end. The seek to the end lets ftell report the
        // offset where the bytes will go; that offset is absolute, and callers subtract
        // archiveoffset from it.
        std::FILE* f = std::fopen(narrow(path).c_str(), "ab");
        _fseeki64(f, 0, SEEK_END);
        std::int64_t at = _ftelli64(f);
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
        return at;
    }
    // Rewrites only the 64-bit dataoffset field of entry i, in native byte order like the struct
    // itself. The directory is read here only for its entry count.
    void setdataoffset(std::size_t i, std::int64_t dataoffset) {
        auto entries = directory();
        write(entryposition(i, entries.size()) + offsetof(wren::tfileentry, dataoffset), &dataoffset,
              sizeof dataoffset);
    }
};

// One EngineFailure case. Its name also tags the product, the folder and the gtest parameter name,
// so each name must be unique and a valid test-name part.
struct tfailurecase {
    const char* name;
    // Prepares the file or the install folder; returns the message expected.
    std::function<std::wstring(tpatcher&, const std::wstring& dest)> prepare;
    // The value expected in r.terminated, true for the cases that break a read or a seek of the
    // archive.
    bool terminates;
    // The relfolder for each of the five entries, applied before the setup file is written.
    std::vector<std::u16string> relfolders = {u"", u"", u"", u"", u""};
};

// The two texts differ only in spacing and final mark. The comparison is exact, so each case shows
// which of the two messages the engine produced.
const wchar_t* const readfailed = L"Could not read from QPK file.  Perhaps another file is writing to it.";
const wchar_t* const seekfailed = L"Could not read from QPK file. Perhaps another file is writing to it?";

// A target file another program holds open without sharing.
HANDLE heldopen = INVALID_HANDLE_VALUE;

// A parameterized fixture with no state of its own; everything comes from GetParam.
class EngineFailure : public ::testing::TestWithParam<tfailurecase> {};

TEST_P(EngineFailure, TheThirdOfFiveEntriesFails) {
    const tfailurecase& c = GetParam();
    tfiveproduct product(c.name);
    // The relfolders are set before writesetup so that they are stored in the file's directory.
    for (int i = 0; i < 5; ++i) product.image.entries[i].relfolder = c.relfolders[i];
    const std::wstring base = freshfolder(widen(std::string(c.name)));
    // The install folder sits two levels below base, so a name that climbs out of it still lands
    // inside base, where the checks at the end can see it.
    const std::wstring dest = base + L"\\a\\b\\product";
    tpatcher patch{base + L"\\setup.exe", {}};
    ASSERT_TRUE(writesetup(product.image, patch.path, patch.config));
    // CreateDirectoryW makes a single level, so a, b and product are created one after another,
    // and the install folder exists before prepare runs.
    CreateDirectoryW((base + L"\\a").c_str(), nullptr);
    CreateDirectoryW((base + L"\\a\\b").c_str(), nullptr);
    CreateDirectoryW(dest.c_str(), nullptr);
    // Runs after the setup file exists, so a case can patch it or seed the install folder. "skip"
    // is the only sentinel.
    const std::wstring expected = c.prepare(patch, dest);
    if (expected == L"skip")
        GTEST_SKIP() << "Wine lets this process write a read-only file (running as root, Wine's read-only "
                        "attribute is only the Unix write permission)";

    // A plain run: setup path, config, install folder, with no stop callback and no engine
    // preparation.
    toutcome r = runinstall({patch.path, patch.config, dest, {}, {}});
    // The held handle is closed only after the run so that the engine met it open. It is reset so
    // that the next case starts without it.
    if (heldopen != INVALID_HANDLE_VALUE) CloseHandle(heldopen);
    heldopen = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(r.finished);
    // A failure, unlike a confirmed stop, makes exactly one done call.
    EXPECT_EQ(r.donecalls, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(narrow(r.message), narrow(expected));
    EXPECT_EQ(r.terminated, c.terminates);
    // The files written before the failure are removed again.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(fileexists(dest + L"\\" + widen(std::string(names[i])))) << names[i];
    // Entries 3 and 4 come after the failing one and must never have been written.
    for (int i = 3; i < 5; ++i) EXPECT_FALSE(fileexists(dest + L"\\" + widen(std::string(names[i])))) << names[i];
    EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
    EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE,
                              "software\\microsoft\\windows\\currentversion\\uninstall\\Wrenlow Failure " +
                                  std::string(c.name)));
    // The values 90, 95 and 100 belong to the steps after extraction, so a run that stops at entry
    // 3 reports only values below 90.
    for (int p : r.progress) EXPECT_LT(p, 90);
    // Nothing beside the install folder.
    EXPECT_FALSE(fileexists(base + L"\\a\\three.txt"));
    // The escape case's "\..\..\escaped" from base\a\b\product resolves to base\a\escaped, so its
    // absence shows the name was refused.
    EXPECT_FALSE(fileexists(base + L"\\a\\escaped"));
}

INSTANTIATE_TEST_SUITE_P(
    cases, EngineFailure,
    ::testing::Values(
        tfailurecase{"readonly",
                     [](tpatcher&, const std::wstring& dest) {
                         std::wstring path = dest + L"\\three.txt";
                         // Creates an empty three.txt and closes it before marking it read-only.
                         // The engine then finds an existing file it cannot open for writing.
                         HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                         CloseHandle(f);
                         SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
                         // Wine maps read-only to the Unix permissions, which
                         // do not stop a process running as root.
                         HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                         // If a write open still succeeds, the attribute does not protect the file
                         // here, and the case is skipped instead of failing.
                         if (probe != INVALID_HANDLE_VALUE) {
                             CloseHandle(probe);
                             return std::wstring(L"skip");
                         }
                         // The expected message quotes the full target path.
                         return L"Unable to create file (" + path + L")";
                     },
                     false},
        tfailurecase{"inuse",
                     [](tpatcher&, const std::wstring& dest) {
                         std::wstring path = dest + L"\\three.txt";
                         // Share mode 0 keeps any other open of the file failing for as long as
                         // the handle stays in heldopen.
                         heldopen = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                         return L"Unable to create file (" + path + L")";
                     },
                     false},
        tfailurecase{"badtag",
                     [](tpatcher& p, const std::wstring&) {
                         char tag = 'X';
                         // Overwrites the first byte of the third entry's data with 'X', a value
                         // that is not the 'C' tag the other cases write, so the engine must
                         // answer "File corrupt".
                         p.write(p.config.archiveoffset + p.directory()[2].dataoffset, &tag, 1);
                         return std::wstring(L"File corrupt");
                     },
                     false},
        tfailurecase{"oversized",
                     [](tpatcher& p, const std::wstring&) {
                         std::uint32_t bits = 65536 * 8 + 1;
                         // Writes 524289 at offset 4 of the third entry's data. That is one bit
                         // more than the 65536*8 = 524288 bits used below as a full chunk's
                         // length.
                         p.write(p.config.archiveoffset + p.directory()[2].dataoffset + 4, &bits, 4);
                         return std::wstring(L"File corrupt");
                     },
                     false},
        tfailurecase{"cutshort",
                     [](tpatcher& p, const std::wstring&) {
                         // A full stored chunk whose payload ends after 100 bytes.
                         wren::tchunkheader h{};
                         // Tag 'C', a full chunk's 524288 bits, and last set, so this is the
                         // entry's only chunk.
                         h.tag = 'C';
                         h.bitlength = 65536 * 8;
                         h.last = 1;
                         // The header followed by only 100 bytes of 0x55 leaves the stated
                         // 65536-byte payload 65436 bytes short.
                         std::vector<std::uint8_t> bytes(sizeof h + 100, 0x55);
                         std::memcpy(bytes.data(), &h, sizeof h);
                         // Appended at the very end of the setup file, so the read runs off the
                         // end rather than into other data.
                         std::int64_t at = p.append(bytes.data(), bytes.size());
                         // dataoffset is relative to the archive, hence the subtraction.
                         p.setdataoffset(2, at - p.config.archiveoffset);
                         return std::wstring(readfailed);
                     },
                     true},
        tfailurecase{"badseek",
                     [](tpatcher& p, const std::wstring&) {
                         // The engine adds archiveoffset to dataoffset, so this gives an absolute
                         // position of -4096, before the file's start, and the seek must fail.
                         p.setdataoffset(2, -static_cast<std::int64_t>(p.config.archiveoffset) - 4096);
                         return std::wstring(seekfailed);
                     },
                     true},
        tfailurecase{"overflowingseek",
                     [](tpatcher& p, const std::wstring&) {
                         // Added to the archive's offset, this leaves the
                         // signed 64-bit range.
                         p.setdataoffset(2, INT64_MAX - 16);
                         // This case expects the same message and the same terminated flag as
                         // badseek.
                         return std::wstring(seekfailed);
                     },
                     true},
        tfailurecase{"nofolder",
                     [](tpatcher&, const std::wstring& dest) {
                         // A file where the third entry's folder would go.
                         HANDLE f = CreateFileW((dest + L"\\sub").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                0, nullptr);
                         // Leaves an empty file named "sub" in the install folder, so the folder
                         // that entry 2 needs cannot be created.
                         CloseHandle(f);
                         return std::wstring(L"Unable to create destination directory for file!");
                     },
                     false,
                     {u"", u"", u"\\sub", u"", u""}},
        tfailurecase{"escape",
                     [](tpatcher&, const std::wstring&) {
                         // Nothing is prepared: the refusal comes from the name alone, and the
                         // message quotes relfolder and filename joined.
                         return std::wstring(
                             L"Refused a file whose name leads outside the install folder (\\..\\..\\escaped\\three.txt)");
                     },
                     false,
                     {u"", u"", u"\\..\\..\\escaped", u"", u""}}),
    [](const ::testing::TestParamInfo<tfailurecase>& param) { return std::string(param.param.name); });

TEST(Engine, AConfirmedStopEndsBetweenEntriesWithoutResult) {
    tfiveproduct product("stop");
    // The setup file goes beside the install folder, as dest + "-setup.exe", so it is never part
    // of what the test lists or removes inside dest.
    const std::wstring dest = freshfolder(L"stop");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, dest + L"-setup.exe", stored));
    // The stop comes inside the second, multi-chunk file, once part of it
    // is written.
    const std::wstring two = dest + L"\\two.bin";
    // Counts the callback's calls while two.bin is in progress. The stop comes on the second such
    // call, once at least one chunk of the file has been written.
    int chunks = 0;
    bool partwritten = false;
    tinstalljob job{dest + L"-setup.exe", stored, dest,
                    [&](const wren::tinstallengine& e) {
                        // Returning false lets the run go on, for every other file and for the
                        // first call within two.bin.
                        if (e.fileinprogress() != two || ++chunks < 2) return false;
                        WIN32_FILE_ATTRIBUTE_DATA data;
                        // Records that two.bin exists with a size above 0 and below its full
                        // 300000 bytes, proving the stop came in the middle of the file.
                        partwritten = GetFileAttributesExW(two.c_str(), GetFileExInfoStandard, &data) &&
                                      data.nFileSizeLow > 0 && data.nFileSizeLow < product.data[1].size();
                        // Returning true confirms the stop.
                        return true;
                    },
                    {}};
    toutcome r = runinstall(job);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(partwritten);
    // A confirmed stop makes no done call, unlike a failure.
    EXPECT_EQ(r.donecalls, 0);
    // The one in progress is removed, not left cut off, and so is the one
    // written whole before it; nothing after it is touched. The engine says
    // what it wrote.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(fileexists(dest + L"\\" + widen(std::string(names[i])))) << names[i];
    // The record says the run was stopped and not committed.
    EXPECT_TRUE(r.record.stopped);
    EXPECT_FALSE(r.record.committed);
    // Only one.txt, written whole, is listed; the interrupted two.bin is not.
    EXPECT_EQ(r.record.files, std::vector<std::wstring>{dest + L"\\one.txt"});
    EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
    for (int p : r.progress) EXPECT_LT(p, 90);
}

// One changed byte in a file's chunk data: with checksums the file fails as
// "File corrupt" and is not left behind, nothing after it is written and
// nothing is registered; without them (setup files from before) the changed
// bytes are installed as they always were.
TEST(Engine, AChangedByteInAFilesDataFailsAndTheFileIsNotLeft) {
    // file picks the entry; inside counts bytes from the end of its first 12-byte chunk header.
    struct tcase {
        const char* name;
        int file;           // which of the five files
        std::size_t inside;  // bytes behind its first chunk header
        bool checksums;
    } cases[] = {
        {"compressed", 2, 40, true},
        {"stored", 1, 65536 + 12 + 1000, true},  // the second chunk of the stored file
        {"unchecked", 2, 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tfiveproduct product(std::string("changed") + c.name);
        // With checksums off, the corrupted byte goes unnoticed, as in setup files without them.
        product.image.options.checksums = c.checksums;
        const std::wstring base = freshfolder(L"changed" + widen(std::string(c.name)));
        const std::wstring dest = base + L"\\product";
        tpatcher patch{base + L"\\setup.exe", {}};
        ASSERT_TRUE(writesetup(product.image, patch.path, patch.config));
        // The 12 skips the first chunk header. For "stored", inside = 65536 + 12 + 1000 crosses a
        // full 65536-byte payload and the next 12-byte header, landing 1000 bytes into the second
        // chunk.
        const std::int64_t at =
            patch.config.archiveoffset + patch.directory()[static_cast<std::size_t>(c.file)].dataoffset + 12 +
            static_cast<std::int64_t>(c.inside);
        auto file = readbytes(patch.path);
        ASSERT_TRUE(file);
        // Flipping bit 2 with XOR 0x04 guarantees the byte differs, whatever its value.
        const std::uint8_t changed = static_cast<std::uint8_t>((*file)[static_cast<std::size_t>(at)] ^ 0x04);
        patch.write(at, &changed, 1);

        toutcome r = runinstall({patch.path, patch.config, dest, {}, {}});
        ASSERT_TRUE(r.finished);
        const std::wstring target = dest + L"\\" + widen(std::string(names[c.file]));
        // Without checksums the install succeeds, and the installed file differs from the
        // original.
        if (!c.checksums) {
            EXPECT_FALSE(r.failed);
            auto installed = readbytes(target);
            EXPECT_TRUE(installed && *installed != product.data[static_cast<std::size_t>(c.file)]);
            continue;
        }
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(narrow(r.message), "File corrupt");
        // The damaged target itself must be removed, not left half-written or wrong.
        EXPECT_FALSE(fileexists(target)) << "the damaged file is removed";
        // The files before it are removed again.
        for (int i = 0; i < c.file; ++i)
            EXPECT_FALSE(fileexists(dest + L"\\" + widen(std::string(names[i])))) << names[i];
        for (int i = c.file + 1; i < 5; ++i)
            EXPECT_FALSE(fileexists(dest + L"\\" + widen(std::string(names[i])))) << names[i];
        EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
    }
}

// The first chunk of two.bin decodes and is written, then the second chunk runs out of data. This
// tests a failure with the output file already open.
TEST(Engine, AFailureInTheMiddleOfAFileClosesItAndSaysWhatHappened) {
    tfiveproduct product("midfile");
    const std::wstring base = freshfolder(L"midfile");
    const std::wstring dest = base + L"\\product";
    tpatcher patch{base + L"\\setup.exe", {}};
    ASSERT_TRUE(writesetup(product.image, patch.path, patch.config));
    // The second, multi-chunk file starts again at the end of the setup
    // file: its first chunk whole, then a full chunk whose payload ends
    // after 100 bytes.
    const std::int64_t first = patch.config.archiveoffset + patch.directory()[1].dataoffset;
    wren::tchunkheader h{};
    patch.read(first, &h, sizeof h);
    // Without a second chunk, the failure would not come in the middle of the file.
    ASSERT_EQ(h.last, 0) << "the file must have more than one chunk";
    // The first chunk whole, its header plus the payload size chunkpayloadbytes reports, copied
    // unchanged.
    std::vector<std::uint8_t> bytes(sizeof h + wren::chunkpayloadbytes(h));
    patch.read(first, bytes.data(), bytes.size());
    // A full-length last chunk; only 100 of its 65536 payload bytes follow.
    wren::tchunkheader cut{};
    cut.tag = 'C';
    cut.bitlength = 65536 * 8;
    cut.last = 1;
    bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&cut),
                 reinterpret_cast<const std::uint8_t*>(&cut) + sizeof cut);
    bytes.insert(bytes.end(), 100, 0x55);
    const std::int64_t at = patch.append(bytes.data(), bytes.size());
    // Entry 1 now points at the copy at the end of the file, so the run reads the good first
    // chunk, then hits end of file inside the second.
    patch.setdataoffset(1, at - patch.config.archiveoffset);

    toutcome r = runinstall({patch.path, patch.config, dest, {}, {}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.donecalls, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(narrow(r.message), narrow(readfailed));
    EXPECT_TRUE(r.terminated);
    // The file was closed: the rollback could delete it (an open file that
    // does not share deletion cannot be deleted), and the one before too.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(fileexists(dest + L"\\" + widen(std::string(names[i])))) << names[i];
    EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
}

TEST(Engine, AnUninstallerCopyThatCannotBeWrittenFailsTheInstallation) {
    tfiveproduct product("copy");
    const std::wstring dest = freshfolder(L"copy");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, dest + L"-setup.exe", stored));
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    // The uninstaller is written to the Windows folder, as the expected message below shows.
    const std::wstring copy = std::wstring(windows) + L"\\wrenui.exe";
    // Another program holds the uninstaller without sharing.
    const bool existed = fileexists(copy);
    // OPEN_ALWAYS creates the file if it is missing. Share mode 0 makes the engine's write of it
    // fail.
    HANDLE held = CreateFileW(copy.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    toutcome r = runinstall({dest + L"-setup.exe", stored, dest, {}, {}});
    // Closed only after the run; the engine had to meet it held.
    CloseHandle(held);
    if (!existed) DeleteFileW(copy.c_str());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.donecalls, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(narrow(r.message), narrow(L"Unable to write the uninstaller (" + copy + L")"));
    // Without its uninstaller the product is not registered.
    EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
    // Unlike the extraction failures, this one allows progress to reach 90.
    for (int p : r.progress) EXPECT_LE(p, 90);
}

TEST(Engine, AJournalThatCannotBeWrittenFailsTheInstallationBeforeAnyChange) {
    tfiveproduct product("journal");
    const std::wstring dest = freshfolder(L"journal");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, dest + L"-setup.exe", stored));
    // A folder where the journal's file would go.
    const std::wstring journal = wren::journalpath(product.exename);
    // SHCreateDirectoryExW also creates the missing parent folders. ERROR_ALREADY_EXISTS is
    // accepted for a rerun that left the folder behind.
    const int made = SHCreateDirectoryExW(nullptr, journal.c_str(), nullptr);
    ASSERT_TRUE(made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS) << made;
    toutcome r = runinstall({dest + L"-setup.exe", stored, dest, {}, {}});
    // Removes only the last folder level, and only while it is empty.
    RemoveDirectoryW(journal.c_str());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.donecalls, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(narrow(r.message), narrow(L"Unable to write the installation journal (" + journal + L")"));
    // The journal is written before any file, so no entry may exist.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(fileexists(dest + L"\\" + widen(std::string(names[i])))) << names[i];
    EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
}

TEST(Engine, NamesThatLeaveTheInstallFolderAreRefusedBeforeAnythingIsWritten) {
    struct tname {
        std::u16string relfolder, filename;
        bool safe;
    };
    // Row i is entry i; safe is the expected result of extractentry. ".." inside a name, as in
    // "\dots..in", is accepted. Climbing components, a relfolder without a leading backslash
    // ("sibling" would join to "...\productsibling"), UNC or drive forms, forward slashes and
    // device names such as CON, nul.txt and com1 are refused.
    const std::vector<tname> table = {
        {u"", u"plain.txt", true},
        {u"\\deep\\er", u"ok.txt", true},
        {u"\\dots..in", u"name..txt", true},
        {u"\\..", u"x1.txt", false},
        {u"\\sub\\..\\..", u"x2.txt", false},
        {u"\\a/../..", u"x3.txt", false},
        {u"sibling", u"x4.txt", false},
        {u"\\\\server\\share", u"x5.txt", false},
        {u"\\C:\\abs", u"x6.txt", false},
        {u"", u"..\\x7.txt", false},
        {u"", u"a/x8.txt", false},
        {u"", u"C:x9.txt", false},
        {u"", u"CON", false},
        {u"", u"nul.txt", false},
        {u"\\com1", u"x10.txt", false},
        {u"", u"..", false},
        {u"", u". .", false},
        {u"\\. .", u"x11.txt", false},
    };
    wren::tsetupimage image;
    image.stub = stubimage();
    image.config = productconfig("Wrenlow Names", "wrennames.exe", L"\\Wrenlow Names");
    // Every entry gets the same 50 text bytes; only the names matter here.
    for (const auto& t : table) image.entries.push_back(memoryentry(t.relfolder, t.filename, textbytes(50, 1)));
    const std::wstring base = freshfolder(L"names");
    // Two levels below base, so "\..\x1.txt" would resolve to base\in\x1.txt, which is checked at
    // the end.
    const std::wstring dest = base + L"\\in\\product";
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(image, base + L"\\setup.exe", stored));

    // Opens the engine without running it, so entries are extracted one at a time on this thread,
    // in order.
    enginetest::topenedengine opened(stored, base + L"\\setup.exe", dest);
    ASSERT_TRUE(opened.opened);
    wren::tinstallengine& engine = opened.engine;
    ASSERT_EQ(engine.entrycount(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const bool written = engine.extractentry(i);
        EXPECT_EQ(written, table[i].safe) << narrow(widen(table[i].relfolder)) << " | " << narrow(widen(table[i].filename));
        if (!written) {
            // rfind with position 0 is a starts-with test on the refusal text.
            EXPECT_EQ(narrow(engine.message).rfind("Refused a file whose name leads outside the install folder (", 0), 0u)
                << narrow(engine.message);
        } else {
            // A successful extractentry leaves the message "Extracted".
            EXPECT_EQ(narrow(engine.message), "Extracted");
        }
    }
    // Only the safe names exist, all of them inside the install folder.
    EXPECT_TRUE(fileexists(dest + L"\\plain.txt"));
    EXPECT_TRUE(fileexists(dest + L"\\deep\\er\\ok.txt"));
    EXPECT_TRUE(fileexists(dest + L"\\dots..in\\name..txt"));
    for (const wchar_t* outside : {L"\\in\\x1.txt", L"\\x2.txt", L"\\x3.txt", L"\\in\\productsibling", L"\\x7.txt"})
        EXPECT_FALSE(fileexists(base + outside)) << narrow(outside);
}

TEST(Engine, WithoutDestinationFolderFilesGoToTheirAbsoluteFolders) {
    tfiveproduct product("absolute");
    const std::wstring base = freshfolder(L"absolute");
    for (int i = 0; i < 5; ++i) {
        // i % 2 alternates the entries between target0 and target1.
        std::wstring abs = base + L"\\target" + std::to_wstring(i % 2);
        product.image.entries[i].absfolder = std::u16string(abs.begin(), abs.end());
        // Set to show that relfolder is not used when the install folder is empty.
        product.image.entries[i].relfolder = u"\\ignored";
    }
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, base + L"\\setup.exe", stored));
    // An empty install folder makes each entry use its absfolder.
    toutcome r = runinstall({base + L"\\setup.exe", stored, L"", {}, {}});
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.failed) << narrow(r.message);
    for (int i = 0; i < 5; ++i) {
        auto bytes = readbytes(base + L"\\target" + std::to_wstring(i % 2) + L"\\" + widen(std::string(names[i])));
        EXPECT_TRUE(bytes && *bytes == product.data[i]) << names[i];
    }
    EXPECT_FALSE(fileexists(base + L"\\ignored"));
}

TEST(Engine, AnEncipheredArchiveNeedsAKey) {
    tfiveproduct product("cipher");
    // Setting a key when the file is built makes writesetup encipher the archive.
    product.image.options.key = "not built in";
    const std::wstring base = freshfolder(L"cipher");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, base + L"\\setup.exe", stored));

    // As shipped: no key, so nothing is written and the reason is given.
    toutcome r = runinstall({base + L"\\setup.exe", stored, base + L"\\nokey", {}, {}});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(narrow(r.message), "This setup file is encrypted; the installer holds no key to decipher it.");
    EXPECT_FALSE(fileexists(base + L"\\nokey\\one.txt"));

    // With a cipher state the chunks are deciphered before they are decoded.
    static wren::tcipherstate state;
    // The same 12 bytes given as options.key above.
    wren::setupcipher(state, reinterpret_cast<const std::uint8_t*>("not built in"), 12);
    // The fifth job member receives the engine before the run and installs the cipher state.
    toutcome k = runinstall({base + L"\\setup.exe", stored, base + L"\\key", {},
                             [](wren::tinstallengine& e) { e.setcipher(&state); }});
    ASSERT_TRUE(k.finished);
    EXPECT_FALSE(k.failed) << narrow(k.message);
    for (int i = 0; i < 5; ++i) {
        auto bytes = readbytes(base + L"\\key\\" + widen(std::string(names[i])));
        EXPECT_TRUE(bytes && *bytes == product.data[i]) << names[i];
    }
}

TEST(Engine, AFailedArchiveOpeningStillReportsAFailure) {
    tfiveproduct product("noarchive");
    // The config goes unwritten because no setup file is ever made; the path lies in a folder that
    // does not exist, so the archive cannot be opened.
    toutcome r = runinstall({L"C:\\no such folder\\setup.exe", product.image.config, freshfolder(L"noarchive"), {}, {}});
    EXPECT_FALSE(r.opened);
    ASSERT_TRUE(r.finished);
    // Even without an opened archive, the wizard gets one done call with the failure.
    EXPECT_EQ(r.donecalls, 1);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(narrow(r.message), "Unable to read the archive of the setup file");
    EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
}

TEST(Engine, OnlyTheChosenProductsEntriesAreInstalled) {
    tfiveproduct product("bundle");
    // Odd entries (two.bin, four.txt) get selector 3; even entries get 0.
    for (int i = 0; i < 5; ++i) product.image.entries[i].selector = i % 2 ? 3 : 0;
    const std::wstring base = freshfolder(L"bundle");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, base + L"\\setup.exe", stored));
    // hasbundle 3 selects the entries whose selector is 3: two of the five.
    stored.hasbundle = 3;  // the bundle record in force
    toutcome r = runinstall({base + L"\\setup.exe", stored, base + L"\\dest", {}, {}});
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.entries, 2u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fileexists(base + L"\\dest\\" + widen(std::string(names[i]))), i % 2 == 1) << names[i];

    // No entry for the chosen product: nothing extracted, the rest runs.
    stored.hasbundle = 7;
    toutcome none = runinstall({base + L"\\setup.exe", stored, base + L"\\none", {}, {}});
    ASSERT_TRUE(none.finished);
    EXPECT_FALSE(none.failed);
    EXPECT_EQ(none.entries, 0u);
    EXPECT_EQ(none.progress, (std::vector<int>{90, 95, 100}));
    EXPECT_TRUE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
}

}  // namespace

namespace {

TEST(Engine, ARefusedRegistryWriteIsPassedOver) {
    // A volatile key refuses lasting subkeys: every App Paths write of a
    // program below it is refused by the registry itself.
    const std::string volatilekey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Refused";
    HKEY key;
    // A volatile key lives only until the registry is unloaded; Windows refuses a non-volatile
    // subkey below it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, volatilekey.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY probe;
    // Probes that refusal with a lasting subkey before relying on it.
    const bool refuses = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (volatilekey + "\\probe").c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &probe, nullptr) != ERROR_SUCCESS;
    // This registry allowed the probe, so both keys are removed and the test is skipped.
    if (!refuses) {
        RegCloseKey(probe);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (volatilekey + "\\probe").c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, volatilekey.c_str());
        GTEST_SKIP() << "this registry accepts a lasting key below a volatile one";
    }

    tfiveproduct product("refused");
    // The backslash puts this product's App Paths key below the volatile key, so its creation is
    // refused.
    product.image.config.exename.assign("Refused\\wrenrefused.exe");
    const std::wstring base = freshfolder(L"refused");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, base + L"\\setup.exe", stored));
    toutcome r = runinstall({base + L"\\setup.exe", stored, base + L"\\dest", {}, {}});
    // Deleted after the run. The refused write left it without subkeys, which RegDeleteKeyA
    // requires.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, volatilekey.c_str());

    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.donecalls, 1);
    EXPECT_FALSE(r.failed);
    ASSERT_GE(r.progress.size(), 3u);
    // The last three progress steps still come, so the refusal did not end the run.
    EXPECT_EQ(std::vector<int>(r.progress.end() - 3, r.progress.end()), (std::vector<int>{90, 95, 100}));
    EXPECT_FALSE(regvalue(HKEY_LOCAL_MACHINE, apppaths("Refused\\wrenrefused.exe"), "Displayname"));
    // The steps after the refused writes still ran.
    EXPECT_EQ(regvalue(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion\\uninstall\\Wrenlow Failure refused",
                       "DisplayName")
                  .value_or("<missing>"),
              "Wrenlow Failure refused");
    wchar_t desktop[MAX_PATH];
    SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE);
    // So does the desktop shortcut.
    EXPECT_TRUE(fileexists(std::wstring(desktop) + L"\\Wrenlow Failure refused.lnk"));
}

}  // namespace

namespace {

TEST(Engine, WithoutDestinationOnlyPlainDrivePathsAreUsed) {
    struct trow {
        std::u16string absfolder;
        bool safe;
    };
    // Only plain drive paths are safe, with either slash. Relative paths, climbing, UNC,
    // device-namespace and pipe prefixes, device names and the empty string must be refused.
    const std::vector<trow> table = {
        {u"C:\\Program Files\\Wren", true}, {u"d:/data", true},          {u"relative\\folder", false},
        {u"C:\\a\\..\\..\\b", false},        {u"\\\\server\\share", false}, {u"\\\\?\\C:\\x", false},
        {u"\\\\.\\pipe\\x", false},          {u"C:\\nul\\x", false},        {u"", false},
    };
    for (const auto& row : table) {
        // Zeroed so that all fields except the two set below are empty.
        wren::tfileentry e{};
        wren::setarraytext(e.absfolder, row.absfolder);
        wren::setarraytext(e.filename, u"file.txt");
        std::wstring folder;
        // An empty install folder makes entrytargetfolder judge the entry's absfolder alone.
        EXPECT_EQ(wren::entrytargetfolder(L"", e, folder), row.safe) << narrow(widen(row.absfolder));
    }
}

// A GUI thread that serves only sent messages while it waits (as the
// silent run's does): the extraction goes on without it, and the form is
// shown where the extraction ended, then the steps after it.
TEST(Engine, TheExtractionDoesNotWaitForTheGuiThread) {
    // Binds the optional functions before the engine is used.
    wren::bindoptionalfunctions();
    tfiveproduct product("nowait");
    const std::wstring dest = freshfolder(L"nowait");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(product.image, dest + L"-setup.exe", stored));
    enginetest::topenedengine opened(stored, dest + L"-setup.exe", dest);
    ASSERT_TRUE(opened.opened);
    wren::tinstallengine& engine = opened.engine;
    const thost& host = opened.host;
    // Starts the engine's work, and WaitFor blocks up to 600000 ms, ten minutes, for it to end.
    // This thread pumps no messages meanwhile.
    engine.Resume();
    ASSERT_TRUE(engine.WaitFor(600000));
    EXPECT_EQ(host.donecalls, 1);
    EXPECT_FALSE(host.installfailed) << narrow(engine.message);
    // The host recorded no call arriving off the GUI thread.
    EXPECT_FALSE(host.offguithread);
    // The second file alone spans several chunks: a worker that waited for
    // the GUI thread after each would have shown each position.
    ASSERT_EQ(host.progress.size(), 4u);
    EXPECT_GT(host.progress[0], 0);
    EXPECT_LT(host.progress[0], 90);
    EXPECT_EQ(std::vector<int>(host.progress.begin() + 1, host.progress.end()), (std::vector<int>{90, 95, 100}));
    for (int i = 0; i < 5; ++i) {
        auto bytes = readbytes(dest + L"\\" + widen(std::string(names[i])));
        EXPECT_TRUE(bytes && *bytes == product.data[static_cast<std::size_t>(i)]) << names[i];
    }
}

}  // namespace

namespace {

// The archive is read in large pieces that hold many chunks: chunks that
// straddle two reads, many small files in one read, and files extracted in
// any order (back to an earlier file, the same file twice) still give every
// file's bytes.
TEST(Engine, FilesComeWholeInAnyOrderWhateverTheReadsCut) {
    struct tfile {
        std::size_t size;
        bool text;
    };
    // Three large files make the archive reads cut through chunks. Forty small files of 1000 +
    // 97*i bytes, 1000 to 4783, share single reads. The last one, 65536*17 + 5 bytes, needs 17
    // full chunks plus 5 bytes.
    std::vector<tfile> files = {{1500000, false}, {700000, true}, {2100000, false}};
    for (int i = 0; i < 40; ++i) files.push_back({static_cast<std::size_t>(1000 + 97 * i), i % 2 == 0});
    files.push_back({65536 * 17 + 5, false});
    wren::tsetupimage image;
    image.stub = stubimage();
    image.config = productconfig("Wrenlow Reads", "wrenreads.exe", L"\\Wrenlow Reads");
    std::vector<std::vector<std::uint8_t>> data;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A distinct seed per file, so no two files hold the same bytes.
        const auto seed = static_cast<std::uint32_t>(50 + i);
        data.push_back(files[i].text ? textbytes(files[i].size, seed) : noisebytes(files[i].size, seed));
        const std::string name = "f" + std::to_string(i) + ".dat";
        image.entries.push_back(memoryentry(u"", std::u16string(name.begin(), name.end()), data.back()));
    }
    const std::wstring base = freshfolder(L"reads");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(image, base + L"\\setup.exe", stored));

    enginetest::topenedengine opened(stored, base + L"\\setup.exe", base + L"\\dest");
    ASSERT_TRUE(opened.opened);
    wren::tinstallengine& engine = opened.engine;
    ASSERT_EQ(engine.entrycount(), files.size());
    // 3 + 40 + 1 = 44 files, so last is 43.
    const std::size_t last = files.size() - 1;
    // Goes back to earlier entries, repeats entry 0 at once, jumps to the last one, then runs
    // through 4 to 42 and ends with 2 again.
    std::vector<std::size_t> order = {2, 0, 0, last, 1, 3};
    for (std::size_t i = 4; i < last; ++i) order.push_back(i);
    order.push_back(2);
    for (std::size_t i : order) {
        const std::wstring path = base + L"\\dest\\f" + std::to_wstring(i) + L".dat";
        DeleteFileW(path.c_str());  // the engine replaces files only once it runs
        // Each extraction's bytes are compared with the original before the next one starts.
        ASSERT_TRUE(engine.extractentry(i)) << i << ": " << narrow(engine.message);
        auto bytes = readbytes(path);
        EXPECT_TRUE(bytes && *bytes == data[i]) << "file " << i;
    }
}

}  // namespace

namespace {

using cmfunittest::filestate;
using cmfunittest::tfilestate;

// Names in folder, for a listing without the set-aside copies.
std::vector<std::wstring> listing(const std::wstring& folder) {
    // Returns an empty list if the folder cannot be searched.
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        // Drops every name beginning with '.', which covers "." and "..". The sort makes the
        // comparison with an expected vector independent of search order.
        if (data.cFileName[0] != L'.') found.push_back(data.cFileName);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// An earlier installation's files that a failed or cancelled installation
// replaced are back as they were, byte for byte, with their attributes and
// times; the files it created and its journal are gone.
TEST(Engine, AFailedOrCancelledInstallationPutsBackTheFilesItReplaced) {
    // The first pass fails on a corrupted byte, the second is stopped by the user; both must
    // restore the earlier files.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        const std::string tag = cancel ? "putbackcancel" : "putbackfail";
        tfiveproduct product(tag);
        // Needed so that the changed byte makes the run fail with "File corrupt".
        product.image.options.checksums = true;
        const std::wstring base = freshfolder(widen(tag));
        const std::wstring dest = base + L"\\product";
        tpatcher patch{base + L"\\setup.exe", {}};
        ASSERT_TRUE(writesetup(product.image, patch.path, patch.config));
        if (!cancel) {
            // One changed byte in the third file's data.
            const std::int64_t at = patch.config.archiveoffset + patch.directory()[2].dataoffset + 12 + 40;
            auto file = readbytes(patch.path);
            ASSERT_TRUE(file);
            const std::uint8_t changed = static_cast<std::uint8_t>((*file)[static_cast<std::size_t>(at)] ^ 0x04);
            patch.write(at, &changed, 1);
        }
        // The earlier installation: the first two files, one of them hidden,
        // both with an old time.
        CreateDirectoryW(dest.c_str(), nullptr);
        // A fixed last-write time that a newly written file cannot have, so a restored time is
        // distinguishable.
        const FILETIME old{0x2468ace0u, 0x01c80000u};
        for (int i = 0; i < 2; ++i) {
            const std::wstring path = dest + L"\\" + widen(std::string(names[i]));
            HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(f, INVALID_HANDLE_VALUE);
            const std::string earlier = "earlier version of " + std::string(names[i]);
            DWORD done = 0;
            WriteFile(f, earlier.data(), static_cast<DWORD>(earlier.size()), &done, nullptr);
            // Only the last-write time is set; the creation and access times are left as they are.
            SetFileTime(f, nullptr, nullptr, &old);
            CloseHandle(f);
        }
        // The hidden attribute must come back too.
        SetFileAttributesW((dest + L"\\two.bin").c_str(), FILE_ATTRIBUTE_HIDDEN);
        // Snapshots both files before the run; the test compares against them afterwards.
        const tfilestate one = filestate(dest + L"\\one.txt"), two = filestate(dest + L"\\two.bin");

        // The callback returns true only when cancel is set and two.bin is in progress. In the
        // failing pass it never stops the run.
        tinstalljob job{patch.path, patch.config, dest,
                        [cancel](const wren::tinstallengine& e) {
                            // Inside the second, multi-chunk file, when cancelling.
                            const std::wstring& file = e.fileinprogress();
                            // The size check keeps substr from being called with a start before
                            // the string's beginning.
                            return cancel && file.size() >= 7 && file.substr(file.size() - 7) == L"two.bin";
                        },
                        {}};
        toutcome r = runinstall(job);
        ASSERT_TRUE(r.finished);
        if (cancel) {
            EXPECT_TRUE(r.cancelled);
            // A stop makes no done call; the failing pass expects the corrupt-file message
            // instead.
            EXPECT_EQ(r.donecalls, 0);
        } else {
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(narrow(r.message), "File corrupt");
        }
        EXPECT_TRUE(filestate(dest + L"\\one.txt") == one) << "one.txt is not as it was";
        EXPECT_TRUE(filestate(dest + L"\\two.bin") == two) << "two.bin is not as it was";
        // Only the two earlier files remain. Files created by the run, and copies set aside under
        // names that start with '.', must be gone.
        EXPECT_EQ(listing(dest), (std::vector<std::wstring>{L"one.txt", L"two.bin"}));
        // The journal is removed once the restore is done.
        EXPECT_FALSE(fileexists(wren::journalpath(product.exename))) << "the journal is left";
        EXPECT_FALSE(regkeyexists(HKEY_LOCAL_MACHINE, apppaths(product.exename)));
    }
}
