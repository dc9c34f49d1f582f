// The folder chooser "Select Folder": a tree of the shell namespace rooted
// at the desktop, with OK and Cancel, shown modally over the wizard.
//
// Use:
//   at start-up (GUI thread, after the wizard form):
//       dir = new Tdir;  dir->FormCreate();          // hidden until shown
//   from the wizard's Change... button:
//       dir->gotopath(installfolder);
//       if (dir->showmodal(wizardwindow) == wren::tmodalresult::ok)
//           installfolder = dir->selectedpath();
#pragma once

#include <windows.h>

#include <string>

#include "choosedir/shelltree.h"
#include "winkit/forms.h"

class Tdir : public wren::tform {
public:
    Tdir();
    ~Tdir() override;

    // Creates the hidden dialog with its controls, sets invalidfoldertext
    // and runs the layout once. Initialises COM (apartment) on the calling
    // thread when nobody has yet.
    void FormCreate();
    // The layout of Panel1's three controls.
    void FormResize();
    // OK: the button has set the result OK; without a file-system folder
    // selected this shows invalidfoldertext and takes the result back, so
    // the chooser stays open.
    void okClick();
    // Cancel: closes with the result cancel.
    void cancelClick();

    // Collapses the tree, then expands it down to path and selects it. A
    // path that does not exist, or names a file, selects the nearest
    // existing folder above it; false when path itself was not selected.
    bool gotopath(const std::wstring& path);
    // The file-system path of the selected node; empty with no selection
    // or a virtual node (the desktop's computer or network node).
    std::wstring selectedpath() const;

    std::wstring invalidfoldertext;

    // Controls, named as on the form.
    wren::tpanel Panel1;
    HWND directory = nullptr;  // the shell tree (tshelltree below drives it)
    wren::tbutton ok;
    wren::tbutton cancel;

    // Control ids (children of Panel1).
    enum : int { okid = IDOK, panelid = 1000, cancelid = 1001, directoryid = 1002 };

protected:
    void onresize() override { FormResize(); }
    bool onmessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    wren::tshelltree tree;
};

// The chooser instance, created at program start and kept to the end.
extern Tdir* dir;
