#include "mainunit/unattended.h"

#include "cmfunit/folders.h"
#include "cmfunit/log.h"
#include "cmfunit/strings.h"
#include "mainunit/productlock.h"
#include "mainunit/uninstallsafety.h"

namespace wren {

bool takeproductlocks(tproductlock& lock, const tsetupconfig& config, const tsetupconfig& bundle) {
    if (!lock.take(config.exename.str())) return false;
    return config.hasbundle == 0 || lock.take(bundle.exename.str());
}

std::wstring installfolderrefusal(const std::wstring& folder) {
    const std::wstring shown = L"\"" + folder + L"\"";
    if (!splitfullpath(folder)) return shown + L" is not a full path of a folder, such as C:\\Program Files\\Product.";
    const tprotectedfolders protect = currentprotectedfolders();
    if (!foldersafe(folder, protect) || !foldersafe(longfolderpath(folder), protect))
        return shown + L" is a folder of the system or holds one; choose a folder of the product's own.";
    return {};
}

bool chooseinstallfolder(const toptions& options, const tsetupconfig& product, std::wstring& folder) {
    if (options.destination) {
        folder = removebackslash(*options.destination);
    } else {
        const std::u16string sub = arraytext(product.defaultfolder);
        folder = removebackslash(getprogramfilesfolder()) + std::wstring(sub.begin(), sub.end());
    }
    const std::wstring refusal = installfolderrefusal(folder);
    if (refusal.empty()) return true;
    logevent(L"Install folder refused: " + refusal);
    return false;
}

std::wstring alreadyrunningtext(const std::string& productname) {
    return L"Another installation of " + fromansi(productname) +
           L" is running. Wait until it has ended, then try again.";
}

}  // namespace wren
