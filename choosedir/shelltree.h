// A tree view of the shell namespace rooted at the desktop, built from the
// shell's own folder objects: display names, system icons, lazy expansion,
// the shell's context menu, rename in place, drops onto nodes and change
// notifications.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "choosedir/shellobjects.h"

namespace wren {

// Message the tree's owner window receives for shell change notifications;
// the owner passes it on to tshelltree::changed.
constexpr UINT shellchangemessage = WM_APP + 0x51;
// Message the owner receives when a node's icon has been looked up; the
// owner passes it on to tshelltree::iconarrived.
constexpr UINT shelliconmessage = WM_APP + 0x52;

class tshelltree {
public:
    tshelltree() = default;
    ~tshelltree();
    tshelltree(const tshelltree&) = delete;
    tshelltree& operator=(const tshelltree&) = delete;

    // Creates the TreeView as a child of parent and fills in the desktop
    // node. notifywindow receives shellchangemessage.
    HWND create(HWND parent, int id, HWND notifywindow);
    // Before the tree is first shown: the system's icons, the thread that
    // looks up each node's, and drops. Loading the icon list takes a tenth
    // of a second under Wine, which a wizard whose chooser is never opened
    // does not wait for. Later calls do nothing.
    void showing();
    HWND handle() const { return tree; }
    // Stops taking drops and change notifications; before the window goes.
    void detach();

    // Collapses all, expands down to path (or the nearest folder above it)
    // and selects it; true when path itself was selected.
    bool gotopath(const std::wstring& path);
    // The selected node's file-system path; empty for a virtual node.
    std::wstring selectedpath() const;

    // Handlers the parent forwards: WM_NOTIFY from the tree, WM_CONTEXTMENU
    // for the tree, and shellchangemessage. notify sets handled when the
    // message was the tree's.
    LRESULT notify(NMHDR& header, bool& handled);
    void contextmenu(LPARAM screenpoint);
    void changed(WPARAM wparam, LPARAM lparam);
    void iconarrived(LPARAM lparam);
    // Owner-drawn submenus of the shell's context menu (Send To, New).
    bool menumessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

    struct node;  // shelltreenode.h

private:
    class droptarget;  // shelltreedrop.cpp
    void acceptdrops();
    void starticons();
    void stopicons();
    void nodeicons(NMTVDISPINFOW& info);
    void forgeticon(node& data);
    HTREEITEM itemat(POINTL screen) const;
    bool nodedroptarget(HTREEITEM item, tcomptr<IDropTarget>& target) const;
    node* nodeof(HTREEITEM item) const;
    HTREEITEM insertnode(HTREEITEM parent, LPITEMIDLIST absolute);
    std::vector<tpidl> childfolders(const node& parent) const;
    void populate(HTREEITEM item);
    void refresh(HTREEITEM item);
    void sortchildren(HTREEITEM item);
    HTREEITEM findchild(HTREEITEM parent, LPCITEMIDLIST absolute);
    HTREEITEM finditem(LPCITEMIDLIST absolute, bool expand);
    bool isfolder(LPCITEMIDLIST absolute) const;
    void collapseall(HTREEITEM item);
    void setchildren(HTREEITEM item, int children);
    bool beginrename(const NMTVDISPINFOW& info);
    bool endrename(const NMTVDISPINFOW& info);
    void renamenode(HTREEITEM item, node& data, IShellFolder* folder, LPITEMIDLIST renamed);
    void reloadsubtree(HTREEITEM item);
    void refreshdeferred();

    HWND tree = nullptr;
    HWND owner = nullptr;  // receives change notifications and menu messages
    HTREEITEM root = nullptr;
    tcomptr<IShellFolder> desktop;
    ULONG changeregistration = 0;
    bool dropsregistered = false;
    bool shown = false;  // showing() has run
    // While the shell renames a node it may report the change at once;
    // those refreshes wait until the node stands for the new name.
    bool renaming = false;
    std::vector<tpidl> deferred;
    // Icon lookups (shelltreeicons.cpp): the queue shared with the worker,
    // the plain folder icons shown meanwhile, the nodes still waiting.
    void* icons = nullptr;
    int folderclosed = 0;
    int folderopen = 0;
    unsigned nextid = 0;
    // Only nodes shown ask for icons, so the list stays short: a plain
    // list searched front to back costs less code than a hash map.
    struct twaitingicon {
        unsigned id;
        HTREEITEM item;
    };
    std::vector<twaitingicon> waitingicons;
    void stopwaiting(unsigned id);
    IContextMenu2* activemenu2 = nullptr;
    IContextMenu3* activemenu3 = nullptr;
};

}  // namespace wren
