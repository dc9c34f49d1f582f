/*
 * Replays one entry's chunk chain from the archive: each header is read at the running position
 * and checked, then its payload is read, deciphered with the entry's iv when the archive is
 * enciphered, decoded if marked compressed, and handed to the sink. Two fixed buffers alternate as
 * decode input and output, so no allocation happens per chunk. A read that stops on a fault
 * returns false with a detail; irregularities that let reading go on are collected as notes or
 * oddheaders.
 */
#include "packer/entryreader.h"

#include <cstring>

#include "codec/chunkcodec.h"
#include "setupdata/archive.h"

namespace wren {

tentryreader::tentryreader() : buffer1_(chunkbuffersize), buffer2_(chunkbuffersize) {}

std::string describe(tentryend end) {
    switch (end) {
        case tentryend::lastchunk: return "ends with its last chunk";
        case tentryend::zerobitlength: return "ends with an empty chunk";
        case tentryend::shortheader: return "chunk data end before a chunk marked last";
        case tentryend::corrupt: return "File corrupt";
        case tentryend::shortpayload: return "the setup file ends inside a chunk";
        case tentryend::writefailed: return "cannot write the file";
    }
    // Reached only for a value outside the enumeration.
    return {};
}

bool tentryreader::read(const tarchivecontext& archive, const tfileentry& entry, const tchunksink& sink,
                        tentryreport& report, const tchunkprogress& progress) {
    // Reset first, so a reused report carries nothing from an earlier entry.
    report = tentryreport{};
    std::int64_t position = archive.archiveoffset + entry.dataoffset;
    std::uint8_t* in = buffer1_.data();
    std::uint8_t* out = buffer2_.data();
    for (;;) {
        tchunkheader chunk;
        if (archive.file->readat(position, &chunk, sizeof chunk) != sizeof chunk) {
            report.end = tentryend::shortheader;
            // Running out of header bytes counts as an accepted end, so the read succeeds with
            // whatever was already written.
            return true;
        }
        if (chunk.bitlength == 0) {
            // wrenpack build ends only an empty file this way, with a whole
            // header marked last; anything else here is bytes of something
            // else (the next file, the directory) read as a header.
            if (chunk.tag != chunktag || chunk.last != 1)
                report.oddheaders.push_back("chunk " + std::to_string(report.chunks + 1) + " at offset " +
                                            std::to_string(position) +
                                            ": the chunks end at bytes that are not an empty chunk marked last");
            report.end = tentryend::zerobitlength;
            return true;
        }
        const std::string where = "chunk " + std::to_string(report.chunks + 1) + " at offset " +
                                  std::to_string(position);
        if (chunk.tag != chunktag) {
            report.end = tentryend::corrupt;
            report.detail = where + " does not begin with \"C\"";
            return false;
        }
        if (!chunkpayloadfits(chunk)) {
            report.end = tentryend::corrupt;
            report.detail = where + " claims " + std::to_string(chunk.bitlength) +
                            " bits, more than a 65536-byte payload";
            return false;
        }
        if (chunk.compressed > 1 || chunk.last > 1 || chunk.unused1[0] != 0 || chunk.unused1[1] != 0 ||
            chunk.unused2[0] != 0 || chunk.unused2[1] != 0 || chunk.unused2[2] != 0)
            report.oddheaders.push_back(where + " has flags other than 0 and 1 or non-zero unused bytes");
        const std::int64_t count = chunkpayloadbytes(chunk);
        position += static_cast<std::int64_t>(sizeof chunk);
        const std::size_t bytes = static_cast<std::size_t>(count);
        if (archive.file->readat(position, in, bytes) != bytes) {
            report.end = tentryend::shortpayload;
            report.detail = where + " needs " + std::to_string(count) + " payload bytes";
            return false;
        }
        position += count;
        // Only noted: the payload has been read in full, and reading goes on.
        if (position > archive.archiveend)
            report.notes.push_back(where + " runs into the directory behind the archive");
        // Deciphering happens in place before the bit stream checks, since those checks need the
        // plain bytes.
        if (archive.encrypted && archive.cipher) decryptchunk(*archive.cipher, entry.iv, in, bytes);

        std::size_t size = bytes;
        if (chunk.compressed == 1) {
            if (chunk.bitlength % 8 != 0) {
                // Bits past bitlength in the last byte must be zero.
                std::uint8_t tail = static_cast<std::uint8_t>(in[chunk.bitlength / 8] << (chunk.bitlength % 8));
                if (tail != 0) report.notes.push_back(where + " has non-zero bits behind its bit stream");
            }
            // (bitlength + 7) / 8 is the first byte holding no stream bits: 2 for both 13 and 16
            // bits.
            for (std::size_t i = (chunk.bitlength + 7) / 8; i < bytes; ++i) {
                if (in[i] != 0) {
                    report.notes.push_back(where + " has non-zero padding behind its bit stream");
                    break;
                }
            }
            std::uint32_t length = chunk.bitlength;
            std::uint64_t end = 0;
            // length comes back as the decoded byte count, which size takes below, and end as the
            // bit where decoding stopped.
            decodechunk(nullptr, in, out, length, &end);
            // A bit length changed by a bit or two can decode to the same
            // bytes (a full chunk ignores what follows, a missing zero bit
            // reads as zero); the encoder's symbols end exactly at it.
            if (end != chunk.bitlength)
                report.oddheaders.push_back(where + ": its symbols end at bit " + std::to_string(end) +
                                            ", not at its bit length " + std::to_string(chunk.bitlength));
            // The decoded bytes are now in, and the next chunk reads its payload into the other
            // buffer.
            std::swap(in, out);
            size = length;
        } else if (chunk.bitlength % 64 != 0) {
            report.notes.push_back(where + " is stored with " + std::to_string(chunk.bitlength) +
                                   " bits, not a whole number of 8-byte blocks");
        }
        ++report.chunks;
        // An empty result is not handed on, so the sink never sees size 0.
        if (size > 0 && !sink(in, size)) {
            report.end = tentryend::writefailed;
            return false;
        }
        report.written += size;
        if (chunk.last == 1) {
            report.end = tentryend::lastchunk;
            return true;
        }
        // Not called after the last chunk or any early end.
        if (progress) progress(position);
    }
}

}  // namespace wren
