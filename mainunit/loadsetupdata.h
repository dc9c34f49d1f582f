// Reading the setup data behind the installer's own executable image.
#pragma once

#include <string>

#include "cmfunit/files.h"
#include "setupdata/records.h"
#include "setupdata/setupdata.h"

namespace wren {

// Finds the configuration records from the end of the file at path, reads the
// bundle record (when config.hasbundle is non-zero) and the license text (or
// clears config.haslicense). On failure message holds the text to show,
// config and bundleconfig are as they were, and the file is closed; on
// success file stays open for shared reading. A setup file with checksums of
// its structures is checked before it is accepted.
// why, when given, receives the reason (tloadresult::damaged: a checksum
// differs; incomplete: no records found).
bool loadsetupdata(const std::wstring& path, tsetupconfig& config, tsetupconfig& bundleconfig,
                   std::string& licensetext, std::wstring& message, tfilehandle& file,
                   tloadresult* why = nullptr);

// The same with the program's own setup file, which stays open in setupfile
// until the program ends.
extern tfilehandle setupfile;
bool loadsetupdata(const std::wstring& path, tsetupconfig& config, tsetupconfig& bundleconfig,
                   std::string& licensetext, std::wstring& message, tloadresult* why = nullptr);

}  // namespace wren
