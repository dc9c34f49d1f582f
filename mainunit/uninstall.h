// The removal of an installed product, run on the GUI thread from the Next
// button of the uninstall wizard. It undoes what the installation recorded
// in the product's App Paths key: closes the running product, removes its
// services and service account, its install folder, Start Menu group,
// settings (after asking), shortcuts, file association and registry keys.
//
// Values that name no place of the product's own (an install folder that is
// a drive root or a shared system folder, a Start Menu value made only of
// backslashes, a service whose program lies elsewhere, an extension that no
// longer opens with the product's class, ...) are refused; see
// uninstallsafety.h.
#pragma once

#include <windows.h>

#include <string>

#include "setupdata/records.h"

namespace wren {

// What the procedure needs of the wizard form; the form implements it.
class tuninstallform {
public:
    virtual ~tuninstallform() = default;
    // Owner of the settings question and of the shell's file operations;
    // none when no window may appear: the shell's file operations then show
    // no error box either.
    virtual HWND window() = 0;
    // Shows the installing page with these texts; the progress bar stays.
    virtual void showinstallingpage(const std::wstring& title, const std::wstring& label) = 0;
    // Lets the GUI handle its pending window messages once.
    virtual void processmessages() = 0;
    // Called after that message pass, before anything is touched: false when
    // the user confirmed a cancel meanwhile, and the procedure then ends
    // without touching anything. From here on the uninstall cannot be
    // cancelled. A form without a cancel begins at once.
    virtual bool beginremoval() { return true; }
    // The removal stopped: shows message (the wizard: an error box owned by
    // the form, then the installing page with only Finish, which ends the
    // program). The log has the reason in any case.
    virtual void showfailure(const std::wstring& message) { (void)message; }
    // Shows the uninstall-finish page with its buttons (back disabled, next
    // hidden, finish shown, cancel disabled) and runs the layout.
    virtual void showuninstallfinish() = 0;
    // Whether the user's settings folder goes too; the wizard asks question.
    virtual bool confirmsettingsdeletion(const std::wstring& question);
};

// Runs the whole procedure. config holds exename, productname,
// startmenufolder and settingsfolder as set at start-up; installfolder is the
// folder the product was installed to. Returns true when it ran to the
// finish page. False when the user cancelled before the removal began, or
// when it stopped because the install folder could not (or must not) be
// deleted, or its drive does not answer: the form has then shown why, and
// the installation's records remain for another try.
bool uninstallproduct(tuninstallform& form, const tsetupconfig& config, const std::wstring& installfolder);

}  // namespace wren
