// Where an archive entry goes, and whether that place is safe: the names in
// the archive must not lead out of the install folder.
#pragma once

#include <string>

#include "setupdata/records.h"

namespace wren {

// The folder an entry is written to, with a trailing backslash: below
// destfolder by the entry's relfolder, or the entry's absfolder when
// destfolder is empty. False when the entry's names break the stored-name
// rules (setupdata/entrynames.h) for extraction: ".." parts, a drive or UNC
// path, a device name, a separator inside the file name, a relfolder that
// does not begin with a backslash, an absfolder that is not a drive path.
bool entrytargetfolder(const std::wstring& destfolder, const tfileentry& entry, std::wstring& folder);

// A refused entry's names as its message shows them: its folder (relfolder,
// else absfolder) and file name.
std::wstring refusedentryname(const tfileentry& entry);

}  // namespace wren
