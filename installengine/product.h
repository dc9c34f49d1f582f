// What the installer knows of the product beyond its configuration record:
// the registry keys an installation writes (and its uninstall reads), the
// fixed names of its files, service account and folders, and how a running
// copy of the product is found and closed. The one home of these texts
// (inline: one copy of each in the program, not one in every object).
#pragma once

#include <string>

#include "setupdata/valuerules.h"

namespace wren {

// Below HKEY_LOCAL_MACHINE: the product's App Paths key (also where its
// uninstall finds everything the installation recorded) and its entry in the
// list of installed programs.
std::string apppathskey(const std::string& exename);
// The App Paths key named by the file part of exename alone: it holds the
// "fileassociations" value. The same key as apppathskey for a program that
// lies in the install folder itself.
std::string associationkey(const std::string& exename);
std::string uninstallkey(const std::string& productname);
// Below HKEY_CURRENT_USER: the product's start-up entry (removed, never
// written).
std::string runkey(const std::string& exename);
// Below HKEY_CLASSES_ROOT: the file-type class every association points to
// (the tool checks descriptions against the same name).
constexpr const char* fileclasskey = associationclass;

// The uninstaller copy in the Windows folder.
inline constexpr char uninstallername[] = "wrenui.exe";
// Its arguments for the product, as the list of installed programs and the
// uninstall shortcut run it: "-ui" and the program's name, in double quotes
// when the name holds a blank, so that it stays one argument.
std::wstring uninstallarguments(const std::wstring& program);

// The service that runs under the product's own local account, the account
// and its comment.
inline constexpr char accountservicename[] = "OrvellaService";
inline constexpr char serviceaccountname[] = "Orvella";
inline constexpr wchar_t serviceaccountwidename[] = L"Orvella";
inline constexpr wchar_t serviceaccountcomment[] = L"Orvella Backup Service Account";

// The maker's folder below the Start Menu's Programs folder that holds the
// product's group.
inline constexpr wchar_t brandfolder[] = L"Quenlar";

// Product names beginning with this get the note about the backup product
// on the welcome page.
inline constexpr char glentprefix[] = "Glent";

// How long the uninstall waits for a stopped service to end before its
// folder is deleted, in milliseconds.
constexpr unsigned servicestoplimit = 10000;

// Asks the running product to close: sends WM_CLOSE to the first top-level
// window titled with the trimmed product name followed by " (", and waits
// until that window has handled it, for at most closetimeout milliseconds
// (a window that does not answer holds neither the installer nor the
// uninstaller). False when no such window exists.
constexpr unsigned closetimeout = 3000;
bool closerunningproduct(const std::string& productname);

}  // namespace wren
