#include "mainunit/productlock.h"

#include "cmfunit/strings.h"

namespace wren {

bool tproductlock::take(const std::string& exename) {
    // One name for every spelling of the program: letter case ignored, and
    // no backslash, which would name a namespace. The prefix is ASCII, so
    // it converts with the program's name and stays as it is.
    const char prefix[] = "Global\\Wrenlow install ";
    std::wstring name = fromansi(prefix + exename);
    for (std::size_t i = sizeof prefix - 1; i < name.size(); ++i) {
        wchar_t& c = name[i];
        if (c == L'\\') c = L'/';
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    }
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
