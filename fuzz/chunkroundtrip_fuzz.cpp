// encodechunk then decodechunk on arbitrary pieces of up to 65536 bytes, with
// both parsers: the bytes must come back, and the stream must fit its blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/chunkcodec.h"
#include "packer/chunkencoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > wren::maxchunkoutput) size = wren::maxchunkoutput;
    std::unique_ptr<std::uint8_t[]> dest(new std::uint8_t[wren::chunkbuffersize]);
    for (wren::tparsemode mode : {wren::tparsemode::optimal, wren::tparsemode::lazy}) {
        wren::tencoderoptions options;
        options.parse = mode;
        std::vector<std::uint8_t> payload;
        const std::uint32_t bits = wren::encodechunk(data, size, payload, options);
        if (payload.size() != static_cast<std::size_t>(wren::blockbytes(64, bits))) std::abort();
        // Decode from exactly the bytes the bit count names.
        const std::size_t bytes = (bits + 7u) / 8u;
        std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[bytes ? bytes : 1]);
        if (bytes) std::memcpy(source.get(), payload.data(), bytes);
        std::uint32_t length = bits;
        wren::decodechunk(nullptr, source.get(), dest.get(), length);
        if (length != size || (size && std::memcmp(dest.get(), data, size) != 0)) std::abort();
    }
    return 0;
}
