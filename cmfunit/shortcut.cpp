#include "cmfunit/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

// A COM call's result; a failure is recorded with its HRESULT.
bool comcall(HRESULT result, tcall call) {
    return SUCCEEDED(result) || failedcall(call, static_cast<std::uint32_t>(result));
}

// Creates the shell link object through its interface TLink, sets its four
// texts (the setters' results are not looked at) and hands back its
// IPersistFile; false when the object or that interface is not to be had.
template <typename TLink, typename TText>
bool makelink(const IID& linkinterface, const TText& target, const TText& arguments, const TText& description,
              const TText& workingfolder, tcomptr<IPersistFile>& file) {
    tcomptr<TLink> link;
    if (!comcall(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, linkinterface, comout(link)),
                 tcall::cocreateinstance))
        return false;
    link->SetPath(target.c_str());
    link->SetArguments(arguments.c_str());
    link->SetDescription(description.c_str());
    link->SetWorkingDirectory(workingfolder.c_str());
    return comcall(link->QueryInterface(IID_IPersistFile, comout(file)), tcall::queryinterface);
}

}  // namespace

void createshortcut(const std::wstring& target, const std::wstring& arguments, const std::wstring& description,
                    const std::wstring& workingfolder, const std::wstring& linkfile) {
    tcomscope com;
    tcomptr<IPersistFile> file;
    const bool made = osatleast50()
                          ? makelink<IShellLinkW>(IID_IShellLinkW, target, arguments, description, workingfolder, file)
                          : makelink<IShellLinkA>(IID_IShellLinkA, toansi(target), toansi(arguments),
                                                  toansi(description), toansi(workingfolder), file);
    if (made) comcall(file->Save(linkfile.c_str(), TRUE), tcall::persistfilesave);
}

}  // namespace wren
