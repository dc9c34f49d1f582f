// System functions bound by name at start-up; a pointer stays null when its
// library or function is missing.
#pragma once

#include <windows.h>

namespace wren {

struct toptionalfunctions {
    BOOL(WINAPI* GetFileSizeEx)(HANDLE, PLARGE_INTEGER) = nullptr;
    BOOL(WINAPI* SetFilePointerEx)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD) = nullptr;
    FARPROC CreateVssBackupComponents = nullptr;
    DWORD(WINAPI* NetUserAdd)(LPCWSTR, DWORD, LPBYTE, LPDWORD) = nullptr;
    DWORD(WINAPI* NetUserDel)(LPCWSTR, LPCWSTR) = nullptr;
    DWORD(WINAPI* NetLocalGroupAddMembers)(LPCWSTR, LPCWSTR, DWORD, LPBYTE, DWORD) = nullptr;
    FARPROC AdjustTokenPrivileges = nullptr;
    FARPROC LsaAddAccountRights = nullptr;
    FARPROC LsaOpenPolicy = nullptr;
    FARPROC HtmlHelpA = nullptr;
    HMODULE vssapi = nullptr;
    HMODULE hhctrl = nullptr;
};

// The bound functions. Filled once by bindoptionalfunctions before any window
// or thread exists; only read afterwards.
extern toptionalfunctions optionalfunctions;
void bindoptionalfunctions();

}  // namespace wren
