#include "wrenpack/messages.h"

#include <cstdio>

namespace wren {

void printerror(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "wrenpack: %s: %s\n", file.c_str(), what.c_str());
}

void printwarning(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "wrenpack: %s: warning: %s\n", file.c_str(), what.c_str());
}

}  // namespace wren
