// Text conversions of the tool. The records' 8-bit fields hold text in the
// target system's ANSI code page; the tool reads and writes them as
// Windows-1252, the code page of Western European and American systems.
#pragma once

#include <string>

namespace wren {

std::string utf8fromcp1252(const std::string& text);
// False when text is not valid UTF-8 or holds a character Windows-1252 lacks.
bool cp1252fromutf8(const std::string& text, std::string& out);
// Byte offset in text of the first character that is not valid UTF-8 or
// that Windows-1252 lacks; npos when the whole text converts.
std::size_t firstnoncp1252(const std::string& text);

std::string utf8fromutf16(const std::u16string& text);
// False when text is not valid UTF-8.
bool utf16fromutf8(const std::string& text, std::u16string& out);

}  // namespace wren
