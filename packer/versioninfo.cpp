/*
 * Fills product strings and version numbers into an installer image's version resource in place,
 * and lists that resource's strings. tblock reads and writes little-endian 16-bit words within one
 * resource and parses nodes, keys and children; stringtable uses it to walk from the root to the
 * string nodes of the first string table. setversioninfo edits a copy and swaps it in only after
 * every string fits, so a failure leaves the caller's image untouched.
 */
#include "packer/versioninfo.h"

#include "packer/peresources.h"
#include "packer/textcodec.h"

namespace wren {
namespace {

constexpr std::uint32_t versiontype = 16;

// One node of the version block: wLength, wValueLength, wType, a key of
// UTF-16 characters ending in zero, padding to four bytes, the value, then
// its children, each starting on four bytes.
struct tnode {
    std::uint64_t start = 0;    // offset in the image
    std::uint64_t end = 0;      // start + wLength
    std::uint32_t valuelength = 0;
    std::u16string key;
    std::uint64_t value = 0;    // offset of the value
};

class tblock {
public:
    tblock(std::vector<std::uint8_t>& image, std::uint64_t start, std::uint64_t end)
        : image_(image), start_(start), end_(end) {}

    // Reads past the block's end give 0, so a node length read there is refused by node.
    std::uint32_t u16(std::uint64_t at) const { return at + 2 <= end_ ? image_[at] | image_[at + 1] << 8 : 0; }
    void set16(std::uint64_t at, std::uint32_t value) {
        image_[at] = static_cast<std::uint8_t>(value);
        image_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // Alignment counts from the block's start, not the image's: with the block at 0x1002, an
    // offset of 0x1007 rounds to 0x100A.
    std::uint64_t align(std::uint64_t at) const { return start_ + ((at - start_ + 3) & ~std::uint64_t(3)); }

    // The node at at, within limit; false when it does not fit.
    bool node(std::uint64_t at, std::uint64_t limit, tnode& out) const {
        const std::uint32_t length = u16(at);
        if (length < 6 || at + length > limit) return false;
        out = tnode{};
        out.start = at;
        out.end = at + length;
        out.valuelength = u16(at + 2);
        std::uint64_t p = at + 6;
        for (; p + 2 <= out.end; p += 2) {
            const char16_t c = static_cast<char16_t>(u16(p));
            if (c == 0) break;
            out.key += c;
        }
        if (p + 2 > out.end) return false;
        out.value = align(p + 2);
        return true;
    }
    // The children of parent, which start after a value of skip bytes.
    std::vector<tnode> children(const tnode& parent, std::uint64_t skip) const {
        std::vector<tnode> list;
        tnode child;
        for (std::uint64_t at = align(parent.value + skip); at < parent.end && node(at, parent.end, child);
             at = align(child.end))
            list.push_back(child);
        return list;
    }
    std::u16string text(const tnode& n) const {
        std::u16string out;
        for (std::uint64_t p = n.value; p + 2 <= n.end && u16(p) != 0; p += 2) out += static_cast<char16_t>(u16(p));
        return out;
    }
    // Capacity of a string's value in characters, its ending zero left out.
    std::uint64_t capacity(const tnode& n) const { return n.end > n.value ? (n.end - n.value) / 2 - 1 : 0; }
    void settext(const tnode& n, const std::u16string& value) {
        // Zeros fill the rest of the room, so a shorter text leaves nothing of the old one, and
        // wValueLength then counts the new characters and the zero: 7 characters give 8.
        for (std::uint64_t i = 0, p = n.value; p + 2 <= n.end; ++i, p += 2) set16(p, i < value.size() ? value[i] : 0);
        set16(n.start + 2, static_cast<std::uint32_t>(value.size() + 1));
    }

private:
    std::vector<std::uint8_t>& image_;
    std::uint64_t start_;
    std::uint64_t end_;
};

// The string nodes of the first string table; empty when there is none.
bool stringtable(tblock& block, std::uint64_t offset, std::uint32_t size, tnode& root, std::vector<tnode>& strings) {
    // The root's children start after its value, skipped by valuelength bytes; the StringFileInfo
    // and string-table nodes are walked with no value skipped.
    if (!block.node(offset, offset + size, root) || root.key != u"VS_VERSION_INFO") return false;
    for (const tnode& info : block.children(root, root.valuelength)) {
        if (info.key != u"StringFileInfo") continue;
        const std::vector<tnode> tables = block.children(info, 0);
        // Only the first table is used; true may still come with no strings, which the caller then
        // reports as a missing key.
        if (tables.empty()) return false;
        strings = block.children(tables[0], 0);
        return true;
    }
    return false;
}

std::u16string widen(const std::string& cp1252) {
    std::u16string out;
    utf16fromutf8(utf8fromcp1252(cp1252), out);
    return out;
}

// "2.1.7 beta" -> 2, 1, 7, 0.
void versionnumbers(const std::string& version, std::uint32_t numbers[4]) {
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        numbers[i] = 0;
        // A part that does not start with a digit stays 0 without moving on, so every later part
        // is 0 too: "v2" gives 0, 0, 0, 0.
        if (at >= version.size() || version[at] < '0' || version[at] > '9') continue;
        while (at < version.size() && version[at] >= '0' && version[at] <= '9') {
            numbers[i] = numbers[i] * 10 + static_cast<std::uint32_t>(version[at++] - '0');
            // Each number is capped at 0xFFFF, the most one 16-bit word holds.
            if (numbers[i] > 0xFFFF) numbers[i] = 0xFFFF;
        }
        // Anything but a dot ends the scan: "2.1.7 beta" stops at the space after 7, leaving the
        // fourth number 0.
        if (at < version.size() && version[at] == '.') ++at;
        else at = version.size();
    }
}

}  // namespace

bool setversioninfo(std::vector<std::uint8_t>& image, const tsetupconfig& product, std::string& error) {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    tnode root;
    std::vector<tnode> strings;
    std::vector<std::uint8_t> result = image;
    if (!findresource(result, versiontype, offset, size)) return true;  // nothing to fill in
    tblock info(result, offset, offset + size);
    if (!stringtable(info, offset, size, root, strings)) {
        error = "the installer stub's version information holds no strings to fill in";
        return false;
    }
    const std::pair<const char16_t*, std::u16string> values[] = {
        {u"ProductName", widen(product.productname.str())},
        {u"ProductVersion", widen(product.version.str())},
        {u"CompanyName", widen(product.publisher.str())},
        {u"FileDescription", widen(product.productname.str()) + u" Setup"},
    };
    for (const auto& [key, value] : values) {
        bool done = false;
        // Every string node with this key is filled, not just the first, and the whole fill fails
        // if any one of them lacks room.
        for (const tnode& s : strings) {
            if (s.key != key) continue;
            if (value.size() > info.capacity(s)) {
                error = "the installer stub's version information holds at most " + std::to_string(info.capacity(s)) +
                        " characters for " + utf8fromutf16(key) + ", " + std::to_string(value.size()) + " are needed";
                return false;
            }
            info.settext(s, value);
            done = true;
        }
        if (!done) {
            error = "the installer stub's version information has no " + utf8fromutf16(key) + " to fill in";
            return false;
        }
    }
    // The fixed part: product version numbers (dwProductVersionMS, LS).
    if (root.valuelength >= 52) {
        std::uint32_t n[4];
        versionnumbers(product.version.str(), n);
        info.set16(root.value + 16, n[1]);
        info.set16(root.value + 18, n[0]);
        info.set16(root.value + 20, n[3]);
        info.set16(root.value + 22, n[2]);
    }
    std::uint64_t field = 0;
    // A checksum field holding zero stays zero; a nonzero one is recomputed over the edited copy
    // and stored low byte first.
    if (checksumfield(result, field) && (result[field] | result[field + 1] | result[field + 2] | result[field + 3])) {
        const std::uint32_t sum = imagechecksum(result, field);
        for (int i = 0; i < 4; ++i) result[field + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
    }
    image.swap(result);
    return true;
}

std::vector<std::pair<std::u16string, std::u16string>> versionstrings(const std::vector<std::uint8_t>& image) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // tblock needs a mutable image, so the const image is read through a copy.
    std::vector<std::uint8_t> copy = image;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    tnode root;
    std::vector<tnode> strings;
    if (!findresource(copy, versiontype, offset, size)) return out;
    tblock info(copy, offset, offset + size);
    if (!stringtable(info, offset, size, root, strings)) return out;
    for (const tnode& s : strings) out.emplace_back(s.key, info.text(s));
    return out;
}

}  // namespace wren
