// Shell folder lookups under Wine, with the shell calls and with the
// registry fallbacks of older systems.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "cmfunit/files.h"
#include "cmfunit/folders.h"
#include "cmfunit/registry.h"
#include "cmfunit/strings.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;

// The older-system fallbacks read resolved paths from these values. The shell lookups fill them,
// which OlderSystemsReadTheRegistry relies on.
const char* const shellfolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// This is the reference Windows folder, taken straight from the system call.
std::wstring systemwindows() {
    wchar_t path[MAX_PATH] = {};
    GetWindowsDirectoryW(path, MAX_PATH);
    return path;
}

// Windows paths ignore case, so equality goes through lstrcmpiW.
bool samepath(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

TEST(ShellFolders, WideLookupsGiveExistingFolders) {
    const struct {
        const char* what;
        std::wstring path;
    } folders[] = {
        {"desktop", getdesktopfolder()},       {"appdata", getappdatafolder()},
        {"windows", getwindowsfolder()},       {"program files", getprogramfilesfolder()},
        {"start menu", getstartmenufolder()}, {"programs", getprogramsfolder()},
    };
    // Every lookup must give a non-empty path, with no trailing backslash, that names an existing
    // folder.
    for (const auto& f : folders) {
        EXPECT_FALSE(f.path.empty()) << f.what;
        EXPECT_NE(f.path.back(), L'\\') << f.what;
        EXPECT_TRUE(direxists(f.path)) << f.what << ": " << toansi(f.path);
    }
    EXPECT_TRUE(samepath(getwindowsfolder(), systemwindows()));
    EXPECT_TRUE(samepath(getprogramfilesfolder(), L"C:\\Program Files"));
    EXPECT_TRUE(samepath(getprogramsfolder(), getstartmenufolder() + L"\\Programs"));
}

// Points the user's folder of one kind at a fresh path for one lookup, then
// puts the setting back: the lookup must create the missing folder.
std::wstring lookupredirected(const char* valuename, std::wstring (*lookup)(), const std::wstring& target) {
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY k = nullptr;
    // Without the User Shell Folders key a marker string comes back. It never equals the target,
    // so the caller skips the test.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return L"(no key)";
    DWORD type = 0;
    char saved[1024] = {};
    DWORD size = sizeof saved;
    // The old value's bytes and type are kept. "had" records whether the value was there, so it
    // can be written back or removed afterwards.
    bool had = RegQueryValueExA(k, valuename, nullptr, &type, reinterpret_cast<BYTE*>(saved), &size) == ERROR_SUCCESS;
    std::string redirected = toansi(target);
    // The size counts the terminating zero of the 8-bit string.
    RegSetValueExA(k, valuename, 0, REG_SZ, reinterpret_cast<const BYTE*>(redirected.c_str()),
                   static_cast<DWORD>(redirected.size() + 1));
    std::wstring result = lookup();
    // The setting is put back whatever the lookup returned, so later tests see the user's real
    // folder again.
    if (had)
        RegSetValueExA(k, valuename, 0, type, reinterpret_cast<const BYTE*>(saved), size);
    else
        RegDeleteValueA(k, valuename);
    RegCloseKey(k);
    return result;
}

TEST(ShellFolders, MissingFoldersAreCreated) {
    std::wstring root = cmfunittest::freshfolder(L"shellfolders");
    const struct {
        const char* value;
        std::wstring (*lookup)();
    } kinds[] = {{"Desktop", getdesktopfolder}, {"Start Menu", getstartmenufolder}};
    // The target is root\<kind>\inner and neither level exists yet, so the lookup has to create
    // both.
    for (const auto& kind : kinds) {
        std::wstring target = root + L"\\" + fromansi(kind.value) + L"\\inner";
        ASSERT_FALSE(direxists(target));
        std::wstring found = lookupredirected(kind.value, kind.lookup, target);
        // GTEST_SKIP leaves the test at once, so the tree is removed before the skip.
        if (!samepath(found, target)) {
            cmfunittest::removetree(root);
            GTEST_SKIP() << "Wine does not follow a redirected " << kind.value << " folder";
        }
        EXPECT_TRUE(direxists(target)) << kind.value;
    }
    cmfunittest::removetree(root);
}

TEST(ShellFolders, OlderSystemsReadTheRegistry) {
    // The shell calls fill the Shell Folders values; read them first.
    const std::wstring desktop = getdesktopfolder();
    getappdatafolder();
    getstartmenufolder();
    getprogramsfolder();

    // For this scope the lookups take the older-system paths, yet the Windows folder must still
    // match the system's.
    cmfunittest::tforcedversion old(false, false);
    EXPECT_TRUE(samepath(getwindowsfolder(), systemwindows()));

    const struct {
        const char* value;
        std::wstring got;
    } fromregistry[] = {
        {"Desktop", getdesktopfolder()},
        {"AppData", getappdatafolder()},
        {"Start Menu", getstartmenufolder()},
    };
    // Each fallback must return its Shell Folders value exactly, widened from 8-bit text.
    for (const auto& f : fromregistry) EXPECT_EQ(f.got, fromansi(readhkcu(shellfolders, f.value, ""))) << f.value;

    std::string programs = readhkcu(shellfolders, "Programs", "");
    // With no Programs value, the fallback builds Start Menu\Programs under the Windows folder.
    EXPECT_EQ(getprogramsfolder(), programs.empty() ? systemwindows() + L"\\Start Menu\\Programs" : fromansi(programs));

    std::string programfiles = readhklm("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "ProgramFilesDir", "");
    // Without ProgramFilesDir, the fallback returns a fixed lower-case path that keeps its
    // trailing backslash.
    EXPECT_EQ(getprogramfilesfolder(), programfiles.empty() ? L"c:\\program files\\" : fromansi(programfiles));
}

// Runs lookup with the Shell Folders value name removed for the moment; only
// the fallbacks of older systems read these values.
std::wstring withoutshellfolder(const char* name, std::wstring (*lookup)()) {
    HKEY k = nullptr;
    // Without the key there is no value to hide, so the lookup runs as it is.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, shellfolders, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return lookup();
    DWORD type = 0;
    char saved[1024] = {};
    DWORD size = sizeof saved;
    bool had = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(saved), &size) == ERROR_SUCCESS;
    RegDeleteValueA(k, name);
    std::wstring result = lookup();
    // Only a value that was present is written back.
    if (had) RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(saved), size);
    RegCloseKey(k);
    return result;
}

TEST(ShellFolders, OlderSystemDefaults) {
    cmfunittest::tforcedversion old(false, false);
    EXPECT_EQ(withoutshellfolder("Programs", getprogramsfolder), systemwindows() + L"\\Start Menu\\Programs");
    // With the Desktop value gone, the older-system fallback has no default and returns an empty
    // path.
    EXPECT_EQ(withoutshellfolder("Desktop", getdesktopfolder), L"");
    // The built-in Program Files default can only be seen where the registry holds no
    // ProgramFilesDir under Explorer.
    if (!readhklm("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "ProgramFilesDir", "").empty())
        GTEST_SKIP() << "this system stores ProgramFilesDir under Explorer";
    EXPECT_EQ(getprogramfilesfolder(), L"c:\\program files\\");
}

}  // namespace
