#include "mainunit/unattended.h"

#include "cmfunit/folders.h"
#include "cmfunit/log.h"
#include "cmfunit/strings.h"
#include "mainunit/productlock.h"
#include "mainunit/uninstallsafety.h"
#include "installengine/rollback.h"
#include "winkit/dialogs.h"

namespace wren {

bool takeproductlocks(tproductlock& lock, const tsetupconfig& config, const tsetupconfig& bundle) {
    if (!lock.take(config.exename.str())) return false;
    return config.hasbundle == 0 || lock.take(bundle.exename.str());
}

// The destination page's rule (uninstallsafety.h).
std::wstring installfolderrefusal(const std::wstring& folder) { return destinationrefusal(folder); }

bool chooseinstallfolder(const toptions& options, const tsetupconfig& product, std::wstring& folder) {
    if (options.destination) {
        folder = removebackslash(*options.destination);
    } else {
        folder = removebackslash(getprogramfilesfolder());
        folder += arraywide(product.defaultfolder);
    }
    const std::wstring refusal = installfolderrefusal(folder);
    if (refusal.empty()) return true;
    logevent("Install folder refused: ", refusal);
    return false;
}

bool finishinterruptedinstallation(const std::string& exename, const std::string& productname, bool silent) {
    std::wstring writer;
    const trecovery result = recoverjournal(journalpath(exename), writer);
    if (result == trecovery::none) return true;
    // ASCII texts: 8-bit literals, widened once (half the bytes of wide ones).
    const char* outcome = "";
    switch (result) {
    case trecovery::none:
        return true;
    case trecovery::undone:
        outcome = " was undone: the files and services it had changed are as they were before it started.";
        break;
    case trecovery::finished:
        outcome = " had written all its files but may not be registered completely. Run its setup again to "
                  "complete it.";
        break;
    case trecovery::failed:
        outcome = " could not be undone completely: a file may be in use. Close the programs that use the "
                  "product's files and try again.";
        break;
    case trecovery::unknownformat:
        outcome = " was made by a newer setup. Run that setup again to undo it.";
        break;
    }
    std::string lead = "An interrupted installation of ";
    lead += productname;
    std::wstring text = fromansi(lead);
    text += fromansi(outcome);
    const bool goon = result == trecovery::undone || result == trecovery::finished;
    if (goon)
        logevent(text);
    else
        logfailure(text);
    if (!silent)
        messagedlg(nullptr, text, goon ? tdialogtype::information : tdialogtype::error, tdialogbuttons::ok);
    return goon;
}

std::wstring alreadyrunningtext(const std::string& productname) {
    std::string lead = "Another installation of ";
    lead += productname;
    std::wstring text = fromansi(lead);
    text += fromansi(" is running. Wait until it has ended, then try again.");
    return text;
}

}  // namespace wren
