/*
 * Reads and writes the text fields of the packed records, and prepares and recognises a main
 * record by its marker.
 */
#include "setupdata/records.h"

#include <cstring>

namespace wren {

std::string shorttext(const char* text, std::size_t count) { return std::string(text, count); }

std::u16string arraytext(const tutf16array& a) {
    std::size_t n = 0;
    while (n < utf16arraylength && a[n] != 0) ++n;
    return std::u16string(a, n);
}

std::u16string_view arrayview(const tutf16array& a) {
    std::size_t n = 0;
    while (n < utf16arraylength && a[n] != 0) ++n;
    return std::u16string_view(a, n);
}

void setarraytext(tutf16array& a, const std::u16string& s) {
    // At most 1023 units are kept, so a 2000-unit string stores 1023 units and a[1023] stays zero.
    std::size_t n = s.size() < utf16arraylength - 1 ? s.size() : utf16arraylength - 1;
    for (std::size_t i = 0; i < utf16arraylength; ++i) a[i] = i < n ? s[i] : u'\0';
}

void initconfig(tsetupconfig& c) {
    std::memset(&c, 0, sizeof c);
    c.marker.assign(markertext);
    c.reserved1 = 2;
    c.reserved2 = 1;
    c.reserved3 = 1;
}

bool hasmarker(const tsetupconfig& c) {
    // The length must be exactly 21; bytes after the 21st are not compared.
    return c.marker.length == 21 && std::memcmp(c.marker.text, markertext, 21) == 0;
}

}  // namespace wren
