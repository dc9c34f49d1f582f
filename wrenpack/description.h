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
    std::string licensepath;            // resolved path, empty without a license
};

// Reads and checks the description at path. On failure errors holds every
// mistake found, one line each, "FILE:LINE:COLUMN: KEY: what is wrong", in
// the order of the file.
bool loaddescription(const std::string& path, tdescription& out, std::vector<std::string>& errors);

}  // namespace wren
