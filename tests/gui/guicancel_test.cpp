// Cancel during a large installation: the engine pauses while the question
// is open, goes on after No, and after Yes stops between two files; the
// program ends without a completion dialog and registers nothing.
#include <gtest/gtest.h>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

// Many files: the engine's time per file (creating, writing, closing) is
// what keeps the installation running long enough for the questions below
// on a fast machine too; the time per byte has become too short to count
// on. Two chunks each, so a file cut off between them shows.
constexpr int filecount = 1000;
constexpr std::size_t filesize = 128 << 10;

// Files of the installation that are there, and whether each is whole.
int countfiles(const std::wstring& folder, bool& allwhole) {
    int count = 0;
    allwhole = true;
    for (int i = 0; i < filecount; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW((folder + L"\\" + bulkname(i)).c_str(), GetFileExInfoStandard, &data)) continue;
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
    std::wstring setup = buildsetup(work, bulkimage(product("Wrenlow Bulk", "2.5", "guicancel.exe", u"\\Wrenlow Bulk"), filecount, filesize));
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

namespace {

// A window titled as the running product whose thread never handles a
// message again: asked to close, it never answers.
class thungproduct {
public:
    explicit thungproduct(const wchar_t* title) : title_(title) {
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &thungproduct::run, this, 0, nullptr);
        WaitForSingleObject(ready_, 10000);
    }
    ~thungproduct() {
        SetEvent(release_);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(ready_);
        CloseHandle(release_);
    }
    thungproduct(const thungproduct&) = delete;
    thungproduct& operator=(const thungproduct&) = delete;
    bool shown() const { return window_ != nullptr; }

private:
    static DWORD WINAPI run(void* parameter) {
        auto* self = static_cast<thungproduct*>(parameter);
        self->window_ = CreateWindowExW(0, L"STATIC", self->title_, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                        nullptr, nullptr, nullptr, nullptr);
        SetEvent(self->ready_);
        WaitForSingleObject(self->release_, INFINITE);  // no message is ever handled
        if (self->window_) DestroyWindow(self->window_);
        return 0;
    }
    const wchar_t* title_;
    HWND window_ = nullptr;
    HANDLE release_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
};

}  // namespace

// The running product hangs when asked to close: Cancel and Yes still end
// the installer within a few seconds, and no file is left cut off.
TEST(GuiCancel, ACancelEndsTheProcessEvenWhenTheProductHangs) {
    std::wstring work = workdir(L"cancel_hung");
    std::wstring destination = L"C:\\wrengui\\cancel_hung";
    removetree(destination);
    std::wstring setup = buildsetup(work, bulkimage(product("Wrenlow Hang", "1.0", "guihang.exe", u"\\Wrenlow Hang"), 24, filesize));
    ASSERT_FALSE(setup.empty());
    thungproduct hung(L"Wrenlow Hang (running)");
    ASSERT_TRUE(hung.shown());

    twizard wizard;
    ASSERT_TRUE(opendestination(wizard, setup));
    ASSERT_TRUE(wizard.type(formid::installpath, destination));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "installing"; }));

    // The engine is asking the product to close.
    ASSERT_TRUE(wizard.click(formid::cancel));
    guidriver::tdialog question = wizard.waitdialog();
    ASSERT_TRUE(question.handle);
    EXPECT_EQ(question.text, L"Are you sure you want to cancel this installation?");
    ASSERT_TRUE(wizard.answer(question, L"&Yes"));
    const DWORD start = GetTickCount();
    // A generous bound: the engine's steps end at once on a stop request,
    // the close request gives up after three seconds.
    EXPECT_TRUE(wizard.waitexit(10000)) << "the installer still runs 10 seconds after the cancel";
    EXPECT_LT(GetTickCount() - start, 10000u);
    wizard.kill();
    bool whole = true;
    countfiles(destination, whole);
    EXPECT_TRUE(whole) << "a file was cut off in the middle";
    EXPECT_FALSE(registered("guihang.exe"));
    removetree(destination);
}

// Cancel clicked once the product is being registered: the installation
// completes while the question is open, and Yes then shows its result
// instead of hiding a finished installation.
TEST(GuiCancel, AResultThatArrivedDuringTheQuestionIsShown) {
    std::wstring work = workdir(L"cancel_late");
    std::wstring destination = L"C:\\wrengui\\cancel_late";
    removetree(destination);
    std::wstring setup = buildsetup(work, bulkimage(product("Wrenlow Late", "1.0", "guilate.exe", u"\\Wrenlow Late"), 8, filesize));
    ASSERT_FALSE(setup.empty());

    twizard wizard;
    ASSERT_TRUE(opendestination(wizard, setup));
    ASSERT_TRUE(wizard.type(formid::installpath, destination));
    ASSERT_TRUE(wizard.click(formid::next));
    // 90 is the first step of the registration: from there on the engine
    // runs to its end.
    const DWORD start = GetTickCount();
    while (wizard.progress(formid::installprogress) < 90 && activepage(wizard) == "installing" &&
           GetTickCount() - start < 120000)
        Sleep(2);
    if (!wizard.click(formid::cancel)) GTEST_SKIP() << "the registration ended before Cancel could be clicked";
    guidriver::tdialog question = wizard.waitdialog();
    ASSERT_TRUE(question.handle);
    Sleep(2000);  // the registration ends meanwhile
    ASSERT_TRUE(wizard.answer(question, L"&Yes"));
    ASSERT_TRUE(wizard.waitfor([&] { return !wizard.running() || activepage(wizard) == "finish"; }, 30000));
    ASSERT_TRUE(wizard.running()) << "the finished installation was hidden";
    EXPECT_EQ(wizard.text(formid::finishtitle), L"Installation Completed!");
    EXPECT_EQ(buttons(wizard), "DHDE");
    EXPECT_TRUE(registered("guilate.exe"));
    bool whole = true;
    EXPECT_EQ(countfiles(destination, whole), 8);
    EXPECT_TRUE(whole);
    ASSERT_TRUE(wizard.click(formid::launch));
    ASSERT_TRUE(wizard.waitfor([&] { return !wizard.checked(formid::launch); }));
    ASSERT_TRUE(wizard.click(formid::finish));
    EXPECT_TRUE(wizard.waitexit());
    removetree(destination);
}
