#include "cmfunit/optional.h"

#include "cmfunit/failure.h"

namespace wren {

toptionalfunctions optionalfunctions;

namespace {

template <typename T>
void bind(T& pointer, HMODULE library, const char* name) {
    pointer = library ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}
// A function whose failure is reported by name: bound by that same name.
template <typename T>
void bind(T& pointer, HMODULE library, tcall call) {
    bind(pointer, library, callname(call));
}

// Libraries named without a path are then searched for in the system folder
// only, never in the folder of the setup file (a downloads folder may hold a
// planted DLL). SetDefaultDllDirectories exists from Windows 7 with
// KB2533623 on.
void restrictdllsearch() {
    if (optionalfunctions.SetDefaultDllDirectories)
        optionalfunctions.SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
}

// Loads a system library from the system folder only. Older systems, which
// lack the search flags, load by plain name (no flags: as LoadLibrary does).
HMODULE loadsystemlibrary(const char* name) {
    return LoadLibraryExA(name, nullptr,
                          optionalfunctions.SetDefaultDllDirectories ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0);
}

#ifdef _WIN64
constexpr const char* vssexport = "?CreateVssBackupComponents@@YAJPEAPEAVIVssBackupComponents@@@Z";
#else
constexpr const char* vssexport = "?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z";
#endif

}  // namespace

void bindoptionalfunctions() {
    toptionalfunctions& f = optionalfunctions;
    // kernel32 comes first: it decides where every later library is looked
    // for. It is a known DLL, always the system's own.
    HMODULE kernel32 = loadsystemlibrary("kernel32.dll");
    bind(f.GetFileSizeEx, kernel32, tcall::getfilesizeex);
    bind(f.SetFilePointerEx, kernel32, tcall::setfilepointerex);
    bind(f.SetDefaultDllDirectories, kernel32, "SetDefaultDllDirectories");
    bind(f.GetFileInformationByHandleEx, kernel32, "GetFileInformationByHandleEx");
    restrictdllsearch();

    f.vssapi = loadsystemlibrary("vssapi.dll");
    HMODULE advapi32 = loadsystemlibrary("advapi32.dll");
    HMODULE netapi32 = loadsystemlibrary("netapi32.dll");
    HMODULE userenv = loadsystemlibrary("userenv.dll");
    f.hhctrl = loadsystemlibrary("hhctrl.ocx");

    bind(f.CreateVssBackupComponents, f.vssapi, vssexport);
    bind(f.NetUserAdd, netapi32, tcall::netuseradd);
    bind(f.NetUserDel, netapi32, tcall::netuserdel);
    bind(f.NetLocalGroupAddMembers, netapi32, tcall::netlocalgroupaddmembers);
    bind(f.NetUserSetInfo, netapi32, tcall::netusersetinfo);
    bind(f.AdjustTokenPrivileges, advapi32, "AdjustTokenPrivileges");
    bind(f.LsaAddAccountRights, advapi32, tcall::lsaaddaccountrights);
    bind(f.LsaOpenPolicy, advapi32, tcall::lsaopenpolicy);
    bind(f.LsaClose, advapi32, "LsaClose");
    bind(f.LsaNtStatusToWinError, advapi32, "LsaNtStatusToWinError");
    bind(f.SystemFunction036, advapi32, tcall::systemfunction036);
    bind(f.GetProfilesDirectoryW, userenv, "GetProfilesDirectoryW");
    bind(f.HtmlHelpA, f.hhctrl, "HtmlHelpA");
}

}  // namespace wren
