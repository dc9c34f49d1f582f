// The product's name, version and publisher in the version information of
// the setup file (what Explorer's Properties, the elevation prompt and
// software-distribution systems show).
//
// The installer's version resource gives these strings a fixed capacity:
// its own text followed by zero characters (setup/versioninfo.py). They are
// overwritten in place, so the image keeps its layout; the image's checksum
// is then renewed when it has one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setupdata/records.h"

namespace wren {

// Sets "ProductName" (productname), "ProductVersion" (version),
// "CompanyName" (publisher) and "FileDescription" (productname + " Setup")
// of image, and the product version numbers from the version's leading
// numbers ("2.1.7" gives 2.1.7.0). An image without version information
// stays as it is. False, with error saying why and image unchanged, when
// its version information lacks one of these strings or room for it.
bool setversioninfo(std::vector<std::uint8_t>& image, const tsetupconfig& product, std::string& error);

// The strings of image's version resource, in their order: key and text.
std::vector<std::pair<std::u16string, std::u16string>> versionstrings(const std::vector<std::uint8_t>& image);

}  // namespace wren
