// Shell links written by createshortcut, read back through the shell's own
// link object.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "cmfunit/files.h"
#include "cmfunit/log.h"
#include "cmfunit/shortcut.h"
#include "cmfunit/strings.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;

// The four texts readlink takes from a loaded link; each test compares them with what it handed to
// createshortcut.
struct tlink {
    std::wstring target, arguments, description, workingfolder;
};

// Loads a .lnk file and reads its four texts; false when it does not load.
bool readlink(const std::wstring& file, tlink& link) {
    // COM is set up and released around the read, so the helper works on a thread without COM, as
    // in CallerKeepsItsOwnComState after that test has undone its own initialization.
    CoInitialize(nullptr);
    bool ok = false;
    IShellLinkW* shell = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell)))) {
        IPersistFile* persist = nullptr;
        if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            // A missing or unreadable file fails here and leaves ok false, so
            // ASSERT_TRUE(readlink(...)) catches a link that was never written.
            if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
                // One buffer serves all four reads; each text is copied into link before the next
                // call overwrites it.
                wchar_t text[1024];
                // SLGP_RAWPATH returns the path as stored, without expanding environment strings,
                // so it can equal program exactly.
                shell->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
                link.target = text;
                shell->GetArguments(text, 1024);
                link.arguments = text;
                shell->GetDescription(text, 1024);
                link.description = text;
                shell->GetWorkingDirectory(text, 1024);
                link.workingfolder = text;
                ok = true;
            }
            persist->Release();
        }
        shell->Release();
    }
    CoUninitialize();
    return ok;
}

// Every test runs twice: true is named "wide" and false "ansi". The parameter sets both version
// flags through tforcedversion and picks a separate folder, so the two runs share no files.
class Shortcuts : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        root = cmfunittest::freshfolder(GetParam() ? L"links-wide" : L"links-ansi");
        install = root + L"\\Program Files\\My Product";
        forcedirs(install);
        program = install + L"\\product.exe";
        // The two-byte file gives the link a target that exists on disk.
        cmfunittest::writewhole(program, "MZ");
    }
    void TearDown() override { cmfunittest::removetree(root); }

    cmfunittest::tforcedversion version{GetParam(), GetParam()};
    std::wstring root, install, program;
};

TEST_P(Shortcuts, WritesAllFourTexts) {
    const std::wstring file = root + L"\\Group\\My Product.lnk";
    forcedirs(root + L"\\Group");
    // The description carries U+00E9 to check that non-ASCII text survives in both runs.
    createshortcut({program, L"-ui product.exe", L"My Product: caf\u00e9", install}, file);
    ASSERT_TRUE(fileexists(file));

    tlink link;
    ASSERT_TRUE(readlink(file, link));
    EXPECT_EQ(link.target, program);
    EXPECT_EQ(link.arguments, L"-ui product.exe");
    EXPECT_EQ(link.description, L"My Product: caf\u00e9");
    EXPECT_EQ(link.workingfolder, install);
}

// The log names the link, its target and, when there are any, its arguments.
TEST_P(Shortcuts, LogsTheLinkTargetAndArguments) {
    const std::wstring log = root + L"\\links.log";
    ASSERT_TRUE(openlog(log));
    createshortcut({program, L"-ui product.exe", L"with", install}, root + L"\\with.lnk");
    // With empty arguments, the expected log line below ends right after the target, with no
    // trailing space.
    createshortcut({program, L"", L"without", install}, root + L"\\without.lnk");
    closelog();
    const std::string text = cmfunittest::readwhole(log);
    // The log is searched as 8-bit text, so the wide paths go through toansi before they are
    // compared.
    const std::string target = toansi(program);
    EXPECT_NE(text.find("  Shortcut created: " + toansi(root) + "\\with.lnk -> " + target + " -ui product.exe\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Shortcut created: " + toansi(root) + "\\without.lnk -> " + target + "\r\n"),
              std::string::npos)
        << text;
}

TEST_P(Shortcuts, ReplacesAnExistingLink) {
    const std::wstring file = root + L"\\Product.lnk";
    createshortcut({program, L"", L"first", install}, file);
    // The same file is written again with other arguments, description and working folder; all
    // three must read back as the second call's values.
    createshortcut({program, L"-second", L"second", root}, file);
    tlink link;
    ASSERT_TRUE(readlink(file, link));
    EXPECT_EQ(link.arguments, L"-second");
    EXPECT_EQ(link.description, L"second");
    EXPECT_EQ(link.workingfolder, root);
}

// createshortcut does not create missing folders; the link simply does not appear.
TEST_P(Shortcuts, MissingFolderLeavesNoFile) {
    const std::wstring file = root + L"\\no such folder\\Product.lnk";
    createshortcut({program, L"", L"x", install}, file);
    EXPECT_FALSE(fileexists(file));
}

INSTANTIATE_TEST_SUITE_P(Paths, Shortcuts, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "wide" : "ansi"; });

TEST(ShortcutsCom, CallerKeepsItsOwnComState) {
    // The writer pairs its own initialization with its own release, so a
    // caller's apartment survives it.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    std::wstring root = cmfunittest::freshfolder(L"links-com");
    createshortcut({L"C:\\windows\\notepad.exe", L"", L"", L"C:\\windows"}, root + L"\\n.lnk");
    // CoInitialize answers S_FALSE when the thread already has COM, so this shows createshortcut
    // left the test's initialization in place.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE) << "COM is still initialized on this thread";
    // The first CoInitialize and the S_FALSE one each count, so two CoUninitialize calls are
    // needed to balance them.
    CoUninitialize();
    CoUninitialize();
    tlink link;
    EXPECT_TRUE(readlink(root + L"\\n.lnk", link));
    cmfunittest::removetree(root);
}

}  // namespace
