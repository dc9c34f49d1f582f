// Reading a product description (TOML) into a setup image for wrenpack build.
// The format is documented in docs/description-format.md.
#pragma once

#include <string>
#include <vector>

#include "packer/setupwriter.h"

namespace wren {

struct tdescription {
    tsetupimage image;                  // records, license and entries; no stub yet
    std::string stub;                   // resolved path, empty when not given
    std::string stubwhere;              // "FILE:LINE:COLUMN" of the stub key, for errors
    std::string output;                 // resolved path, empty when not given
    std::vector<std::string> warnings;
};

// Reads and checks the description at path. On failure error holds one line
// "FILE:LINE:COLUMN: KEY: what is wrong".
bool loaddescription(const std::string& path, tdescription& out, std::string& error);

}  // namespace wren
