// Writes string values below one root key through the 8-bit registry calls,
// creating missing keys. Every write reports its own success; a refused write
// changes nothing else, raises nothing and leaves the reason in lastfailure()
// (failure.h).
#pragma once

#include <windows.h>

#include <string>

namespace wren {

class tregwriter {
public:
    explicit tregwriter(HKEY root) : root_(root) {}
    void setroot(HKEY root) { root_ = root; }
    // An empty name writes the key's unnamed value (REG_SZ).
    bool writestring(const std::string& key, const char* name, const std::string& value);

private:
    HKEY root_;
};

}  // namespace wren
