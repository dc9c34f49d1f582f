// Hash-chain match finder over one chunk of at most 65536 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/chunktables.h"

namespace wren {

struct tmatch {
    std::uint32_t length;
    std::uint32_t distance;
};

class tmatchfinder {
public:
    tmatchfinder();

    // Starts a new chunk; matches never reach before data.
    void reset(const std::uint8_t* data, std::size_t size);

    // The matches at pos, each longer and farther than the one before
    // (the nearest match of each length), at most maxcount of them, after
    // walking at most chaindepth earlier positions; stops early at a match
    // of nicelength bytes. pos is then entered into the chains. Positions
    // must be given in increasing order, each once (see skip).
    int find(std::size_t pos, tmatch* matches, int maxcount, int chaindepth, std::uint32_t nicelength);

    // Enters pos into the chains without searching.
    void skip(std::size_t pos);

private:
    // Chains link positions by their first four bytes, so that a short walk
    // meets long matches; three-byte matches come from a table that keeps
    // only the newest position of each three-byte hash.
    static constexpr int hashbits = 15;
    static constexpr int hash3bits = 14;
    std::uint32_t hash4(std::size_t pos) const;
    std::uint32_t hash3(std::size_t pos) const;
    void enter(std::size_t pos);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::int32_t> head_;    // newest position of each four-byte hash, -1 none
    std::vector<std::uint16_t> prev_;   // distance back to the position before with the same
                                        // four-byte hash, 0 none
    std::vector<std::int32_t> head3_;   // newest position of each three-byte hash
};

}  // namespace wren
