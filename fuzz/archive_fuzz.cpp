// The archive directory reader on arbitrary bytes, then every chunk of every
// entry it accepts read, deciphered and decoded the way the extraction does,
// with payloads in 65537-byte buffers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/chunkcipher.h"
#include "codec/chunkcodec.h"
#include "setupdata/archive.h"
#include "setupdata/bytesource.h"

// The first nine bytes are a head: bytes 0-3 and 4-7 are copied raw, in the host's byte order,
// into the two offsets, and byte 8 is hasbundle. Inputs shorter than that are skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes choose archiveoffset, licenseoffset and hasbundle; the
    // rest is the file.
    if (size < 9) return 0;
    std::int32_t archiveoffset;
    std::int32_t licenseoffset;
    std::memcpy(&archiveoffset, data, 4);
    std::memcpy(&licenseoffset, data + 4, 4);
    const std::uint8_t hasbundle = data[8];
    data += 9;
    size -= 9;
    // Mostly offsets inside the file, sometimes the raw values.
    if (size > 0 && (archiveoffset & 0x40000000) == 0) {
        // With bit 0x40000000 clear, archiveoffset falls in [0, size) and licenseoffset in [0,
        // size], so it can name the end of the file. For example, with size 100 a raw 250 becomes
        // 50.
        archiveoffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(archiveoffset) % size);
        licenseoffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(licenseoffset) % (size + 1));
    }
    wren::tmemorysource file(data, size);
    wren::tarchiveheader header;
    wren::tarchivetrailer trailer;
    std::vector<wren::tfileentry> entries;
    // readarchive is only exercised here. The loop below walks the entries that readdirectory
    // returns.
    wren::readarchive(file, archiveoffset, licenseoffset, hasbundle, header, trailer, entries);
    std::vector<wren::tfileentry> all;
    if (!wren::readdirectory(file, archiveoffset, licenseoffset, header, trailer, all)) return 0;

    static const std::uint8_t key[] = {'f', 'u', 'z', 'z'};
    static wren::tcipherstate cipher;
    // The cipher is keyed once per process by a static initializer, with the fixed key "fuzz".
    // Every later input uses that state.
    static bool keyed = (wren::setupcipher(cipher, key, sizeof key), true);
    (void)keyed;
    std::unique_ptr<std::uint8_t[]> buffer1(new std::uint8_t[wren::chunkbuffersize]);
    std::unique_ptr<std::uint8_t[]> buffer2(new std::uint8_t[wren::chunkbuffersize]);
    // chunks counts across all entries, and the check increments it even when it fails. So one
    // input reads at most 64 chunks in total.
    int chunks = 0;
    for (const wren::tfileentry& entry : all) {
        std::int64_t pos = static_cast<std::int64_t>(archiveoffset) + entry.dataoffset;
        while (chunks++ < 64) {
            wren::tchunkheader chunk;
            // A short header read, such as at the end of the file, ends this entry.
            if (file.readat(pos, &chunk, sizeof chunk) != sizeof chunk) break;
            pos += static_cast<std::int64_t>(sizeof chunk);
            // These are the chunk reader's rules: a zero bit length, a wrong tag or an oversized
            // payload stops the entry.
            if (chunk.tag != wren::chunktag || chunk.bitlength == 0 || !wren::chunkpayloadfits(chunk)) break;
            const std::size_t bytes = static_cast<std::size_t>(wren::chunkpayloadbytes(chunk));
            if (file.readat(pos, buffer1.get(), bytes) != bytes) break;
            pos += static_cast<std::int64_t>(bytes);
            if (header.encrypted == 1) wren::decryptchunk(cipher, entry.iv, buffer1.get(), bytes);
            if (chunk.compressed == 1) {
                // length goes in as the payload's bit count and comes back as the decoded byte
                // count, which is not checked here.
                std::uint32_t length = chunk.bitlength;
                wren::decodechunk(nullptr, buffer1.get(), buffer2.get(), length);
            }
            if (chunk.last == 1) break;
        }
    }
    return 0;
}
