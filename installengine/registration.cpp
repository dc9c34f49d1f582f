#include "installengine/registration.h"

#include <shlobj.h>

#include "cmfunit/folders.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "installengine/installengine.h"
#include "installengine/product.h"
#include "installengine/productvalues.h"

namespace wren {
namespace {

// A program of the product by its 8-bit path, as the registry values hold it.
std::string installedprogram(const tinstallengine& engine, const std::string& program) {
    return toansi(addbackslash(engine.destfolder)) + program;
}

}  // namespace

void writeapppaths(tregwriter& registry, const tinstallengine& engine) {
    const tsetupconfig& c = engine.config();
    const std::string key = apppathskey(engine.exename);
    const std::wstring desktoplink =
        addbackslash(getdesktopfolder()) + cleanfilename(fromansi(engine.productname)) + L".lnk";

    registry.writestring(key, "", installedprogram(engine, engine.exename));
    registry.writestring(key, installfoldervalue, encodewide(engine.destfolder));
    registry.writestring(key, productnamevalue, engine.productname);
    registry.writestring(key, startmenufoldervalue, encodewide(arraywide(c.startmenufolder)));
    registry.writestring(key, "Desktop", encodewide(desktoplink));
    registry.writestring(key, settingsfoldervalue, c.settingsfolder.str());
}

namespace {

// Today as the list of installed programs stores it: "20240501".
std::string today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::uint32_t date = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
    return inttotext(date);
}

}  // namespace

void writeuninstallentry(tregwriter& registry, const tinstallengine& engine) {
    const tsetupconfig& c = engine.config();
    const std::string key = uninstallkey(engine.productname);
    const std::wstring uninstaller = addbackslash(getwindowsfolder()).append(fromansi(uninstallername));
    const std::string uninstall = toansi(uninstaller + L' ' + uninstallarguments(fromansi(engine.exename)));
    registry.writestring(key, "DisplayName", engine.productname);
    registry.writestring(key, "UninstallString", uninstall);

    // The rest of what the list of installed programs shows, and the command
    // a software-distribution system runs.
    registry.writestring(key, "QuietUninstallString", uninstall + " /S");
    if (c.version.length != 0) registry.writestring(key, "DisplayVersion", c.version.str());
    registry.writestring(key, "DisplayIcon", installedprogram(engine, engine.exename));
    registry.writestring(key, "InstallLocation", toansi(engine.destfolder));
    registry.writestring(key, "InstallDate", today());
    const std::int64_t kilobytes = (engine.installedbytes() + 1023) / 1024;
    registry.writedword(key, "EstimatedSize", static_cast<std::uint32_t>(kilobytes < 0xFFFFFFFF ? kilobytes : 0xFFFFFFFF));
    registry.writedword(key, "NoModify", 1);
    registry.writedword(key, "NoRepair", 1);
    if (c.publisher.length != 0) registry.writestring(key, "Publisher", c.publisher.str());
    if (c.aboutlink.length != 0) registry.writestring(key, "URLInfoAbout", c.aboutlink.str());
    if (c.helplink.length != 0) registry.writestring(key, "HelpLink", c.helplink.str());
}

void registerassociation(const tinstallengine& engine) {
    const tsetupconfig& c = engine.config();
    const std::string ext = c.assocext.str();
    if (ext.empty()) return;

    const std::optional<int> slot = associationprogram(c);
    if (!slot) return;
    const std::string& exename = engine.exename;
    const std::string programpath = *slot == mainprogram ? installedprogram(engine, exename)
                                                         : installedprogram(engine, c.shortcutfiles[*slot].str());
    const std::string caption = *slot == mainprogram ? std::string() : c.shortcutcaptions[*slot].str();

    const std::string quoted = "\"" + programpath + "\"";
    const std::string command = quoted + " \"%1\"";
    tregwriter registry(HKEY_CLASSES_ROOT);
    registry.writestring(ext, "", c.assocprogid.str());
    // The unnamed value of the class key or of one of its subkeys.
    const auto writeclass = [&registry](const char* subkey, const std::string& value) {
        registry.writestring(std::string(fileclasskey).append(subkey), "", value);
    };
    writeclass("", c.assocdesc.str());
    writeclass("\\DefaultIcon", quoted);
    writeclass("\\shell\\open\\command", command);
    writeclass("\\shell\\qpkopen", "Open with " + caption);
    writeclass("\\shell\\qpkopen\\command", command);

    registry.setroot(HKEY_LOCAL_MACHINE);
    registry.writestring(associationkey(exename), fileassociationsvalue, ext);

    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace wren
