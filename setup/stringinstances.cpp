// The release build's one copy of the string members (stringinstances.h).
#ifdef WREN_STRING_INSTANCES
#include <string>

template class std::basic_string<char>;
template class std::basic_string<wchar_t>;
#endif
