#include "cmfunit/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

// A COM interface pointer, released when it goes out of scope.
template <typename T>
class tcomptr {
public:
    tcomptr() = default;
    ~tcomptr() {
        if (p_) p_->Release();
    }
    tcomptr(const tcomptr&) = delete;
    tcomptr& operator=(const tcomptr&) = delete;

    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void** out() { return reinterpret_cast<void**>(&p_); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// COM for the calling thread while it lives.
class tcomscope {
public:
    tcomscope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~tcomscope() {
        if (ok_) CoUninitialize();
    }
    tcomscope(const tcomscope&) = delete;
    tcomscope& operator=(const tcomscope&) = delete;

private:
    bool ok_;
};

template <typename TLink, typename TText>
void fill(tcomptr<TLink>& link, const TText& target, const TText& arguments, const TText& description,
          const TText& workingfolder) {
    link->SetPath(target.c_str());
    link->SetArguments(arguments.c_str());
    link->SetDescription(description.c_str());
    link->SetWorkingDirectory(workingfolder.c_str());
}

}  // namespace

void createshortcut(const std::wstring& target, const std::wstring& arguments, const std::wstring& description,
                    const std::wstring& workingfolder, const std::wstring& linkfile) {
    tcomscope com;
    tcomptr<IPersistFile> file;
    if (osatleast50()) {
        tcomptr<IShellLinkW> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out())))
            return;
        fill(link, target, arguments, description, workingfolder);
        if (FAILED(link->QueryInterface(IID_IPersistFile, file.out()))) return;
    } else {
        tcomptr<IShellLinkA> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out())))
            return;
        fill(link, toansi(target), toansi(arguments), toansi(description), toansi(workingfolder));
        if (FAILED(link->QueryInterface(IID_IPersistFile, file.out()))) return;
    }
    file->Save(linkfile.c_str(), TRUE);
}

}  // namespace wren
