// Failures after the destination page: an archive directory that cannot be
// read, an installation that fails, a file whose bytes differ from its
// checksum. Each shows one error box, and the program ends without a finish
// page.
#include <gtest/gtest.h>

#include <cstring>

#include "guisupport.h"
#include "setupdata/archive.h"

using namespace guitest;
using guidriver::twizard;

namespace {

struct tfailurecase {
    const char* name;
    bool breakdirectory;        // the trailer's entry count is impossible (in a file without
                                // checksums, which the start-up check would refuse)
    bool changethirdfile;       // one byte of the third file's chunk data is changed
    const wchar_t* destination;
    const wchar_t* prefix;      // the box's text begins with this ...
    const wchar_t* whole;       // ... or is exactly this (when set)
};

const tfailurecase failurecases[] = {
    {"directory_unreadable", true, false, L"C:\\wrengui\\failure", nullptr, L"Problem accessing setup data. ()"},
    {"folder_cannot_be_created", false, false, L"Q:\\wrengui\\nodrive",
     L"An error occurred during the installation process. (", nullptr},
    {"third_file_changed", false, true, L"C:\\wrengui\\changed", nullptr,
     L"An error occurred during the installation process. (File corrupt)"},
};

class GuiFailure : public testing::TestWithParam<tfailurecase> {};

TEST_P(GuiFailure, OneErrorBoxThenTheProgramEnds) {
    const tfailurecase& c = GetParam();
    std::wstring work = workdir(L"failure_" + widen(c.name));
    wren::tsetupimage image;
    image.config = product("Wrenlow Sample", "1.0", "guifailure.exe", u"\\Wrenlow Failure");
    image.entries = samplefiles(u"guifailure.exe");
    image.options.checksums = !c.breakdirectory;
    std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());
    if (c.breakdirectory) {
        // Unsigned, no license, no bundle: the trailer ends where the main
        // record begins.
        std::vector<std::uint8_t> data = readbytes(setup);
        std::int32_t count = 0x7FFFFFFF;
        std::memcpy(&data[data.size() - wren::configsize - 4], &count, 4);
        ASSERT_TRUE(writebytes(setup, data));
    }
    if (c.changethirdfile) {
        std::vector<std::uint8_t> data = readbytes(setup);
        wren::tmemorysource source(data.data(), data.size());
        wren::tsetupconfig config;
        std::memcpy(&config, &data[data.size() - wren::configsize], sizeof config);
        wren::tarchiveheader header;
        wren::tarchivetrailer trailer;
        std::vector<wren::tfileentry> entries;
        ASSERT_TRUE(wren::readdirectory(source, config.archiveoffset, config.licenseoffset, header, trailer, entries));
        ASSERT_EQ(entries.size(), 3u);
        data[static_cast<std::size_t>(config.archiveoffset + entries[2].dataoffset) + sizeof(wren::tchunkheader) + 2] ^=
            0x08;
        ASSERT_TRUE(writebytes(setup, data));
    }

    twizard wizard;
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.caption() == L"Wrenlow Sample Installer - Wrenlow"; }));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
    ASSERT_TRUE(wizard.type(formid::installpath, c.destination));
    ASSERT_TRUE(wizard.click(formid::next));

    guidriver::tdialog box = wizard.waitdialog(60000);
    ASSERT_TRUE(box.handle) << "no error box";
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    if (c.whole) {
        EXPECT_EQ(box.text, c.whole);
    }
    if (c.prefix) {
        EXPECT_EQ(box.text.rfind(c.prefix, 0), 0u) << std::string(box.text.begin(), box.text.end());
        EXPECT_EQ(box.text.back(), L')');
        EXPECT_GT(box.text.size(), std::wcslen(c.prefix) + 1) << "the reason is missing";
    }
    EXPECT_EQ(activepage(wizard), "installing");
    if (c.breakdirectory) wizard.snapshot(L"install-error");

    ASSERT_TRUE(wizard.answer(box, L"OK"));
    bool another = false, finished = false;
    bool ended = wizard.waitfor(
        [&] {
            for (const auto& other : wizard.dialogs())
                if (other.handle != box.handle) another = true;
            if (activepage(wizard) == "finish") finished = true;
            return !wizard.running();
        },
        20000);
    EXPECT_TRUE(ended) << "the program did not end";
    EXPECT_FALSE(another) << "a second box appeared";
    EXPECT_FALSE(finished) << "the finish page was shown";
    if (c.changethirdfile) {
        EXPECT_EQ(GetFileAttributesW((std::wstring(c.destination) + L"\\docs\\changes.txt").c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << "the damaged file is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, GuiFailure, testing::ValuesIn(failurecases),
                         [](const testing::TestParamInfo<tfailurecase>& param) { return std::string(param.param.name); });

}  // namespace
