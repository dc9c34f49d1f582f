// The folder chooser "Select Folder": a tree of the shell namespace rooted
// at the desktop, with OK and Cancel, shown modally over the wizard.
//
// Use:
//   at start-up (GUI thread, after the wizard form):
//       dir = new Tdir;  dir->FormCreate();          // hidden until shown
//   from the wizard's Change... button:
//       dir->gotopath(installfolder);
//       if (dir->showmodal(wizardwindow)) installfolder = dir->selectedpath();
#pragma once

#include <windows.h>

#include <string>

#include "choosedir/shelltree.h"

class Tdir {
public:
    Tdir() = default;
    ~Tdir();
    Tdir(const Tdir&) = delete;
    Tdir& operator=(const Tdir&) = delete;

    // Creates the hidden window with its controls, sets invalidfoldertext
    // and runs the layout once. Initialises COM (apartment) on the calling
    // thread when nobody has yet.
    void FormCreate();
    // The layout of Panel1's three controls.
    void FormResize();
    // OK: closes with the result OK when a file-system folder is selected,
    // otherwise shows invalidfoldertext and stays open.
    void okClick();
    // Cancel: closes with the result Cancel.
    void cancelClick();

    // Collapses the tree, then expands it down to path and selects it. A
    // path that does not exist, or names a file, selects the nearest
    // existing folder above it; false when path itself was not selected.
    bool gotopath(const std::wstring& path);
    // The file-system path of the selected node; empty with no selection
    // or a virtual node (the desktop's computer or network node).
    std::wstring selectedpath() const;
    // Shows the chooser modally over owner (centred over it, owner disabled)
    // and hides it again; true when it was closed with OK.
    bool showmodal(HWND owner);

    // The top-level window; nullptr before FormCreate.
    HWND handle() const { return window; }

    std::wstring invalidfoldertext;

    // Controls, named as on the form.
    HWND Panel1 = nullptr;
    HWND directory = nullptr;  // the shell tree (tshelltree below drives it)
    HWND ok = nullptr;
    HWND cancel = nullptr;

    // Control ids (children of Panel1).
    enum : int { okid = IDOK, cancelid = 1001, directoryid = 1002 };

private:
    static LRESULT CALLBACK formproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK panelproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handlemessage(UINT message, WPARAM wparam, LPARAM lparam);
    void createcontrols();
    void closemodal(int result);

    enum class modal { none, running, ok, cancel };

    HWND window = nullptr;
    HFONT font = nullptr;
    modal modalresult = modal::none;
    wren::tshelltree tree;
};

// The chooser instance, created at program start and kept to the end.
extern Tdir* dir;
