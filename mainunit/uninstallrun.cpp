// The uninstall run from the welcome page, and what the uninstall procedure
// asks of the form.
#include "mainunit/riform.h"

using namespace wren;

void Triform::rununinstall() {
    // A close asked for while the removal lets messages through (Cancel
    // answered Yes) waits until the removal has returned.
    uninstallrunning = true;
    setbusy(true);
    uninstallfailed = !uninstallproduct(*this, config, installfolder);
    uninstallrunning = false;
    setbusy(false);
}

void Triform::showinstallingpage(const std::wstring& title, const std::wstring& label) {
    installingtitle.settext(title);
    installinglabel.settext(label);
    showpage(installingpage);
}

void Triform::processmessages() { tform::processmessages(); }

void Triform::showuninstallfinish() {
    showpage(uninstallfinishpage);
    FormResize();
    finishbuttons();
}
