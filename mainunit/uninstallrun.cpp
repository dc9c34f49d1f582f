// The uninstall run from the welcome page, and what the uninstall procedure
// asks of the form.
#include "cmfunit/strings.h"
#include "mainunit/riform.h"
#include "winkit/dialogs.h"

using namespace wren;

void Triform::rununinstall() {
    // A close asked for while the removal lets messages through (Cancel
    // answered Yes) waits until the removal has returned.
    uninstallrunning = true;
    setbusy(true);
    uninstallfailed = !uninstallproduct(*this, config, installfolder) && !uninstallcancelled;
    uninstallrunning = false;
    setbusy(false);
}

void Triform::showinstallingpage(const std::wstring& title, const std::wstring& label) {
    installingtitle.settext(title);
    installinglabel.settext(label);
    showpage(installingpage);
}

void Triform::processmessages() { tform::processmessages(); }

// What the user answered during the message pass is what happens: a
// confirmed cancel ends the run before anything is touched; otherwise the
// removal begins and is no longer offered to be cancelled.
bool Triform::beginremoval() {
    if (uninstallcancelled) return false;
    removalbegun = true;
    cancel.setenabled(false);
    return true;
}

void Triform::showfailure(const std::wstring& message) {
    messagedlg(handle(), message, tdialogtype::error, tdialogbuttons::ok);
    installinglabel.settextaround("", fromansi(config.productname), " was not removed.");
    finishbuttons();
}

void Triform::showuninstallfinish() {
    // The buttons first: the page never shows with the last page's buttons.
    finishbuttons();
    showpage(uninstallfinishpage);
    FormResize();
}
