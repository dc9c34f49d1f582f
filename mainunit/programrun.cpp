#include "mainunit/programrun.h"

#include "choosedir/choosedir.h"
#include "cmfunit/cmdline.h"
#include "cmfunit/log.h"
#include "cmfunit/strings.h"
#include "installengine/installengine.h"
#include "mainunit/exitcodes.h"
#include "mainunit/productlock.h"
#include "mainunit/riform.h"
#include "mainunit/runlog.h"
#include "mainunit/silentrun.h"
#include "mainunit/unattended.h"
#include "winkit/dialogs.h"
#include "winkit/forms.h"

namespace wren {
namespace {

// A start-up refusal of the options: the message (unless silent), the log
// and the exit code.
int refuse(const toptions& options, const std::wstring& text, int code) {
    if (!options.silent) messagedlg(nullptr, text, tdialogtype::error, tdialogbuttons::ok);
    logevent(text);
    endrunlog(code);
    return code;
}

// The options that set up the wizard before it is shown; an exit code
// when they cannot be followed, else success.
int applyoptions(Triform& form, const toptions& options, tproductlock& lock) {
    const std::string exename = form.config.exename.str();
    const std::string productname = form.config.productname.str();
    startrunlog(options, form.uninstallmode, productname,
                form.uninstallmode ? std::string() : form.config.version.str());
    const bool locked = form.uninstallmode ? lock.take(exename) : takeproductlocks(lock, form.config, form.bundleconfig);
    if (!locked) return refuse(options, alreadyrunningtext(productname), exitcode::alreadyrunning);
    // A journal is played back by the run that holds the product's lock,
    // before the run changes anything itself; refuse has said why already.
    if (!finishinterruptedinstallation(exename, productname, options.silent)) {
        endrunlog(exitcode::failed);
        return exitcode::failed;
    }
    if (options.bundle) {
        if (form.config.hasbundle == 0)
            return refuse(options, fromansi("/BUNDLE: this setup file holds no bundle product."),
                          exitcode::badcommandline);
        form.installnormalradio.setchecked(false);
        form.installbundleradio.setchecked(true);
    }
    if (options.destination) {
        std::wstring refusal = installfolderrefusal(removebackslash(*options.destination));
        if (!refusal.empty()) return refuse(options, refusal.insert(0, L"/D=: "), exitcode::badcommandline);
    }
    return exitcode::success;
}

int runwizard(const toptions& options) {
    tproductlock lock;
    riform = new Triform(options);  // runs FormCreate: the mode and the settings
    Triform& form = *riform;
    dir = new Tdir;  // the folder chooser, also after a failed start-up
    dir->FormCreate();
    if (form.startupfailed) {
        startrunlog(options, form.uninstallmode, std::string(), std::string());
        logansi(form.uninstallmode ? nouninstallinformation : "The setup data cannot be read");
    } else {
        const int refused = applyoptions(form, options, lock);
        if (refused != exitcode::success) return refused;
    }
    form.show();  // runs FormShow
    tform::run();

    // A cancelled engine has stopped by now, or has had its few seconds:
    // the process does not wait for it any longer.
    const bool released = form.releaseengine();
    const int code = form.exitcode();
    endrunlog(code);
    if (!released) ExitProcess(static_cast<UINT>(code));
    return code;
}

}  // namespace

int runprogram() {
    const bool uninstallmode = uninstallrequested();
    toptions options;
    std::wstring error;
    if (!parseoptions(GetCommandLineW(), uninstallmode, options, error)) {
        error += L"\n\n";
        error += usagetext();
        return refuse(options, error, exitcode::badcommandline);
    }
    if (options.help) {
        if (!options.silent) messagedlg(nullptr, usagetext(), tdialogtype::information, tdialogbuttons::ok);
        return exitcode::success;
    }
    if (options.silent) {
        tproductlock lock;
        return uninstallmode ? runsilentuninstall(options, lock) : runsilentinstall(options, lock);
    }
    return runwizard(options);
}

}  // namespace wren
