// Checks that keep the uninstall from deleting what is not the product's own.
//
// The uninstall deletes whole folder and key trees named by registry values.
// A value that is empty, damaged or planted could name a drive, a system
// folder, the user's profile or a shared registry tree instead; these checks
// refuse such values before anything is deleted. They are pure functions of
// their arguments, apart from currentprotectedfolders, which asks the system.
// The rules for single values (Start Menu group, settings folder, extension,
// class, key names) are shared with the installer and the tool, in
// setupdata/valuerules.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setupdata/valuerules.h"

namespace wren {

// An absolute folder path split into its root and components (the rule
// lives with the other value rules).
using tfullpath = tpathparts<wchar_t>;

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

// The recorded desktop shortcut: an absolute path of a ".lnk" file.
bool shortcutpathsafe(const std::wstring& path);

}  // namespace wren
