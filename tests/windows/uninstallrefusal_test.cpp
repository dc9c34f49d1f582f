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
    // whether it finished and how many questions it asked.
    std::pair<bool, int> run(const tinstallation& product, const std::wstring& installfolder) {
        ttestform form;
        tquestionanswerer answer(IDYES);
        const bool finished = wren::uninstallproduct(form, product.config(), installfolder);
        answer.stop();
        EXPECT_EQ(finished, form.finishshown);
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
        {".qpkassoc", "WrenUT shared\\sub", "WrenUT shared\\sub", true},
        {".qpkassoc", ".wrenutshared", ".wrenutshared", true},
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
