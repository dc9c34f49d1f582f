// decodechunk on arbitrary bytes and bit lengths. The payload lives in a
// heap block of exactly ceil(bitlength / 8) bytes and the output in one of
// exactly 65537, so AddressSanitizer reports any access outside them; the
// result must equal the bit-at-a-time reading.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/chunkcodec.h"
#include "fuzz/referencedecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t requested;
    std::memcpy(&requested, data, 4);
    data += 4;
    size -= 4;
    // Any bit count the bytes can back, the odd ones included.
    const std::uint64_t available = static_cast<std::uint64_t>(size) * 8;
    const std::uint32_t bitlength = static_cast<std::uint32_t>(requested % (available + 1));
    const std::size_t bytes = (bitlength + 7u) / 8u;

    std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[bytes ? bytes : 1]);
    if (bytes) std::memcpy(source.get(), data, bytes);
    std::unique_ptr<std::uint8_t[]> dest(new std::uint8_t[wren::chunkbuffersize]);
    std::uint32_t length = bitlength;
    wren::decodechunk(nullptr, source.get(), dest.get(), length);
    if (length > wren::maxchunkoutput) std::abort();

    const std::vector<std::uint8_t> expected = wrenfuzz::referencedecode(source.get(), bitlength);
    if (expected.size() != length || (length && std::memcmp(expected.data(), dest.get(), length) != 0)) std::abort();
    return 0;
}
