#include "mainunit/silentrun.h"

#include <memory>

#include "cmfunit/cmdline.h"
#include "cmfunit/folders.h"
#include "cmfunit/log.h"
#include "cmfunit/strings.h"
#include "installengine/installengine.h"
#include "installengine/installform.h"
#include "mainunit/exitcodes.h"
#include "mainunit/installedproduct.h"
#include "mainunit/loadsetupdata.h"
#include "mainunit/productlock.h"
#include "mainunit/runlog.h"
#include "mainunit/uninstall.h"
#include "mainunit/unattended.h"

namespace wren {
namespace {

// The wizard's part, played without a window.
class tsilentform : public tinstallform, public tuninstallform {
public:
    explicit tsilentform(bool purge) : purge_(purge) {}

    tsetupconfig record{};
    bool installfailed = false;
    bool installended = false;

    // tinstallform
    const tsetupconfig& config() const override { return record; }
    void showprogress(int) override {}
    void installdone(bool failed) override {
        installfailed = failed;
        installended = true;
    }

    // tuninstallform
    HWND window() override { return nullptr; }
    void showinstallingpage(const std::wstring&, const std::wstring& label) override { logevent(label); }
    void processmessages() override {}
    void showuninstallfinish() override {}
    bool confirmsettingsdeletion(const std::wstring&) override { return purge_; }

private:
    bool purge_;
};

// The log's ASCII texts are 8-bit literals (half the bytes of wide ones).
const char* const anotherrunning = "Another installation of this product is running";

// The silent installation's steps; the exit code, which the caller logs.
int installsilently(const toptions& options, tproductlock& lock) {
    // The records and the engine are larger than a page: on the heap, where
    // every frame stays within one (setup/CMakeLists.txt).
    const auto ownedform = std::make_unique<tsilentform>(false);
    tsilentform& form = *ownedform;
    const auto ownedbundle = std::make_unique<tsetupconfig>();
    tsetupconfig& bundle = *ownedbundle;
    std::string licensetext;
    std::wstring message;
    const bool loaded = loadsetupdata(getparam(0), form.record, bundle, licensetext, message);
    // A record that was not loaded is still all zeros: no product, no version.
    startrunlog(options, false, form.record.productname.str(), form.record.version.str());
    if (!loaded) {
        logevent("The setup data cannot be read: ", message);
        return exitcode::damagedsetup;
    }
    if (!takeproductlocks(lock, form.record, bundle)) {
        logansi(anotherrunning);
        return exitcode::alreadyrunning;
    }
    if (!finishinterruptedinstallation(form.record.exename.str(), form.record.productname.str(), true))
        return exitcode::failed;

    // The product choice, as the wizard makes it when the destination page
    // is left: from here on the record describes the product installed.
    if (options.bundle) {
        if (form.record.hasbundle == 0) {
            logansi("/BUNDLE: this setup file holds no bundle product");
            return exitcode::badcommandline;
        }
        form.record = bundle;
        std::wstring chosen = fromansi(bundle.productname);
        chosen += L' ';
        chosen += fromansi(bundle.version);
        logevent("Bundle product chosen: ", chosen);
    } else {
        form.record.hasbundle = 0;
    }
    if (form.record.haslicense != 0) logansi("License: accepted by the silent run");

    std::wstring destination;
    if (!chooseinstallfolder(options, form.record, destination)) return exitcode::badcommandline;
    logevent("Install folder: ", destination);

    const auto ownedengine = std::make_unique<tinstallengine>(form);
    tinstallengine& engine = *ownedengine;
    if (!engine.openproduct(form.record)) {
        logfailure("The archive of the setup file cannot be read", {});
        return exitcode::damagedsetup;
    }
    engine.destfolder = destination;
    engine.Resume();
    engine.WaitFor();  // serves the engine's calls meanwhile
    if (!form.installended || form.installfailed) {
        logevent("The installation failed: ", engine.message);
        return exitcode::failed;
    }
    return exitcode::success;
}

// The silent uninstallation's steps; the exit code, which the caller logs.
int uninstallsilently(const toptions& options, tproductlock& lock) {
    const auto ownedform = std::make_unique<tsilentform>(options.purge);  // larger than a page
    tsilentform& form = *ownedform;
    const std::wstring program = uninstallprogram();
    std::wstring installfolder;
    // The lock first: another run may be changing the records right now.
    const bool locked = lock.take(toansi(program));
    const bool found = locked && readinstalledproduct(program, form.record, installfolder);
    startrunlog(options, true, form.record.productname.str(), std::string());
    if (!locked) {
        logansi(anotherrunning);
        return exitcode::alreadyrunning;
    }
    if (!finishinterruptedinstallation(toansi(program), form.record.productname.str(), true))
        return exitcode::failed;
    if (!found) {
        logansi(nouninstallinformation);
        return exitcode::failed;
    }
    logevent("Install folder: ", installfolder);
    if (!uninstallproduct(form, form.record, installfolder)) {
        logansi("The uninstallation stopped: the install folder was not deleted");
        return exitcode::failed;
    }
    return exitcode::success;
}

}  // namespace

// The result line ends the log once the run's steps are over.
int runsilentinstall(const toptions& options, tproductlock& lock) {
    const int code = installsilently(options, lock);
    endrunlog(code);
    return code;
}

int runsilentuninstall(const toptions& options, tproductlock& lock) {
    const int code = uninstallsilently(options, lock);
    endrunlog(code);
    return code;
}

}  // namespace wren
