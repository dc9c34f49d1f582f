// The tool's wording of the stored-name rules (setupdata/entrynames.h): why
// a name or folder is refused, as one line that names it.
#pragma once

#include <string>
#include <vector>

#include "setupdata/entrynames.h"

namespace wren {

// Why name cannot be one component of a path under the destination folder;
// empty when it can.
std::string checkfilename(const std::u16string& name, tnamerules rules);

// Splits a relative folder ("" or beginning with a backslash, parts separated
// by backslashes or slashes) into its parts. Returns why the folder would
// land outside the destination, or is not a relative folder at all; empty
// when it is safe.
std::string splitrelfolder(const std::u16string& folder, tnamerules rules,
                           std::vector<std::u16string>& parts);

// Why folder cannot be an entry's absolute folder (a drive path such as
// "C:\Program Files\Product"); empty when it can.
std::string checkabsolutefolder(const std::u16string& folder, tnamerules rules);

}  // namespace wren
