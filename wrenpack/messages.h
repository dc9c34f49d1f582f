// The tool's messages on stderr, one line each: "wrenpack: FILE: what".
#pragma once

#include <string>

namespace wren {

void printerror(const std::string& file, const std::string& what);
void printwarning(const std::string& file, const std::string& what);

}  // namespace wren
