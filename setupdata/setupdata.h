// Finding the configuration records and the license text of a setup file.
// One search serves the installer's start-up and the wrenpack tool.
#pragma once

#include <cstdint>
#include <string>

#include "setupdata/bytesource.h"
#include "setupdata/records.h"

namespace wren {

enum class tloadresult {
    ok,
    cannotopen,   // "Unable to find Setup Files in " + path
    unreadable,   // the read at shift 0 came back short
    incomplete,   // no shift 0..7 held a whole record with the marker
    damaged,      // the records were found, but the checksums of the structures differ
                  // (shown with the text of incomplete: a damaged download)
};

struct tsetupdata {
    tsetupconfig config;           // the main record
    tsetupconfig bundleconfig;     // all zero unless config.hasbundle != 0
    std::string licensetext;       // empty unless config.haslicense != 0
    int shift = 0;                 // padding found between records and signature
    std::int64_t certoffset = 0;   // certificate table offset the search used
    std::int64_t mainrecordpos = 0;
};

// The installer's own texts for the three failures.
std::string loadmessage(tloadresult result, const std::string& path);

// Runs the search on an open file. certoffset is what certtableoffset gave
// for the same file (0 unsigned, -1 not an executable).
tloadresult findsetupdata(tbytesource& file, std::int64_t certoffset, tsetupdata& out);

}  // namespace wren
