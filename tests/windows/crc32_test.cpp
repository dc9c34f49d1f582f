// The installer's CRC-32 as the installer runs it: under Windows, folding by
// carry-less multiplication, on 16-byte and on 32-byte registers, gives what
// the tables give. (The engine tests check every installed file with it
// against setup files whose checksums the tables computed.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "codec/crc32.h"

namespace {

using namespace wren;

TEST(Crc32, FoldingGivesWhatTheTablesGive) {
    // Every x86 processor since 2010 has it, and Wine runs on the processor
    // itself; without it this test would check nothing.
    ASSERT_TRUE(crc32canfold());
    std::mt19937 rng(3);
    std::vector<std::uint8_t> data((1 << 20) + 32);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());

    EXPECT_EQ(crc32update(0, "123456789", 9), 0xCBF43926u);
    using tway = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);
    std::vector<tway> ways{crc32update_folded};
    if (crc32canfoldwide()) {
        ways.push_back(crc32update_wide);
    } else {
        std::printf("[ NOTE     ] this processor cannot fold 256-bit registers: crc32update_wide is untested here\n");
    }
    if (crc32canfoldwidest()) {
        ways.push_back(crc32update_widest);
    } else {
        std::printf("[ NOTE     ] this processor cannot fold 512-bit registers: crc32update_widest is untested here\n");
    }
    for (tway way : ways) {
        const char* name = way == crc32update_widest ? "widest " : way == crc32update_wide ? "wide " : "folded ";
        for (std::size_t align = 0; align < 16; ++align) {
            for (std::size_t size = 0; size <= 1100; ++size) {
                const std::uint32_t start = static_cast<std::uint32_t>(size * 2654435761u);
                if (way(start, data.data() + align, size) != crc32update_table(start, data.data() + align, size))
                    ADD_FAILURE() << name << align << "+" << size;
            }
            EXPECT_EQ(way(0, data.data() + align, 1 << 20), crc32update_table(0, data.data() + align, 1 << 20))
                << align;
        }
    }
    std::uint32_t chained = 0;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min<std::size_t>(rng() % 70000, data.size() - at);
        chained = crc32update(chained, data.data() + at, n);
        at += n;
    }
    EXPECT_EQ(chained, crc32update_table(0, data.data(), data.size()));
}

}  // namespace
