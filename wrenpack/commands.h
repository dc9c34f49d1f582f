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

struct tbuildoptions {
    std::string description;
    std::string stub;
    std::string output;
    std::string key;
    bool nocompress = false;
    bool nochecksums = false;
    unsigned jobs = 0;   // compressing threads; 0: one per core
};
int runbuild(const tbuildoptions& options);

struct tlistoptions {
    std::string setup;
    bool bundle = false;
    bool json = false;
};
int runlist(const tlistoptions& options);

struct textractoptions {
    std::string setup;
    std::string dir;
    bool bundle = false;
    std::string key;
    bool json = false;
};
int runextract(const textractoptions& options);

struct tverifyoptions {
    std::string setup;
    std::string key;
    bool json = false;
};
int runverify(const tverifyoptions& options);

}  // namespace wren
