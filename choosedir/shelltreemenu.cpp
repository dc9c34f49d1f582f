// The shell's own context menu on tree nodes, and renaming a node in place.
#include <windowsx.h>

#include <cwchar>

#include "choosedir/shelltree.h"
#include "choosedir/shelltreenode.h"

namespace wren {

namespace {

// Commands are numbered from firstcommand; command minus firstcommand is the offset the menu
// itself understands.
constexpr UINT firstcommand = 1;
constexpr UINT lastcommand = 0x7FFF;

// True when the menu's command has the verb given (letter case aside).
bool hasverb(IContextMenu* menu, UINT command, const wchar_t* wanted) {
    // GCS_VERBW writes a wide string into the buffer cast as LPSTR, and the size is in characters.
    wchar_t verb[64] = {};
    if (FAILED(menu->GetCommandString(command - firstcommand, GCS_VERBW, nullptr,
                                      reinterpret_cast<LPSTR>(verb), static_cast<UINT>(std::size(verb)))))
        return false;
    return _wcsicmp(verb, wanted) == 0;
}

// The tree offers no "Create shortcut" entry.
void removeshortcutentry(IContextMenu* menu, HMENU popup) {
    // Backwards, so each deletion shifts only positions already visited.
    for (int position = GetMenuItemCount(popup) - 1; position >= 0; --position) {
        const UINT command = GetMenuItemID(popup, position);
        // -1 marks a submenu; ids outside the range are not the shell menu's own commands.
        if (command == static_cast<UINT>(-1) || command < firstcommand || command > lastcommand) continue;
        if (hasverb(menu, command, L"link")) DeleteMenu(popup, static_cast<UINT>(position), MF_BYPOSITION);
    }
    // No separator left at either end or doubled.
    bool lastwasseparator = true;
    for (int position = 0; position < GetMenuItemCount(popup);) {
        const bool separator = (GetMenuState(popup, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) != 0;
        if (separator && lastwasseparator) {
            DeleteMenu(popup, static_cast<UINT>(position), MF_BYPOSITION);
            // No step forward, since the next item has moved into this position.
            continue;
        }
        lastwasseparator = separator;
        ++position;
    }
    const int count = GetMenuItemCount(popup);
    if (count > 0 && (GetMenuState(popup, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
        DeleteMenu(popup, static_cast<UINT>(count - 1), MF_BYPOSITION);
}

}  // namespace

void tshelltree::contextmenu(LPARAM screenpoint) {
    POINT point{GET_X_LPARAM(screenpoint), GET_Y_LPARAM(screenpoint)};
    HTREEITEM item = nullptr;
    // WM_CONTEXTMENU from the keyboard passes -1 for the point.
    if (screenpoint == -1) {
        // From the keyboard: the selected node, below its text.
        item = TreeView_GetSelection(tree);
        RECT box{};
        if (!item || !TreeView_GetItemRect(tree, item, &box, TRUE)) return;
        point = {box.left, box.bottom};
        ClientToScreen(tree, &point);
    } else {
        item = itemat({point.x, point.y});
        if (!item) return;
    }
    node* data = nodeof(item);
    tcomptr<IShellFolder> folder;
    LPCITEMIDLIST last = nullptr;
    // The root gets no menu, and neither does a node whose parent folder cannot be found.
    if (!data || item == root || !parentfolder(desktop.get(), data->absolute.get(), folder, last)) return;

    tcomptr<IContextMenu> menu;
    if (FAILED(folder->GetUIObjectOf(owner, 1, &last, IID_IContextMenu, nullptr, comout(menu))) || !menu)
        return;
    HMENU popup = CreatePopupMenu();
    if (!popup) return;
    // Rename is offered only for items the shell says can be renamed.
    const UINT flags = CMF_EXPLORE | ((data->attributes & SFGAO_CANRENAME) ? CMF_CANRENAME : 0);
    if (SUCCEEDED(menu->QueryContextMenu(popup, 0, firstcommand, lastcommand, flags))) {
        removeshortcutentry(menu.get(), popup);
        // The owner passes owner-drawn submenu messages to these while open.
        tcomptr<IContextMenu2> menu2;
        tcomptr<IContextMenu3> menu3;
        menu->QueryInterface(IID_IContextMenu2, comout(menu2));
        menu->QueryInterface(IID_IContextMenu3, comout(menu3));
        // Raw pointers, valid only while menu2 and menu3 hold their references; they are cleared
        // before this block ends.
        activemenu2 = menu2.get();
        activemenu3 = menu3.get();
        TreeView_SelectDropTarget(tree, item);
        // TPM_RETURNCMD returns the chosen command instead of posting it; a dismissed menu gives
        // 0, which is outside the range.
        const UINT command = static_cast<UINT>(TrackPopupMenuEx(
            popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, owner, nullptr));
        TreeView_SelectDropTarget(tree, nullptr);
        activemenu2 = nullptr;
        activemenu3 = nullptr;
        if (command >= firstcommand && command <= lastcommand) {
            // Rename is done by the tree's own label edit rather than by the shell's command.
            if (hasverb(menu.get(), command, L"rename")) {
                SetFocus(tree);
                TreeView_EditLabel(tree, item);
            } else {
                CMINVOKECOMMANDINFOEX invoke{};
                invoke.cbSize = sizeof invoke;
                invoke.fMask = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE;
                invoke.hwnd = owner;
                invoke.lpVerb = MAKEINTRESOURCEA(command - firstcommand);
                invoke.lpVerbW = MAKEINTRESOURCEW(command - firstcommand);
                invoke.nShow = SW_SHOWNORMAL;
                invoke.ptInvoke = point;
                menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&invoke));
            }
        }
    }
    DestroyMenu(popup);
}

bool tshelltree::menumessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // IContextMenu3 is tried first because it also handles WM_MENUCHAR and returns a result, which
    // IContextMenu2 cannot.
    if (activemenu3) return SUCCEEDED(activemenu3->HandleMenuMsg2(message, wparam, lparam, &result));
    if (activemenu2 && message != WM_MENUCHAR) {
        result = 0;
        return SUCCEEDED(activemenu2->HandleMenuMsg(message, wparam, lparam));
    }
    return false;
}

bool tshelltree::beginrename(const NMTVDISPINFOW& info) {
    const auto* data = reinterpret_cast<const node*>(info.item.lParam);
    // Returning false makes notify cancel the edit.
    if (!data || info.item.hItem == root || !(data->attributes & SFGAO_CANRENAME)) return false;
    // Edit the name as the shell wants it typed (with extension, say).
    tcomptr<IShellFolder> folder;
    LPCITEMIDLIST last = nullptr;
    HWND edit = TreeView_GetEditControl(tree);
    if (edit && parentfolder(desktop.get(), data->absolute.get(), folder, last)) {
        const std::wstring name = displayname(folder.get(), last, SHGDN_INFOLDER | SHGDN_FOREDITING);
        // An empty name leaves the tree's text in the edit box.
        if (!name.empty()) SetWindowTextW(edit, name.c_str());
    }
    return true;
}

bool tshelltree::endrename(const NMTVDISPINFOW& info) {
    auto* data = reinterpret_cast<node*>(info.item.lParam);
    if (!data || !info.item.pszText) return false;  // edit cancelled
    tcomptr<IShellFolder> folder;
    LPCITEMIDLIST last = nullptr;
    if (!parentfolder(desktop.get(), data->absolute.get(), folder, last)) return false;
    LPITEMIDLIST renamed = nullptr;
    // While set, change notifications that arrive during SetNameOf are deferred, then replayed by
    // refreshdeferred once the node has the new list.
    renaming = true;
    const HRESULT result = folder->SetNameOf(owner, last, info.item.pszText, SHGDN_INFOLDER, &renamed);
    // renamenode takes ownership of renamed, freeing it on every path.
    if (SUCCEEDED(result) && renamed) renamenode(info.item.hItem, *data, folder.get(), renamed);
    renaming = false;
    refreshdeferred();
    // The node's text is set from the shell's new name; the tree must not
    // put the typed one back.
    return false;
}

void tshelltree::renamenode(HTREEITEM item, node& data, IShellFolder* folder, LPITEMIDLIST renamed) {
    // The node now stands for the new item; its subtree is built afresh.
    tpidl parentlist(ILClone(data.absolute.get()));
    // The parent's list is the node's list without its last id; the new child id is joined to it.
    if (parentlist) ILRemoveLastID(parentlist.get());
    LPITEMIDLIST absolute = parentlist ? ILCombine(parentlist.get(), renamed) : nullptr;
    ILFree(renamed);
    if (!absolute) return;
    data.absolute.reset(absolute);
    data.attributes = attributesof(folder, ILFindLastID(absolute), nodeattributes);
    forgeticon(data);
    std::wstring text = displayname(folder, ILFindLastID(absolute), SHGDN_INFOLDER);
    TVITEMW update{};
    update.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    update.hItem = item;
    update.pszText = text.data();
    update.iImage = I_IMAGECALLBACK;
    update.iSelectedImage = I_IMAGECALLBACK;
    TreeView_SetItem(tree, &update);
    reloadsubtree(item);
    // The new name can change the node's place among its siblings.
    sortchildren(TreeView_GetParent(tree, item));
}

}  // namespace wren
