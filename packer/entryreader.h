// Reading one archive entry's chunks the way the installer's extraction does:
// header, payload, deciphering, decoding. Used by wrenpack extract and verify.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/chunkcipher.h"
#include "setupdata/bytesource.h"
#include "setupdata/records.h"

namespace wren {

// How an entry's chunk sequence ended.
enum class tentryend {
    lastchunk,      // a chunk with last = 1
    zerobitlength,  // a chunk header with bitlength 0
    shortheader,    // the bytes ran out before a chunk header
    corrupt,        // tag other than "C", or a payload larger than 65536 bytes
    shortpayload,   // the setup file ends inside a payload
    writefailed,    // the sink refused the bytes
};

struct tentryreport {
    tentryend end = tentryend::lastchunk;
    std::uint64_t written = 0;       // bytes handed to the sink
    std::uint32_t chunks = 0;        // chunks decoded
    std::string detail;              // what was wrong, for corrupt and shortpayload
    std::vector<std::string> notes;  // irregularities that do not stop the installer
    // Chunk headers with flags other than 0 and 1 or non-zero unused bytes,
    // or an end at a zero bit length that is not an empty chunk marked last:
    // allowed to other writers, never written by wrenpack build, so a sign
    // of damage in a setup file that carries checksums.
    std::vector<std::string> oddheaders;
};

// The archive facts every entry read needs.
struct tarchivecontext {
    tbytesource* file = nullptr;
    std::int64_t archiveoffset = 0;
    std::int64_t archiveend = 0;            // licenseoffset: chunks must end before the directory
    bool encrypted = false;
    const tcipherstate* cipher = nullptr;   // required when encrypted
};

// Receives decoded bytes; false stops the read (writefailed).
using tchunksink = std::function<bool(const std::uint8_t* data, std::size_t size)>;
// Told the archive position after every chunk.
using tchunkprogress = std::function<void(std::int64_t position)>;

class tentryreader {
public:
    tentryreader();
    // Reads entry's chunks from archiveoffset + dataoffset on, as the installer
    // does. True when the sequence ended as the installer accepts it
    // (lastchunk, zerobitlength or shortheader).
    bool read(const tarchivecontext& archive, const tfileentry& entry, const tchunksink& sink,
              tentryreport& report, const tchunkprogress& progress = {});

private:
    std::vector<std::uint8_t> buffer1_, buffer2_;
};

std::string describe(tentryend end);

}  // namespace wren
