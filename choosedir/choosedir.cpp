// The folder chooser form: its window, controls, layout and handlers.
#include "choosedir/choosedir.h"

#include <ole2.h>

#include "winkit/dialogs.h"

using namespace wren;

Tdir* dir = nullptr;

namespace {

constexpr int formwidth = 271;
constexpr int formheight = 310;
constexpr int buttonwidth = 81;
constexpr int buttonheight = 26;

}  // namespace

// Out of line: the one caller need not carry the members' construction.
Tdir::Tdir() = default;

Tdir::~Tdir() {
    // The tree's nodes are freed by notifications while its window goes, so
    // the window goes while the tree is still here.
    tree.detach();
    destroy();
}

void Tdir::FormCreate() {
    if (handle()) return;
    // The shell tree and its context menu need COM (and OLE for clipboard
    // verbs) on this thread; a thread that has it already keeps its own.
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    createwindow(L"Select Folder", formwidth, formheight, L"Wrenlow.Tdir");
    if (!handle()) return;
    // FormResize gives every control its place.
    Panel1.id = panelid;
    Panel1.create(*this, handle());
    directory = tree.create(Panel1.handle, directoryid, handle());
    if (directory) SendMessageW(directory, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    for (tbutton* button : {&ok, &cancel}) {
        button->width = buttonwidth;
        button->height = buttonheight;
    }
    ok.id = okid;
    ok.isdefault = true;
    ok.modalresult = tmodalresult::ok;
    ok.create(*this, Panel1.handle, "OK");
    ok.onclick = clickhandler<&Tdir::okClick>(this);
    cancel.id = cancelid;
    cancel.create(*this, Panel1.handle, "Cancel");
    cancel.onclick = clickhandler<&Tdir::cancelClick>(this);

    invalidfoldertext = L"You have not specified a valid folder.\nPlease select a folder and click OK.";
    FormResize();
}

void Tdir::FormResize() {
    if (!Panel1.handle) return;
    Panel1.setbounds(0, 0, clientwidth(), clientheight());
    const int directorytop = 6;
    const int directoryheight = Panel1.height - ok.height - 18;
    MoveWindow(directory, 6, directorytop, Panel1.width - 12, directoryheight, TRUE);
    cancel.moveto(Panel1.width - cancel.width - 6, directorytop + directoryheight + 6);
    ok.moveto(cancel.left - ok.width - 6, cancel.top);
}

void Tdir::okClick() {
    if (selectedpath().empty()) {
        messagedlg(handle(), invalidfoldertext, tdialogtype::error, tdialogbuttons::ok);
        modalresult = tmodalresult::none;
    }
}

void Tdir::cancelClick() { modalresult = tmodalresult::cancel; }

bool Tdir::gotopath(const std::wstring& path) { return tree.gotopath(path); }

std::wstring Tdir::selectedpath() const { return tree.selectedpath(); }

bool Tdir::onmessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
        case WM_NOTIFY: {
            bool handled = false;
            result = tree.notify(*reinterpret_cast<NMHDR*>(lparam), handled);
            if (!handled) result = 0;
            return true;
        }
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wparam) == directory) tree.contextmenu(lparam);
            result = 0;
            return true;
        case WM_INITMENUPOPUP:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_MENUCHAR:
            return tree.menumessage(message, wparam, lparam, result);
        case shellchangemessage:
            tree.changed(wparam, lparam);
            result = 0;
            return true;
        case shelliconmessage:
            tree.iconarrived(lparam);
            result = 0;
            return true;
        case WM_SHOWWINDOW:
            if (wparam) tree.showing();
            return false;
        default:
            return false;
    }
}
