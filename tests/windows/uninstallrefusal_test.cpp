// Dangerous values planted in an installation's records: the uninstall must
// leave the shared folder or key tree they name intact. A refused install
// folder stops the whole removal; every other refusal skips its own step.
//
// Folders that hold the user's profile (the drive root, C:\users) are left to
// the table tests of the rules: under Wine the profile's Desktop and
// Documents are often links into the Linux home folder.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmfunit/optional.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"
#include "mainunit/uninstall.h"
#include "support/uninstall_installation.h"

using namespace uninstalltest;

namespace {

class UninstallRefusal : public testing::Test {
protected:
    void SetUp() override {
        wren::bindoptionalfunctions();
        savedseams = wren::testseams;
        wren::testseams.waitscale = 0.01;
    }
    void TearDown() override { wren::testseams = savedseams; }

    // Runs the procedure, answering a settings question with Yes; returns
    // whether it finished and how many questions it asked. failure receives
    // the message the form was asked to show, if any.
    std::pair<bool, int> run(const tinstallation& product, const std::wstring& installfolder,
                             std::wstring* failure = nullptr) {
        ttestform form;
        tquestionanswerer answer(IDYES);
        const bool finished = wren::uninstallproduct(form, product.config(), installfolder);
        answer.stop();
        EXPECT_EQ(finished, form.finishshown);
        if (failure) *failure = form.failure;
        return {finished, answer.asked()};
    }

    wren::ttestseams savedseams;
};

// A file of the test inside a shared folder, removed again at the end.
class tsentinel {
public:
    explicit tsentinel(const std::wstring& folder) : path_(folder + L"\\wrenut-sentinel.txt") { writefile(path_); }
    ~tsentinel() { DeleteFileW(path_.c_str()); }
    tsentinel(const tsentinel&) = delete;
    tsentinel& operator=(const tsentinel&) = delete;
    bool intact() const { return pathexists(path_); }

private:
    std::wstring path_;
};

TEST_F(UninstallRefusal, SharedInstallFolderStopsBeforeAnythingIsRemoved) {
    const std::wstring programfiles = shellfolder(CSIDL_PROGRAM_FILES);
    const std::wstring windows = shellfolder(CSIDL_WINDOWS);
    const std::vector<std::wstring> folders = {
        programfiles,
        programfiles + L"\\",
        programfiles + L"\\Quenlar UT\\refused\\..\\..",
        windows,
        shellfolder(CSIDL_SYSTEM),
        shellfolder(CSIDL_APPDATA),
        shellfolder(CSIDL_COMMON_APPDATA),
        shellfolder(CSIDL_PROGRAMS),
        shellfolder(CSIDL_STARTMENU),
        L"Quenlar UT refused",
        L"\\\\nowhere\\share",
        L"",
    };
    for (const std::wstring& folder : folders) {
        tinstallation product("refused");
        product.services = {"WrenUTrefused"};
        ASSERT_TRUE(createservice("WrenUTrefused", false));
        product.plant();
        setvalue(HKEY_LOCAL_MACHINE, product.apppathskey(), "Path", wren::encodewide(folder));
        std::unique_ptr<tsentinel> sentinel;
        if (folder.size() > 3 && folder[1] == L':') sentinel = std::make_unique<tsentinel>(folder);

        const auto [finished, asked] = run(product, folder);

        EXPECT_FALSE(finished) << folder;
        EXPECT_EQ(asked, 0) << folder;
        if (sentinel) {
            EXPECT_TRUE(sentinel->intact()) << folder;
        }
        EXPECT_NE(servicestate("WrenUTrefused"), 0u) << folder;
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT})
            for (const std::string& key : product.ownkeys(root)) EXPECT_TRUE(keyexists(root, key)) << key;
        for (const std::wstring& path : product.ownpaths()) EXPECT_TRUE(pathexists(path)) << path;
    }
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Other spellings of a protected folder: a network path to this machine, a
// device path, a drive letter made as subst makes it, a junction; a profile
// and the folder of the profiles; a drive that does not exist. Each stops
// the removal before anything is touched, with a message that names the
// folder.
TEST_F(UninstallRefusal, EverySpellingOfAProtectedFolderIsRefusedWithAMessage) {
    const std::wstring windows = shellfolder(CSIDL_WINDOWS);
    const std::wstring programfiles = shellfolder(CSIDL_PROGRAM_FILES);
    const std::wstring profile = shellfolder(CSIDL_PROFILE);
    const std::wstring profiles = profile.substr(0, profile.find_last_of(L'\\'));
    const std::wstring afterdrive = windows.substr(2);  // "\windows"
    const std::wstring windowsshare = L"\\\\localhost\\C$" + afterdrive;

    // Other names of the Windows folder, the profile and drive C: made by
    // tests/scripts/prefixlinks.sh (CTest runs it first) as Linux links that
    // Wine shows as a junction and a drive letter: a program under Wine can
    // make neither (no reparse points, and DefineDosDevice as subst uses it
    // makes no drive that opens).
    const std::wstring junction = L"C:\\wrenut-links\\to-windows";
    const std::wstring profilejunction = L"C:\\wrenut-links\\to-profile";
    const bool junctions = samefolder(junction, windows) && samefolder(profilejunction, profile);
    const bool drive = samefolder(L"W:\\", L"C:\\");
    const std::wstring stranger = profiles + L"\\wrenut-stranger";  // a profile never signed in here
    createfolders(stranger);

    struct tcase {
        std::wstring folder;
        std::wstring protectedfolder;  // where a sentinel must survive
        bool made = true;
    };
    const std::vector<tcase> cases = {
        {windowsshare, windows},
        {L"\\\\127.0.0.1\\C$" + programfiles.substr(2), programfiles},
        {L"\\\\?\\" + windows, windows},
        {L"\\\\.\\" + windows, windows},
        {L"W:" + afterdrive, windows, drive},
        {L"W:" + programfiles.substr(2), programfiles, drive},
        {junction, windows, junctions},
        {junction + L"\\system32", windows, junctions},
        {profilejunction, profile, junctions},
        {profile, profile},
        {profiles, profile},
        {stranger, stranger},
        {L"Q:\\Quenlar UT\\missing drive", L""},
    };
    for (const tcase& c : cases) {
        if (!c.made) continue;
        tinstallation product("spelled");
        product.services = {"WrenUTspelled"};
        ASSERT_TRUE(createservice("WrenUTspelled", false, product.installfolder));
        product.plant();
        setvalue(HKEY_LOCAL_MACHINE, product.apppathskey(), "Path", wren::encodewide(c.folder));
        std::unique_ptr<tsentinel> sentinel;
        if (!c.protectedfolder.empty()) sentinel = std::make_unique<tsentinel>(c.protectedfolder);

        std::wstring failure;
        const auto [finished, asked] = run(product, c.folder, &failure);

        EXPECT_FALSE(finished) << narrow(c.folder);
        EXPECT_EQ(asked, 0) << narrow(c.folder);
        if (sentinel) {
            EXPECT_TRUE(sentinel->intact()) << narrow(c.folder);
        }
        EXPECT_EQ(failure.rfind(L"Wrenlow did not remove Orvella UT spelled: ", 0), 0u) << narrow(failure);
        EXPECT_NE(failure.find(L"\"" + c.folder + L"\""), std::wstring::npos) << narrow(failure);
        EXPECT_NE(failure.find(L"the uninstall can be run again"), std::wstring::npos) << narrow(failure);
        EXPECT_NE(servicestate("WrenUTspelled"), 0u) << narrow(c.folder);
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT})
            for (const std::string& key : product.ownkeys(root)) EXPECT_TRUE(keyexists(root, key)) << key;
        for (const std::wstring& path : product.ownpaths()) EXPECT_TRUE(pathexists(path)) << narrow(path);
    }
    EXPECT_TRUE(pathexists(windows + L"\\system32"));
    EXPECT_TRUE(pathexists(stranger));
    RemoveDirectoryW(stranger.c_str());
    if (!junctions || !drive)
        GTEST_SKIP() << "the links of tests/scripts/prefixlinks.sh are missing (it runs before this test in CTest)";
}

// A service named by the records goes only when its program lies in the
// install folder: a planted name of another program's service stays.
TEST_F(UninstallRefusal, ServiceWhoseProgramLiesElsewhereStays) {
    tinstallation product("svc");
    product.services = {"WrenUTsvcown", "WrenUTsvcother"};
    ASSERT_TRUE(createservice("WrenUTsvcown", false, product.installfolder));
    ASSERT_TRUE(createservice("WrenUTsvcother", false));  // this test program, outside
    product.plant();

    const auto [finished, asked] = run(product, product.installfolder);

    EXPECT_TRUE(finished);
    EXPECT_TRUE(servicegone("WrenUTsvcown"));
    EXPECT_NE(servicestate("WrenUTsvcother"), 0u) << "another program's service was deleted";
    EXPECT_FALSE(pathexists(product.installfolder));
    removeservice("WrenUTsvcother");
}

// "Startpath" doubles as the user's settings key below software: a value
// that begins with a key Windows keeps there leaves that key alone.
TEST_F(UninstallRefusal, StartMenuValueNamingAWindowsKeyLeavesIt) {
    for (const char* first : {"Classes", "Microsoft", "Policies", "Wow6432Node", "Clients", "RegisteredApplications"}) {
        tinstallation product("winkey");
        product.plant();
        const std::string value = std::string("\\") + first;
        const std::string sentinelkey = std::string("software\\") + first + "\\WrenUT sentinel";
        setvalue(HKEY_CURRENT_USER, sentinelkey, "Neighbour", "stays");
        product.startmenufolder = widen(value);
        setvalue(HKEY_LOCAL_MACHINE, product.apppathskey(), "Startpath", wren::encodewide(widen(value)));

        const auto [finished, asked] = run(product, product.installfolder);

        EXPECT_TRUE(finished) << first;
        EXPECT_TRUE(valueexists(HKEY_CURRENT_USER, sentinelkey, "Neighbour")) << first;
        EXPECT_FALSE(keyexists(HKEY_LOCAL_MACHINE, product.apppathskey())) << first;
        deletetree(HKEY_CURRENT_USER, sentinelkey);
    }
}

TEST_F(UninstallRefusal, StartMenuValueNamingNoGroupSkipsGroupAndSettingsKey) {
    const std::string sharedkey = "software\\WrenUT shared";
    for (const wchar_t* value : {L"\\", L"\\\\\\", L"\\..", L"\\Quenlar\\..\\.."}) {
        tinstallation product("startpath");
        product.plant();
        const std::wstring group = tinstallation::programs() + product.startmenufolder;
        product.startmenufolder = value;
        setvalue(HKEY_LOCAL_MACHINE, product.apppathskey(), "Startpath", wren::encodewide(value));
        setvalue(HKEY_CURRENT_USER, sharedkey, "Neighbour", "stays");
        tsentinel programs(tinstallation::programs());
        tsentinel startmenu(shellfolder(CSIDL_STARTMENU));

        const auto [finished, asked] = run(product, product.installfolder);

        EXPECT_TRUE(finished) << value;
        EXPECT_TRUE(programs.intact()) << value;
        EXPECT_TRUE(startmenu.intact()) << value;
        EXPECT_TRUE(pathexists(group)) << value;
        EXPECT_TRUE(valueexists(HKEY_CURRENT_USER, sharedkey, "Neighbour")) << value;
        EXPECT_TRUE(keyexists(HKEY_CURRENT_USER, "software\\Quenlar\\Orvella UT startpath")) << value;
        // The rest of the removal went on.
        EXPECT_FALSE(keyexists(HKEY_LOCAL_MACHINE, product.apppathskey())) << value;
        EXPECT_FALSE(pathexists(product.installfolder)) << value;
        deletetree(HKEY_CURRENT_USER, sharedkey);
    }
}

TEST_F(UninstallRefusal, SettingsNameNamingNoSubfolderAsksNothing) {
    const std::wstring appdata = tinstallation::appdata();
    for (const char* name : {"..", ".", "...", "Quenlar UT\\settings", "Quenlar UT/settings"}) {
        tinstallation product("settings");
        product.plant();
        product.settingsfolder = name;
        setvalue(HKEY_LOCAL_MACHINE, product.apppathskey(), "AppData", name);
        tsentinel shared(appdata);
        tsentinel nested(appdata + L"\\Quenlar UT\\settings");

        const auto [finished, asked] = run(product, product.installfolder);

        EXPECT_TRUE(finished) << name;
        EXPECT_EQ(asked, 0) << name;
        EXPECT_TRUE(shared.intact()) << name;
        EXPECT_TRUE(nested.intact()) << name;
        EXPECT_FALSE(keyexists(HKEY_LOCAL_MACHINE, product.apppathskey())) << name;
        removetree(appdata + L"\\Quenlar UT");
    }
}

TEST_F(UninstallRefusal, AssociationNamingNoFileTypeKeepsTheSharedKey) {
    struct {
        const char* extension;  // recorded "fileassociations"
        const char* classname;  // default value of the extension key
        const char* shared;     // key below HKEY_CLASSES_ROOT that must stay
        bool extensiongoes;
    } cases[] = {
        {"WrenUT shared", nullptr, "WrenUT shared", false},
        {".qpkassoc\\shell", nullptr, ".qpkassoc\\shell", false},
        // The extension no longer names the installation's class: both stay.
        {".qpkassoc", "WrenUT shared\\sub", "WrenUT shared\\sub", false},
        {".qpkassoc", ".wrenutshared", ".wrenutshared", false},
        // A planted extension of Windows' own.
        {".exe", "exefile", "exefile", false},
    };
    for (const auto& c : cases) {
        tinstallation product("assoc");
        product.plant();
        setvalue(HKEY_CLASSES_ROOT, c.shared, "Neighbour", "stays");
        setvalue(HKEY_LOCAL_MACHINE, product.apppathskey(), "fileassociations", c.extension);
        if (c.classname) setvalue(HKEY_CLASSES_ROOT, c.extension, "", c.classname);

        const auto [finished, asked] = run(product, product.installfolder);

        EXPECT_TRUE(finished) << c.extension;
        EXPECT_TRUE(valueexists(HKEY_CLASSES_ROOT, c.shared, "Neighbour")) << c.shared;
        EXPECT_EQ(keyexists(HKEY_CLASSES_ROOT, product.extension), !c.extensiongoes) << c.extension;
        EXPECT_FALSE(keyexists(HKEY_LOCAL_MACHINE, product.apppathskey())) << c.extension;
        if (std::string(c.extension) == ".exe") {
            // Windows' own keys stay; only the test's value goes.
            EXPECT_TRUE(keyexists(HKEY_CLASSES_ROOT, ".exe"));
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, c.shared, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, "Neighbour");
                RegCloseKey(key);
            }
            continue;
        }
        const std::string top = std::string(c.shared).substr(0, std::string(c.shared).find('\\'));
        deletetree(HKEY_CLASSES_ROOT, top);
    }
}

TEST_F(UninstallRefusal, DesktopValueThatIsNoShortcutStays) {
    tinstallation product("desktop");
    product.plant();
    const std::wstring keep = product.sandbox + L"\\keep.txt";
    writefile(keep);
    setvalue(HKEY_LOCAL_MACHINE, product.apppathskey(), "Desktop", wren::encodewide(keep));

    const auto [finished, asked] = run(product, product.installfolder);

    EXPECT_TRUE(finished);
    EXPECT_TRUE(pathexists(keep));
    EXPECT_FALSE(keyexists(HKEY_LOCAL_MACHINE, product.apppathskey()));
}

}  // namespace
