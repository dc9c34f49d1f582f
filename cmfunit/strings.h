// Wide-string, path and letter-encoding helpers. Positions are 1-based.
#pragma once

#include <string>

#include "setupdata/records.h"

namespace wren {

std::wstring wleftpart(const std::wstring& text, long long n);
std::wstring wtailfrom(const std::wstring& text, long long start);
std::wstring wmiddle(const std::wstring& text, long long first, long long last);
long long wpos(const std::wstring& sub, const std::wstring& text);
long long wposfrom(const std::wstring& sub, const std::wstring& text, long long start);
long long wlastpos(const std::wstring& sub, const std::wstring& text);
std::string leftpart(const std::string& text, long long n);
std::string tailfrom(const std::string& text, long long start);
std::wstring uppertext(const std::wstring& text);
std::wstring trimtext(const std::wstring& text);
bool matchwildcard(const std::wstring& pattern, const std::wstring& text);
// Copies at most 520 units of text into array and a zero unit behind them.
void widetoarray(char16_t* array, const std::wstring& text);
std::string encodewide(const std::wstring& text);
std::wstring decodewide(const std::string& text);
std::wstring addbackslash(const std::wstring& path);
std::wstring removebackslash(const std::wstring& path);
std::wstring extractfolder(const std::wstring& path);
// path names folder itself or something below it (by the names alone, as
// written: the caller folds case where that matters).
bool folderholds(const std::wstring& folder, const std::wstring& path);
std::wstring cleanfilename(const std::wstring& name);

// The text of a UTF-16 array of a record (up to its first zero unit).
std::wstring arraywide(const tutf16array& array);

// Conversions through the system's 8-bit (ANSI) code page.
std::string toansi(const std::wstring& text);    // wide -> 8-bit
std::wstring fromansi(const std::string& text);  // 8-bit -> wide
// The same for a zero-ended text (a literal, a fixed name), for size bytes
// at text and for a record's 8-bit field: no string is made of them first.
std::wstring fromansi(const char* text);
std::wstring fromansi(const char* text, std::size_t size);
template <std::size_t Capacity>
std::wstring fromansi(const tshortstring<Capacity>& field) {
    return fromansi(field.text, field.length <= Capacity ? field.length : Capacity);
}

}  // namespace wren
