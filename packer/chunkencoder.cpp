#include "packer/chunkencoder.h"

#include <algorithm>
#include <cstring>

#include "codec/chunktables.h"
#include "packer/matchfinder.h"

namespace wren {
namespace {

// For every match length, the cheapest code: the code bits followed by the
// extra bits as one value. Length 259 has two codes; the 8-bit one without
// extra bits wins.
struct tlengthcodes {
    std::uint16_t value[maxmatch + 1];
    std::uint8_t bits[maxmatch + 1];
};

constexpr tlengthcodes makelengthcodes() {
    tlengthcodes t{};
    for (std::uint32_t length = minmatch; length <= maxmatch; ++length) {
        for (std::uint32_t L = 0; L < 30; ++L) {
            const std::uint32_t e = lengthextra[L];
            if (length < lengthbase[L] || length - lengthbase[L] >= (1u << e)) continue;
            const std::uint32_t codebits = L < 24 ? 7 : 8;
            const std::uint32_t code = L < 24 ? L : 0xC0u + L - 24;
            if (t.bits[length] == 0 || codebits + e < t.bits[length]) {
                t.bits[length] = static_cast<std::uint8_t>(codebits + e);
                t.value[length] = static_cast<std::uint16_t>((code << e) | (length - lengthbase[L]));
            }
        }
    }
    return t;
}

constexpr tlengthcodes lengthcodes = makelengthcodes();

// Distance code D, its extra bits and their count, for distances 1..65536.
struct tdistancecode {
    std::uint32_t code;
    std::uint32_t extra;
    std::uint32_t extrabits;
};

constexpr tdistancecode distancecode(std::uint32_t distance) {
    const std::uint32_t d = distance - 1;
    if (d < 4) return {d, 0, 0};
    const std::uint32_t top = 31u - static_cast<std::uint32_t>(__builtin_clz(d));   // 2..15
    const std::uint32_t extrabits = top - 1;
    return {2 * top + ((d >> extrabits) & 1u), d & ((1u << extrabits) - 1), extrabits};
}

// The arithmetic above gives, for the first and the last distance of every
// code, the code and extra bits the decoder's table holds.
constexpr bool distancecodesmatchtable() {
    for (std::uint32_t D = 0; D < 32; ++D) {
        const std::uint32_t first = distancebase[D];
        const std::uint32_t last = first + (1u << distanceextra[D]) - 1;
        const tdistancecode a = distancecode(first), b = distancecode(last);
        if (a.code != D || a.extra != 0 || a.extrabits != distanceextra[D]) return false;
        if (b.code != D || b.extra != last - first || b.extrabits != distanceextra[D]) return false;
    }
    return true;
}
static_assert(distancecodesmatchtable());

inline std::uint32_t distancebits(std::uint32_t distance) { return 5 + distancecode(distance).extrabits; }

inline std::uint32_t literalbits(std::uint8_t byte) { return 8u + (byte >= 144); }

inline std::uint32_t matchbits(const tmatch& m) { return lengthcodes.bits[m.length] + distancebits(m.distance); }

// Writes bits most significant first into a buffer sized for the worst case.
class tbitwriter {
public:
    explicit tbitwriter(std::uint8_t* out) : out_(out) {}

    void put(std::uint32_t value, std::uint32_t count) {   // count <= 32
        acc_ = (acc_ << count) | value;
        pending_ += count;
        total_ += count;
        if (pending_ >= 32) {
            pending_ -= 32;
            const std::uint32_t word = static_cast<std::uint32_t>(acc_ >> pending_);
            out_[0] = static_cast<std::uint8_t>(word >> 24);
            out_[1] = static_cast<std::uint8_t>(word >> 16);
            out_[2] = static_cast<std::uint8_t>(word >> 8);
            out_[3] = static_cast<std::uint8_t>(word);
            out_ += 4;
        }
    }
    void literal(std::uint8_t byte) {
        // 0x30 + byte in 8 bits below 144, else 0x190 + (byte - 144), which
        // is 0x100 + byte, in 9 bits.
        const std::uint32_t high = byte >= 144;
        put(byte + (high ? 0x100u : 0x30u), 8u + high);
    }
    void match(const tmatch& m) {
        const tdistancecode d = distancecode(m.distance);
        const std::uint32_t lengthbits = lengthcodes.bits[m.length];
        const std::uint32_t value = (((std::uint32_t(lengthcodes.value[m.length]) << 5) | d.code) << d.extrabits) | d.extra;
        put(value, lengthbits + 5 + d.extrabits);
    }
    // Flushes the last bits, zero-filled to a whole byte.
    void finish() {
        std::uint32_t rest = pending_;
        if (rest == 0) return;
        std::uint64_t bits = acc_ << (64 - rest);
        for (std::uint32_t i = 0; i < rest; i += 8) {
            *out_++ = static_cast<std::uint8_t>(bits >> 56);
            bits <<= 8;
        }
        pending_ = 0;
    }
    std::uint32_t total() const { return total_; }

private:
    std::uint8_t* out_;
    std::uint64_t acc_ = 0;
    std::uint32_t pending_ = 0;
    std::uint32_t total_ = 0;
};

constexpr int maxcandidates = 16;

// Working memory of one encoder, reused from chunk to chunk.
struct tencoderstate {
    tmatchfinder finder;
    std::vector<std::uint32_t> literalcost;   // prefix sums of literal bits
    std::vector<std::uint32_t> price;         // cheapest bits to reach each position
    std::vector<std::uint32_t> step;          // how: packstep of the last code's length and distance
    std::vector<tmatch> path;
};

tencoderstate& encoderstate() {
    thread_local tencoderstate state;
    return state;
}

// A step of the optimal path in 32 bits: length 1 (a literal) or 3..259 in
// the low 9 bits, distance 1..65536 above them.
inline std::uint32_t packstep(std::uint32_t length, std::uint32_t distance) { return length | distance << 9; }
inline tmatch unpackstep(std::uint32_t step) { return {step & 0x1FFu, step >> 9}; }

// Bits saved against literals by taking m at pos.
inline std::int32_t gain(const std::vector<std::uint32_t>& literalcost, std::size_t pos, const tmatch& m) {
    return static_cast<std::int32_t>(literalcost[pos + m.length] - literalcost[pos]) -
           static_cast<std::int32_t>(matchbits(m));
}

// The candidate saving the most bits; length 0 when none saves any.
tmatch bestmatch(const std::vector<std::uint32_t>& literalcost, std::size_t pos, const tmatch* m, int count,
                 std::int32_t& bestgain) {
    tmatch best{0, 0};
    bestgain = 0;
    for (int k = 0; k < count; ++k) {
        const std::int32_t g = gain(literalcost, pos, m[k]);
        if (g > bestgain) {
            bestgain = g;
            best = m[k];
        }
    }
    return best;
}

void parselazy(tencoderstate& s, const std::uint8_t* data, std::size_t size, const tencoderoptions& o,
               tbitwriter& writer) {
    tmatch found[maxcandidates];
    std::size_t pos = 0;
    std::size_t misses = 0;   // positions searched in vain since the last match
    while (pos < size) {
        std::int32_t g = 0;
        tmatch m = bestmatch(s.literalcost, pos, found, s.finder.find(pos, found, maxcandidates, o.chaindepth, o.nicelength), g);
        if (m.length == 0) {
            // Data without matches (already compressed, random) is searched
            // ever more sparsely; the positions stepped over stay literals.
            const std::size_t step = std::min<std::size_t>(1 + (misses++ >> 7), 16);
            for (std::size_t end = std::min(pos + step, size); pos < end;) writer.literal(data[pos++]);
            continue;
        }
        misses = 0;
        // One step of look-ahead: a literal first pays when the match at the
        // next position saves more.
        while (m.length < o.nicelength && pos + 1 < size) {
            std::int32_t nextgain = 0;
            const int n = s.finder.find(pos + 1, found, maxcandidates, o.chaindepth, o.nicelength);
            tmatch next = bestmatch(s.literalcost, pos + 1, found, n, nextgain);
            if (nextgain <= g) {
                // pos + 1 is entered already; the match covers it.
                writer.match(m);
                for (std::size_t p = pos + 2; p < pos + m.length; ++p) s.finder.skip(p);
                pos += m.length;
                m.length = 0;
                break;
            }
            writer.literal(data[pos++]);
            m = next;
            g = nextgain;
        }
        if (m.length != 0) {
            writer.match(m);
            for (std::size_t p = pos + 1; p < pos + m.length; ++p) s.finder.skip(p);
            pos += m.length;
        }
    }
}

void parseoptimal(tencoderstate& s, const std::uint8_t* data, std::size_t size, const tencoderoptions& o,
                  tbitwriter& writer) {
    constexpr std::uint32_t unreached = 0xFFFFFFFFu;
    s.price.assign(size + 1, unreached);
    s.step.resize(size + 1);
    s.price[0] = 0;
    tmatch found[maxcandidates];
    std::size_t searchfrom = 0;
    for (std::size_t pos = 0; pos < size; ++pos) {
        const std::uint32_t here = s.price[pos];
        const std::uint32_t throughliteral = here + literalbits(data[pos]);
        if (throughliteral < s.price[pos + 1]) {
            s.price[pos + 1] = throughliteral;
            s.step[pos + 1] = packstep(1, 0);
        }
        if (pos < searchfrom) {
            s.finder.skip(pos);
            continue;
        }
        const int count = s.finder.find(pos, found, maxcandidates, o.chaindepth, o.nicelength);
        if (o.tailsearch != 0 && count > 0 && found[count - 1].length > 2 * o.tailsearch)
            searchfrom = pos + found[count - 1].length - o.tailsearch;
        std::uint32_t length = minmatch;
        for (int k = 0; k < count; ++k) {
            const std::uint32_t dbits = distancebits(found[k].distance);
            for (; length <= found[k].length; ++length) {
                const std::uint32_t cost = here + lengthcodes.bits[length] + dbits;
                if (cost < s.price[pos + length]) {
                    s.price[pos + length] = cost;
                    s.step[pos + length] = packstep(length, found[k].distance);
                }
            }
        }
        // A long match is taken as it is; the positions it covers are only
        // entered into the chains.
        if (count > 0 && found[count - 1].length >= o.nicelength) {
            const tmatch& m = found[count - 1];
            for (std::size_t p = pos + 1; p < pos + m.length; ++p) s.finder.skip(p);
            const std::uint32_t cost = here + matchbits(m);
            if (cost < s.price[pos + m.length]) {
                s.price[pos + m.length] = cost;
                s.step[pos + m.length] = packstep(m.length, m.distance);
            }
            pos += m.length - 1;
        }
    }
    s.path.clear();
    for (std::size_t pos = size; pos > 0; pos -= s.path.back().length) s.path.push_back(unpackstep(s.step[pos]));
    std::size_t pos = 0;
    for (auto it = s.path.rbegin(); it != s.path.rend(); ++it) {
        if (it->length == 1) writer.literal(data[pos]);
        else writer.match(*it);
        pos += it->length;
    }
}

}  // namespace

std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    return encodechunk(data, size, out, tencoderoptions{});
}

std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                          const tencoderoptions& options) {
    size = std::min<std::size_t>(size, 65536);
    tencoderstate& s = encoderstate();
    // Worst case: every byte a 9-bit literal, plus room for the last word.
    out.assign((size * 9 + 7) / 8 + 16, 0);
    tbitwriter writer(out.data());
    s.finder.reset(data, size);
    if (options.parse == tparsemode::lazy) {
        s.literalcost.resize(size + 1);
        std::uint32_t* cost = s.literalcost.data();
        std::uint32_t sum = 0;
        cost[0] = 0;
        for (std::size_t i = 0; i < size; ++i) cost[i + 1] = sum += literalbits(data[i]);
        parselazy(s, data, size, options, writer);
    } else {
        parseoptimal(s, data, size, options, writer);
    }
    writer.finish();
    const std::uint32_t bits = writer.total();
    out.resize((bits + 63) / 64 * 8, 0);
    return bits;
}

}  // namespace wren
