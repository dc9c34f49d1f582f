// Forced into every installer source in the release build (-include).
// The standard library hands a message to each of its error raisers
// (std::__throw_*, for a string or vector asked to grow past its largest
// size and the like); the installer's own raisers end the program without
// showing it (runtime.cpp). Each object file kept its own copy of every
// message, as the linker cannot merge texts of different object files.
// The library wraps its messages in __N: here they all become one empty
// text, defined in runtime.cpp.
#pragma once
#include <bits/c++config.h>

namespace wren {
extern const char librarymessage[];
}

#undef __N
#define __N(msgid) (wren::librarymessage)
