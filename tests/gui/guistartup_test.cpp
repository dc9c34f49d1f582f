// Every start-up failure shows exactly one error box and then the program
// ends, with no page of the wizard usable.
#include <gtest/gtest.h>

#include <cstring>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

enum class tdamage { none, truncated, certificatebeforerecords, renamedwhilestarting, changeddirectory };

struct tstartcase {
    const char* name;
    tdamage damage;
    bool barestub;  // the installer without any setup data
    const wchar_t* arguments;
    const wchar_t* message;  // nullptr: "Unable to find Setup Files in " + path
};

const tstartcase startcases[] = {
    {"truncated", tdamage::truncated, false, L"",
     L"This setup file was not downloaded completely.\nTry downloading the file again."},
    {"directory_entry_changed", tdamage::changeddirectory, false, L"",
     L"This setup file was not downloaded completely.\nTry downloading the file again."},
    {"certificate_table_before_records", tdamage::certificatebeforerecords, false, L"",
     L"Unable to read from setup file!"},
    {"file_gone", tdamage::renamedwhilestarting, false, L"", nullptr},
    {"bare_installer", tdamage::none, true, L"",
     L"This setup file was not downloaded completely.\nTry downloading the file again."},
    {"ui_in_other_case_is_install_mode", tdamage::none, true, L"-UI guisample.exe",
     L"This setup file was not downloaded completely.\nTry downloading the file again."},
    {"uninstall_without_program", tdamage::none, true, L"-ui", L"Could not find uninstall information for this program."},
    {"uninstall_unknown_program", tdamage::none, true, L"-ui wrenguinotinstalled.exe",
     L"Could not find uninstall information for this program."},
};

// Points data-directory entry 4 (the certificate table) of the image at a
// place in front of the records, as if a signature started there.
void movecertificatetable(std::vector<std::uint8_t>& bytes) {
    std::uint32_t pe = 0;
    std::memcpy(&pe, &bytes[60], 4);
    std::size_t optional = pe + 24;
    std::uint16_t magic = 0;
    std::memcpy(&magic, &bytes[optional], 2);
    std::size_t entry = optional + (magic == 0x20b ? 144 : 128);
    std::uint32_t offset = 0x400, size = 8;
    std::memcpy(&bytes[entry], &offset, 4);
    std::memcpy(&bytes[entry + 4], &size, 4);
}

class GuiStartup : public testing::TestWithParam<tstartcase> {};

TEST_P(GuiStartup, OneErrorBoxThenTheProgramEnds) {
    const tstartcase& c = GetParam();
    std::wstring work = workdir(L"startup_" + widen(c.name));
    std::wstring setup;
    if (c.barestub) {
        setup = work + L"\\wrenlow.exe";
        ASSERT_TRUE(writebytes(setup, readbytes(builddir() + L"\\setup\\wrenlow.exe")));
    } else {
        wren::tsetupimage image;
        image.config = product("Wrenlow Sample", "1.0", "guistartup.exe", u"\\Wrenlow Startup");
        image.entries = samplefiles(u"guistartup.exe");
        setup = buildsetup(work, image);
        ASSERT_FALSE(setup.empty());
        std::vector<std::uint8_t> bytes = readbytes(setup);
        if (c.damage == tdamage::truncated) bytes.resize(bytes.size() - 20000);
        if (c.damage == tdamage::certificatebeforerecords) movecertificatetable(bytes);
        // One letter of the last file's name (no license, no bundle: the
        // directory's trailer ends where the main record begins).
        if (c.damage == tdamage::changeddirectory)
            bytes[bytes.size() - wren::configsize - sizeof(wren::tarchivetrailer) - sizeof(wren::tfileentry) + 8] ^= 0x01;
        ASSERT_TRUE(writebytes(setup, bytes));
    }

    twizard wizard;
    bool suspended = c.damage == tdamage::renamedwhilestarting;
    ASSERT_TRUE(wizard.start(setup, c.arguments, suspended));
    if (suspended) {
        ASSERT_TRUE(MoveFileW(setup.c_str(), (setup + L".moved").c_str()));
        wizard.resume();
    }
    std::wstring expected = c.message ? std::wstring(c.message) : L"Unable to find Setup Files in " + setup;

    guidriver::tdialog box = wizard.waitdialog();
    ASSERT_TRUE(box.handle) << "no error box";
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_TRUE(box.hasicon);
    // Nothing of the wizard can be used meanwhile.
    HWND form = wizard.waitform(500);
    if (form) {
        EXPECT_EQ(wizard.caption(), L"Wrenlow");
        EXPECT_FALSE(IsWindowEnabled(form) && wizard.enabled(formid::next));
    }
    if (std::string(c.name) == "truncated") wizard.snapshot(L"startup-error");

    ASSERT_TRUE(wizard.answer(box, L"OK"));
    bool another = false;
    bool ended = wizard.waitfor(
        [&] {
            for (const auto& other : wizard.dialogs())
                if (other.handle != box.handle) another = true;
            return !wizard.running();
        },
        20000);
    EXPECT_TRUE(ended) << "the program did not end";
    EXPECT_FALSE(another) << "a second box appeared";
}

INSTANTIATE_TEST_SUITE_P(Failures, GuiStartup, testing::ValuesIn(startcases),
                         [](const testing::TestParamInfo<tstartcase>& param) { return std::string(param.param.name); });

}  // namespace
