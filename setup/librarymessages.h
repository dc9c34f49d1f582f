// Forced into every installer source in the release build (-include).
// The standard library hands a message to each of its error raisers
// (std::__throw_*, for a string or vector asked to grow past its largest
// size and the like); the installer's own raisers end the program without
// showing it (runtime.cpp). Each object file kept its own copy of every
// message, as the linker cannot merge texts of different object files.
// The library wraps its messages in __N: here they all become one empty
// text, defined in runtime.cpp.
//
// The raiser of out-of-range errors is also given the names of the string's
// checked members ("basic_string::replace" and the like), which __N does not
// wrap. Here it is defined inline, so that the compiler sees it use none of
// its arguments and leaves those texts out (one copy in every object file
// that called the member). It ends the program as the others do.
#pragma once
#include <bits/c++config.h>

#define WREN_INLINE_OUT_OF_RANGE 1

namespace wren {
extern const char librarymessage[];
[[noreturn]] void libraryfailure();
}  // namespace wren

#undef __N
#define __N(msgid) (wren::librarymessage)

namespace std {
[[noreturn]] inline void __throw_out_of_range_fmt(const char*, ...) { wren::libraryfailure(); }
}  // namespace std
