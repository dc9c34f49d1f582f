// decodechunk on streams that were whole and then damaged: the input's tail
// is compressed with encodechunk, and its head says which bits of the stream
// to flip and where to cut it. Such streams keep the long outputs, far
// distances and long matches of real chunks up to the damage, which random
// bytes rarely reach. The payload lives in a heap block of exactly
// ceil(bitlength / 8) bytes and the output in one of exactly 65537, so
// AddressSanitizer reports any access outside them; the result must equal
// the bit-at-a-time reading.
//
// Input: byte 0 = number of flips (low 4 bits) and whether to cut (bit 4);
// then 3 bytes per flip (a bit position, scaled to the stream); then 3 bytes
// of cut position if cutting; the rest is the piece to compress.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/chunkcodec.h"
#include "fuzz/referencedecode.h"
#include "packer/chunkencoder.h"

namespace {

std::uint32_t read24(const std::uint8_t* p) { return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned flips = data[0] & 15u;
    const bool cut = (data[0] & 16u) != 0;
    const std::size_t head = 1 + 3 * flips + (cut ? 3 : 0);
    if (size < head) return 0;
    const std::uint8_t* piece = data + head;
    const std::size_t piecesize = std::min<std::size_t>(size - head, wren::maxchunkoutput);

    // Shallow searches keep the fuzzer fast; the streams still hold long
    // matches and far distances.
    wren::tencoderoptions options;
    options.chaindepth = 4;
    std::vector<std::uint8_t> payload;
    std::uint32_t bitlength = wren::encodechunk(piece, piecesize, payload, options);
    if (bitlength == 0) return 0;
    for (unsigned i = 0; i < flips; ++i) {
        const std::uint32_t bit = read24(data + 1 + 3 * i) % bitlength;
        payload[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    }
    if (cut) bitlength = read24(data + 1 + 3 * flips) % (bitlength + 1);

    const std::size_t bytes = (bitlength + 7u) / 8u;
    std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[bytes ? bytes : 1]);
    if (bytes) std::memcpy(source.get(), payload.data(), bytes);
    std::unique_ptr<std::uint8_t[]> dest(new std::uint8_t[wren::chunkbuffersize]);
    std::uint32_t length = bitlength;
    wren::decodechunk(nullptr, source.get(), dest.get(), length);
    if (length > wren::maxchunkoutput) std::abort();

    const std::vector<std::uint8_t> expected = wrenfuzz::referencedecode(source.get(), bitlength);
    if (expected.size() != length || (length && std::memcmp(expected.data(), dest.get(), length) != 0)) std::abort();
    // Undamaged, the piece comes back.
    if (flips == 0 && !cut && (length != piecesize || std::memcmp(dest.get(), piece, piecesize) != 0)) std::abort();
    return 0;
}
