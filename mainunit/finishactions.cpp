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
        if (launch.checked()) shellrunquoted(folder + fromansi(config.exename), std::wstring());
        // The wide call, as for the program: the folder's name may hold
        // letters the 8-bit code page lacks.
        if (readme.checked()) shellrun(folder + L"readme.txt");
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
    // As leaving the welcome page proposes: two products in one folder
    // would delete each other.
    installpath.settext(proposedfolder());
}
