// Opening a setup file for info, list, extract and verify: records,
// directory and, for enciphered archives, the cipher state from the user's
// key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "codec/chunkcipher.h"
#include "packer/entryreader.h"
#include "packer/setupview.h"

namespace wren {

struct topensetup {
    tstdiosource file;
    tsetupview view;
    std::unique_ptr<tcipherstate> cipher;

    tarchivecontext context() {
        tarchivecontext c;
        c.file = &file;
        c.archiveoffset = view.record.archiveoffset;
        c.archiveend = view.record.licenseoffset;
        c.encrypted = view.header.encrypted == 1;
        c.cipher = cipher.get();
        return c;
    }
};

// Opens path as a file to read; prints why it cannot be and returns false.
bool openinput(const std::string& path, tstdiosource& file);

// Prints why a file is not a setup file: the tool's words, then what the
// installer would show for it.
void printnotasetupfile(const std::string& path, const std::string& error, const std::string& installersays);

// Prints the errors and returns false on failure. needkey: the archive will
// be decoded, so an enciphered one needs key, and key must fit it.
bool opensetup(const std::string& path, tproductchoice choice, bool needkey, const std::string& key,
               topensetup& out);

// "\folder\name" as the installer would put it below the destination.
std::string entrypath(const tfileentry& e);

// An entry's file time (days since 1899-12-30, UTC) in seconds since 1970;
// nothing when the entry holds no usable time.
std::optional<std::int64_t> entrytime(const tfileentry& e);
// The same as "2024-05-01T12:34:56Z"; empty without a time.
std::string entrytimetext(const tfileentry& e);

}  // namespace wren
