// Decoder of the compressed chunk bit stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wren {

constexpr std::size_t chunkbuffersize = 65537;   // every chunk buffer holds this much
constexpr std::size_t maxchunkoutput = 65536;    // a chunk decodes to at most this
constexpr std::uint32_t maxpayloadbits = 65536u * 8u;

// An unused chain table: 65536 heads of singly linked lists that nothing
// fills or reads. It exists only because the engine creates one for every
// archive built with compression and hands it to decodechunk, which ignores
// it; the destructor would free any nodes.
class tsmufflz {
public:
    tsmufflz();
    ~tsmufflz();
    tsmufflz(const tsmufflz&) = delete;
    tsmufflz& operator=(const tsmufflz&) = delete;

private:
    struct tnode {
        std::uint32_t value;
        tnode* next;
    };
    tnode** heads_;
};

// Bytes needed for n bits in whole blocks of blockbits bits. In the header, so
// that the decoder's call with a constant block divides by shifting.
constexpr std::int64_t blockbytes(std::int64_t blockbits, std::int64_t n) {
    return (n + blockbits - 1) / blockbits * (blockbits / 8);
}

std::uint32_t swapbytes32(std::uint32_t word);

// Decodes one chunk. On entry length is the payload length in bits; on return
// the number of bytes written to dest (0..65536). Reads only the first
// ceil(length / 8) bytes of source; dest must hold chunkbuffersize bytes.
// When end is given, it receives the bit where decoding stopped: the stated
// length for a stream as the encoder writes it, anything else for a stream
// whose symbols do not fill exactly that many bits (or a damaged one).
void decodechunk(tsmufflz* codec, const std::uint8_t* source, std::uint8_t* dest, std::uint32_t& length,
                 std::uint64_t* end = nullptr);

}  // namespace wren
