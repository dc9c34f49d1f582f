#include "mainunit/productlock.h"

#include "cmfunit/strings.h"

namespace wren {

bool tproductlock::take(const std::string& exename) {
    // One name for every spelling of the program: letter case ignored, and
    // no backslash, which would name a namespace.
    std::wstring program = fromansi(exename);
    for (wchar_t& c : program) {
        if (c == L'\\') c = L'/';
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    }
    const std::wstring name = L"Global\\Wrenlow install " + program;
    for (int i = 0; i < count_; ++i)
        if (names_[i] == name) return true;  // ours already
    if (count_ >= 2) return true;
    townedhandle& mutex = mutexes_[count_];
    mutex.attach(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex.close();
        return false;
    }
    names_[count_++] = name;
    return true;
}

}  // namespace wren
