// The files a [[product.files]] source adds: a single file or a folder tree,
// with the Windows attributes that match each file on this system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "packer/setupwriter.h"

namespace wren {

struct tsourcespec {
    std::filesystem::path source;              // resolved
    std::vector<std::u16string> folder;        // install sub-folder parts
    std::optional<std::u16string> name;        // rename, single files only
    std::optional<std::uint8_t> attributes;    // override
    std::u16string absfolder;
};

// Appends the entries of one source in archive order (names in byte order,
// folder by folder). Throws std::runtime_error with a message naming the path.
void addsourcefiles(const tsourcespec& spec, std::uint8_t selector, std::vector<tpackentry>& entries);

// archive (0x20), plus read-only (0x01) when the owner cannot write it and
// hidden (0x02) for names beginning with a dot.
std::uint8_t attributesof(const std::filesystem::path& file);

// Days since 1899-12-30 of a file's modification time.
double filetimeof(const std::filesystem::path& file);

}  // namespace wren
