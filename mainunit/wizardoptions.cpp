// What the command line's options change in the wizard, and its exit code.
#include "mainunit/exitcodes.h"
#include "mainunit/riform.h"
#include "winkit/dialogs.h"

using namespace wren;

// /PURGE deletes the settings without asking.
bool Triform::confirmsettingsdeletion(const std::wstring& question) {
    return options.purge ||
           messagedlg(handle(), question, tdialogtype::confirmation, tdialogbuttons::yesno) == tdialogresult::yes;
}

int Triform::exitcode() const {
    if (startupfailed) return uninstallmode ? wren::exitcode::failed : wren::exitcode::damagedsetup;
    if (archivefailed) return wren::exitcode::damagedsetup;
    // A stopped removal keeps the installing page with Finish: still a failure.
    if (uninstallfailed) return wren::exitcode::failed;
    if (finished) return wren::exitcode::success;
    if (cancelled) return wren::exitcode::cancelled;
    if (installfailed) return wren::exitcode::failed;
    // Closed before the end: a cancel answered Yes.
    return wren::exitcode::cancelled;
}
