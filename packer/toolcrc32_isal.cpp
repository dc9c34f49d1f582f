// The tool's CRC-32 from the Intelligent Storage Acceleration library, whose
// carry-less multiplication runs several times as fast as a table, so that
// checking stays a small part of verify's time (docs/performance.md).
#include <isa-l/crc.h>

#include "packer/toolcrc32.h"

namespace wren {

std::uint32_t toolcrc32(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

const char* toolcrc32source() { return "isa-l"; }

}  // namespace wren
