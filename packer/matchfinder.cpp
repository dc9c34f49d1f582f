#include "packer/matchfinder.h"

#include <algorithm>
#include <cstring>

namespace wren {
namespace {

constexpr std::uint32_t goodlength = 32;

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

tmatchfinder::tmatchfinder()
    : head_(std::size_t(1) << hashbits, -1), prev_(65536, 0), head3_(std::size_t(1) << hash3bits, -1) {}

void tmatchfinder::reset(const std::uint8_t* data, std::size_t size) {
    data_ = data;
    size_ = std::min<std::size_t>(size, 65536);
    std::fill(head_.begin(), head_.end(), -1);
    std::fill(head3_.begin(), head3_.end(), -1);
}

std::uint32_t tmatchfinder::hash4(std::size_t pos) const {
    return (load32(data_ + pos) * 2654435761u) >> (32 - hashbits);
}

std::uint32_t tmatchfinder::hash3(std::size_t pos) const {
    const std::uint32_t three = (std::uint32_t(data_[pos]) << 16) | (std::uint32_t(data_[pos + 1]) << 8) | data_[pos + 2];
    return (three * 2654435761u) >> (32 - hash3bits);
}

void tmatchfinder::enter(std::size_t pos) {
    if (pos + minmatch > size_) return;
    head3_[hash3(pos)] = static_cast<std::int32_t>(pos);
    if (pos + 4 > size_) return;
    const std::uint32_t h = hash4(pos);
    const std::int32_t before = head_[h];
    prev_[pos] = static_cast<std::uint16_t>(before < 0 ? 0 : static_cast<std::int32_t>(pos) - before);
    head_[h] = static_cast<std::int32_t>(pos);
}

void tmatchfinder::skip(std::size_t pos) { enter(pos); }

int tmatchfinder::find(std::size_t pos, tmatch* matches, int maxcount, int chaindepth, std::uint32_t nicelength) {
    if (pos + minmatch > size_ || maxcount <= 0) return 0;
    const std::uint8_t* here = data_ + pos;
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(maxmatch, size_ - pos));
    const std::uint32_t nice = std::min(nicelength, limit);

    // The nearest three-byte match, if its bytes really agree.
    tmatch three{0, 0};
    const std::int32_t candidate3 = head3_[hash3(pos)];
    if (candidate3 >= 0) {
        const std::uint8_t* there = data_ + candidate3;
        if (there[0] == here[0] && there[1] == here[1] && there[2] == here[2])
            three = {commonlength(here, there, limit), static_cast<std::uint32_t>(pos - static_cast<std::size_t>(candidate3))};
    }
    std::int32_t candidate = pos + 4 <= size_ ? head_[hash4(pos)] : -1;
    enter(pos);

    int count = 0;
    std::uint32_t best = minmatch - 1;
    // A three-byte match nearer than every longer one comes first; one that
    // is longer itself lies on the chain as well.
    if (three.length == minmatch || (three.length > minmatch && candidate < 0)) {
        matches[count++] = three;
        best = three.length;
        if (count == maxcount || best >= nice) return count;
    }
    // The four bytes ending one past the best match so far decide quickly
    // whether a candidate can beat it (a chain candidate must match four).
    while (candidate >= 0 && chaindepth-- > 0) {
        const std::uint8_t* there = data_ + candidate;
        const std::uint32_t b = std::max<std::uint32_t>(best, 3);
        if (there[b] == here[b] && load32(there + b - 3) == load32(here + b - 3)) {
            const std::uint32_t length = commonlength(here, there, limit);
            if (length > best) {
                // Once a long match is in hand, a few more steps suffice.
                if (best < goodlength && length >= goodlength) chaindepth >>= 2;
                best = length;
                matches[count].length = length;
                matches[count].distance = static_cast<std::uint32_t>(pos - static_cast<std::size_t>(candidate));
                if (++count == maxcount || length >= nice) break;
            }
        }
        const std::uint16_t back = prev_[static_cast<std::size_t>(candidate)];
        candidate = back == 0 ? -1 : candidate - back;
    }
    return count;
}

}  // namespace wren
