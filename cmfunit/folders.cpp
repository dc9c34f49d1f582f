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

// A folder of the user's: the shell's csidl, or on older Windows the value
// of that name under the shell folders key.
std::wstring userfolder(int csidl, const char* value) {
    if (osatleast50()) return specialfolder(csidl);
    return fromansi(readhkcu(shellfolderskey, value, ""));
}

}  // namespace

std::wstring getdesktopfolder() { return userfolder(CSIDL_DESKTOPDIRECTORY, "Desktop"); }

std::wstring getappdatafolder() { return userfolder(CSIDL_APPDATA, "AppData"); }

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

std::wstring getstartmenufolder() { return userfolder(CSIDL_STARTMENU, "Start Menu"); }

std::wstring getprogramsfolder() {
    if (osatleast50()) return specialfolder(CSIDL_PROGRAMS);
    std::string fallback = toansi(getwindowsfolder());
    fallback.append("\\Start Menu\\Programs");
    return fromansi(readhkcu(shellfolderskey, "Programs", fallback.c_str()));
}

std::wstring getcommonappdatafolder() {
    const std::wstring folder = osatleast50() ? specialfolder(CSIDL_COMMON_APPDATA) : std::wstring();
    return folder.empty() ? getwindowsfolder() : folder;
}

}  // namespace wren
