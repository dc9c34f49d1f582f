// The release build's one copy of the string members (stringinstances.h).
#ifdef WREN_STRING_INSTANCES
#include <string>
#include <vector>

// Definitions for the extern declarations of stringinstances.h, made in this one object file.
template class std::basic_string<char>;
template class std::basic_string<wchar_t>;
// The C-string constructor and the joins are templates of their own, which the class
// instantiations above do not make.
template std::string::basic_string(const char*, const std::allocator<char>&);
template std::wstring::basic_string(const wchar_t*, const std::allocator<wchar_t>&);
template std::string std::operator+(const char*, const std::string&);
template std::wstring std::operator+(const wchar_t*, const std::wstring&);
template std::string std::operator+(std::string&&, std::string&&);
template std::wstring std::operator+(std::wstring&&, std::wstring&&);
template std::vector<std::wstring>::~vector();
template void std::vector<std::wstring>::push_back(const std::wstring&);
#endif
