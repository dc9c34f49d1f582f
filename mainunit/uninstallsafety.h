// Checks that keep the uninstall from deleting what is not the product's own,
// and the destination page from taking a folder the uninstall would refuse.
//
// The uninstall deletes whole folder and key trees named by registry values.
// A value that is empty, damaged or planted could name a drive, a system
// folder, the user's profile or a shared registry tree instead; these checks
// refuse such values before anything is deleted. A folder is judged by its
// text and, where it exists, by its identity (volume serial number and file
// index), so that no other spelling of a protected folder passes: a network
// path to this machine's drive, a drive letter made with subst, a link or
// junction. The rules for single values (Start Menu group, settings folder,
// extension, class, key names) are shared with the installer and the tool,
// in setupdata/valuerules.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setupdata/valuerules.h"

namespace wren {

// An absolute folder path split into its root and components (the rule
// lives with the other value rules).
using tfullpath = tpathparts<wchar_t>;

// Which file or folder a path names, however it is spelt.
struct tfileid {
    std::uint32_t volume = 0;
    std::uint32_t indexhigh = 0;
    std::uint32_t indexlow = 0;
    bool operator==(const tfileid& other) const {
        return volume == other.volume && indexhigh == other.indexhigh && indexlow == other.indexlow;
    }
};

// The identity of an existing file or folder; nothing, with the system's
// error code in error, when it cannot be opened for it.
std::optional<tfileid> fileid(const std::wstring& path, std::uint32_t& error);

// Folders the uninstall must never delete.
struct tprotectedfolders {
    // Neither these nor any folder holding one of them may be deleted
    // (Program Files, every profile and the folder of the profiles, the
    // desktop, the Start Menu, ...).
    std::vector<std::wstring> shared;
    // Nothing at, above or below these may be deleted (the Windows folder).
    std::vector<std::wstring> systemtrees;
    // Identities of the folders above that exist: of the shared folders, the
    // system trees and every folder that holds one of them (holders), and of
    // the system trees alone (trees).
    std::vector<tfileid> holders;
    std::vector<tfileid> trees;
};

// The system's folders of both kinds for the current user, each also in its
// long-name form, with their identities.
tprotectedfolders currentprotectedfolders();

// path with every component in its long-name form when the folder exists
// (short 8.3 names would otherwise hide a protected folder); else unchanged.
std::wstring longfolderpath(const std::wstring& path);

// True when folder may be deleted as a whole tree as far as its text tells:
// an absolute path below a drive or share root that neither equals nor
// holds a protected folder and does not lie in a system tree. Letter case is
// ignored. No system call.
bool foldersafe(const std::wstring& folder, const tprotectedfolders& protect);

// What checkfolder found.
enum class tfolderverdict {
    own,          // exists and is no protected folder: it may be deleted
    absent,       // does not exist; its drive or share answers
    unreachable,  // does not exist as far as can be told: its drive or share does not answer
    notfull,      // empty, relative or a device path
    root,         // the root of a drive or share
    shared,       // is, holds or lies in a protected folder (by its text or its identity)
    uncheckable,  // exists, but cannot be opened to tell which folder it is
};

struct tfoldercheck {
    tfolderverdict verdict = tfolderverdict::notfull;
    std::wstring folder;       // the folder as given, up to its first zero character
    std::uint32_t error = 0;   // uncheckable, unreachable: the system's error code
};

// The one rule for an install folder: the destination page takes a folder
// only when it is own or absent, the uninstall deletes one only when it is
// own (absent: nothing to delete). Compares the folder and every folder
// above it with the protected folders, by text and by identity.
tfoldercheck checkfolder(const std::wstring& folder, const tprotectedfolders& protect);

// The destination rule, on the destination page and for /D=: a folder the
// uninstall would take as the product's own (own), or one that does not
// exist yet, even on a drive that does not answer now (absent, unreachable:
// the installation creates it). Empty when folder is accepted, else the
// sentence that names it and says why ("\"C:\\\" is the root of a drive or
// network share.").
std::wstring destinationrefusal(const std::wstring& folder);

// Why check refuses its folder, naming it ("\"C:\\\" is the root of a
// drive or network share"); empty for own and absent.
std::wstring refusalreason(const tfoldercheck& check);

// The recorded desktop shortcut: an absolute path of a ".lnk" file.
bool shortcutpathsafe(const std::wstring& path);

// The program file of a service's command line: the text in its leading
// quotes, or without quotes the text up to ".exe" (or up to the first
// blank); the arguments are dropped.
std::wstring serviceprogramfile(const std::wstring& commandline);

// True when path lies below folder, by text (both full paths, letter case
// ignored) or by identity (a folder above path is folder itself).
bool pathinside(const std::wstring& path, const std::wstring& folder);

}  // namespace wren
