#include "wrenpack/messages.h"

#include <cstdio>

namespace wren {

// What went to stdout before a message comes before it, in a pipe as on a
// terminal.
void printerror(const std::string& file, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "wrenpack: %s: %s\n", file.c_str(), what.c_str());
}

void printwarning(const std::string& file, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "wrenpack: %s: warning: %s\n", file.c_str(), what.c_str());
}

}  // namespace wren
