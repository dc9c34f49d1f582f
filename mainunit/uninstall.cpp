#include "mainunit/uninstall.h"

#include <shellapi.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/files.h"
#include "cmfunit/folders.h"
#include "cmfunit/log.h"
#include "cmfunit/optional.h"
#include "cmfunit/registry.h"
#include "cmfunit/services.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"
#include "installengine/product.h"
#include "installengine/productvalues.h"
#include "mainunit/uninstallsafety.h"
#include "winkit/dialogs.h"

namespace wren {

namespace {

// The longer texts are ASCII: 8-bit literals, widened where they are used
// (half the bytes of wide ones).
const char* const settingsquestion = "Do you want to permanently delete all the settings for this program?";

// The inputs as the system calls will see them: every text ends at its
// first zero character.
struct tinputs {
    tinputs(const tsetupconfig& config, const std::wstring& folder)
        : exename(uptozero(config.exename.str())),
          productname(uptozero(config.productname.str())),
          installfolder(uptozero(folder)),
          startmenufolder(arraywide(config.startmenufolder)),
          settingsfolder(uptozero(config.settingsfolder.str())) {}

    std::string exename;
    std::string productname;
    std::wstring installfolder;
    std::wstring startmenufolder;
    std::string settingsfolder;
};

// One shell file operation that deletes source (a single path) with its
// whole tree, silently and without the Recycle Bin; the shell's result.
template <typename TOperation, typename TText>
int deletetree(HWND owner, TText source, int(WINAPI* operate)(TOperation*), bool silent) {
    source.push_back(0);  // the list ends with an empty entry
    TOperation operation = {};
    operation.hwnd = owner;
    operation.wFunc = FO_DELETE;
    operation.pFrom = source.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | (silent ? FOF_NOERRORUI : 0);
    return operate(&operation);
}

// 0 when the shell reports success, else its result.
int deletefoldertree(tuninstallform& form, const std::wstring& path) {
    const HWND owner = form.window();
    const bool silent = owner == nullptr;
    const int result = osatleast50() ? deletetree(owner, path, SHFileOperationW, silent)
                                     : deletetree(owner, toansi(path), SHFileOperationA, silent);
    if (result == 0) {
        logevent("Folder deleted: ", path);
        return 0;
    }
    failedcall(tcall::shfileoperation, static_cast<std::uint32_t>(result));
    logfailure("Folder not deleted: ", path);
    return result;
}

void deletefile(const std::wstring& path) {
    clearlastfailure();
    if (removefile(path))
        logevent("File deleted: ", path);
    else if (lastfailure().code != ERROR_FILE_NOT_FOUND)
        logfailure("File not deleted: ", path);
}

std::string readproductvalue(const tinputs& inputs, const char* name) {
    return readhklm(apppathskey(inputs.exename), name, "");
}

// A service is the product's only when its program lies in the install
// folder being removed: a planted name must not stop another program's.
void removeservices(const tinputs& inputs) {
    for (int slot = 0; slot < 5; ++slot) {
        const tservicevalues values(slot);
        if (readproductvalue(inputs, values.program).empty()) break;
        const std::string name = readproductvalue(inputs, values.name);
        if (!pathinside(serviceprogramfile(servicecommandline(name)), inputs.installfolder)) {
            logansi("Service kept, its program lies outside the install folder: " + name);
            continue;
        }
        // A service holds its program open until it has stopped, and the
        // folder is deleted next: it is given time to stop.
        if (servicerunning(name) && servicestop(name)) servicewaitstopped(name, servicestoplimit);
        servicedelete(name);
        if (name == accountservicename && optionalfunctions.NetUserDel) {
            const DWORD status = optionalfunctions.NetUserDel(nullptr, serviceaccountwidename);
            if (status == 0) {
                logevent("Account deleted: ", serviceaccountwidename);
            } else {
                failedcall(tcall::netuserdel, status);
                logfailure("Account not deleted: ", serviceaccountwidename);
            }
        }
    }
}

// Deletes folder when it is one of the product's own.
void deleteownfolder(tuninstallform& form, const std::wstring& folder, const tprotectedfolders& protect) {
    if (checkfolder(folder, protect).verdict == tfolderverdict::own) deletefoldertree(form, folder);
}

void removestartmenugroup(tuninstallform& form, const tinputs& inputs, const tprotectedfolders& protect) {
    if (inputs.startmenufolder.empty() || !startpathsafe(inputs.startmenufolder)) return;
    const std::wstring programs = addbackslash(getprogramsfolder());
    std::wstring group = programs;
    group += removebackslash(inputs.startmenufolder);
    deleteownfolder(form, group, protect);
    removedir(programs + brandfolder);
}

void removesettingsfolder(tuninstallform& form, const tinputs& inputs, const tprotectedfolders& protect) {
    if (inputs.settingsfolder.empty() || !settingsnamesafe(inputs.settingsfolder)) return;
    std::wstring folder = addbackslash(getappdatafolder());
    folder += fromansi(inputs.settingsfolder);
    if (!direxists(folder) || checkfolder(folder, protect).verdict != tfolderverdict::own) return;
    if (form.confirmsettingsdeletion(fromansi(settingsquestion)))
        deletefoldertree(form, folder);
    else
        logevent("Settings folder kept: ", folder);
}

void removeshortcuts(const tinputs& inputs) {
    const std::string desktop = readproductvalue(inputs, "desktop");
    if (!desktop.empty()) {
        const std::wstring link = uptozero(decodewide(desktop));
        if (shortcutpathsafe(link)) deletefile(link);
    }
    std::wstring startlink = addbackslash(getstartmenufolder());
    startlink += cleanfilename(fromansi(inputs.productname));
    startlink += L".lnk";
    deletefile(startlink);
}

// An installation writes only its fixed class and points the extension at
// it: both go only while that still holds, so an extension that now opens
// with another program, or a planted one (".exe"), stays with its class.
void removeassociation(const tinputs& inputs) {
    // Recorded under the program's file name alone: for a program in a
    // sub-folder, a key of its own, which goes once nothing else is in it.
    const std::string key = associationkey(inputs.exename);
    const std::string extension = uptozero(readhklm(key, fileassociationsvalue, ""));
    if (key != apppathskey(inputs.exename) && key != apppathskey(""))
        deletevalue(HKEY_LOCAL_MACHINE, key, fileassociationsvalue, apppathskey(""));
    if (extension.empty() || !extensionsafe(extension)) return;
    if (!progidnamesassociationclass(uptozero(readhkcr(extension, "", "")))) {
        logansi("Association kept, the extension names another class: " + extension);
        return;
    }
    // The extension key may also hold what Windows or other programs put
    // there (ShellNew, OpenWithProgids): only its default value, which names
    // the class, goes, and the key once nothing else is left in it.
    deletevalue(HKEY_CLASSES_ROOT, extension, "", "");
    deletekeytree(HKEY_CLASSES_ROOT, fileclasskey);
}

void removekeys(const tinputs& inputs) {
    // Read before the App Paths key that holds it goes.
    const std::wstring settingskey = uptozero(decodewide(readproductvalue(inputs, startmenufoldervalue)));
    if (keynamesafe(inputs.productname)) deletekeytree(HKEY_LOCAL_MACHINE, uninstallkey(inputs.productname));
    if (keynamesafe(inputs.exename)) {
        deletekeytree(HKEY_LOCAL_MACHINE, apppathskey(inputs.exename));
        // The folders of a program in a sub-folder name keys of their own.
        deleteemptykeys(HKEY_LOCAL_MACHINE, apppathskey(inputs.exename), apppathskey(""));
        deletekeytree(HKEY_CURRENT_USER, runkey(inputs.exename));
    }
    if (!settingskey.empty() && startpathsafe(settingskey)) {
        std::string key = "software";
        key += toansi(settingskey);
        deletekeytree(HKEY_CURRENT_USER, key);
    }
}

}  // namespace

bool tuninstallform::confirmsettingsdeletion(const std::wstring& question) {
    return messagedlg(window(), question, tdialogtype::confirmation, tdialogbuttons::yesno) == tdialogresult::yes;
}

bool uninstallproduct(tuninstallform& form, const tsetupconfig& config, const std::wstring& installfolder) {
    const tinputs inputs(config, installfolder);
    const std::wstring product = fromansi(inputs.productname);

    std::string uninstalling = "Uninstalling ";
    uninstalling += readproductvalue(inputs, "displayname");
    // Widened before the ASCII ending, which a malformed double-byte name
    // must not swallow.
    std::wstring label = fromansi(uninstalling);
    label += L"...";
    form.showinstallingpage(L"Performing Uninstall", label);
    form.processmessages();
    // A cancel confirmed during the message pass stops it here, before
    // anything is touched; after it there is no cancel.
    if (!form.beginremoval()) {
        logansi("Uninstall cancelled: nothing was removed");
        return false;
    }

    // An install folder that is not the product's own, or whose drive does
    // not answer, stops everything before anything is touched: the product
    // keeps working and its entry stays for another try.
    const tprotectedfolders protect = currentprotectedfolders();
    const tfoldercheck check = checkfolder(inputs.installfolder, protect);
    const std::wstring folder = removebackslash(inputs.installfolder);
    if (check.verdict != tfolderverdict::own && check.verdict != tfolderverdict::absent) {
        const std::wstring reason = refusalreason(check);
        logevent("Uninstall refused: ", reason);
        std::string lead = "Wrenlow did not remove ";
        lead += inputs.productname;
        std::wstring message = fromansi(lead);
        message += L": ";
        message += reason;
        message += fromansi(".\n\nNothing was removed, and the uninstall can be run again.");
        form.showfailure(message);
        return false;
    }

    closerunningproduct(inputs.productname);
    if (osatleast50()) removeservices(inputs);
    fixedwait(1000);

    // A folder already gone has nothing left to delete; any other failure
    // stops here so that the entry can be run again.
    if (check.verdict == tfolderverdict::own) {
        if (const int result = deletefoldertree(form, folder)) {
            std::wstring message = L"Wrenlow could not delete the folder \"";
            message += folder;
            message += L"\" (";
            message += failurereason(static_cast<std::uint32_t>(result));
            message += L").\n\nThe entry of ";
            message += product;
            message += fromansi(" stays in the list of installed programs, so that the uninstall can be run again.");
            form.showfailure(message);
            return false;
        }
    }

    removestartmenugroup(form, inputs, protect);
    removesettingsfolder(form, inputs, protect);
    removeshortcuts(inputs);
    removeassociation(inputs);
    removekeys(inputs);

    fixedwait(100);
    form.showuninstallfinish();
    return true;
}

}  // namespace wren
