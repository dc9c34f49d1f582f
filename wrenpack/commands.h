// The subcommands of wrenpack. Each returns the process exit code and
// reports its own errors on stderr.
#pragma once

#include <string>

namespace wren {

struct tinfooptions {
    std::string setup;
    bool json = false;
};
int runinfo(const tinfooptions& options);

}  // namespace wren
