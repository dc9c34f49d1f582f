// Forced into every installer source in the release build (-include).
// The standard library hands a message to each of its error raisers
// (std::__throw_*, for a string or vector asked to grow past its largest
// size and the like, or for a position past a string's end). The installer's
// own raisers end the program without showing it (runtime.cpp). Those that
// take a message are defined here, inline: the compiler sees that they use
// none of their arguments, so no call site passes a message or keeps one
// (each object file kept its own copy of every message, as the linker
// cannot merge texts of different object files, and every site pushed its
// address, with a relocation for the loader).
#pragma once

#define WREN_INLINE_RAISERS 1

namespace wren {
[[noreturn]] void libraryfailure();
}  // namespace wren

namespace std {
[[noreturn]] inline void __throw_logic_error(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_domain_error(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_invalid_argument(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_length_error(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_out_of_range(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_out_of_range_fmt(const char*, ...) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_runtime_error(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_range_error(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_overflow_error(const char*) { wren::libraryfailure(); }
[[noreturn]] inline void __throw_underflow_error(const char*) { wren::libraryfailure(); }
}  // namespace std
