#include "cmfunit/folders.h"

#include <windows.h>
#include <shlobj.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/registry.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

const char* const shellfolderskey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The folder the shell names for csidl, created when missing; empty when the
// call fails.
std::wstring specialfolder(int csidl) {
    wchar_t path[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE)) return {};
    return path;
}

}  // namespace

std::wstring getdesktopfolder() {
    if (osatleast50()) return specialfolder(CSIDL_DESKTOPDIRECTORY);
    return fromansi(readhkcu(shellfolderskey, "Desktop", ""));
}

std::wstring getappdatafolder() {
    if (osatleast50()) return specialfolder(CSIDL_APPDATA);
    return fromansi(readhkcu(shellfolderskey, "AppData", ""));
}

std::wstring getwindowsfolder() {
    if (osatleast50()) return specialfolder(CSIDL_WINDOWS);
    char path[512] = {};
    GetWindowsDirectoryA(path, sizeof path);
    return fromansi(path);
}

std::wstring getprogramfilesfolder() {
    if (osatleast50()) return specialfolder(CSIDL_PROGRAM_FILES);
    return fromansi(
        readhklm("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "ProgramFilesDir", "c:\\program files\\"));
}

std::wstring getstartmenufolder() {
    if (osatleast50()) return specialfolder(CSIDL_STARTMENU);
    return fromansi(readhkcu(shellfolderskey, "Start Menu", ""));
}

std::wstring getprogramsfolder() {
    if (osatleast50()) return specialfolder(CSIDL_PROGRAMS);
    return fromansi(readhkcu(shellfolderskey, "Programs", toansi(getwindowsfolder() + L"\\Start Menu\\Programs")));
}

std::wstring getcommonappdatafolder() {
    const std::wstring folder = osatleast50() ? specialfolder(CSIDL_COMMON_APPDATA) : std::wstring();
    return folder.empty() ? getwindowsfolder() : folder;
}

}  // namespace wren
