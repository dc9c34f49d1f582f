// The uninstall procedure against Wine's registry, service manager, shell
// folders and file system: an installation's records and files are planted
// directly, then removed by the procedure with a small test form.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cmfunit/optional.h"
#include "cmfunit/testseams.h"
#include "support/engine_probe.h"
#include "support/uninstall_installation.h"

using namespace uninstalltest;

namespace {

class Uninstall : public testing::Test {
protected:
    void SetUp() override {
        wren::bindoptionalfunctions();
        savedseams = wren::testseams;
        wren::testseams.waitscale = 0.01;
    }
    void TearDown() override {
        wren::testseams = savedseams;
        wren::optionalfunctions = savedoptionals;
    }

    wren::ttestseams savedseams;
    wren::toptionalfunctions savedoptionals = wren::optionalfunctions;
    ttestform form;
};

TEST_F(Uninstall, RemovesEverythingTheInstallationMadeAndNothingElse) {
    tinstallation product("full");
    product.services = {"WrenUTfullA", "WrenUTfullB"};
    for (const std::string& name : product.services) ASSERT_TRUE(createservice(name, false, product.installfolder));
    product.plant();
    tproductwindow running(L"orvella ut FULL (running)");
    tproductwindow titleonly(L"Orvella UT full");

    tquestionanswerer answer(IDYES);
    EXPECT_TRUE(product.run(form));
    answer.stop();

    EXPECT_EQ(form.title, L"Performing Uninstall");
    EXPECT_EQ(form.label, L"Uninstalling Orvella UT full...");
    EXPECT_TRUE(form.finishshown);
    EXPECT_TRUE(running.closed());
    EXPECT_FALSE(titleonly.closed());
    EXPECT_EQ(answer.asked(), 1);
    EXPECT_EQ(answer.question, L"Do you want to permanently delete all the settings for this program?");
    for (const std::string& name : product.services) EXPECT_TRUE(servicegone(name)) << name;
    product.expectremoved();
    product.expectneighbours();
    // The brand folder still holds another product's group.
    EXPECT_TRUE(pathexists(tinstallation::programs() + L"\\Quenlar"));
}

TEST_F(Uninstall, AnswerNoKeepsTheSettingsFolderOnly) {
    tinstallation product("no");
    product.plant();
    tquestionanswerer answer(IDNO);
    EXPECT_TRUE(product.run(form));
    answer.stop();

    EXPECT_EQ(answer.asked(), 1);
    EXPECT_TRUE(pathexists(product.settingspath() + L"\\settings.ini"));
    removetree(product.settingspath());
    product.expectremoved();
    product.expectneighbours();
}

TEST_F(Uninstall, NoQuestionWithoutASettingsFolder) {
    for (const char* settingsfolder : {"Orvella UT missing", ""}) {
        tinstallation product("nosettings");
        product.plant();
        removetree(product.settingspath());
        product.settingsfolder = settingsfolder;
        tquestionanswerer answer(IDYES);
        EXPECT_TRUE(product.run(form));
        answer.stop();
        EXPECT_EQ(answer.asked(), 0) << settingsfolder;
        EXPECT_TRUE(form.finishshown);
        EXPECT_FALSE(keyexists(HKEY_LOCAL_MACHINE, product.apppathskey()));
    }
}

TEST_F(Uninstall, EmptyFirstServiceSlotTouchesNoService) {
    tinstallation product("slot");
    product.plant();
    ASSERT_TRUE(createservice("WrenUTslot1", false, product.installfolder));
    product.services = {"WrenUTslot1"};  // removed by the fixture's end
    const std::string key = product.apppathskey();
    setvalue(HKEY_LOCAL_MACHINE, key, "service0", "");
    setvalue(HKEY_LOCAL_MACHINE, key, "servicenames0", "WrenUTslot1");
    setvalue(HKEY_LOCAL_MACHINE, key, "service1", "service.exe");
    setvalue(HKEY_LOCAL_MACHINE, key, "servicenames1", "WrenUTslot1");
    tquestionanswerer answer(IDYES);
    EXPECT_TRUE(product.run(form));
    answer.stop();
    EXPECT_NE(servicestate("WrenUTslot1"), 0u);
    product.expectremoved();
}

TEST_F(Uninstall, AccountGoesWithTheExactServiceNameOnly) {
    struct {
        const char* service;
        bool accountremoved;
    } cases[] = {{"OrvellaService", true}, {"orvellaservice", false}};
    if (!wren::optionalfunctions.NetUserDel) GTEST_SKIP() << "NetUserDel is not bound";
    for (const auto& c : cases) {
        tinstallation product("account");
        product.services = {c.service};
        // The engine's tests use this service name too and may run beside
        // this one: wait for theirs to go instead of removing it.
        ASSERT_TRUE(servicegone(c.service, 300000)) << "another test keeps " << c.service;
        ASSERT_TRUE(createservice(c.service, true, product.installfolder)) << c.service;
        ASSERT_EQ(servicestate(c.service), static_cast<DWORD>(SERVICE_RUNNING));
        ASSERT_TRUE(addaccount(L"Orvella"));
        ASSERT_TRUE(accountexists(L"Orvella"));
        product.plant();

        tquestionanswerer answer(IDYES);
        EXPECT_TRUE(product.run(form));
        answer.stop();

        EXPECT_TRUE(servicegone(c.service)) << c.service;
        EXPECT_EQ(accountexists(L"Orvella"), !c.accountremoved) << c.service;
        wren::optionalfunctions.NetUserDel(nullptr, L"Orvella");
        product.expectremoved();
    }
}

// A service that takes its time to stop still runs its program from the
// install folder: the folder is deleted only once the service has stopped.
TEST_F(Uninstall, AServiceThatStopsSlowlyIsWaitedForBeforeItsFolderGoes) {
    tinstallation product("slowstop");
    product.services = {"WrenUTSlowStop"};
    ASSERT_TRUE(createservice("WrenUTSlowStop", true, product.installfolder));
    product.plant();
    tquestionanswerer answer(IDYES);
    EXPECT_TRUE(product.run(form));
    answer.stop();
    EXPECT_TRUE(form.finishshown);
    EXPECT_TRUE(form.failure.empty()) << std::string(form.failure.begin(), form.failure.end());
    EXPECT_TRUE(servicegone("WrenUTSlowStop"));
    product.expectremoved();
}

TEST_F(Uninstall, InstallFolderThatCannotBeDeletedStopsEverything) {
    tinstallation product("locked");
    product.services = {"WrenUTlocked"};
    ASSERT_TRUE(createservice("WrenUTlocked", false, product.installfolder));
    product.plant();
    const std::wstring locked = product.installfolder + L"\\data\\readme.txt";
    HANDLE file = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    tquestionanswerer answer(IDYES);
    const bool finished = product.run(form);
    answer.stop();
    CloseHandle(file);

    EXPECT_FALSE(finished);
    EXPECT_FALSE(form.finishshown);
    EXPECT_EQ(form.title, L"Performing Uninstall");
    EXPECT_EQ(answer.asked(), 0);
    // The user is told which folder, and that the entry stays.
    EXPECT_EQ(form.failure.rfind(L"Wrenlow could not delete the folder \"" + product.installfolder + L"\" (", 0), 0u)
        << std::string(form.failure.begin(), form.failure.end());
    EXPECT_NE(form.failure.find(L"so that the uninstall can be run again."), std::wstring::npos);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT})
        for (const std::string& key : product.ownkeys(root)) EXPECT_TRUE(keyexists(root, key)) << key;
    for (const char* name : {"Path", "Displayname", "Startpath", "Desktop", "AppData", "fileassociations"})
        EXPECT_TRUE(valueexists(HKEY_LOCAL_MACHINE, product.apppathskey(), name)) << name;
    for (const std::wstring& path : product.ownpaths()) EXPECT_TRUE(pathexists(path)) << path;
    // The services were already gone when the folder was tried.
    EXPECT_TRUE(servicegone("WrenUTlocked"));
}

// The association goes only while the extension still opens with the class
// the installation wrote, and then only what the installation wrote: the
// extension's default value and the class. What Windows or another program
// keeps under the extension (here an "Open with" list) stays; an extension
// key left with nothing in it goes.
TEST_F(Uninstall, AnAssociationTakesOnlyWhatTheInstallationWrote) {
    struct {
        const char* defaultvalue;  // nullptr: the extension key has none
        bool openwithlist;         // another program's subkey under the extension
        bool removed;
    } cases[] = {{nullptr, true, false},
                 {"Other.Document", true, false},
                 {"orvella.qpk", true, true},
                 {"Orvella.QPK", false, true}};
    for (const auto& c : cases) {
        const std::string shown = std::string(c.defaultvalue ? c.defaultvalue : "(none)") +
                                  (c.openwithlist ? " with an Open with list" : "");
        tinstallation product("nodefault");
        product.plant();
        deletetree(HKEY_CLASSES_ROOT, product.extension);
        if (c.openwithlist) setvalue(HKEY_CLASSES_ROOT, product.extension + "\\OpenWithList", "a", "x");
        if (c.defaultvalue) setvalue(HKEY_CLASSES_ROOT, product.extension, "", c.defaultvalue);
        tquestionanswerer answer(IDYES);
        EXPECT_TRUE(product.run(form));
        answer.stop();
        const std::optional<std::string> left = enginetest::regvalue(HKEY_CLASSES_ROOT, product.extension, "");
        EXPECT_EQ(left.has_value(), c.defaultvalue && !c.removed) << shown;
        EXPECT_EQ(keyexists(HKEY_CLASSES_ROOT, product.extension + "\\OpenWithList"), c.openwithlist) << shown;
        EXPECT_EQ(keyexists(HKEY_CLASSES_ROOT, product.extension), c.openwithlist || !c.removed) << shown;
        EXPECT_EQ(keyexists(HKEY_CLASSES_ROOT, product.classname), !c.removed) << shown;
        deletetree(HKEY_CLASSES_ROOT, product.extension);
    }
}

TEST_F(Uninstall, InstallFolderAlreadyGoneIsNoFailure) {
    tinstallation product("gone");
    product.plant();
    removetree(product.installfolder);
    tquestionanswerer answer(IDYES);
    EXPECT_TRUE(product.run(form));
    answer.stop();
    product.expectremoved();
}

TEST_F(Uninstall, EightBitPathLeavesServicesAndDeletesTheFolder) {
    tinstallation product("ansi");
    product.services = {"WrenUTansi"};
    ASSERT_TRUE(createservice("WrenUTansi", false, product.installfolder));
    product.plant();
    wren::testseams.forceversion = true;
    wren::testseams.atleast50 = false;
    wren::testseams.atleast52 = false;
    tquestionanswerer answer(IDYES);
    EXPECT_TRUE(product.run(form));
    answer.stop();
    EXPECT_NE(servicestate("WrenUTansi"), 0u);
    product.expectremoved();
}

TEST_F(Uninstall, EmptyBrandFolderGoesWithTheGroup) {
    const std::wstring brand = tinstallation::programs() + L"\\Quenlar";
    tinstallation product("brand");
    product.plant();
    removetree(tinstallation::programs() + L"\\Quenlar\\Other UT brand");
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((brand + L"\\*").c_str(), &data);
    int entries = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do ++entries;
        while (FindNextFileW(find, &data));
        FindClose(find);
    }
    if (entries != 3) GTEST_SKIP() << "another test's group is in the brand folder";  // ".", "..", ours
    tquestionanswerer answer(IDYES);
    EXPECT_TRUE(product.run(form));
    answer.stop();
    EXPECT_FALSE(pathexists(brand));
}

}  // namespace
