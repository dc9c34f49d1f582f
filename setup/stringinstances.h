// Forced into every installer source in the release build (-include).
// The standard library declares its prebuilt std::string and std::wstring
// instantiations extern, so every member the installer calls comes from
// one object file of the static library, and that file brings all of its
// members along (about 30 KB for each string type). The library's own
// setting -1 withdraws those declarations for basic_string only: the
// compiler then instantiates just the members in use, and the linker drops
// the rest. Every other extern template stays as it is.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1

// A member that a source calls once is inlined there, as its own copy
// would go: the move assignments (about 140 bytes each) were inlined at
// many such single uses. Declared extern here, they are called from the
// one copy that stringinstances.cpp makes.
#define WREN_STRING_INSTANCES 1
#include <string>
extern template std::string& std::string::operator=(std::string&&);
extern template std::wstring& std::wstring::operator=(std::wstring&&);
