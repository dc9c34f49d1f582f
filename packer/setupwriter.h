// Writes a setup file: installer stub, archive, license text and records,
// laid out exactly as the installer reads them (see setupdata/records.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setupdata/records.h"

namespace wren {

struct tpackentry {
    std::u16string relfolder;          // "" or beginning with a backslash
    std::u16string filename;
    std::u16string absfolder;          // used only when the installer has no destination
    std::uint8_t attributes = 0x20;
    std::uint8_t selector = 0;         // 0 = main product, else the bundle's hasbundle
    double filetime = 0;
    std::string sourcepath;            // the file's bytes come from here ...
    std::vector<std::uint8_t> data;    // ... or from here when sourcepath is empty
};

struct tpackoptions {
    bool compress = true;              // false: stored chunks only (a tail still compresses)
    std::string key;                   // non-empty: encipher every payload with this key
    std::u16string title;              // archive title, not read by the installer
    double created = 0;                // days since 1899-12-30
    bool checksums = true;             // false: no checksums (a setup file as built before they existed)
    unsigned jobs = 1;                 // compressing threads; 1: the caller's thread alone.
                                       // The output is the same for any number.
};

struct tsetupimage {
    std::vector<std::uint8_t> stub;    // the installer executable
    tsetupconfig config;               // main record; the writer fills archiveoffset,
                                       // licenseoffset, haslicense and hasbundle stays as given
    std::optional<tsetupconfig> bundleconfig;  // written in front of the main record
    std::optional<std::string> license;        // 8-bit text; sets haslicense
    std::vector<tpackentry> entries;   // archive order
    tpackoptions options;
};

// Progress of a long write: bytes of file data done and in all, and the
// entry being packed.
using tpackprogress = std::function<void(std::uint64_t done, std::uint64_t total, const tpackentry& entry)>;

// Writes the whole setup file to path. On failure returns false with a
// message "FILE: what", naming the file at fault (the setup file or a
// source) and the system's reason.
bool writesetupfile(const tsetupimage& image, const std::string& path, std::string& error,
                    const tpackprogress& progress = {});

// The same into out, an open file at position 0; name is the file's name in
// messages. Flushes out but leaves it open.
bool writesetupfile(const tsetupimage& image, std::FILE* out, const std::string& name, std::string& error,
                    const tpackprogress& progress = {});

}  // namespace wren
