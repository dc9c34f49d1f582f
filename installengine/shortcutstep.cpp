// The product's shortcuts: in its Start Menu group (product, shortcut table,
// uninstall), in the Start Menu itself and on the desktop.
#include "cmfunit/files.h"
#include "cmfunit/folders.h"
#include "cmfunit/shortcut.h"
#include "cmfunit/strings.h"
#include "installengine/installengine.h"
#include "installengine/product.h"

namespace wren {

void tinstallengine::createshortcuts() {
    const tsetupconfig& c = config();
    groupfolder = addbackslash(removebackslash(getprogramsfolder()) + arraywide(c.startmenufolder));

    const std::wstring name = fromansi(c.productname);
    const std::wstring linkname = cleanfilename(name) + L".lnk";
    const std::wstring destination = addbackslash(destfolder);
    const std::wstring programname = fromansi(c.exename);
    const tshortcut product{destination + programname, std::wstring(), trimtext(name), removebackslash(destfolder)};
    // The product's own shortcut, named after it, in folder.
    const auto productlink = [&](const std::wstring& folder) { createshortcut(product, folder + linkname); };
    // A shortcut of the group, named after its caption.
    const auto grouplink = [&](const tshortcut& link, const std::wstring& caption) {
        createshortcut(link, (groupfolder + cleanfilename(caption)).append(L".lnk"));
    };

    if (forcedirs(groupfolder)) {
        productlink(groupfolder);
        productlink(addbackslash(getstartmenufolder()));

        for (int slot = 0; slot < 6; ++slot) {
            if (c.shortcutfiles[slot].length == 0) break;
            // "file -switch": the target is the part before the first "-",
            // the arguments start with it.
            const std::string entry = c.shortcutfiles[slot].str();
            const std::size_t split = shortcutsplit(entry);
            const std::wstring caption = fromansi(c.shortcutcaptions[slot]);
            grouplink({destination + fromansi(entry.data(), split), fromansi(entry.data() + split, entry.size() - split),
                       trimtext(caption), product.workingfolder},
                      caption);
        }

        const std::wstring windows = getwindowsfolder();
        const tshortcut uninstall{addbackslash(windows) + fromansi(uninstallername), uninstallarguments(programname),
                                  L"Uninstall " + product.description, windows};
        grouplink(uninstall, uninstall.description);
    }
    productlink(addbackslash(getdesktopfolder()));
}

}  // namespace wren
