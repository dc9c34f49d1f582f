// Checks on the names and folders stored in directory entries, so that the
// tool never writes outside the folder it extracts to and never builds a
// setup file whose names Windows cannot hold.
#pragma once

#include <string>
#include <vector>

namespace wren {

enum class tnamerules {
    extraction,  // only what could leave the destination: separators, "..", drives, devices
    windows,     // also every character and ending Windows refuses in a file name
};

// Why name cannot be one component of a path under the destination folder;
// empty when it can.
std::string checkfilename(const std::u16string& name, tnamerules rules);

// Splits a relative folder ("" or beginning with a backslash, parts separated
// by backslashes) into its parts. Returns why the folder would land outside
// the destination, or is not a relative folder at all; empty when it is safe.
std::string splitrelfolder(const std::u16string& folder, tnamerules rules,
                           std::vector<std::u16string>& parts);

}  // namespace wren
