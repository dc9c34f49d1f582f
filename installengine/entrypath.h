// Where an archive entry goes, and whether that place is safe: the names in
// the archive must not lead out of the install folder.
#pragma once

#include <string>

#include "setupdata/records.h"

namespace wren {

// True when name is one plain file or folder name: not empty, no path
// separator or drive colon, not made of dots and blanks only ("..") and not
// a device name (CON, NUL, COM1, LPT1, ... with or without extension).
bool safepathpart(const std::wstring& name);

// The folder an entry is written to, with a trailing backslash: below
// destfolder by the entry's relfolder, or the entry's absfolder when
// destfolder is empty. False when the entry's names would leave that folder
// (".." parts, a drive or UNC path, a device name, a separator inside the
// file name, a relfolder that does not begin with a backslash) or when an
// absfolder is not a plain drive path.
bool entrytargetfolder(const std::wstring& destfolder, const tfileentry& entry, std::wstring& folder);

// The installer's text for a refused entry.
std::wstring unsafeentrymessage(const tfileentry& entry);

}  // namespace wren
