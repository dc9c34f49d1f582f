// Installs the sample product through the wizard with a license, going Back
// and Next on the way, then removes it again with the uninstaller copy.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

constexpr const char* productname = "Wrenlow Sample";

std::wstring appdatafolder() {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE);
    return path;
}

void expectwelcome(twizard& wizard) {
    EXPECT_EQ(activepage(wizard), "welcome");
    EXPECT_EQ(buttons(wizard), "DEEH");
}

}  // namespace

TEST(GuiInstall, LicenseBackAndNextInstallThenUninstall) {
    std::wstring work = workdir(L"install");
    std::wstring destination = L"C:\\wrengui\\install";
    removetree(destination);
    std::wstring settings = appdatafolder() + L"\\Wrenlow Gui Sample";
    CreateDirectoryW(settings.c_str(), nullptr);

    wren::tsetupimage image;
    image.config = product(productname, "1.0", "guisample.exe", u"\\Wrenlow Gui Sample");
    image.config.settingsfolder.assign("Wrenlow Gui Sample");
    std::vector<std::uint8_t> licensebytes = readbytes(sourcedir() + L"\\sample\\license.txt");
    ASSERT_FALSE(licensebytes.empty());
    image.license = std::string(licensebytes.begin(), licensebytes.end());
    image.entries = samplefiles(u"guisample.exe");
    std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());

    twizard wizard;
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.caption() == L"Wrenlow Sample Installer - Wrenlow"; }));
    expectwelcome(wizard);
    EXPECT_EQ(wizard.text(formid::welcometitle), L"Welcome to the Wrenlow Sample installer!");
    EXPECT_EQ(wizard.text(formid::welcometitle2), L"");
    EXPECT_EQ(wizard.text(formid::welcomelabel),
              L"Wrenlow will install Wrenlow Sample 1.0 on your computer.  It is recommended that you close all "
              L"other applications before continuing.");
    EXPECT_EQ(wizard.text(formid::clicknext1), L"Click 'Next' to continue.");
    EXPECT_FALSE(wizard.visible(formid::installnormalradio));
    EXPECT_FALSE(wizard.visible(formid::installbundleradio));
    EXPECT_FALSE(wizard.visible(formid::bundlelink));
    EXPECT_EQ(wizard.text(formid::back), L"<  &Back");
    EXPECT_EQ(wizard.text(formid::next), L"&Next  >");
    EXPECT_EQ(wizard.text(formid::cancel), L"&Cancel");
    wizard.snapshot(L"install-1-welcome");

    // License: Next only while the box is ticked.
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "license"; }));
    EXPECT_EQ(buttons(wizard), "EDEH");
    EXPECT_EQ(wizard.text(formid::licensetitle), L"License Agreement");
    EXPECT_NE(wizard.text(formid::license).find(L"\r\n"), std::wstring::npos);
    EXPECT_FALSE(wizard.checked(formid::agree));
    ASSERT_TRUE(wizard.click(formid::agree));
    ASSERT_TRUE(wizard.waitfor([&] { return buttons(wizard) == "EEEH"; }));
    wizard.snapshot(L"install-2-license");
    ASSERT_TRUE(wizard.click(formid::agree));
    ASSERT_TRUE(wizard.waitfor([&] { return buttons(wizard) == "EDEH"; }));

    // Back to the welcome page and forward again: still not ticked.
    ASSERT_TRUE(wizard.click(formid::back));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "welcome"; }));
    expectwelcome(wizard);
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "license"; }));
    EXPECT_EQ(buttons(wizard), "EDEH");
    ASSERT_TRUE(wizard.click(formid::agree));
    ASSERT_TRUE(wizard.waitfor([&] { return buttons(wizard) == "EEEH"; }));

    // Destination: the texts of the product, the proposed folder.
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
    EXPECT_EQ(buttons(wizard), "EEEH");
    EXPECT_EQ(wizard.text(formid::destinationtitle), L"Destination");
    EXPECT_EQ(wizard.text(formid::installpathlabel), L"Install Wrenlow Sample to:");
    const std::wstring proposed = L"C:\\Program Files\\Wrenlow Gui Sample";
    EXPECT_EQ(wizard.text(formid::installpath), proposed);
    EXPECT_EQ(wizard.text(formid::clicknext2), L"Click 'Next' to begin installing Wrenlow Sample.");
    EXPECT_EQ(wizard.text(formid::change), L"Change...");
    wizard.snapshot(L"install-3-destination");

    // An edit survives Back to the license page (tick kept) ...
    ASSERT_TRUE(wizard.type(formid::installpath, L"D:\\edited"));
    ASSERT_TRUE(wizard.click(formid::back));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "license"; }));
    EXPECT_TRUE(wizard.checked(formid::agree));
    EXPECT_EQ(buttons(wizard), "EEEH");
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
    EXPECT_EQ(wizard.text(formid::installpath), L"D:\\edited");
    // ... but leaving the welcome page again proposes the folder anew.
    ASSERT_TRUE(wizard.click(formid::back));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "license"; }));
    ASSERT_TRUE(wizard.click(formid::back));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "welcome"; }));
    expectwelcome(wizard);
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "license"; }));
    EXPECT_TRUE(wizard.checked(formid::agree));
    EXPECT_EQ(buttons(wizard), "EEEH");
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
    EXPECT_EQ(wizard.text(formid::installpath), proposed);

    // Install into a folder of the test's own.
    ASSERT_TRUE(wizard.type(formid::installpath, destination));
    ASSERT_TRUE(wizard.click(formid::next));
    ASSERT_TRUE(wizard.waitfor([&] {
        std::string page = activepage(wizard);
        return page == "installing" || page == "finish";
    }));
    if (activepage(wizard) == "installing") {
        EXPECT_EQ(buttons(wizard).substr(0, 2), "DD");
        EXPECT_EQ(wizard.text(formid::installingtitle), L"Installation in Progress");
        EXPECT_EQ(wizard.text(formid::installinglabel), L"Installing Wrenlow Sample...");
    }
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "finish"; }, 120000));
    EXPECT_EQ(buttons(wizard), "DHDE");
    EXPECT_EQ(wizard.progress(formid::installprogress), 100);
    EXPECT_EQ(wizard.text(formid::finishtitle), L"Installation Completed!");
    EXPECT_EQ(wizard.text(formid::finishlabel), L"Wrenlow Sample was successfully installed on your computer.");
    EXPECT_EQ(wizard.text(formid::launch), L"Run Wrenlow Sample.");
    EXPECT_TRUE(wizard.checked(formid::launch));
    EXPECT_EQ(wizard.text(formid::readme), L"View the ReadMe file.");
    EXPECT_FALSE(wizard.checked(formid::readme));
    EXPECT_EQ(wizard.text(formid::clickfinish), L"Click 'Finish' to exit Wrenlow.");
    EXPECT_TRUE(wizard.dialogs().empty());
    wizard.snapshot(L"install-5-finish");

    // Finish starts the installed program and opens its readme, then ends.
    // Text files open with Notepad, as on a fresh system (another test may
    // have taken the association away).
    if (RegSetKeyValueW(HKEY_CLASSES_ROOT, L".txt", nullptr, REG_SZ, L"txtfile", 16) != ERROR_SUCCESS)
        ADD_FAILURE() << "cannot associate .txt";
    std::vector<unsigned long> notepads = processesnamed(L"notepad.exe");
    ASSERT_TRUE(processesnamed(L"guisample.exe").empty());
    ASSERT_TRUE(wizard.click(formid::readme));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.checked(formid::readme); }));
    ASSERT_TRUE(wizard.click(formid::finish));
    ASSERT_TRUE(wizard.waitexit());
    EXPECT_TRUE(wizard.waitfor([] { return !processesnamed(L"guisample.exe").empty(); }))
        << "the installed program was not started";
    for (unsigned long id : processesnamed(L"guisample.exe")) endprocess(id);
    EXPECT_TRUE(wizard.waitfor([&] { return processesnamed(L"notepad.exe").size() > notepads.size(); }))
        << "readme.txt was not opened";
    for (unsigned long id : processesnamed(L"notepad.exe"))
        if (std::find(notepads.begin(), notepads.end(), id) == notepads.end()) endprocess(id);
    EXPECT_TRUE(fileexists(destination + L"\\guisample.exe"));
    EXPECT_TRUE(fileexists(destination + L"\\readme.txt"));
    EXPECT_TRUE(fileexists(destination + L"\\docs\\changes.txt"));

    // The uninstaller copy removes the product again.
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring uninstaller = std::wstring(windows) + L"\\wrenui.exe";
    ASSERT_TRUE(fileexists(uninstaller));
    twizard remover;
    ASSERT_TRUE(remover.start(uninstaller, L"-ui guisample.exe"));
    ASSERT_TRUE(remover.waitform());
    ASSERT_TRUE(remover.waitfor([&] { return remover.caption() == L"Wrenlow Sample Uninstaller - Wrenlow"; }));
    expectwelcome(remover);
    EXPECT_EQ(remover.text(formid::welcometitle), L"Welcome to the Wrenlow Sample Uninstaller!");
    EXPECT_FALSE(remover.visible(formid::welcometitle2));
    EXPECT_EQ(remover.text(formid::welcomelabel), L"Wrenlow will uninstall Wrenlow Sample from your computer.");
    EXPECT_EQ(remover.text(formid::clicknext1), L"Click 'Next' to begin uninstalling Wrenlow Sample.");
    remover.snapshot(L"uninstall-1-welcome");

    ASSERT_TRUE(remover.click(formid::next));
    // The settings question comes over the installing page.
    guidriver::tdialog question = remover.waitdialog(60000);
    ASSERT_TRUE(question.handle);
    EXPECT_EQ(question.caption, L"Confirm");
    EXPECT_EQ(question.text, L"Do you want to permanently delete all the settings for this program?");
    EXPECT_EQ(activepage(remover), "installing");
    EXPECT_EQ(remover.text(formid::installingtitle), L"Performing Uninstall");
    EXPECT_EQ(remover.text(formid::installinglabel), L"Uninstalling Wrenlow Sample...");
    remover.snapshot(L"uninstall-2-removing");
    ASSERT_TRUE(remover.answer(question, L"&Yes"));

    ASSERT_TRUE(remover.waitfor([&] { return activepage(remover) == "uninstallfinish"; }, 60000));
    EXPECT_EQ(buttons(remover), "DHDE");
    EXPECT_EQ(remover.text(formid::uninstallfinishtitle), L"Uninstall Complete!");
    EXPECT_EQ(remover.text(formid::uninstallfinishlabel),
              L"Wrenlow Sample was successfully removed from your computer.");
    EXPECT_EQ(remover.text(formid::clickfinish2), L"Click 'Finish' to exit Wrenlow.");
    remover.snapshot(L"uninstall-3-finish");
    ASSERT_TRUE(remover.click(formid::finish));
    ASSERT_TRUE(remover.waitexit());
    EXPECT_FALSE(fileexists(destination + L"\\guisample.exe"));
    EXPECT_FALSE(fileexists(settings));
}
