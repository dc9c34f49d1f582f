// The installation run: starting the engine, its progress and result, and
// the cancel protocol.
#include "cmfunit/strings.h"
#include "installengine/installengine.h"
#include "installengine/product.h"
#include "mainunit/riform.h"
#include "mainunit/uninstallsafety.h"
#include "winkit/dialogs.h"

using namespace wren;

namespace {

// The texts are ASCII: 8-bit literals, widened where they are shown.
const char* const cancelinstallquestion = "Are you sure you want to cancel this installation?";
const char* const canceluninstallquestion = "Are you sure you want to cancel this uninstall?";
const char* const cancellingtext = "Cancelling installation...";

// How long a cancelled engine is waited for: longer than its longest step
// that a stop request cannot cut short (the running product's close).
constexpr unsigned long enginestoplimit = closetimeout + 2000;

bool askwarning(HWND owner, const char* question) {
    return messagedlg(owner, fromansi(question), tdialogtype::warning, tdialogbuttons::yesno) == tdialogresult::yes;
}

// The small window that stays on screen while a cancelled engine stops.
class tcancelnotice : public tform {
public:
    tcancelnotice(const std::wstring& caption, HWND over) {
        createwindow(caption.c_str(), 320, 64, L"WrenlowCancelling");
        text.setbounds(16, 24, 288, 16);
        text.create(*this, handle(), cancellingtext);
        RECT wizard{}, own{};
        GetWindowRect(over, &wizard);
        GetWindowRect(handle(), &own);
        SetWindowPos(handle(), nullptr, (wizard.left + wizard.right - (own.right - own.left)) / 2,
                     (wizard.top + wizard.bottom - (own.bottom - own.top)) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        show();
    }

private:
    tlabel text;
};

}  // namespace

// The destination must be a folder the uninstall will take as the product's
// own: otherwise the product could never be uninstalled, or its uninstall
// would delete what is not its own. A folder that does not exist yet, even
// on a drive that does not answer now, is the engine's to create.
bool Triform::destinationaccepted() {
    std::wstring message = destinationrefusal(installpath.text());
    if (message.empty()) return true;
    message += L"\n\nPlease choose a folder of its own for ";
    message += fromansi(chosenproduct().productname);
    message += L", such as \"";
    message += proposedfolder();
    message += L"\".";
    messagedlg(handle(), message, tdialogtype::error, tdialogbuttons::ok);
    if (installpath.handle) SetFocus(installpath.handle);
    return false;
}

void Triform::startinstall() {
    if (!destinationaccepted()) return;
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
    if (!engine->openproduct(config)) {
        // Without a directory there is nothing the engine could install.
        archivefailed = true;
        std::wstring message = fromansi("Problem accessing setup data. (");
        message += engine->message;
        message += L")";
        messagedlg(handle(), message, tdialogtype::error, tdialogbuttons::ok);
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
        std::wstring message = fromansi("An error occurred during the installation process. (");
        message += engine->message;
        message += L")";
        messagedlg(handle(), message, tdialogtype::error, tdialogbuttons::ok);
        close();
        return;
    }
    // The buttons first: the page never shows with the last page's buttons.
    finishbuttons();
    showpage(finishpage);
    FormResize();
}

void Triform::cancelClick() {
    if (pages.activepage() == &installingpage && !uninstallmode && engine) {
        if (cancelled || completing) return;
        // The engine pauses at its next safe point while the question is
        // open; once it registers the product it no longer stops, so it is
        // left to finish and its result may arrive meanwhile.
        if (!engine->registering()) engine->Suspend();
        cancelquestionopen = true;
        const bool yes = askwarning(handle(), cancelinstallquestion);
        cancelquestionopen = false;
        if (completionpending) {
            // The installation ended while the question was open: its result
            // stands, whatever the answer.
            completionpending = false;
            engine->Resume();
            installcomplete();
            return;
        }
        if (!yes) {
            engine->Resume();
            return;
        }
        if (!engine->requeststop()) {
            // Too late to stop: the product is being registered and the
            // result follows.
            completing = true;
            cancel.setenabled(false);
            engine->Resume();
            return;
        }
        cancelinstall();
        return;
    }
    if (uninstallmode && removalbegun) return;
    if (!askwarning(handle(), uninstallmode ? canceluninstallquestion : cancelinstallquestion)) return;
    // Asked during the uninstall's message pass: nothing is touched.
    if (uninstallrunning) uninstallcancelled = true;
    close();
}

// The engine stops at its next check, removing the file it was writing; the
// wizard goes at once, and a small window says what happens until the
// engine has stopped or its few seconds are over.
void Triform::cancelinstall() {
    cancelled = true;
    installinglabel.settext(fromansi(cancellingtext));
    installprogress.setposition(0);
    cancel.setenabled(false);
    engine->Resume();
    {
        const tcancelnotice notice(caption(), handle());
        ShowWindow(handle(), SW_HIDE);
        engine->WaitFor(enginestoplimit);
    }
    close();
}

bool Triform::releaseengine() {
    if (engine && !engine->WaitFor(1000)) return false;
    engine.reset();
    return true;
}

// Alt+F4 is a Cancel click while Cancel can be clicked. On the finish pages
// it only ends the program: closing the window is not Finish.
void Triform::onclose() {
    if (cancel.visible() && cancel.enabled())
        cancelClick();
    else if (finish.visible() && finish.enabled()) {
        finished = true;  // the run is over as with Finish, for the exit code
        close();
    }
}
