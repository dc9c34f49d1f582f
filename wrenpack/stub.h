// The installer stub: the program a setup file begins with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wren {

// What the installer's manifest calls it; the tool recognises the stub by it.
constexpr const char* installerdescription = "Wrenlow Installer and UnInstaller";

// Reads path as the stub: this system's installer (its manifest resource
// names it installerdescription), unsigned and without a product behind it.
// On failure error says what is wrong (without the path).
bool readstub(const std::string& path, std::vector<std::uint8_t>& stub, std::string& error);

// The data of the executable's first manifest resource (type 24); empty when
// image is no executable or holds none.
std::string manifestof(const std::vector<std::uint8_t>& image);

}  // namespace wren
