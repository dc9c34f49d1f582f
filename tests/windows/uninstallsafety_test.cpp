// Refusal of values that would make the uninstall delete shared folders or
// key trees.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "mainunit/uninstallsafety.h"

namespace {

using wren::foldersafe;
using wren::tprotectedfolders;

// Returns the current path of a shell folder, or an empty string when SHGetFolderPathW fails, so
// callers can skip folders this machine does not have.
std::wstring shellfolder(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return L"";
    return buffer;
}

// One input for splitfullpath and the normalized text it must produce; a null full means no value
// may come back.
struct tsplitcase {
    const wchar_t* path;
    const wchar_t* full;  // nullptr: refused
};

TEST(UninstallSafety, SplitsOnlyFullPathsAndResolvesDots) {
    const tsplitcase cases[] = {
        {L"C:\\Program Files\\Orvella", L"C:\\Program Files\\Orvella"},
        {L"c:/program files//orvella\\", L"C:\\program files\\orvella"},
        {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
        {L"C:\\a\\b\\..\\..", L"C:\\"},
        {L"C:\\Windows. \\", L"C:\\Windows"},
        {L"\\\\server\\share\\folder", L"\\\\server\\share\\folder"},
        {L"\\\\server\\share", L"\\\\server\\share\\"},
        {L"\\\\?\\D:\\x", L"D:\\x"},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\server\\share\\x"},
        {L"", nullptr},
        {L"Orvella", nullptr},
        {L"\\Program Files", nullptr},
        {L"C:Program Files", nullptr},
        {L"C:", nullptr},
        {L"C:\\..\\x", nullptr},
        {L"C:\\a\\...\\b", nullptr},
        {L"C:\\Program Files\\*", nullptr},
        {L"C:\\Program Files\\Orv?lla", nullptr},
        {L"C:\\a\\b:stream", nullptr},
        {L"\\\\.\\C:\\x", nullptr},
        {L"\\\\server", nullptr},
        {L"\\\\server\\", nullptr},
        {L"1:\\x", nullptr},
    };
    // ASSERT_TRUE returns from the test, so full is dereferenced only when it holds a value.
    for (const tsplitcase& c : cases) {
        auto full = wren::splitfullpath(c.path);
        if (c.full) {
            ASSERT_TRUE(full.has_value()) << c.path;
            EXPECT_EQ(full->text(), c.full) << c.path;
        } else {
            // When a refused path slips through, the message shows what it was turned into.
            EXPECT_FALSE(full.has_value()) << c.path << " -> " << (full ? full->text() : L"");
        }
    }
    // Only what comes before a zero character reaches the system.
    std::wstring embedded = L"C:\\";
    // The path is "C:\" followed by a zero and "Product"; splitfullpath must keep only the drive
    // root.
    embedded += L'\0';
    embedded += L"Product";
    auto root = wren::splitfullpath(embedded);
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(root->components.empty());
}

// One folder and whether foldersafe must accept it under the hand-built protection below.
struct tfoldercase {
    const wchar_t* folder;
    bool safe;
};

TEST(UninstallSafety, FolderMayNotBeOrHoldAProtectedFolder) {
    tprotectedfolders protect;
    protect.shared = {L"C:\\Program Files", L"C:\\users\\ann", L"C:\\users\\ann\\Desktop",
                      L"C:\\users\\ann\\AppData\\Roaming", L"\\\\srv\\share\\profiles\\ann"};
    // The trailing backslash on this entry still matches both C:\Windows itself and its
    // subfolders.
    protect.systemtrees = {L"C:\\Windows\\"};
    const tfoldercase cases[] = {
        {L"C:\\Program Files\\Orvella", true},
        {L"c:\\PROGRAM FILES\\Quenlar\\Orvella\\", true},
        {L"C:\\users\\ann\\AppData\\Roaming\\Orvella", true},
        {L"D:\\Orvella", true},
        {L"\\\\srv\\share\\apps\\Orvella", true},
        {L"C:\\Program Files", false},
        {L"c:\\program files\\", false},
        {L"C:\\Program Files\\Orvella\\..", false},
        {L"C:\\Program Files.", false},
        {L"C:\\", false},
        {L"D:\\", false},
        {L"\\\\srv\\share", false},
        {L"\\\\srv\\share\\profiles", false},
        {L"C:\\users", false},
        {L"C:\\USERS\\ANN", false},
        {L"C:\\users\\ann\\Desktop", false},
        {L"C:\\users\\ann\\AppData", false},
        {L"C:\\Windows", false},
        {L"C:\\windows\\system32", false},
        {L"C:\\windows\\Orvella", false},
        {L"", false},
        {L"Orvella", false},
        {L"..\\Orvella", false},
    };
    for (const tfoldercase& c : cases) EXPECT_EQ(foldersafe(c.folder, protect), c.safe) << c.folder;
}

// Checks the real folders of this machine as gathered by currentprotectedfolders. Each folder must
// be refused in three spellings, plain, with a trailing backslash and through "\x\..", and so must
// its parent.
TEST(UninstallSafety, SystemFoldersOfThisMachineAreProtected) {
    const tprotectedfolders protect = wren::currentprotectedfolders();
    for (int csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROFILE,
                      CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_PROGRAMS, CSIDL_APPDATA}) {
        const std::wstring folder = shellfolder(csidl);
        if (folder.empty()) continue;
        EXPECT_FALSE(foldersafe(folder, protect)) << folder;
        EXPECT_FALSE(foldersafe(folder + L"\\", protect)) << folder;
        EXPECT_FALSE(foldersafe(folder + L"\\x\\..", protect)) << folder;
        const std::wstring parent = folder.substr(0, folder.find_last_of(L'\\'));
        // For a folder directly below a root, the parent is cut to a bare "C:", which is no full
        // path, so it is skipped.
        if (parent.size() > 3) {
            EXPECT_FALSE(foldersafe(parent, protect)) << parent;
        }
    }
    // Ordinary install and settings folders below protected ones must still pass.
    EXPECT_TRUE(foldersafe(shellfolder(CSIDL_PROGRAM_FILES) + L"\\Quenlar\\Orvella", protect));
    EXPECT_TRUE(foldersafe(shellfolder(CSIDL_APPDATA) + L"\\Orvella", protect));

    // A short 8.3 name of Program Files names the same folder.
    const std::wstring programfiles = shellfolder(CSIDL_PROGRAM_FILES);
    wchar_t shortname[MAX_PATH] = {};
    // A result of zero means failure, and a length of MAX_PATH or more means the buffer was too
    // small. When the short name equals the long one, there is nothing new to check.
    DWORD length = GetShortPathNameW(programfiles.c_str(), shortname, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || programfiles == shortname)
        GTEST_SKIP() << "Wine gives Program Files no distinct short name here";
    // The short name is expanded by longfolderpath first, and the expanded result must still be
    // refused.
    EXPECT_FALSE(foldersafe(wren::longfolderpath(shortname), protect)) << shortname;
}

// Settings names must be a single plain component: no separators, no drive, no wildcard, no name
// of only dots and spaces. Extensions must start with a dot, have more after it and hold no
// backslash. Class names may not be empty, start with a dot, hold a backslash, or be "*", CLSID or
// Interface in any case. Key names need more than backslashes.
TEST(UninstallSafety, NamesOfSettingsAssociationAndKeys) {
    struct tnamecase {
        // A function pointer lets one table drive all four checks, since they share a signature.
        bool (*check)(const std::string&);
        const char* name;
        bool safe;
    };
    using wren::classnamesafe;
    using wren::extensionsafe;
    using wren::keynamesafe;
    using wren::settingsnamesafe;
    const tnamecase cases[] = {
        {settingsnamesafe, "Orvella", true},
        {settingsnamesafe, "Orvella Backup", true},
        {settingsnamesafe, "", false},
        {settingsnamesafe, ".", false},
        {settingsnamesafe, "..", false},
        {settingsnamesafe, "...", false},
        {settingsnamesafe, ". ", false},
        {settingsnamesafe, "Quenlar\\Orvella", false},
        {settingsnamesafe, "Quenlar/Orvella", false},
        {settingsnamesafe, "C:", false},
        {settingsnamesafe, "*", false},
        {extensionsafe, ".qpk", true},
        {extensionsafe, "", false},
        {extensionsafe, ".", false},
        {extensionsafe, "qpk", false},
        {extensionsafe, "CLSID", false},
        {extensionsafe, ".qpk\\shell", false},
        {classnamesafe, "Orvella.QPK", true},
        {classnamesafe, "", false},
        {classnamesafe, "Orvella.QPK\\shell", false},
        {classnamesafe, "\\", false},
        {classnamesafe, ".txt", false},
        {classnamesafe, "*", false},
        {classnamesafe, "clsid", false},
        {classnamesafe, "Interface", false},
        {keynamesafe, "orvella.exe", true},
        {keynamesafe, "Orvella Backup", true},
        {keynamesafe, "", false},
        {keynamesafe, "\\", false},
        {keynamesafe, "\\\\", false},
    };
    for (const tnamecase& c : cases) EXPECT_EQ(c.check(c.name), c.safe) << "'" << c.name << "'";
    // Both strings are 12 and 8 characters long with a leading zero, so the system would see an
    // empty name.
    EXPECT_FALSE(keynamesafe(std::string("\0orvella.exe", 12)));
    EXPECT_FALSE(settingsnamesafe(std::string("\0Orvella", 8)));
}

// What the system calls see of a value: its text up to the first zero.
TEST(UninstallSafety, ValuesEndAtTheirFirstZero) {
    // Each pair is a stored value and what remains of it before its first zero; a value with no
    // zero stays whole.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(), ""},
        {std::string("orvella.exe"), "orvella.exe"},
        {std::string("orvella\0.exe", 12), "orvella"},
        {std::string("\0orvella", 8), ""},
        {std::string("orvella\0", 8), "orvella"},
        {std::string("a\0\0b", 4), "a"},
    };
    for (const auto& [value, seen] : cases) {
        EXPECT_EQ(wren::uptozero(value), seen) << value.size();
        // The same values widened character by character must give the same result from the wide
        // overload.
        EXPECT_EQ(wren::uptozero(std::wstring(value.begin(), value.end())), std::wstring(seen.begin(), seen.end()))
            << value.size();
    }
}

TEST(UninstallSafety, StartMenuValueAndShortcut) {
    struct tpathcase {
        bool (*check)(const std::wstring&);
        const wchar_t* value;
        bool safe;
    };
    using wren::shortcutpathsafe;
    using wren::startpathsafe;
    const tpathcase cases[] = {
        {startpathsafe, L"\\Quenlar\\Orvella", true},
        {startpathsafe, L"\\Orvella", true},
        {startpathsafe, L"", false},
        {startpathsafe, L"\\", false},
        {startpathsafe, L"\\\\\\", false},
        {startpathsafe, L"\\/", false},
        {startpathsafe, L"\\..", false},
        {startpathsafe, L"\\Quenlar\\..\\..", false},
        // Keys Windows keeps below the user's software key, in any case,
        // behind leading backslashes; a brand that only begins alike is fine.
        {startpathsafe, L"\\Classes", false},
        {startpathsafe, L"\\classes\\Orvella", false},
        {startpathsafe, L"\\\\Microsoft\\Windows", false},
        {startpathsafe, L"\\Policies", false},
        {startpathsafe, L"\\WOW6432NODE", false},
        {startpathsafe, L"\\Clients\\Mail", false},
        {startpathsafe, L"\\RegisteredApplications", false},
        {startpathsafe, L"\\ClassesOfQuenlar\\Orvella", true},
        {startpathsafe, L"\\Quenlar\\Microsoft", true},
        {shortcutpathsafe, L"C:\\users\\ann\\Desktop\\Orvella.lnk", true},
        {shortcutpathsafe, L"C:\\users\\ann\\Desktop\\Orvella.LNK", true},
        {shortcutpathsafe, L"C:\\windows\\system32\\kernel32.dll", false},
        {shortcutpathsafe, L"Orvella.lnk", false},
        {shortcutpathsafe, L"C:\\", false},
        {shortcutpathsafe, L".lnk", false},
    };
    for (const tpathcase& c : cases) EXPECT_EQ(c.check(c.value), c.safe) << c.value;
    // Only "\" comes before the zero, and that names no group, so the value is refused.
    std::wstring hidden = L"\\";
    hidden += L'\0';
    hidden += L"Orvella";
    EXPECT_FALSE(startpathsafe(hidden));
}

TEST(UninstallSafety, ServiceProgramFileDropsTheArguments) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L""},
        {L"   ", L""},
        {L"\"C:\\Program Files\\Orvella\\svc.exe\" -run", L"C:\\Program Files\\Orvella\\svc.exe"},
        {L"  \"C:\\Program Files\\Orvella\\svc.exe\"", L"C:\\Program Files\\Orvella\\svc.exe"},
        {L"\"C:\\Program Files\\Orvella\\svc.exe", L""},  // no closing quote
        {L"C:\\Program Files\\Orvella\\svc.exe -run", L"C:\\Program Files\\Orvella\\svc.exe"},
        {L"  C:\\Orvella\\SVC.EXE", L"C:\\Orvella\\SVC.EXE"},
        {L"C:\\Orvella\\svc.exes -run", L"C:\\Orvella\\svc.exes"},
        {L"C:\\Orvella\\svc -run", L"C:\\Orvella\\svc"},
        {std::wstring(L"C:\\Orvella\\svc.exe\0 -run", 24), L"C:\\Orvella\\svc.exe"},
    };
    for (const auto& [line, program] : cases) EXPECT_EQ(wren::serviceprogramfile(line), program) << line;
}

}  // namespace
