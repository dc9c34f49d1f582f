// Resources of a Windows program image, found through its own headers
// (portable: the tool reads and fills the installer stub with them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wren {

// The data of the first resource of type (24 the manifest, 16 the version
// information): its file offset and size. False when image is no program
// or holds none.
bool findresource(const std::vector<std::uint8_t>& image, std::uint32_t type, std::uint64_t& offset,
                  std::uint32_t& size);

// The image's checksum field, and the checksum over image as Windows
// computes it (16-bit sums with carries folded, the field itself left out,
// plus the length).
bool checksumfield(const std::vector<std::uint8_t>& image, std::uint64_t& offset);
std::uint32_t imagechecksum(const std::vector<std::uint8_t>& image, std::uint64_t fieldoffset);

}  // namespace wren
