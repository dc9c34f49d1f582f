// File helpers on real files, through the wide and the 8-bit Windows calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "cmfunit/failure.h"
#include "cmfunit/files.h"
#include "cmfunit/filesource.h"
#include "cmfunit/optional.h"
#include "cmfunit/strings.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;
using cmfunittest::readwhole;
using cmfunittest::writewhole;

constexpr std::int64_t gib = 1024LL * 1024 * 1024;

// Each test runs once with the wide calls and once with the 8-bit calls; the
// folder name holds a letter outside ASCII that the 8-bit code page carries.
class FileHelpers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        bindoptionalfunctions();
        root = cmfunittest::freshfolder(std::wstring(GetParam() ? L"files-wide-" : L"files-ansi-") + L"\u00e9");
    }
    void TearDown() override { cmfunittest::removetree(root); }

    std::wstring path(const std::wstring& name) const { return root + L"\\" + name; }

    cmfunittest::tforcedversion version{GetParam(), GetParam()};
    cmfunittest::tsavedoptionals optionals;
    std::wstring root;
};

TEST_P(FileHelpers, ForceDirsCreatesEveryMissingFolder) {
    const std::wstring deep = path(L"a\\b\\c");
    EXPECT_FALSE(direxists(path(L"a")));
    EXPECT_TRUE(forcedirs(deep));
    for (const wchar_t* folder : {L"a", L"a\\b", L"a\\b\\c"}) EXPECT_TRUE(direxists(path(folder))) << folder;
    EXPECT_TRUE(forcedirs(deep)) << "an existing folder";

    // A trailing backslash makes the folder its own parent.
    EXPECT_TRUE(forcedirs(path(L"x\\y\\")));
    EXPECT_TRUE(direxists(path(L"x\\y")));

    writewhole(path(L"file"), "x");
    EXPECT_FALSE(forcedirs(path(L"file"))) << "a file of that name is in the way";
    EXPECT_FALSE(forcedirs(path(L"file\\sub")));
}

TEST_P(FileHelpers, DirExists) {
    writewhole(path(L"file.txt"), "x");
    CreateDirectoryW(path(L"sub").c_str(), nullptr);
    const struct {
        std::wstring path;
        bool want;
    } cases[] = {
        {L"C:", true},
        {L"C:\\", true},
        {L"Q:\\", true},  // a drive is taken on trust, mapped or not
        {root, true},
        {path(L"sub"), true},
        {path(L"sub\\"), true},
        {path(L"file.txt"), false},
        {path(L"missing"), false},
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(direxists(c.path), c.want) << "'" << toansi(c.path) << "'";
}

TEST_P(FileHelpers, FileExistsSkipsFoldersAndDeviceNames) {
    writewhole(path(L"file.txt"), "x");
    CreateDirectoryW(path(L"sub").c_str(), nullptr);
    EXPECT_TRUE(fileexists(path(L"file.txt")));
    EXPECT_FALSE(fileexists(path(L"sub")));
    EXPECT_FALSE(fileexists(path(L"missing.txt")));
    EXPECT_FALSE(fileexists(path(L"com3")));
    EXPECT_FALSE(fileexists(L"Aux"));

    // Names outside the reserved list get the normal query: a real file of
    // that name is found. Wine keeps some of them as devices; those cannot
    // be created as files and are left out.
    int checked = 0;
    for (const wchar_t* name : {L"LPT0", L"COM5", L"PRN"}) {
        HANDLE file = CreateFileW(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(path(name).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) continue;
        FindClose(search);
        ++checked;
        EXPECT_TRUE(fileexists(path(name))) << toansi(name);
    }
    if (checked == 0) GTEST_SKIP() << "Wine creates none of LPT0, COM5, PRN as plain files";
}

TEST_P(FileHelpers, CreateWriteReplacesAndCreatesFolders) {
    const std::wstring file = path(L"new\\folder\\out.bin");
    tfilehandle out;
    ASSERT_TRUE(createwrite(out, file));
    EXPECT_EQ(out.mode, 1);
    EXPECT_TRUE(filewrite(out, "first contents", 14));
    fileclose(out);
    EXPECT_EQ(readwhole(file), "first contents");

    ASSERT_TRUE(createwrite(out, file));
    EXPECT_TRUE(filewrite(out, "2nd", 3));
    fileclose(out);
    EXPECT_EQ(readwhole(file), "2nd");

    tfilehandle in;
    ASSERT_TRUE(openread(in, file));
    EXPECT_EQ(in.mode, 0);
    fileclose(in);

    EXPECT_FALSE(createwrite(out, path(L"bad\\name?.bin")));
}

TEST_P(FileHelpers, OpenReadFailsOnMissingAndUnsharedFiles) {
    // A failed open leaves the record alone: it still holds the file it had.
    writewhole(path(L"held.bin"), "held");
    tfilehandle in;
    ASSERT_TRUE(openread(in, path(L"held.bin")));
    const HANDLE held = in.handle.get();
    in.mode = 7;
    EXPECT_FALSE(openread(in, path(L"missing")));
    EXPECT_EQ(in.handle.get(), held) << "a failed open leaves the record alone";
    EXPECT_EQ(in.mode, 7);
    char buffer[4] = {};
    std::uint32_t count = 4;
    EXPECT_EQ(filereadat(in, buffer, count, 0), 4u) << "the file it held is still open";
    fileclose(in);

    // Our own writer shares nothing, and neither does another program's
    // handle opened for writing without read sharing.
    tfilehandle out;
    ASSERT_TRUE(createwrite(out, path(L"busy.bin")));
    EXPECT_FALSE(openread(in, path(L"busy.bin")));
    fileclose(out);

    HANDLE other = CreateFileW(path(L"busy.bin").c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(openread(in, path(L"busy.bin")));
    CloseHandle(other);
    EXPECT_TRUE(openread(in, path(L"busy.bin")));
    fileclose(in);
}

// A file record owns its file: it closes it at the end of its scope, on a
// successful open of another file, and only once.
TEST_P(FileHelpers, ARecordClosesItsFileOnce) {
    {
        tfilehandle out;
        ASSERT_TRUE(createwrite(out, path(L"scoped.bin")));  // shares nothing
    }
    tfilehandle file;
    ASSERT_TRUE(openread(file, path(L"scoped.bin"))) << "closed at the end of its scope";

    ASSERT_TRUE(createwrite(file, path(L"other.bin")));
    tfilehandle again;
    EXPECT_TRUE(openread(again, path(L"scoped.bin"))) << "opening another file closes the one held";
    EXPECT_FALSE(openread(again, path(L"other.bin"))) << "the new one is held, unshared";

    fileclose(file);
    EXPECT_FALSE(file.handle.isopen());
    EXPECT_TRUE(openread(again, path(L"other.bin")));
    clearlastfailure();
    fileclose(file);
    EXPECT_EQ(lastfailure().code, 0u) << "a second close closes nothing";
}

TEST_P(FileHelpers, ReadsCountWhatArrives) {
    writewhole(path(L"data.bin"), "0123456789");
    tfilehandle in;
    ASSERT_TRUE(openread(in, path(L"data.bin")));
    EXPECT_EQ(filesize(in), 10);
    EXPECT_EQ(filepos(in), 0);
    EXPECT_FALSE(fileeof(in));

    char buffer[16] = {};
    std::uint32_t count = 4;
    EXPECT_EQ(fileread(in, buffer, count), 4u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(filepos(in), 4);

    count = 16;
    EXPECT_EQ(filereadat(in, buffer, count, 7), 3u) << "a read that reaches the end";
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_TRUE(fileeof(in));

    count = 5;
    EXPECT_EQ(filereadat(in, buffer, count, 100), 0u) << "behind the end";
    EXPECT_EQ(count, 0u);

    count = 5;
    EXPECT_EQ(filereadat(in, buffer, count, -1), 0u) << "a seek that fails";
    EXPECT_EQ(count, 5u) << "the count stays as asked";

    // Writing to a handle opened for reading fails.
    EXPECT_FALSE(filewrite(in, "x", 1));
    fileclose(in);
}

TEST_P(FileHelpers, CreateWriteReplacesHiddenAndSystemFiles) {
    // Windows refuses CREATE_ALWAYS over such a file unless the attributes
    // are cleared first; Wine replaces it either way but keeps the old
    // attributes on the new file, which is what this shows under Wine.
    for (DWORD attributes : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE}) {
        SCOPED_TRACE(attributes);
        writewhole(path(L"kept.dat"), "old contents");
        ASSERT_TRUE(SetFileAttributesW(path(L"kept.dat").c_str(), attributes));
        tfilehandle out;
        ASSERT_TRUE(createwrite(out, path(L"kept.dat")));
        EXPECT_TRUE(filewrite(out, "new", 3));
        fileclose(out);
        EXPECT_EQ(readwhole(path(L"kept.dat")), "new");
        const DWORD now = GetFileAttributesW(path(L"kept.dat").c_str());
        EXPECT_EQ(now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u) << now;
        SetFileAttributesW(path(L"kept.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_P(FileHelpers, AttributesOfAnOpenFileThroughItsHandle) {
    tfilehandle out;
    ASSERT_TRUE(createwrite(out, path(L"open.bin")));
    EXPECT_EQ(fileattributes(out), GetFileAttributesW(path(L"open.bin").c_str())) << "a new file";
    ASSERT_TRUE(SetFileAttributesW(path(L"open.bin").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(fileattributes(out), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE}) << "changed while open";
    fileclose(out);
    EXPECT_EQ(fileattributes(out), INVALID_FILE_ATTRIBUTES) << "no file";

    // Without the call (before Windows Vista) nothing is claimed: the
    // extraction then sets the packed attributes through the path.
    ASSERT_TRUE(openread(out, path(L"open.bin")));
    optionalfunctions.GetFileInformationByHandleEx = nullptr;
    EXPECT_EQ(fileattributes(out), INVALID_FILE_ATTRIBUTES);
}

TEST_P(FileHelpers, SourceReadsNothingWhereTheSeekOrReadFails) {
    writewhole(path(L"source.bin"), "0123456789");
    tfilehandle in;
    ASSERT_TRUE(openread(in, path(L"source.bin")));
    thandlesource source(in);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(source.readat(6, buffer, 8), 4u) << "up to the end";
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(source.readat(20, buffer, 8), 0u) << "behind the end";
    EXPECT_EQ(source.readat(-1, buffer, 8), 0u);
    // Without the 64-bit calls a seek to 2 GiB fails: no stale bytes count.
    optionalfunctions.SetFilePointerEx = nullptr;
    EXPECT_EQ(source.readat(2 * gib, buffer, 8), 0u) << "a seek that fails";
    EXPECT_EQ(source.readat(2, buffer, 2), 2u);
    fileclose(in);

    // A handle that cannot read.
    tfilehandle out;
    ASSERT_TRUE(createwrite(out, path(L"writeonly.bin")));
    ASSERT_TRUE(filewrite(out, "abc", 3));
    thandlesource writeonly(out);
    EXPECT_EQ(writeonly.readat(0, buffer, 3), 0u) << "a read that fails";
    fileclose(out);
}

TEST_P(FileHelpers, FailedReadSetsCountToZero) {
    tfilehandle out;
    ASSERT_TRUE(createwrite(out, path(L"writeonly.bin")));
    char buffer[4];
    std::uint32_t count = 4;
    EXPECT_EQ(fileread(out, buffer, count), 0u);
    EXPECT_EQ(count, 0u);
    fileclose(out);
}

TEST_P(FileHelpers, AttributesRemoveFileAndRemoveDir) {
    writewhole(path(L"f.txt"), "x");
    setattributes(path(L"f.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(GetFileAttributesW(path(L"f.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(removefile(path(L"f.txt"))) << "read-only";
    setattributes(path(L"f.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(removefile(path(L"f.txt")));
    EXPECT_FALSE(fileexists(path(L"f.txt")));
    EXPECT_FALSE(removefile(path(L"f.txt")));

    forcedirs(path(L"d\\e"));
    EXPECT_FALSE(removedir(path(L"d"))) << "not empty";
    EXPECT_TRUE(removedir(path(L"d\\e")));
    EXPECT_TRUE(removedir(path(L"d")));
    EXPECT_FALSE(direxists(path(L"d")));
}

// A file past 4 GiB, sparse on the Linux side: data written at 4 GiB + 10.
TEST_P(FileHelpers, PositionsBeyond4GiB) {
    ASSERT_NE(optionalfunctions.SetFilePointerEx, nullptr);
    const std::int64_t beyond = 4 * gib + 10;
    tfilehandle out;
    ASSERT_TRUE(createwrite(out, path(L"big.bin")));
    ASSERT_TRUE(fileseek(out, beyond));
    EXPECT_EQ(filepos(out), beyond);
    ASSERT_TRUE(filewrite(out, "tail", 4));
    fileclose(out);

    tfilehandle in;
    ASSERT_TRUE(openread(in, path(L"big.bin")));
    EXPECT_EQ(filesize(in), beyond + 4);
    char buffer[8] = {};
    std::uint32_t count = 8;
    EXPECT_EQ(filereadat(in, buffer, count, beyond), 4u);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_TRUE(fileeof(in));

    // Without the 64-bit calls: seeks from 2^31 fail and leave the position,
    // the size is the low 32 bits of the real one.
    optionalfunctions.SetFilePointerEx = nullptr;
    optionalfunctions.GetFileSizeEx = nullptr;
    ASSERT_TRUE(fileseek(in, 6));
    EXPECT_FALSE(fileseek(in, 2 * gib));
    EXPECT_FALSE(fileseek(in, beyond));
    EXPECT_FALSE(fileseek(in, 4 * gib - 1));
    EXPECT_FALSE(fileseek(in, -1));
    EXPECT_EQ(filepos(in), 6);
    EXPECT_EQ(filesize(in), 14);
    EXPECT_TRUE(fileseek(in, 2 * gib - 1)) << "the last position a 32-bit seek reaches";
    EXPECT_EQ(filepos(in), 2 * gib - 1);

    count = 4;
    EXPECT_EQ(filereadat(in, buffer, count, beyond), 0u);
    EXPECT_EQ(count, 4u);
    fileclose(in);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileHelpers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "wide" : "ansi"; });

TEST(DeviceNames, ReservedNamesOnly) {
    const struct {
        const char* path;
        bool want;
    } cases[] = {
        {"COM1", true}, {"com4", true},  {"LPT1", true},        {"lpt9", true},        {"Aux", true},
        {"AUX", true},  {"COM5", false}, {"CON", false},        {"PRN", false},        {"NUL", false},
        {"LP", false},  {"", false},     {"AUX.txt", false},    {"C:\\x\\com3", true}, {"C:\\x\\COM4", true},
        {"C:\\x\\COM5", false},          {"C:\\x\\lpt1", true}, {"C:\\x\\LPT0", false}, {"C:\\x\\aux", true},
        {"C:\\x\\PRN", false},           {"C:\\x\\auxx", false}, {"C:\\xcom3", false},  {"\\COM3", true},
        {"C:\\x\\com3.txt", false},   {"\\AUX", true},       {"\\LPT", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isdevicename(c.path), c.want) << "'" << c.path << "'";
}

}  // namespace
