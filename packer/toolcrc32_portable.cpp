// The tool's CRC-32 where the build machine has no library for it (the
// Windows builds of the packer, which tests use to write setup files, and
// machines without the library): the installer's own implementation.
#include "codec/crc32.h"
#include "packer/toolcrc32.h"

namespace wren {

std::uint32_t toolcrc32(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32update(crc, data, size);
}

const char* toolcrc32source() { return "portable"; }

}  // namespace wren
