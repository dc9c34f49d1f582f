// A setup file opened for inspection: its records, as the installer finds
// them, and the archive directory of the chosen product.
#pragma once

#include <string>
#include <vector>

#include "setupdata/bytesource.h"
#include "setupdata/records.h"
#include "setupdata/setupdata.h"

namespace wren {

enum class tproductchoice {
    main,    // the entries the installer extracts for the main product (selector 0)
    bundle,  // those of the bundle product (selector = the bundle record's hasbundle)
    all,     // every directory entry, whatever its selector
};

struct tsetupview {
    tsetupdata data;
    std::int64_t certoffset = 0;
    tsetupconfig record;               // the record in force for the choice
    tarchiveheader header;
    tarchivetrailer trailer;
    std::vector<tfileentry> entries;   // archive order
};

// Finds the records and reads the directory. On failure error holds one line
// that names path; when the records were not found, installersays holds the
// installer's own message for the same file.
bool opensetupview(tbytesource& file, const std::string& path, tproductchoice choice, tsetupview& view,
                   std::string& error, std::string& installersays);

// What a file is in which the record search failed with result, in the
// tool's words: "not a setup file: ...".
std::string notasetupfile(tbytesource& file, tloadresult result, std::int64_t certoffset);

}  // namespace wren
