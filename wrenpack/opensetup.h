// Opening a setup file for list, extract and verify: records, directory and,
// for enciphered archives, the cipher state from the user's key.
#pragma once

#include <memory>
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

// Prints a one-line error and returns false on failure. needkey: the archive
// will be decoded, so an enciphered one needs key.
bool opensetup(const std::string& path, tproductchoice choice, bool needkey, const std::string& key,
               topensetup& out);

// "\folder\name" as the installer would put it below the destination.
std::string entrypath(const tfileentry& e);

}  // namespace wren
