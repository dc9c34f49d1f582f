// The installer's own versions of the standard library's error raisers
// (std::__throw_*, called by containers and strings). The library's versions
// build std::length_error and its kin, whose message member is a
// reference-counted string: they pull in a second std::string implementation
// and the random device it shares an object file with (about 50 KB in all).
//
// Behaviour stays what the installer relies on: a failed or impossible
// allocation is still a std::bad_alloc (reading the license and the engine's
// extraction catch it), and every other error is still an exception that the
// window procedures' and the engine's catch-alls stop.
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class tlibraryerror : public std::exception {
public:
    explicit tlibraryerror(const char* text) noexcept : text_(text) {}
    const char* what() const noexcept override { return text_; }

private:
    const char* text_;
};

[[noreturn]] void raise(const char* text) { throw tlibraryerror(text); }

}  // namespace

namespace std {

void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
// A container or string asked to grow past its largest size is storage that
// cannot be had: the same outcome as a failed allocation.
void __throw_length_error(const char*) { throw std::bad_alloc(); }

void __throw_bad_exception() { throw std::bad_exception(); }
void __throw_bad_cast() { throw std::bad_cast(); }
void __throw_bad_typeid() { throw std::bad_typeid(); }

void __throw_logic_error(const char* text) { raise(text); }
void __throw_domain_error(const char* text) { raise(text); }
void __throw_invalid_argument(const char* text) { raise(text); }
void __throw_out_of_range(const char* text) { raise(text); }
void __throw_out_of_range_fmt(const char* format, ...) { raise(format); }
void __throw_runtime_error(const char* text) { raise(text); }
void __throw_range_error(const char* text) { raise(text); }
void __throw_overflow_error(const char* text) { raise(text); }
void __throw_underflow_error(const char* text) { raise(text); }

}  // namespace std
