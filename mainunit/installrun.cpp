// The installation run: starting the engine, its progress and result, and
// the cancel protocol.
#include "cmfunit/shell.h"
#include "installengine/installengine.h"
#include "mainunit/riform.h"
#include "winkit/dialogs.h"

using namespace wren;

namespace {

const wchar_t* const cancelinstallquestion = L"Are you sure you want to cancel this installation?";
const wchar_t* const canceluninstallquestion = L"Are you sure you want to cancel this uninstall?";

bool askwarning(HWND owner, const wchar_t* question) {
    return messagedlg(owner, question, tdialogtype::warning, tdialogbuttons::yesno) == tdialogresult::yes;
}

}  // namespace

void Triform::startinstall() {
    showpage(installingpage);
    next.setenabled(false);
    back.setenabled(false);
    FormResize();

    // From here on config describes the product being installed; the engine
    // keeps the archive entries whose selector equals config.hasbundle.
    if (installbundleradio.checked())
        config = bundleconfig;
    else
        config.hasbundle = 0;

    engine = std::make_unique<tinstallengine>(engineport);
    engine->licenseoffset = static_cast<std::int64_t>(config.licenseoffset);
    engine->productname = config.productname.str();
    engine->exename = config.exename.str();
    if (!engine->openarchive()) {
        // Without a directory there is nothing the engine could install.
        archivefailed = true;
        showerror(handle(), L"Problem accessing setup data. (" + engine->message + L")");
        close();
        return;
    }
    engine->destfolder = installpath.text();
    engine->Resume();
}

void Triform::tengineport::showprogress(int percent) {
    if (form.handle() && !form.cancelled) form.installprogress.setposition(percent);
}

void Triform::tengineport::installdone(bool failed) {
    form.installfailed = failed;
    if (!form.handle() || form.cancelled) return;
    // The cancel question is on screen: the result waits for its answer, so
    // no second dialog opens over it.
    if (form.cancelquestionopen) {
        form.completionpending = true;
        return;
    }
    form.installcomplete();
}

void Triform::installcomplete() {
    if (installfailed) {
        messagedlg(handle(), L"An error occurred during the installation process. (" + engine->message + L")",
                   tdialogtype::error, tdialogbuttons::ok);
        close();
        return;
    }
    showpage(finishpage);
    FormResize();
    finishbuttons();
}

void Triform::cancelClick() {
    if (pages.activepage() == &installingpage && !uninstallmode && engine) {
        if (cancelled) return;
        engine->Suspend();  // the engine waits at its next safe point
        cancelquestionopen = true;
        bool yes = askwarning(handle(), cancelinstallquestion);
        cancelquestionopen = false;
        if (!yes) {
            engine->Resume();
            if (completionpending) {
                completionpending = false;
                installcomplete();
            }
            return;
        }
        cancelled = true;
        completionpending = false;
        installinglabel.settext(L"Cancelling installation...");
        installprogress.setposition(0);
        cancel.setenabled(false);
        // The stop request is set before the engine goes on, so it stops at
        // the end of the file it is writing.
        engine->Terminate();
        engine->Resume();
        close();
        return;
    }
    if (askwarning(handle(), uninstallmode ? canceluninstallquestion : cancelinstallquestion)) close();
}

// Alt+F4 is a Cancel click while Cancel can be clicked, and Finish on the
// finish pages; otherwise it does nothing.
void Triform::onclose() {
    if (cancel.visible() && cancel.enabled())
        cancelClick();
    else if (finish.visible() && finish.enabled())
        finishClick();
}
