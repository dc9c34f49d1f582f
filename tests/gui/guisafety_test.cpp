// Keys and clicks that must leave a working wizard, and folders the wizard
// and the uninstaller refuse: a destination the uninstaller would refuse,
// Escape, Enter and Tab in the license text, the focus after a message box
// and after the folder chooser, Alt+F4 on the finish page, the bundle's own
// folder after "Change...", a readme in a folder whose name the 8-bit code
// page cannot hold, a refused install folder in the uninstaller and a
// cancel confirmed while the uninstall starts.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

constexpr int choosercancel = 1001;  // the chooser's Cancel; its OK is IDOK

std::wstring shellfolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::string apppaths(const std::string& exename) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exename;
}

bool keyexists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// The installer keeps the install folder as four letters per UTF-16 unit.
bool setinstallfolder(const std::string& exename, const std::wstring& folder) {
    std::string encoded;
    for (wchar_t c : folder)
        for (int shift = 12; shift >= 0; shift -= 4) encoded += static_cast<char>('A' + ((c >> shift) & 15));
    return RegSetKeyValueA(HKEY_LOCAL_MACHINE, apppaths(exename).c_str(), "Path", REG_SZ, encoded.c_str(),
                           static_cast<DWORD>(encoded.size() + 1)) == ERROR_SUCCESS;
}

// The focused control is one of the wizard's, visible and enabled: Space and
// Enter reach it without a Tab first.
bool focusinwizard(const twizard& wizard) {
    HWND focus = wizard.focus();
    return focus && IsChild(wizard.form(), focus) && IsWindowVisible(focus) && IsWindowEnabled(focus);
}

HWND findchooser(const twizard& wizard) {
    std::pair<DWORD, HWND> search{wizard.processid(), nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto s = reinterpret_cast<std::pair<DWORD, HWND>*>(parameter);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (pid != s->first || !IsWindowVisible(window) || lstrcmpW(name, L"Wrenlow.Tdir") != 0) return TRUE;
            s->second = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// Presses a button of the chooser.
void pressbutton(HWND chooser, int id) {
    std::pair<int, HWND> search{id, nullptr};
    EnumChildWindows(
        chooser,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto s = reinterpret_cast<std::pair<int, HWND>*>(parameter);
            if (GetDlgCtrlID(child) != s->first) return TRUE;
            s->second = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.second) PostMessageW(search.second, BM_CLICK, 0, 0);
}

// Goes from the welcome page (no license) to the destination page.
void todestination(twizard& wizard, const std::wstring& setup, const std::wstring& caption) {
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.caption() == caption; }));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
}

}  // namespace

// A destination the uninstaller would refuse is refused when Next is
// pressed, with a message that names it; the page stays and keeps the focus.
// The unchanged default folder installs. Alt+F4 on the finish page ends the
// program without starting the product or opening the readme.
TEST(GuiSafety, RefusedDestinationsStayOnThePageAndAltF4OnlyCloses) {
    const std::wstring work = workdir(L"safety_destination");
    wren::tsetupimage image;
    image.config = product("Wrenlow Refuse", "1.0", "guirefuse.exe", u"\\Wrenlow Refuse");
    image.entries = samplefiles(u"guirefuse.exe");
    const std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());
    const std::wstring proposed = shellfolder(CSIDL_PROGRAM_FILES) + L"\\Wrenlow Refuse";
    removetree(proposed);

    twizard wizard;
    todestination(wizard, setup, L"Wrenlow Refuse Installer - Wrenlow");
    EXPECT_EQ(wizard.text(formid::installpath), proposed);

    const std::wstring windows = shellfolder(CSIDL_WINDOWS);
    const std::wstring profile = shellfolder(CSIDL_PROFILE);
    struct {
        std::wstring folder;
        const wchar_t* reason;
    } refused[] = {
        {L"", L"No folder is given."},
        {L"MyApp", L"\"MyApp\" is not a complete folder path."},
        {L"\\x", L"\"\\x\" is not a complete folder path."},
        {L"C:x", L"\"C:x\" is not a complete folder path."},
        {L"C:\\", L"\"C:\\\" is the root of a drive or network share."},
        {shellfolder(CSIDL_PROGRAM_FILES), nullptr},
        {windows, nullptr},
        {windows + L"\\Wrenlow Refuse", nullptr},
        {profile, nullptr},
        // Another user's profile, the public one where there is one.
        {profile.substr(0, profile.find_last_of(L'\\')) + L"\\Public", nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(narrow(c.folder));
        if (!c.reason && !fileexists(c.folder) && c.folder.find(windows + L"\\") != 0) continue;
        ASSERT_TRUE(wizard.type(formid::installpath, c.folder));
        ASSERT_TRUE(wizard.click(formid::next));
        guidriver::tdialog box = wizard.waitdialog();
        ASSERT_TRUE(box.handle);
        EXPECT_EQ(box.caption, L"Error");
        EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
        const std::wstring reason =
            c.reason ? std::wstring(c.reason)
                     : L"\"" + c.folder + L"\" is, holds or lies in a folder that Windows or other programs use.";
        EXPECT_EQ(box.text, reason + L"\n\nPlease choose a folder of its own for Wrenlow Refuse, such as \"" +
                                proposed + L"\".")
            << narrow(box.text);
        ASSERT_TRUE(wizard.answer(box, L"OK"));
        ASSERT_TRUE(wizard.waitfor([&] { return wizard.dialogs().empty(); }));
        EXPECT_EQ(activepage(wizard), "destination");
        EXPECT_EQ(buttons(wizard), "EEEH");
        EXPECT_TRUE(wizard.waitfor([&] { return wizard.focus() == wizard.control(formid::installpath); }, 5000))
            << "the focus is not back in the folder's box";
    }

    // The default folder installs.
    ASSERT_TRUE(wizard.type(formid::installpath, proposed));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "finish"; }, 120000));
    EXPECT_TRUE(wizard.dialogs().empty());
    EXPECT_TRUE(fileexists(proposed + L"\\guirefuse.exe"));

    // Alt+F4 with Run and the readme ticked: the window closes, nothing
    // starts.
    ASSERT_TRUE(wizard.checked(formid::launch));
    ASSERT_TRUE(wizard.click(formid::readme));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.checked(formid::readme); }));
    const std::vector<unsigned long> notepads = processesnamed(L"notepad.exe");
    PostMessageW(wizard.form(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(wizard.waitexit());
    Sleep(3000);  // a program started would show by now
    EXPECT_TRUE(processesnamed(L"guirefuse.exe").empty()) << "Alt+F4 started the product";
    EXPECT_EQ(processesnamed(L"notepad.exe").size(), notepads.size()) << "Alt+F4 opened the readme";
    for (unsigned long id : processesnamed(L"guirefuse.exe")) endprocess(id);
    for (unsigned long id : processesnamed(L"notepad.exe"))
        if (std::find(notepads.begin(), notepads.end(), id) == notepads.end()) endprocess(id);
}

// Escape, Enter and Tab in the license text leave the page and its controls
// in place; Escape and Enter trigger nothing by themselves.
TEST(GuiSafety, KeysInTheLicenseTextKeepThePage) {
    const std::wstring work = workdir(L"safety_license");
    wren::tsetupimage image;
    image.config = product("Wrenlow Keys", "1.0", "guikeys.exe", u"\\Wrenlow Keys");
    image.license = "The license.\r\nSecond line.\r\n";
    image.entries = samplefiles(u"guikeys.exe");
    const std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());

    twizard wizard;
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "license"; }));
    const HWND memo = wizard.control(formid::license);
    ASSERT_TRUE(memo);
    // A click into the text gives it the focus.
    PostMessageW(memo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(memo, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.focus() == memo; }));

    for (UINT key : {VK_ESCAPE, VK_RETURN, VK_ESCAPE}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(wizard.presskey(key));
        Sleep(500);
        EXPECT_TRUE(wizard.running());
        EXPECT_TRUE(IsWindow(memo));
        EXPECT_TRUE(wizard.visible(formid::license));
        EXPECT_TRUE(wizard.visible(formid::agree));
        EXPECT_EQ(activepage(wizard), "license");
        EXPECT_EQ(buttons(wizard), "EDEH");
        EXPECT_FALSE(wizard.checked(formid::agree));
        EXPECT_TRUE(wizard.dialogs().empty());
    }
    EXPECT_EQ(wizard.text(formid::license).rfind(L"The license.", 0), 0u);
    // Tab, too, leaves the page, its text and a usable focus.
    const std::wstring text = wizard.text(formid::license);
    ASSERT_TRUE(wizard.presskey(VK_TAB));
    Sleep(500);
    EXPECT_TRUE(IsWindow(memo));
    EXPECT_EQ(activepage(wizard), "license");
    EXPECT_EQ(wizard.text(formid::license), text);
    EXPECT_TRUE(wizard.waitfor([&] { return focusinwizard(wizard); }, 5000));
    // The page still works.
    ASSERT_TRUE(wizard.click(formid::agree));
    ASSERT_TRUE(wizard.waitfor([&] { return buttons(wizard) == "EEEH"; }));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));

    // The focus comes back after No to the cancel question and after the
    // folder chooser closes.
    ASSERT_TRUE(wizard.waitfor([&] { return focusinwizard(wizard); }, 5000));
    ASSERT_TRUE(wizard.click(formid::cancel));
    guidriver::tdialog box = wizard.waitdialog();
    ASSERT_TRUE(box.handle);
    ASSERT_TRUE(wizard.answer(box, L"&No"));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.dialogs().empty(); }));
    EXPECT_TRUE(wizard.waitfor([&] { return focusinwizard(wizard); }, 5000)) << "no focus after No";
    ASSERT_TRUE(wizard.click(formid::change));
    HWND chooser = nullptr;
    ASSERT_TRUE(wizard.waitfor([&] { return (chooser = findchooser(wizard)) != nullptr; }));
    pressbutton(chooser, choosercancel);
    ASSERT_TRUE(wizard.waitfor([&] { return !IsWindowVisible(chooser); }));
    EXPECT_TRUE(wizard.waitfor([&] { return focusinwizard(wizard); }, 5000)) << "no focus after the chooser";
    EXPECT_EQ(activepage(wizard), "destination");
    wizard.kill();
}

// With the bundle product chosen, "Change..." proposes the bundle's own
// default folder below the chosen one; its readme, in a folder named with
// Greek letters, opens on Finish.
TEST(GuiSafety, BundleChangeKeepsItsFolderAndTheReadmeOpensInAWideFolder) {
    const std::wstring work = workdir(L"safety_bundle");
    const std::wstring parent = L"C:\\wrengui\\\x0395\x03bb\x03bb\x03b7\x03bd\x03b9\x03ba\x03ac";
    removetree(parent);
    wren::tsetupimage image;
    image.config = product("Wrenlow Main", "1.0", "guiwidemain.exe", u"\\Main Product Folder");
    image.config.hasbundle = 1;
    wren::tsetupconfig bundle = product("Wrenlow Extra", "1.0", "guiwide.exe", u"\\Bundle Product Folder");
    bundle.hasbundle = 2;
    image.bundleconfig = bundle;
    image.entries = samplefiles(u"guiwide.exe", 2);
    const std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());
    ASSERT_TRUE(CreateDirectoryW(L"C:\\wrengui", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));

    twizard wizard;
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    ASSERT_TRUE(wizard.click(formid::installbundleradio));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.checked(formid::installbundleradio); }));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
    EXPECT_EQ(wizard.text(formid::installpath), shellfolder(CSIDL_PROGRAM_FILES) + L"\\Bundle Product Folder");

    // The chooser opens on the folder above; OK keeps it.
    ASSERT_TRUE(wizard.type(formid::installpath, parent + L"\\Bundle Product Folder"));
    ASSERT_TRUE(wizard.click(formid::change));
    HWND chooser = nullptr;
    ASSERT_TRUE(wizard.waitfor([&] { return (chooser = findchooser(wizard)) != nullptr; }));
    pressbutton(chooser, IDOK);
    ASSERT_TRUE(wizard.waitfor([&] { return !IsWindowVisible(chooser); }));
    const std::wstring chosen = wizard.text(formid::installpath);
    EXPECT_NE(chosen.find(L"\\Bundle Product Folder"), std::wstring::npos) << narrow(chosen);
    EXPECT_EQ(chosen.find(L"Main Product Folder"), std::wstring::npos) << narrow(chosen);
    const std::wstring destination = parent + L"\\Bundle Product Folder";
    ASSERT_TRUE(wizard.type(formid::installpath, destination));

    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "finish"; }, 120000));
    ASSERT_TRUE(fileexists(destination + L"\\readme.txt"));
    if (RegSetKeyValueW(HKEY_CLASSES_ROOT, L".txt", nullptr, REG_SZ, L"txtfile", 16) != ERROR_SUCCESS)
        ADD_FAILURE() << "cannot associate .txt";
    const std::vector<unsigned long> notepads = processesnamed(L"notepad.exe");
    ASSERT_TRUE(wizard.click(formid::launch));
    ASSERT_TRUE(wizard.waitfor([&] { return !wizard.checked(formid::launch); }));
    ASSERT_TRUE(wizard.click(formid::readme));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.checked(formid::readme); }));
    ASSERT_TRUE(wizard.click(formid::finish));
    ASSERT_TRUE(wizard.waitexit());
    EXPECT_TRUE(wizard.waitfor([&] { return processesnamed(L"notepad.exe").size() > notepads.size(); }))
        << "readme.txt in a folder with Greek letters was not opened";
    for (unsigned long id : processesnamed(L"notepad.exe"))
        if (std::find(notepads.begin(), notepads.end(), id) == notepads.end()) endprocess(id);
    removetree(parent);
}

// The uninstaller: an install folder that is the Windows folder under an
// admin-share name, or on a drive that does not exist, is refused with a
// message that names it; every record stays and Finish ends the program.
// A cancel confirmed while the uninstall starts touches nothing.
TEST(GuiSafety, UninstallRefusesWithAMessageAndHonoursACancel) {
    const std::wstring work = workdir(L"safety_uninstall");
    const std::wstring destination = L"C:\\wrengui\\safety_uninstall";
    removetree(destination);
    wren::tsetupimage image;
    image.config = product("Wrenlow Remove", "1.0", "guiremove.exe", u"\\Wrenlow Remove");
    image.entries = samplefiles(u"guiremove.exe");
    const std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());
    {
        twizard wizard;
        todestination(wizard, setup, L"Wrenlow Remove Installer - Wrenlow");
        ASSERT_TRUE(wizard.type(formid::installpath, destination));
        ASSERT_TRUE(wizard.click(formid::next));
        ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "finish"; }, 120000));
        ASSERT_TRUE(wizard.click(formid::launch));
        ASSERT_TRUE(wizard.waitfor([&] { return !wizard.checked(formid::launch); }));
        ASSERT_TRUE(wizard.click(formid::finish));
        ASSERT_TRUE(wizard.waitexit());
    }
    ASSERT_TRUE(keyexists(apppaths("guiremove.exe")));
    const std::wstring uninstaller = shellfolder(CSIDL_WINDOWS) + L"\\wrenui.exe";
    const std::wstring windows = shellfolder(CSIDL_WINDOWS);
    const std::wstring sentinel = windows + L"\\wrengui-sentinel.txt";
    ASSERT_TRUE(writebytes(sentinel, {'x'}));

    struct {
        std::wstring folder;
        const wchar_t* reason;
    } refused[] = {
        {L"\\\\localhost\\C$" + windows.substr(2), nullptr},
        {L"Q:\\wrengui\\missing drive", L"the drive or network share of \"Q:\\wrengui\\missing drive\" cannot be reached"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(narrow(c.folder));
        ASSERT_TRUE(setinstallfolder("guiremove.exe", c.folder));
        twizard remover;
        ASSERT_TRUE(remover.start(uninstaller, L"-ui guiremove.exe"));
        ASSERT_TRUE(remover.waitform());
        ASSERT_TRUE(remover.waitfor([&] { return remover.caption() == L"Wrenlow Remove Uninstaller - Wrenlow"; }));
        ASSERT_TRUE(remover.click(formid::next));
        guidriver::tdialog box = remover.waitdialog(60000);
        ASSERT_TRUE(box.handle);
        EXPECT_EQ(box.caption, L"Error");
        const std::wstring prefix = L"Wrenlow did not remove Wrenlow Remove: ";
        EXPECT_EQ(box.text.rfind(prefix, 0), 0u) << narrow(box.text);
        EXPECT_NE(box.text.find(L"\"" + c.folder + L"\""), std::wstring::npos) << narrow(box.text);
        if (c.reason) {
            EXPECT_EQ(box.text.find(c.reason), prefix.size()) << narrow(box.text);
        }
        EXPECT_NE(box.text.find(L"Nothing was removed, and the uninstall can be run again."), std::wstring::npos);
        EXPECT_EQ(activepage(remover), "installing");
        ASSERT_TRUE(remover.answer(box, L"OK"));
        ASSERT_TRUE(remover.waitfor([&] { return buttons(remover) == "DHDE"; }));
        EXPECT_EQ(remover.text(formid::installinglabel), L"Wrenlow Remove was not removed.");
        ASSERT_TRUE(remover.click(formid::finish));
        ASSERT_TRUE(remover.waitexit());
        EXPECT_TRUE(fileexists(sentinel));
        EXPECT_TRUE(fileexists(windows + L"\\system32"));
        EXPECT_TRUE(keyexists(apppaths("guiremove.exe")));
        EXPECT_TRUE(fileexists(destination + L"\\guiremove.exe"));
    }

    // Next and, before the removal begins, Cancel; Yes to the question.
    ASSERT_TRUE(setinstallfolder("guiremove.exe", destination));
    {
        twizard remover;
        ASSERT_TRUE(remover.start(uninstaller, L"-ui guiremove.exe"));
        ASSERT_TRUE(remover.waitform());
        ASSERT_TRUE(remover.waitfor([&] { return remover.caption() == L"Wrenlow Remove Uninstaller - Wrenlow"; }));
        ASSERT_TRUE(remover.click(formid::next));
        ASSERT_TRUE(remover.click(formid::cancel));
        guidriver::tdialog question = remover.waitdialog();
        ASSERT_TRUE(question.handle);
        EXPECT_EQ(question.text, L"Are you sure you want to cancel this uninstall?");
        ASSERT_TRUE(remover.answer(question, L"&Yes"));
        ASSERT_TRUE(remover.waitexit());
        EXPECT_TRUE(keyexists(apppaths("guiremove.exe"))) << "Yes to the cancel was ignored";
        EXPECT_TRUE(fileexists(destination + L"\\guiremove.exe"));
    }

    // The real removal still works.
    {
        twizard remover;
        ASSERT_TRUE(remover.start(uninstaller, L"-ui guiremove.exe"));
        ASSERT_TRUE(remover.waitform());
        ASSERT_TRUE(remover.click(formid::next));
        ASSERT_TRUE(remover.waitfor([&] { return activepage(remover) == "uninstallfinish"; }, 60000));
        ASSERT_TRUE(remover.click(formid::finish));
        ASSERT_TRUE(remover.waitexit());
    }
    EXPECT_FALSE(keyexists(apppaths("guiremove.exe")));
    EXPECT_FALSE(fileexists(destination));
    DeleteFileW(sentinel.c_str());
}
