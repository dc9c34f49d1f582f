// The one table of system functions that the program binds by name instead
// of importing them, so that it still starts where they are missing. Each
// pointer stays null when its library or function is absent; callers test it
// and fall back or give up.
#pragma once

#include <windows.h>
#include <ntsecapi.h>

namespace wren {

struct toptionalfunctions {
    // kernel32.dll: 64-bit file positions; the DLL search of the process.
    BOOL(WINAPI* GetFileSizeEx)(HANDLE, PLARGE_INTEGER) = nullptr;
    BOOL(WINAPI* SetFilePointerEx)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD) = nullptr;
    BOOL(WINAPI* SetDefaultDllDirectories)(DWORD) = nullptr;
    // From Windows Vista on: an open file's attributes alone, through its
    // handle.
    BOOL(WINAPI* GetFileInformationByHandleEx)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) = nullptr;
    // vssapi.dll (bound, never called).
    FARPROC CreateVssBackupComponents = nullptr;
    // netapi32.dll: the service account.
    DWORD(WINAPI* NetUserAdd)(LPCWSTR, DWORD, LPBYTE, LPDWORD) = nullptr;
    DWORD(WINAPI* NetUserDel)(LPCWSTR, LPCWSTR) = nullptr;
    DWORD(WINAPI* NetLocalGroupAddMembers)(LPCWSTR, LPCWSTR, DWORD, LPBYTE, DWORD) = nullptr;
    DWORD(WINAPI* NetUserSetInfo)(LPCWSTR, LPCWSTR, DWORD, LPBYTE, LPDWORD) = nullptr;
    // advapi32.dll: the account's rights and its password's random source.
    FARPROC AdjustTokenPrivileges = nullptr;  // bound, never called
    NTSTATUS(WINAPI* LsaAddAccountRights)(LSA_HANDLE, PSID, PLSA_UNICODE_STRING, ULONG) = nullptr;
    NTSTATUS(WINAPI* LsaOpenPolicy)(PLSA_UNICODE_STRING, PLSA_OBJECT_ATTRIBUTES, ACCESS_MASK, PLSA_HANDLE) = nullptr;
    NTSTATUS(WINAPI* LsaClose)(LSA_HANDLE) = nullptr;
    ULONG(WINAPI* LsaNtStatusToWinError)(NTSTATUS) = nullptr;
    BOOLEAN(WINAPI* SystemFunction036)(PVOID, ULONG) = nullptr;  // RtlGenRandom
    // userenv.dll: the folder that holds every user's profile.
    BOOL(WINAPI* GetProfilesDirectoryW)(LPWSTR, LPDWORD) = nullptr;
    // hhctrl.ocx (bound, never called).
    FARPROC HtmlHelpA = nullptr;
    HMODULE vssapi = nullptr;
    HMODULE hhctrl = nullptr;
};

// The bound functions: written once by bindoptionalfunctions before any
// window or thread exists, only read afterwards (tests clear pointers to
// take the fallbacks).
extern toptionalfunctions optionalfunctions;

// Restricts the DLL search of the process to the system folder (a planted
// DLL beside the setup file is never loaded, by us or by the system on our
// behalf), then loads the libraries from there and binds every function of
// the table. No library is freed.
void bindoptionalfunctions();

}  // namespace wren
