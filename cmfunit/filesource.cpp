#include "cmfunit/filesource.h"

#include <cstdint>

namespace wren {

std::size_t thandlesource::readat(std::int64_t pos, void* buffer, std::size_t n) {
    if (pos < 0) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        std::size_t want = n - done;
        std::uint32_t count = want > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(want);
        // A failed seek leaves count as asked; only the result says what arrived.
        const std::uint32_t got = filereadat(file_, out + done, count, pos + static_cast<std::int64_t>(done));
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace wren
