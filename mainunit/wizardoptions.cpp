// What the command line's options change in the wizard, and its exit code.
#include "cmfunit/shell.h"
#include "mainunit/exitcodes.h"
#include "mainunit/riform.h"

using namespace wren;

// /PURGE deletes the settings without asking.
bool Triform::confirmsettingsdeletion(const std::wstring& question) {
    return options.purge || askconfirm(handle(), question);
}

int Triform::exitcode() const {
    if (startupfailed) return uninstallmode ? wren::exitcode::failed : wren::exitcode::damagedsetup;
    if (archivefailed) return wren::exitcode::damagedsetup;
    if (finished) return wren::exitcode::success;
    if (uninstallfailed) return wren::exitcode::failed;
    if (cancelled) return wren::exitcode::cancelled;
    if (installfailed) return wren::exitcode::failed;
    // Closed before the end: a cancel answered Yes.
    return wren::exitcode::cancelled;
}
