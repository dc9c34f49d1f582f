// Writes string and number values below one root key through the 8-bit registry calls,
// creating missing keys. Every write reports its own success; a refused write
// changes nothing else, raises nothing and leaves the reason in lastfailure()
// (failure.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace wren {

class tregwriter {
public:
    explicit tregwriter(HKEY root) : root_(root) {}
    void setroot(HKEY root) { root_ = root; }
    // An empty name writes the key's unnamed value (REG_SZ).
    bool writestring(const std::string& key, const char* name, const std::string& value);
    bool writedword(const std::string& key, const char* name, std::uint32_t value);

private:
    // Writes one value and logs it, showing it as shown.
    bool writevalue(const std::string& key, const char* name, DWORD type, const void* data, DWORD size,
                    const std::string& shown);

    HKEY root_;
};

}  // namespace wren
