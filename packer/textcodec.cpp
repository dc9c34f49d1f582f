/*
 * Converts between Windows-1252 bytes, UTF-8 and UTF-16 through single code points. Each
 * conversion decodes one character at a time with nextutf8, fromcp1252 or a surrogate-pair join,
 * then re-encodes it with appendutf8, tocp1252 or a pair split. The UTF-8 decoder is strict, so
 * every conversion that reads UTF-8 stops at the first malformed, overlong or surrogate sequence.
 */
#include "packer/textcodec.h"

#include <cstdint>

namespace wren {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t cp1252high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t fromcp1252(unsigned char c) {
    // A byte the table leaves at 0 decodes to the code point of the same value; tocp1252 does not
    // map that code point back, so such a byte does not round-trip.
    if (c >= 0x80 && c < 0xA0) return cp1252high[c - 0x80] ? cp1252high[c - 0x80] : c;
    return c;
}

void appendutf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i; false on a malformed one.
bool nextutf8(const std::string& s, std::size_t& i, char32_t& c) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The lead byte sets how many continuation bytes follow; a sequence whose last byte would lie
    // at or past the end is refused before any of it is read.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
    // The mask keeps the payload bits of the lead byte: 5 for two-byte, 4 for three-byte and 3 for
    // four-byte sequences.
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((n & 0xC0) != 0x80) return false;
        c = (c << 6) | (n & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    static constexpr char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    // i has already moved past the sequence here; the checks refuse overlong forms (C0 80 decodes
    // to 0, below 0x80), values past the Unicode range, and surrogates.
    return c >= minimum[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The Windows-1252 byte of c, or -1 when the code page lacks it.
int tocp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<int>(c);
    for (int k = 0; k < 32; ++k)
        if (cp1252high[k] != 0 && cp1252high[k] == c) return 0x80 + k;
    return -1;
}

}  // namespace

std::string utf8fromcp1252(const std::string& text) {
    std::string out;
    for (char c : text) appendutf8(out, fromcp1252(static_cast<unsigned char>(c)));
    return out;
}

bool cp1252fromutf8(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        if (!nextutf8(text, i, c)) return false;
        int byte = tocp1252(c);
        if (byte < 0) return false;
        out += static_cast<char>(byte);
    }
    return true;
}

std::size_t firstnoncp1252(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        // start is kept because nextutf8 may advance i before refusing a character, and the offset
        // reported is where that character begins.
        std::size_t start = i;
        char32_t c;
        if (!nextutf8(text, i, c) || tocp1252(c) < 0) return start;
    }
    return std::string::npos;
}

std::string utf8fromutf16(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate
        }
        appendutf8(out, c);
    }
    return out;
}

bool utf16fromutf8(const std::string& text, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        if (!nextutf8(text, i, c)) return false;
        if (c >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600, whose top ten bits 0x3D and low ten bits 0x200 give
            // D83D DE00; nextutf8 never yields a surrogate, so the else branch never writes one.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return true;
}

}  // namespace wren
