#include "cmfunit/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/log.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

// Creates the shell link object through its interface TLink, sets its four
// texts (the setters' results are not looked at) and hands back its
// IPersistFile; false when the object or that interface is not to be had.
template <typename TLink, typename TText>
bool makelink(const IID& linkinterface, const TText& target, const TText& arguments, const TText& description,
              const TText& workingfolder, tcomptr<IPersistFile>& file) {
    // A failed COM call is recorded with its HRESULT.
    tcomptr<TLink> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, linkinterface, comout(link));
    if (FAILED(result)) return failedcall(tcall::cocreateinstance, result);
    link->SetPath(target.c_str());
    link->SetArguments(arguments.c_str());
    link->SetDescription(description.c_str());
    link->SetWorkingDirectory(workingfolder.c_str());
    result = link->QueryInterface(IID_IPersistFile, comout(file));
    return SUCCEEDED(result) || failedcall(tcall::queryinterface, result);
}

}  // namespace

void createshortcut(const tshortcut& link, const std::wstring& linkfile) {
    tcomscope com;
    tcomptr<IPersistFile> file;
    const bool made = osatleast50() ? makelink<IShellLinkW>(IID_IShellLinkW, link.target, link.arguments,
                                                             link.description, link.workingfolder, file)
                                    : makelink<IShellLinkA>(IID_IShellLinkA, toansi(link.target),
                                                            toansi(link.arguments), toansi(link.description),
                                                            toansi(link.workingfolder), file);
    const HRESULT result = made ? file->Save(linkfile.c_str(), TRUE) : E_FAIL;
    if (made && FAILED(result)) failedcall(tcall::persistfilesave, result);
    if (FAILED(result)) {
        logfailure(L"Shortcut not created: " + linkfile);
        return;
    }
    std::wstring line = L"Shortcut created: " + linkfile + L" -> " + link.target;
    if (!link.arguments.empty()) line.append(L" ").append(link.arguments);
    logevent(line);
}

}  // namespace wren
