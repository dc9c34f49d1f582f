// The key check value of an enciphered archive: eight bytes in the archive
// header that the installer never reads, so that the tool can tell a wrong
// key from damaged data before it writes anything. Archives without it (all
// zero) are read as before: a wrong key then shows as damage.
#pragma once

#include <string>

#include "codec/chunkcipher.h"
#include "setupdata/records.h"

namespace wren {

void setkeycheck(tarchiveheader& header, const std::string& key);

enum class tkeycheck {
    none,   // the archive carries no check value
    fits,
    wrong,
};
tkeycheck checkkey(const tarchiveheader& header, const tcipherstate& cipher);

}  // namespace wren
