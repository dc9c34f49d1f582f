// The installer's terminate handler. The library's default one prints the
// demangled type of an uncaught exception to a console the installer does
// not have, and links the whole C++ demangler for it (tens of kilobytes).
// No exception is meant to reach it: window procedures and the engine's
// steps catch everything.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
