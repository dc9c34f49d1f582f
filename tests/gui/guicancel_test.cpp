// Cancel during a large installation: the engine pauses while the question
// is open, goes on after No, and after Yes stops between two files; the
// program ends without a completion dialog and registers nothing.
#include <gtest/gtest.h>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

constexpr int filecount = 160;
constexpr std::size_t filesize = 1 << 20;

// Bytes that do not compress, different in every file.
std::vector<std::uint8_t> noise(std::uint32_t seed) {
    std::vector<std::uint8_t> data(filesize);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return data;
}

std::wstring filename(int i) { return L"part" + std::to_wstring(1000 + i) + L".bin"; }

// Files of the installation that are there, and whether each is whole.
int countfiles(const std::wstring& folder, bool& allwhole) {
    int count = 0;
    allwhole = true;
    for (int i = 0; i < filecount; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW((folder + L"\\" + filename(i)).c_str(), GetFileExInfoStandard, &data)) continue;
        ++count;
        if (data.nFileSizeLow != filesize || data.nFileSizeHigh != 0) allwhole = false;
    }
    return count;
}

bool registered(const char* exename) {
    HKEY key;
    std::string name = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exename;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

TEST(GuiCancel, NoGoesOnYesStopsBetweenFiles) {
    std::wstring work = workdir(L"cancel");
    std::wstring destination = L"C:\\wrengui\\cancel";
    removetree(destination);

    wren::tsetupimage image;
    image.config = product("Wrenlow Bulk", "2.5", "guicancel.exe", u"\\Wrenlow Bulk");
    image.options.compress = false;
    for (int i = 0; i < filecount; ++i) {
        std::wstring name = filename(i);
        image.entries.push_back(entry(u"", std::u16string(name.begin(), name.end()), noise(static_cast<std::uint32_t>(i))));
    }
    std::wstring setup = buildsetup(work, std::move(image));
    ASSERT_FALSE(setup.empty());
    ASSERT_FALSE(registered("guicancel.exe"));

    twizard wizard;
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.caption() == L"Wrenlow Bulk Installer - Wrenlow"; }));
    ASSERT_TRUE(wizard.click(formid::next));
    // Without a license the welcome page leads to the destination page.
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
    EXPECT_EQ(buttons(wizard), "EEEH");
    ASSERT_TRUE(wizard.type(formid::installpath, destination));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "installing"; }));
    EXPECT_EQ(buttons(wizard), "DDEH");
    EXPECT_EQ(wizard.text(formid::installinglabel), L"Installing Wrenlow Bulk...");
    bool whole = true;
    ASSERT_TRUE(wizard.waitfor([&] { return countfiles(destination, whole) >= 2; }, 60000));
    wizard.snapshot(L"install-4-installing");

    // The question holds the engine.
    ASSERT_TRUE(wizard.click(formid::cancel));
    guidriver::tdialog question = wizard.waitdialog();
    ASSERT_TRUE(question.handle);
    EXPECT_EQ(question.caption, L"Warning");
    EXPECT_EQ(question.text, L"Are you sure you want to cancel this installation?");
    EXPECT_EQ(question.buttons, (std::vector<std::wstring>{L"&Yes", L"&No"}));
    EXPECT_TRUE(question.hasicon);
    Sleep(500);  // the file being written is finished first
    int paused = countfiles(destination, whole);
    int position = wizard.progress(formid::installprogress);
    Sleep(2000);
    EXPECT_EQ(countfiles(destination, whole), paused) << "the engine went on while the question was open";
    EXPECT_EQ(wizard.progress(formid::installprogress), position);
    ASSERT_LT(paused, filecount) << "the installation was too quick to be cancelled";
    wizard.snapshot(L"install-4-cancel-question");

    // No: everything goes on as before.
    ASSERT_TRUE(wizard.answer(question, L"&No"));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.dialogs().empty(); }));
    EXPECT_EQ(activepage(wizard), "installing");
    EXPECT_EQ(buttons(wizard), "DDEH");
    EXPECT_EQ(wizard.text(formid::installinglabel), L"Installing Wrenlow Bulk...");
    ASSERT_TRUE(wizard.waitfor([&] { return countfiles(destination, whole) > paused + 1; }, 60000));

    // Yes: the engine stops after the file it is writing; no dialog follows.
    ASSERT_TRUE(wizard.click(formid::cancel));
    question = wizard.waitdialog();
    ASSERT_TRUE(question.handle);
    EXPECT_EQ(question.text, L"Are you sure you want to cancel this installation?");
    ASSERT_TRUE(wizard.answer(question, L"&Yes"));
    bool seendialog = false;
    bool ended = wizard.waitfor(
        [&] {
            auto boxes = wizard.dialogs();
            if (!boxes.empty() && boxes.front().handle != question.handle) seendialog = true;
            return !wizard.running();
        },
        60000);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(seendialog);
    int left = countfiles(destination, whole);
    EXPECT_LT(left, filecount);
    EXPECT_TRUE(whole) << "a file was cut off in the middle";
    EXPECT_FALSE(registered("guicancel.exe"));
    removetree(destination);
}
