// The wizard form's life: creation, start-up mode and configuration.
#include "mainunit/riform.h"

#include "cmfunit/cmdline.h"
#include "cmfunit/folders.h"
#include "cmfunit/strings.h"
#include "installengine/installengine.h"
#include "mainunit/installedproduct.h"
#include "mainunit/loadsetupdata.h"
#include "mainunit/unattended.h"
#include "winkit/dialogs.h"

using namespace wren;

Triform* riform = nullptr;

namespace {

void starterror(const std::wstring& text) {
    messagedlg(nullptr, text, tdialogtype::error, tdialogbuttons::ok);
}

}  // namespace

Triform::Triform(const toptions& runoptions) : options(runoptions) {
    createcontrols();
    FormCreate();
}

Triform::~Triform() = default;

void Triform::FormCreate() {
    startupfailed = false;
    installprogress.setdoublebuffered(true);
    installfailed = false;
    uninstallmode = uninstallrequested();
    FormResize();
    bool started = uninstallmode ? startupuninstall() : startupinstall();
    if (!started) {
        startupfailed = true;
        PostQuitMessage(0);
    }
}

// Uninstall mode: the settings come from the App Paths values that the
// installation wrote for the program the command line names after "-ui".
bool Triform::startupuninstall() {
    if (readinstalledproduct(uninstallprogram(), config, installfolder)) return true;
    starterror(fromansi(nouninstallinformation));
    return false;
}

// Install mode: the settings come from the setup data behind our own image.
bool Triform::startupinstall() {
    installfolder = getprogramfilesfolder();
    std::wstring failure;
    if (loadsetupdata(getparam(0), config, bundleconfig, licensetext, failure)) return true;
    starterror(failure);
    return false;
}
