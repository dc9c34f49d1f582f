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

    const std::wstring name = fromansi(c.productname.str());
    const std::wstring linkname = cleanfilename(name) + L".lnk";
    const std::wstring description = trimtext(name);
    const std::wstring destination = addbackslash(destfolder);
    const std::wstring programname = fromansi(c.exename.str());
    const std::wstring program = destination + programname;
    const std::wstring installfolder = removebackslash(destfolder);

    if (forcedirs(groupfolder)) {
        createshortcut(program, L"", description, installfolder, groupfolder + linkname);
        createshortcut(program, L"", description, installfolder, addbackslash(getstartmenufolder()) + linkname);

        for (int slot = 0; slot < 6; ++slot) {
            if (c.shortcutfiles[slot].length == 0) break;
            // "file -switch": the target is the part before the first "-",
            // the arguments start with it.
            const std::string entry = c.shortcutfiles[slot].str();
            const std::wstring file = fromansi(shortcutprogram(entry));
            const std::wstring arguments = fromansi(shortcutarguments(entry));
            const std::wstring caption = fromansi(c.shortcutcaptions[slot].str());
            createshortcut(destination + file, arguments, trimtext(caption), installfolder,
                           groupfolder + cleanfilename(caption) + L".lnk");
        }

        const std::wstring windows = getwindowsfolder();
        const std::wstring uninstall = L"Uninstall " + description;
        createshortcut(addbackslash(windows) + fromansi(uninstallername), L"-ui " + programname, uninstall,
                       windows, groupfolder + cleanfilename(uninstall) + L".lnk");
    }
    createshortcut(program, L"", description, installfolder, addbackslash(getdesktopfolder()) + linkname);
}

}  // namespace wren
