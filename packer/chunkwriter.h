// Cuts one file into chunks and writes them behind the archive header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packer/setupwriter.h"
#include "setupdata/records.h"

namespace wren {

struct tcipherstate;

class tchunkwriter {
public:
    tchunkwriter(std::FILE* out, std::int64_t archiveoffset, const tpackoptions& options);
    ~tchunkwriter();

    // Writes the chunks of one file at the output's current position and
    // fills dataoffset, originalsize, storedsize and iv of entry. done is told
    // how many input bytes each piece consumed. On failure error says why:
    // the source could not be read (readfailed, a whole message) or the
    // output refused a write (the system's reason only).
    bool writefile(const tpackentry& source, tfileentry& entry, std::string& error, bool& readfailed,
                   const std::function<void(std::uint64_t)>& done);
    // The CRC-32 of the file that writefile wrote last, as it was read.
    std::uint32_t datachecksum() const { return datachecksum_; }

private:
    bool writechunk(bool compressed, const std::uint8_t* payload, std::size_t bytes,
                    std::uint32_t bitlength, bool last, const tfileentry& entry);

    std::FILE* out_;
    std::int64_t archiveoffset_;
    tpackoptions options_;
    std::unique_ptr<tcipherstate> cipher_;
    std::vector<std::uint8_t> payload_;
    std::vector<std::uint8_t> encoded_;
    std::int64_t storedsize_ = 0;
    std::uint32_t datachecksum_ = 0;
};

}  // namespace wren
