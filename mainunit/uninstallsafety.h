// Checks that keep the uninstall from deleting what is not the product's own.
//
// The uninstall deletes whole folder and key trees named by registry values.
// A value that is empty, damaged or planted could name a drive, a system
// folder, the user's profile or a shared registry tree instead; these checks
// refuse such values before anything is deleted. They are pure functions of
// their arguments, apart from currentprotectedfolders, which asks the system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wren {

// An absolute folder path split into its root ("C:" or "\\server\share")
// and its components, with "." and ".." resolved, repeated backslashes
// collapsed and the trailing dots and blanks that Windows drops removed.
struct tfullpath {
    std::wstring root;
    std::vector<std::wstring> components;

    std::wstring text() const;  // root and components joined by backslashes
};

// Nothing when path is empty, relative (also "\x" and "C:x"), a device path,
// holds a wildcard or a character no file name may hold, or climbs above its
// root with "..".
std::optional<tfullpath> splitfullpath(const std::wstring& path);

// Folders the uninstall must never delete.
struct tprotectedfolders {
    // Neither these nor any folder holding one of them may be deleted
    // (Program Files, the profile, the desktop, the Start Menu, ...).
    std::vector<std::wstring> shared;
    // Nothing at, above or below these may be deleted (the Windows folder).
    std::vector<std::wstring> systemtrees;
};

// The system's folders of both kinds for the current user, each also in its
// long-name form.
tprotectedfolders currentprotectedfolders();

// path with every component in its long-name form when the folder exists
// (short 8.3 names would otherwise hide a protected folder); else unchanged.
std::wstring longfolderpath(const std::wstring& path);

// True when folder may be deleted as a whole tree: an absolute path below a
// drive or share root that neither equals nor holds a protected folder and
// does not lie in a system tree. Letter case is ignored.
bool foldersafe(const std::wstring& folder, const tprotectedfolders& protect);

// The Start Menu group value ("\Maker\Product"), used both below the Programs
// folder and below HKEY_CURRENT_USER\software: refused when it is empty once
// its backslashes are removed, or holds "..".
bool startpathsafe(const std::wstring& startpath);

// The settings folder name below the application-data folder: one plain
// folder name, not "." or "..", no separator, drive or wildcard character,
// not empty once the trailing dots and blanks Windows drops are removed.
bool settingsnamesafe(const std::string& name);

// The file extension of the association: ".ext", no backslash.
bool extensionsafe(const std::string& extension);

// The file-type class the extension points to: one key name, no backslash,
// not an extension itself, not "*" nor one of the class root's COM trees.
bool classnamesafe(const std::string& classname);

// The last component of a product key (program or product name): refused
// when empty once its backslashes are removed, since the key would then be
// the shared parent key itself.
bool keynamesafe(const std::string& name);

// The recorded desktop shortcut: an absolute path of a ".lnk" file.
bool shortcutpathsafe(const std::wstring& path);

// text up to its first zero character: what the system calls will see.
std::string uptozero(const std::string& text);
std::wstring uptozero(const std::wstring& text);

}  // namespace wren
