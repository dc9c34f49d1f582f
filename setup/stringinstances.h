// Forced into every installer source in the release build (-include).
// The standard library declares its prebuilt std::string and std::wstring
// instantiations extern, so every member the installer calls would come
// from one object file of the static library, and that file brings all of
// its members along (about 30 KB for each string type). The library's own
// setting -1 withdraws those declarations for basic_string only; every
// other extern template stays as it is.
//
// The two string types are declared extern again here, and made once for
// the whole program by stringinstances.cpp, compiled like the rest of the
// installer: each member in a section of its own, so the linker keeps just
// the members in use. Without the declarations each source instantiated the
// members it calls, and inlined those it calls once, as their copy would
// then go: a move assignment, an append or a construction inlined at every
// such single use.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1

#define WREN_STRING_INSTANCES 1
#include <string>
extern template class std::basic_string<char>;
extern template class std::basic_string<wchar_t>;

// The construction from a C string and the joins used most are templates
// of their own, which the class's declaration does not cover. The other
// joins are smaller where they are used.
extern template std::string::basic_string(const char*, const std::allocator<char>&);
extern template std::wstring::basic_string(const wchar_t*, const std::allocator<wchar_t>&);
extern template std::string std::operator+(const char*, const std::string&);
extern template std::wstring std::operator+(const wchar_t*, const std::wstring&);
extern template std::string std::operator+(std::string&&, std::string&&);
extern template std::wstring std::operator+(std::wstring&&, std::wstring&&);

// The same for the list of texts that several sources fill and drop.
#include <vector>
extern template std::vector<std::wstring>::~vector();
extern template void std::vector<std::wstring>::push_back(const std::wstring&);
