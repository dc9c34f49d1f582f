// The removal of an installed product, run on the GUI thread from the Next
// button of the uninstall wizard. It undoes what the installation recorded
// in the product's App Paths key: closes the running product, removes its
// services and service account, its install folder, Start Menu group,
// settings (after asking), shortcuts, file association and registry keys.
//
// Values that name no place of the product's own (an install folder that is
// a drive root or a shared system folder, a Start Menu value made only of
// backslashes, ...) are refused; see uninstallsafety.h.
#pragma once

#include <windows.h>

#include <string>

#include "setupdata/records.h"

namespace wren {

// What the procedure needs of the wizard form; the form implements it.
class tuninstallform {
public:
    virtual ~tuninstallform() = default;
    // Owner of the settings question and of the shell's file operations.
    virtual HWND window() = 0;
    // Shows the installing page with these texts; the progress bar stays.
    virtual void showinstallingpage(const std::wstring& title, const std::wstring& label) = 0;
    // Lets the GUI handle its pending window messages once.
    virtual void processmessages() = 0;
    // Shows the uninstall-finish page with its buttons (back disabled, next
    // hidden, finish shown, cancel disabled) and runs the layout.
    virtual void showuninstallfinish() = 0;
    // Whether the user's settings folder goes too; the wizard asks question.
    virtual bool confirmsettingsdeletion(const std::wstring& question);
    // True when no window may appear: the shell's file operations then show
    // no error box either.
    virtual bool silent() const { return false; }
};

// Runs the whole procedure. config holds exename, productname,
// startmenufolder and settingsfolder as set at start-up; installfolder is the
// folder the product was installed to. Returns true when it ran to the
// finish page, false when it stopped because the install folder could not
// (or must not) be deleted: the form then stays on the installing page and
// the installation's records remain for another try.
bool uninstallproduct(tuninstallform& form, const tsetupconfig& config, const std::wstring& installfolder);

}  // namespace wren
