// The string members that the release build declares extern
// (stringinstances.h), made once for the whole program.
#ifdef WREN_STRING_INSTANCES
#include <string>

template std::string& std::string::operator=(std::string&&);
template std::wstring& std::wstring::operator=(std::wstring&&);
#endif
