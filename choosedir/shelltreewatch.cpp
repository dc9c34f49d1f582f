// Following the shell's change notifications: folders made, removed or
// renamed, drives and media coming and going.
#include <vector>

#include "choosedir/shelltree.h"
#include "choosedir/shelltreenode.h"

namespace wren {

void tshelltree::changed(WPARAM wparam, LPARAM lparam) {
    PIDLIST_ABSOLUTE* lists = nullptr;
    LONG event = 0;
    HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wparam), static_cast<DWORD>(lparam),
                                            &lists, &event);
    if (!lock) return;
    // The folders whose children changed: the parents of the items named,
    // or the item itself when its contents changed. While a node is being
    // renamed they wait for the end of the rename.
    for (int index = 0; lists && index < 2; ++index) {
        if (!lists[index]) continue;
        tpidl folder(ILClone(lists[index]));
        if (!folder) continue;
        if (!(event & SHCNE_UPDATEDIR)) ILRemoveLastID(folder.get());
        deferred.emplace_back(folder.release());
    }
    SHChangeNotification_Unlock(lock);
    if (!renaming) refreshdeferred();
}

// Refreshes the nodes of the waiting folders and frees their lists. A
// refresh may serve messages, and with them further changes: those wait
// in a list of their own.
void tshelltree::refreshdeferred() {
    std::vector<tpidl> folders;
    folders.swap(deferred);
    for (const tpidl& folder : folders)
        if (HTREEITEM item = finditem(folder.get(), false)) refresh(item);
}

void tshelltree::refresh(HTREEITEM item) {
    node* parent = nodeof(item);
    if (!parent) return;
    if (!parent->populated) {
        // Enumerated at the next expansion; just let it offer a button.
        setchildren(item, 1);
        return;
    }
    std::vector<tpidl> present = childfolders(*parent);
    // Drop the nodes that are gone, keep the rest with their subtrees.
    for (HTREEITEM child = TreeView_GetChild(tree, item); child;) {
        HTREEITEM next = TreeView_GetNextSibling(tree, child);
        const node* data = nodeof(child);
        bool found = false;
        for (tpidl& list : present) {
            if (list && data && sameitem(desktop.get(), list.get(), data->absolute.get())) {
                list.reset();
                found = true;
                break;
            }
        }
        if (!found) TreeView_DeleteItem(tree, child);
        child = next;
    }
    for (tpidl& list : present)
        if (list) insertnode(item, list.release());
    sortchildren(item);
    setchildren(item, TreeView_GetChild(tree, item) ? 1 : 0);
}

void tshelltree::reloadsubtree(HTREEITEM item) {
    node* data = nodeof(item);
    if (!data) return;
    TreeView_Expand(tree, item, TVE_COLLAPSE | TVE_COLLAPSERESET);
    while (HTREEITEM child = TreeView_GetChild(tree, item)) TreeView_DeleteItem(tree, child);
    data->populated = false;
    setchildren(item, 1);
}

}  // namespace wren
