// The stored-name rules as the installer applies them: where each name of
// the shared table (which the tool's tests read too) would be written, and
// a real extraction of every one of them by the engine.
#include <gtest/gtest.h>
#include <windows.h>

#include "installengine/entrypath.h"
#include "installengine/installengine.h"
#include "support/engine_host.h"
#include "support/engine_probe.h"
#include "tests/shared/entrynames.h"

namespace {

using entrynames::rows;
using namespace enginetest;

std::string show(const std::u16string& name) {
    std::string out = "\"";
    for (char16_t c : name) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out + "\"";
}

std::u16string rowfolder(std::size_t i) {
    std::u16string folder = u"\\row";
    for (char digit : std::to_string(i)) folder += static_cast<char16_t>(digit);
    return folder;
}

TEST(EntryNames, TargetFoldersFollowTheTable) {
    for (const auto& row : rows) {
        const std::u16string name = row.name;
        std::wstring folder;
        wren::tfileentry e{};
        wren::setarraytext(e.filename, name);
        EXPECT_EQ(wren::entrytargetfolder(L"C:\\dest", e, folder), row.installs) << show(name);
        if (!entrynames::folderpart(row)) continue;
        wren::setarraytext(e.filename, u"f.txt");
        wren::setarraytext(e.relfolder, u"\\sub\\" + name);
        EXPECT_EQ(wren::entrytargetfolder(L"C:\\dest", e, folder), row.installs) << "folder " << show(name);
        if (row.installs) {
            EXPECT_EQ(folder, L"C:\\dest\\sub\\" + widen(name) + L"\\");
        }
        // Without a destination the entry's absolute folder is used.
        wren::setarraytext(e.absfolder, u"C:\\sub\\" + name);
        EXPECT_EQ(wren::entrytargetfolder(L"", e, folder), row.installs) << "absolute folder " << show(name);
    }
}

// Every name is extracted into a folder of its own below the destination:
// the refused ones leave nothing behind; the ones Windows accepts are
// written; for the rest (characters and endings Windows refuses or drops)
// the installer does not refuse them itself and Windows decides.
TEST(EntryNames, TheEngineWritesExactlyTheNamesItAccepts) {
    wren::tsetupimage image;
    image.stub = stubimage();
    image.config = productconfig("Wrenlow Entry Names", "wrenentrynames.exe", L"\\Wrenlow Entry Names");
    for (std::size_t i = 0; i < std::size(rows); ++i)
        image.entries.push_back(memoryentry(rowfolder(i), rows[i].name, textbytes(40, static_cast<std::uint32_t>(i))));
    const std::wstring base = freshfolder(L"entrynames");
    const std::wstring dest = base + L"\\in\\product";
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(image, base + L"\\setup.exe", stored));

    enginetest::topenedengine opened(stored, base + L"\\setup.exe", dest);
    ASSERT_TRUE(opened.opened);
    wren::tinstallengine& engine = opened.engine;
    ASSERT_EQ(engine.entrycount(), std::size(rows));
    const std::wstring refused = L"Refused a file whose name leads outside the install folder (";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(show(row.name));
        const std::wstring folder = dest + widen(rowfolder(i));
        const bool written = engine.extractentry(i);
        if (!row.installs) {
            EXPECT_FALSE(written);
            EXPECT_EQ(engine.message.rfind(refused, 0), 0u);
            EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing is created";
        } else if (row.builds) {
            EXPECT_TRUE(written);
            auto bytes = readbytes(folder + L"\\" + widen(std::u16string(row.name)));
            EXPECT_TRUE(bytes && *bytes == textbytes(40, static_cast<std::uint32_t>(i)));
        } else {
            EXPECT_NE(engine.message.rfind(refused, 0), 0u);
        }
    }
    // Nothing landed beside the install folder.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((base + L"\\in\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int others = 0;
    do {
        const std::wstring n = found.cFileName;
        if (n != L"." && n != L".." && n != L"product") ++others;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(others, 0);
}

}  // namespace
