// Finish actions, the bundle link and the folder chooser's use.
#include "choosedir/choosedir.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "mainunit/riform.h"

#ifndef WREN_BUNDLE_BASE_URL
#error "WREN_BUNDLE_BASE_URL (the bundle link's base web address) is set by the build"
#endif

using namespace wren;

void Triform::finishClick() {
    finished = true;
    if (!uninstallmode) {
        std::wstring folder = addbackslash(installpath.text());
        if (launch.checked()) shellrunquoted(folder + fromansi(config.exename.str()), L"");
        if (readme.checked()) shellrun(toansi(folder + L"readme.txt"));
    }
    close();
}

void Triform::bundlelinkClick() {
    shellopen(handle(), std::string(WREN_BUNDLE_BASE_URL) + bundleconfig.webpage.str());
}

void Triform::changeClick() {
    if (!dir) return;
    dir->gotopath(installfolder);
    if (dir->showmodal(handle()) != tmodalresult::ok) return;
    installfolder = dir->selectedpath();
    // The main record's default folder, whichever product is selected.
    std::u16string sub = arraytext(config.defaultfolder);
    installpath.settext(removebackslash(installfolder) + std::wstring(sub.begin(), sub.end()));
}
