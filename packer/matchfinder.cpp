#include "packer/matchfinder.h"

#include <algorithm>
#include <cstring>

namespace wren {
namespace {

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Length of the common prefix of a and b, at most limit bytes.
std::uint32_t commonlength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
    std::uint32_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            return n + static_cast<std::uint32_t>(__builtin_clzll(x ^ y) >> 3);
#else
            return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) >> 3);
#endif
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

tmatchfinder::tmatchfinder() : head_(std::size_t(1) << hashbits, -1), prev_(65536, -1) {}

void tmatchfinder::reset(const std::uint8_t* data, std::size_t size) {
    data_ = data;
    size_ = std::min<std::size_t>(size, 65536);
    std::fill(head_.begin(), head_.end(), -1);
}

std::uint32_t tmatchfinder::hash(std::size_t pos) const {
    const std::uint32_t three = (std::uint32_t(data_[pos]) << 16) | (std::uint32_t(data_[pos + 1]) << 8) | data_[pos + 2];
    return (three * 2654435761u) >> (32 - hashbits);
}

void tmatchfinder::skip(std::size_t pos) {
    if (pos + minmatch > size_) return;
    const std::uint32_t h = hash(pos);
    prev_[pos] = head_[h];
    head_[h] = static_cast<std::int32_t>(pos);
}

int tmatchfinder::find(std::size_t pos, tmatch* matches, int maxcount, int chaindepth, std::uint32_t nicelength) {
    if (pos + minmatch > size_) return 0;
    const std::uint32_t h = hash(pos);
    std::int32_t candidate = head_[h];
    prev_[pos] = candidate;
    head_[h] = static_cast<std::int32_t>(pos);

    const std::uint8_t* here = data_ + pos;
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(maxmatch, size_ - pos));
    const std::uint32_t nice = std::min(nicelength, limit);
    std::uint32_t best = minmatch - 1;
    int count = 0;
    // The last bytes of the best match so far decide quickly whether a
    // candidate can beat it.
    while (candidate >= 0 && chaindepth-- > 0) {
        const std::uint8_t* there = data_ + candidate;
        if (there[best] == here[best] && (best < 3 || load32(there + best - 3) == load32(here + best - 3))) {
            const std::uint32_t length = commonlength(here, there, limit);
            if (length > best) {
                best = length;
                matches[count].length = length;
                matches[count].distance = static_cast<std::uint32_t>(pos - static_cast<std::size_t>(candidate));
                if (++count == maxcount || length >= nice) break;
            }
        }
        candidate = prev_[candidate];
    }
    return count;
}

}  // namespace wren
