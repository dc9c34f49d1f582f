// The packer's CRC-32 in the Windows builds, which use the packer only in
// tests to write setup files: the installer's tables, so that the setup
// files of the Windows tests check the installer's faster folding.
#include "codec/crc32.h"
#include "packer/toolcrc32.h"

namespace wren {

std::uint32_t toolcrc32(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32update_table(crc, data, size);
}

const char* toolcrc32source() { return "portable"; }

}  // namespace wren
