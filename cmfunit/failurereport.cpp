// Reading the record back, the names of the calls and the system's texts
// for their codes, in a file of their own: the installer carries them only
// where something shows or logs a failure.
#include "cmfunit/failure.h"

#include <cstring>

#include "cmfunit/failureslots.h"
#include "cmfunit/handles.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"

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

namespace {

// The names one after another, each ended by a zero, in the order of tcall:
// one block of text, without a table of pointers beside it. The optional
// functions among them are looked up by these names too (optional.cpp).
constexpr char callnames[] =
    "\0"
    "CreateFile\0ReadFile\0WriteFile\0CloseHandle\0SetFilePointer\0SetFilePointerEx\0GetFileSize\0"
    "GetFileSizeEx\0CreateDirectory\0RemoveDirectory\0DeleteFile\0SetFileAttributes\0MoveFile\0"
    "FlushFileBuffers\0"
    "RegOpenKeyEx\0RegQueryValueEx\0RegDeleteKey\0RegCreateKeyEx\0RegSetValueEx\0"
    "OpenSCManager\0OpenService\0QueryServiceStatus\0StartService\0ControlService\0CreateService\0"
    "DeleteService\0QueryServiceConfig\0"
    "NetUserAdd\0NetUserSetInfo\0NetLocalGroupAddMembers\0NetUserDel\0LsaOpenPolicy\0"
    "LookupAccountName\0LsaAddAccountRights\0SystemFunction036\0"
    "CoCreateInstance\0QueryInterface\0IPersistFile::Save\0ShellExecute\0SHFileOperation\0";

constexpr std::size_t countnames() {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < sizeof callnames; ++i) count += callnames[i] == '\0';
    return count;
}
static_assert(countnames() == static_cast<std::size_t>(tcall::shfileoperation) + 1, "one name for every call");

}  // namespace

const char* callname(tcall call) {
    const auto index = static_cast<std::size_t>(call);
    if (index >= countnames()) return "";
    const char* name = callnames;
    for (std::size_t i = 0; i < index; ++i) name += std::strlen(name) + 1;
    return name;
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
    return L"error " + fromansi(inttotext(code));
}

}  // namespace wren
