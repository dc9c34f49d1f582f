#include "cmfunit/optional.h"

namespace wren {

toptionalfunctions optionalfunctions;

namespace {

// Loads a system library from the system folder only, so that a DLL of the
// same name beside the setup file is never picked up. The search flags exist
// where kernel32 exports AddDllDirectory; older systems load by plain name.
HMODULE loadsystemlibrary(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel && GetProcAddress(kernel, "AddDllDirectory"))
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadLibraryA(name);
}

template <typename T>
void bind(T& pointer, HMODULE library, const char* name) {
    pointer = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

#ifdef _WIN64
constexpr const char* vssexport = "?CreateVssBackupComponents@@YAJPEAPEAVIVssBackupComponents@@@Z";
#else
constexpr const char* vssexport = "?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z";
#endif

}  // namespace

void bindoptionalfunctions() {
    toptionalfunctions& f = optionalfunctions;
    HMODULE kernel32 = loadsystemlibrary("kernel32.dll");
    f.vssapi = loadsystemlibrary("vssapi.dll");
    HMODULE advapi32 = loadsystemlibrary("advapi32.dll");
    HMODULE netapi32 = loadsystemlibrary("netapi32.dll");
    f.hhctrl = loadsystemlibrary("hhctrl.ocx");

    if (kernel32) {
        bind(f.GetFileSizeEx, kernel32, "GetFileSizeEx");
        bind(f.SetFilePointerEx, kernel32, "SetFilePointerEx");
    }
    if (f.vssapi) bind(f.CreateVssBackupComponents, f.vssapi, vssexport);
    if (netapi32) {
        bind(f.NetUserAdd, netapi32, "NetUserAdd");
        bind(f.NetUserDel, netapi32, "NetUserDel");
        bind(f.NetLocalGroupAddMembers, netapi32, "NetLocalGroupAddMembers");
    }
    if (advapi32) {
        bind(f.AdjustTokenPrivileges, advapi32, "AdjustTokenPrivileges");
        bind(f.LsaAddAccountRights, advapi32, "LsaAddAccountRights");
        bind(f.LsaOpenPolicy, advapi32, "LsaOpenPolicy");
    }
    if (f.hhctrl) bind(f.HtmlHelpA, f.hhctrl, "HtmlHelpA");
}

}  // namespace wren
