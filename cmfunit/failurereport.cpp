// Reading the record back, the names of the calls and the system's texts
// for their codes, in a file of their own: the installer carries them only
// where something shows or logs a failure.
#include "cmfunit/failure.h"

#include "cmfunit/failureslots.h"
#include "cmfunit/handles.h"
#include "cmfunit/shell.h"

namespace wren {

tfailure lastfailure() {
    // Reading a slot resets the thread's last error; a caller may still want it.
    const DWORD lasterror = GetLastError();
    tfailure failure;
    failure.code = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(TlsGetValue(failureslots.code)));
    failure.call = static_cast<tcall>(reinterpret_cast<std::uintptr_t>(TlsGetValue(failureslots.call)));
    SetLastError(lasterror);
    return failure;
}

void clearlastfailure() {
    TlsSetValue(failureslots.code, nullptr);
    TlsSetValue(failureslots.call, nullptr);
}

const char* callname(tcall call) {
    static const char* const names[] = {
        "",
        "CreateFile", "ReadFile", "WriteFile", "CloseHandle", "SetFilePointer", "SetFilePointerEx", "GetFileSize",
        "GetFileSizeEx", "CreateDirectory", "RemoveDirectory", "DeleteFile", "SetFileAttributes", "MoveFile",
        "FlushFileBuffers",
        "RegOpenKeyEx", "RegQueryValueEx", "RegDeleteKey", "RegCreateKeyEx", "RegSetValueEx",
        "OpenSCManager", "OpenService", "QueryServiceStatus", "StartService", "ControlService", "CreateService",
        "DeleteService", "QueryServiceConfig",
        "NetUserAdd", "NetUserSetInfo", "NetLocalGroupAddMembers", "NetUserDel", "LsaOpenPolicy",
        "LookupAccountName", "LsaAddAccountRights", "SystemFunction036",
        "CoCreateInstance", "QueryInterface", "IPersistFile::Save", "ShellExecute", "SHFileOperation",
    };
    static_assert(sizeof names / sizeof names[0] == static_cast<std::size_t>(tcall::shfileoperation) + 1,
                  "one name for every call");
    const auto index = static_cast<std::size_t>(call);
    return index < sizeof names / sizeof names[0] ? names[index] : "";
}

std::wstring failuretext(std::uint32_t code) {
    townedlocal<wchar_t*> text;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(text.receive()), 0, nullptr);
    std::wstring result(text ? text.get() : L"", text ? length : 0);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' '))
        result.pop_back();
    return result;
}

std::wstring failurereason(std::uint32_t code) {
    std::wstring text = failuretext(code);
    if (!text.empty()) return text;
    const std::string digits = inttotext(code);
    return L"error " + std::wstring(digits.begin(), digits.end());
}

}  // namespace wren
