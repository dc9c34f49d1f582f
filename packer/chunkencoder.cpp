#include "packer/chunkencoder.h"

namespace wren {
namespace {

// Appends bits most significant bit first.
class tbitwriter {
public:
    explicit tbitwriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (count_ % 8 == 0) out_.push_back(0);
            if ((value >> i) & 1u) out_.back() |= static_cast<std::uint8_t>(0x80u >> (count_ % 8));
            ++count_;
        }
    }
    std::uint32_t count() const { return count_; }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t count_ = 0;
};

void putliteral(tbitwriter& w, std::uint8_t byte) {
    if (byte < 144) w.put(0x30u + byte, 8);
    else w.put(0x190u + (byte - 144u), 9);
}

}  // namespace

// Literals only for now; a match finder replaces this.
std::uint32_t encodechunk(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    out.clear();
    tbitwriter w(out);
    for (std::size_t i = 0; i < size; ++i) putliteral(w, data[i]);
    std::uint32_t bits = w.count();
    out.resize((bits + 63) / 64 * 8, 0);
    return bits;
}

}  // namespace wren
