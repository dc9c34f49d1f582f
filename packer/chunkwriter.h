// Cuts files into chunks and writes them behind the archive header. The
// pieces are compressed (and enciphered) on a pool of threads, a window of
// pieces at a time, and written in the order they were read, so the output
// is the same whatever the number of threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packer/compresspool.h"
#include "packer/setupwriter.h"
#include "setupdata/records.h"

namespace wren {

struct tcipherstate;

class tchunkwriter {
public:
    tchunkwriter(std::FILE* out, std::int64_t archiveoffset, const tpackoptions& options);
    ~tchunkwriter();

    // Reads one file and hands its pieces on; fills originalsize and iv of
    // entry at once, and dataoffset and storedsize when the file's last chunk
    // is written: during a later writefile or in finish. So entry must stay
    // where it is until finish. done is told how many input bytes each piece
    // consumed. On failure error says why: the source could not be read
    // (readfailed, a whole message) or the output refused a write (the
    // system's reason only).
    bool writefile(const tpackentry& source, tfileentry& entry, std::string& error, bool& readfailed,
                   const std::function<void(std::uint64_t)>& done);
    // The CRC-32 of the bytes of the file that writefile read last.
    std::uint32_t datachecksum() const { return datachecksum_; }

    // Writes the chunks still in flight. On failure error holds the system's
    // reason.
    bool finish(std::string& error);

private:
    struct tchunk {
        bool compressed;
        bool last;
        std::uint32_t bitlength;
        const std::uint8_t* payload;
        std::size_t bytes;
    };
    // One piece of a file on its way to the output: the input bytes, then
    // the one or two chunks made of them.
    struct tpiece {
        std::vector<std::uint8_t> input;
        std::size_t size = 0;
        bool first = false;
        bool last = false;
        tfileentry* entry = nullptr;
        std::vector<std::uint8_t> encoded;
        tchunk chunks[2];
        int chunkcount = 0;
    };

    void makechunks(tpiece& piece) const;
    bool writeoldest(std::string& error);

    std::FILE* out_;
    std::int64_t archiveoffset_;
    tpackoptions options_;
    std::unique_ptr<tcipherstate> cipher_;
    std::int64_t storedsize_ = 0;              // of the file being written
    std::uint32_t datachecksum_ = 0;           // of the file's bytes as read
    std::vector<tpiece> pieces_;               // a ring, one per place in the window
    std::size_t oldest_ = 0;                   // the ring's oldest piece in flight
    tcompresspool pool_;                       // last: its threads stop before the pieces go
};

}  // namespace wren
