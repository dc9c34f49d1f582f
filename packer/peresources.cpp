/*
 * Reads a program image's own headers with little-endian loads that yield zero past the end, walks
 * its resource tree to a data entry, and computes the image checksum. Because out-of-range reads
 * give zero, a truncated image fails a signature or lookup test instead of reading outside the
 * buffer; the final range check decides whether the found data lies inside the bytes.
 */
#include "packer/peresources.h"

namespace wren {
namespace {

// Little-endian fields of the image, 0 past its end.
class tpeimage {
public:
    explicit tpeimage(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint32_t u16(std::uint64_t at) const { return byte(at) | byte(at + 1) << 8; }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) | u16(at + 2) << 16; }

private:
    std::uint32_t byte(std::uint64_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    const std::vector<std::uint8_t>& bytes_;
};

constexpr std::uint32_t subdirectory = 0x80000000u;

// The optional header's file offset; 0 when image is no program.
std::uint64_t optionalheader(const tpeimage& pe) {
    if (pe.u16(0) != 0x5A4D) return 0;
    const std::uint64_t header = pe.u32(60);
    if (pe.u32(header) != 0x00004550) return 0;
    // The file header follows the four-byte signature and is 20 bytes long, so the optional header
    // starts 24 bytes in.
    return header + 24;
}

}  // namespace

bool findresource(const std::vector<std::uint8_t>& bytes, std::uint32_t type, std::uint64_t& offset,
                  std::uint32_t& size) {
    const tpeimage pe(bytes);
    const std::uint64_t optional = optionalheader(pe);
    if (optional == 0) return false;
    const std::uint64_t header = optional - 24;
    const std::uint64_t sections = pe.u16(header + 6);
    const std::uint64_t optionalsize = pe.u16(header + 20);
    const bool plus = pe.u16(optional) == 0x20B;
    const std::uint64_t directories = optional + (plus ? 112 : 96);
    // Resources are data directory 2, so fewer than three directories means none; in the 0x20B
    // format the count and the directories sit 16 bytes later.
    if (pe.u32(optional + (plus ? 108 : 92)) < 3) return false;  // no resource directory entry
    const std::uint32_t resourcerva = pe.u32(directories + 2 * 8);

    // File offset of an address of the loaded image.
    auto fileoffset = [&](std::uint32_t rva, std::uint64_t& at) {
        const std::uint64_t table = optional + optionalsize;
        for (std::uint64_t i = 0; i < sections && i < 96; ++i) {
            const std::uint64_t s = table + i * 40;
            const std::uint32_t address = pe.u32(s + 12), raw = pe.u32(s + 16), position = pe.u32(s + 20);
            // Example: rva 0x3010 in a section at 0x3000 with 0x200 raw bytes stored at file
            // offset 0x1400 gives 0x1410; addresses past a section's raw bytes match no section.
            if (rva >= address && rva - address < raw) {
                at = position + (rva - address);
                return true;
            }
        }
        return false;
    };
    std::uint64_t root = 0;
    if (resourcerva == 0 || !fileoffset(resourcerva, root)) return false;

    // The type, then the first name and the first language below it.
    std::uint64_t directory = root;
    for (int level = 0; level < 3; ++level) {
        // Named and numbered entries together; at level 0 only the entry equal to type is taken,
        // below it the first entry.
        const std::uint64_t count = pe.u16(directory + 12) + pe.u16(directory + 14);
        std::uint32_t next = 0;
        bool found = false;
        for (std::uint64_t i = 0; i < count && i < 4096 && !found; ++i) {
            const std::uint64_t entry = directory + 16 + i * 8;
            if (level == 0 && pe.u32(entry) != type) continue;
            next = pe.u32(entry + 4);
            found = true;
        }
        // Levels 0 and 1 must point to subdirectories and level 2 to a data entry, whose first two
        // fields are the data's address and size.
        if (!found || ((next & subdirectory) != 0) != (level < 2)) return false;
        directory = root + (next & ~subdirectory);
    }
    size = pe.u32(directory + 4);
    if (!fileoffset(pe.u32(directory), offset)) return false;
    // Written as a difference so that offset plus size cannot overflow.
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

bool checksumfield(const std::vector<std::uint8_t>& bytes, std::uint64_t& offset) {
    const std::uint64_t optional = optionalheader(tpeimage(bytes));
    offset = optional + 64;  // the same place in both optional-header formats
    return optional != 0 && offset + 4 <= bytes.size();
}

std::uint32_t imagechecksum(const std::vector<std::uint8_t>& bytes, std::uint64_t fieldoffset) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < bytes.size(); i += 2) {
        // Leaves out the words starting inside the four field bytes.
        if (i >= fieldoffset && i < fieldoffset + 4) continue;
        std::uint32_t word = bytes[i];
        if (i + 1 < bytes.size()) word |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        sum += word;
        // Carries are folded back at each step: 0x12345 becomes 0x2345 + 1 = 0x2346.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + bytes.size());
}

}  // namespace wren
