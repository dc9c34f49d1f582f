// Binding of the optional system functions.
#include <gtest/gtest.h>

#include <windows.h>

#include "cmfunit/optional.h"

namespace {

using namespace wren;

std::string modulefolder(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string text = path;
    std::size_t slash = text.rfind('\\');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

TEST(OptionalFunctions, BindsTheSystemFunctions) {
    bindoptionalfunctions();
    const toptionalfunctions& f = optionalfunctions;
    const struct {
        const char* name;
        const void* pointer;
    } bound[] = {
        {"GetFileSizeEx", reinterpret_cast<const void*>(f.GetFileSizeEx)},
        {"SetFilePointerEx", reinterpret_cast<const void*>(f.SetFilePointerEx)},
        {"NetUserAdd", reinterpret_cast<const void*>(f.NetUserAdd)},
        {"NetUserDel", reinterpret_cast<const void*>(f.NetUserDel)},
        {"NetLocalGroupAddMembers", reinterpret_cast<const void*>(f.NetLocalGroupAddMembers)},
        {"AdjustTokenPrivileges", reinterpret_cast<const void*>(f.AdjustTokenPrivileges)},
        {"LsaAddAccountRights", reinterpret_cast<const void*>(f.LsaAddAccountRights)},
        {"LsaOpenPolicy", reinterpret_cast<const void*>(f.LsaOpenPolicy)},
        {"SetDefaultDllDirectories", reinterpret_cast<const void*>(f.SetDefaultDllDirectories)},
        {"GetFileInformationByHandleEx", reinterpret_cast<const void*>(f.GetFileInformationByHandleEx)},
        {"NetUserSetInfo", reinterpret_cast<const void*>(f.NetUserSetInfo)},
        {"LsaClose", reinterpret_cast<const void*>(f.LsaClose)},
        {"LsaNtStatusToWinError", reinterpret_cast<const void*>(f.LsaNtStatusToWinError)},
        {"SystemFunction036", reinterpret_cast<const void*>(f.SystemFunction036)},
        {"GetProfilesDirectoryW", reinterpret_cast<const void*>(f.GetProfilesDirectoryW)},
    };
    // Each of the fifteen entries must be non-null, and the streamed name tells which binding came
    // back empty.
    for (const auto& b : bound) EXPECT_NE(b.pointer, nullptr) << b.name;

    // The pointers are the system's own functions.
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    // GetProcAddress on the already loaded kernel32 gives the export's own address, so equality
    // shows that the bound pointer is that export.
    EXPECT_EQ(reinterpret_cast<const void*>(f.GetFileSizeEx),
              reinterpret_cast<const void*>(GetProcAddress(kernel32, "GetFileSizeEx")));
    EXPECT_EQ(reinterpret_cast<const void*>(f.SetFilePointerEx),
              reinterpret_cast<const void*>(GetProcAddress(kernel32, "SetFilePointerEx")));
}

TEST(OptionalFunctions, LibrariesComeFromTheSystemFolder) {
    bindoptionalfunctions();
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    // A null handle means that library did not load, so only loaded libraries have their folder
    // compared; hhctrl is then required separately below.
    for (HMODULE module : {optionalfunctions.vssapi, optionalfunctions.hhctrl}) {
        if (!module) continue;  // absent libraries leave no handle
        // modulefolder strips the file name, for example "C:\windows\system32\hhctrl.ocx" gives
        // "C:\windows\system32", and lstrcmpiA compares that with GetSystemDirectoryA's result
        // regardless of letter case.
        EXPECT_EQ(lstrcmpiA(modulefolder(module).c_str(), system), 0) << modulefolder(module);
    }
    // ASSERT rather than EXPECT, so that HtmlHelpA is only checked once the library is known to be
    // loaded.
    ASSERT_NE(optionalfunctions.hhctrl, nullptr);
    EXPECT_NE(optionalfunctions.HtmlHelpA, nullptr);
}

TEST(OptionalFunctions, VolumeShadowCopyEntry) {
    bindoptionalfunctions();
    // Both checks only skip; when vssapi and the entry are both bound, the test passes with
    // nothing further to check.
    if (!optionalfunctions.vssapi) GTEST_SKIP() << "no vssapi.dll on this system";
    if (!optionalfunctions.CreateVssBackupComponents)
        GTEST_SKIP() << "Wine's 64-bit vssapi.dll exports CreateVssBackupComponents under the 32-bit decorated "
                        "name only; nothing calls it";
}

}  // namespace
