// The shell tree: nodes, lazy expansion, going to a path, the selected path.
#include "choosedir/shelltree.h"

#include <memory>

#include "choosedir/shelltreenode.h"
#include "winkit/windowclass.h"

namespace wren {

namespace {

// Set again in showing, because attaching the image list can change the row height.
constexpr int nodeheight = 17;
constexpr int nodeindent = 19;

// Shell events that change which folders exist or what they are called.
constexpr LONG watchedevents = SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_RENAMEFOLDER | SHCNE_UPDATEDIR |
                               SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED | SHCNE_MEDIAINSERTED |
                               SHCNE_MEDIAREMOVED | SHCNE_NETSHARE | SHCNE_NETUNSHARE;

// Sibling order: the parent folder's own comparison of its items.
int CALLBACK compareitems(LPARAM first, LPARAM second, LPARAM folder) {
    // Each item's lParam is its node, as stored by insertnode.
    const auto* a = reinterpret_cast<const tshelltree::node*>(first);
    const auto* b = reinterpret_cast<const tshelltree::node*>(second);
    if (!a || !b) return 0;
    const HRESULT order = reinterpret_cast<IShellFolder*>(folder)->CompareIDs(
        0, ILFindLastID(a->absolute.get()), ILFindLastID(b->absolute.get()));
    // The code part is a 16-bit signed ordering: casting to short turns 0xFFFF into -1, so the
    // TreeView sees "before" as negative.
    return FAILED(order) ? 0 : static_cast<short>(HRESULT_CODE(order));
}

// path is taken by value because ParseDisplayName wants a writable buffer.
bool parsepath(IShellFolder* desktop, HWND owner, std::wstring path, tpidl& result) {
    LPITEMIDLIST list = nullptr;
    if (FAILED(desktop->ParseDisplayName(owner, nullptr, path.data(), nullptr, &list, nullptr)) ||
        !list)
        return false;
    result.reset(list);
    return true;
}

// Only "C:\" or "C:/" form, exactly three characters.
bool isdriveroot(const std::wstring& path) {
    return path.size() == 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// The path one level up ("C:\a" gives "C:\"); empty above the top.
std::wstring parentpath(const std::wstring& path) {
    // "C:\a" has its last separator at index 2, giving "C:", which becomes "C:\". "C:\" itself, or
    // a name with no separator, gives empty, which ends the loop in gotopath.
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos || isdriveroot(path)) return {};
    std::wstring parent(path.data(), separator);
    if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
    return parent == path ? std::wstring() : parent;
}

}  // namespace

tshelltree::~tshelltree() {
    detach();
}

void tshelltree::detach() {
    stopicons();
    // Revoked only when RegisterDragDrop succeeded in acceptdrops.
    if (dropsregistered && tree) RevokeDragDrop(tree);
    dropsregistered = false;
    if (changeregistration) SHChangeNotifyDeregister(changeregistration);
    changeregistration = 0;
}

HWND tshelltree::create(HWND parent, int id, HWND notifywindow) {
    owner = notifywindow;
    // The desktop folder is fetched once and kept across later calls to create.
    if (!desktop && FAILED(SHGetDesktopFolder(desktop.receive()))) return nullptr;
    tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_NONEVENHEIGHT |
                               TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                           0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           programinstance(), nullptr);
    if (!tree) return nullptr;
    TreeView_SetItemHeight(tree, nodeheight);
    TreeView_SetIndent(tree, nodeindent);

    LPITEMIDLIST desktoplist = nullptr;
    // Without the desktop's list the tree stays empty with no root, and gotopath then returns
    // false.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktoplist)) || !desktoplist)
        return tree;
    // insertnode takes ownership of desktoplist; only this node is inserted at TVI_ROOT, so it
    // alone gets the normal, not the in-folder, name.
    root = insertnode(TVI_ROOT, desktoplist);
    if (!root) return tree;
    // Shows the expander before populate; populate then sets the true child count.
    setchildren(root, 1);
    populate(root);
    TreeView_Expand(tree, root, TVE_EXPAND);

    // fRecursive is TRUE on the desktop, so watched events anywhere in the namespace reach owner
    // as shellchangemessage.
    SHChangeNotifyEntry entry{nodeof(root)->absolute.get(), TRUE};
    changeregistration = SHChangeNotifyRegister(
        owner, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery, watchedevents,
        shellchangemessage, 1, &entry);
    return tree;
}

void tshelltree::showing() {
    if (shown || !tree) return;
    shown = true;
    // The system's small-icon list; the tree shares it and never frees it.
    SHFILEINFOW info{};
    // With SHGFI_SYSICONINDEX the return value is the system image list handle, not a success
    // flag.
    const auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images) TreeView_SetImageList(tree, images, TVSIL_NORMAL);
    TreeView_SetItemHeight(tree, nodeheight);  // not the icons' height
    acceptdrops();
    starticons();
}

tshelltree::node* tshelltree::nodeof(HTREEITEM item) const {
    if (!item) return nullptr;
    TVITEMW data{};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (!TreeView_GetItem(tree, &data)) return nullptr;
    return reinterpret_cast<node*>(data.lParam);
}

void tshelltree::setchildren(HTREEITEM item, int children) {
    TVITEMW data{};
    data.mask = TVIF_CHILDREN | TVIF_HANDLE;
    data.hItem = item;
    data.cChildren = children;
    TreeView_SetItem(tree, &data);
}

HTREEITEM tshelltree::insertnode(HTREEITEM parent, LPITEMIDLIST absolute) {
    auto fresh = std::make_unique<node>();
    fresh->absolute.reset(absolute);
    // Ids are unique per tree, so an icon result can be matched to its node by id even after the
    // node is gone.
    fresh->id = ++nextid;
    tcomptr<IShellFolder> folder;
    LPCITEMIDLIST last = nullptr;
    // On failure fresh is destroyed here, which frees both the node and absolute.
    if (!parentfolder(desktop.get(), absolute, folder, last)) return nullptr;
    fresh->attributes = attributesof(folder.get(), last, nodeattributes);
    std::wstring text =
        displayname(folder.get(), last, parent == TVI_ROOT ? SHGDN_NORMAL : SHGDN_INFOLDER);

    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    insert.item.pszText = text.data();
    // I_IMAGECALLBACK makes the tree send TVN_GETDISPINFO, handled by nodeicons.
    insert.item.iImage = I_IMAGECALLBACK;  // looked up when first drawn
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    // The expander comes from the shell's attribute, before any child is enumerated.
    insert.item.cChildren = (fresh->attributes & SFGAO_HASSUBFOLDER) ? 1 : 0;
    insert.item.lParam = reinterpret_cast<LPARAM>(fresh.get());
    HTREEITEM item = TreeView_InsertItem(tree, &insert);
    if (item) fresh.release();  // owned by the item now; freed on TVN_DELETEITEM
    return item;
}

// The folders in parent's folder as the shell lists them now, by their full
// lists (null where one could not be made).
std::vector<tpidl> tshelltree::childfolders(const node& parent) const {
    std::vector<tpidl> children;
    tcomptr<IShellFolder> folder;
    tcomptr<IEnumIDList> list;
    // S_FALSE: nothing to enumerate (a drive without media, access denied).
    if (bindfolder(desktop.get(), parent.absolute.get(), folder) &&
        folder->EnumObjects(owner, SHCONTF_FOLDERS, list.receive()) == S_OK && list) {
        LPITEMIDLIST child = nullptr;
        ULONG fetched = 0;
        while (list->Next(1, &child, &fetched) == S_OK && fetched == 1) {
            // ILCombine makes a new absolute list; a failure leaves a null entry, which populate
            // skips.
            children.emplace_back(ILCombine(parent.absolute.get(), child));
            ILFree(child);
        }
    }
    return children;
}

void tshelltree::populate(HTREEITEM item) {
    node* parent = nodeof(item);
    if (!parent || parent->populated) return;
    // Set before enumerating, so a second expand does not insert the children again.
    parent->populated = true;
    for (tpidl& child : childfolders(*parent))
        if (child) insertnode(item, child.release());
    sortchildren(item);
    // A folder that turns out empty loses its expander.
    setchildren(item, TreeView_GetChild(tree, item) ? 1 : 0);
}

void tshelltree::sortchildren(HTREEITEM item) {
    node* parent = nodeof(item);
    tcomptr<IShellFolder> folder;
    if (!parent || !bindfolder(desktop.get(), parent->absolute.get(), folder)) return;
    TVSORTCB sort{};
    sort.hParent = item;
    sort.lpfnCompare = compareitems;
    sort.lParam = reinterpret_cast<LPARAM>(folder.get());
    // folder stays referenced until this call returns, covering every compareitems call it makes.
    TreeView_SortChildrenCB(tree, &sort, FALSE);
}

HTREEITEM tshelltree::findchild(HTREEITEM parent, LPCITEMIDLIST absolute) {
    for (HTREEITEM child = TreeView_GetChild(tree, parent); child;
         child = TreeView_GetNextSibling(tree, child)) {
        const node* data = nodeof(child);
        if (data && sameitem(desktop.get(), data->absolute.get(), absolute)) return child;
    }
    return nullptr;
}

// Walks down from the root one id at a time: for a three-id list it matches the one-id prefix
// among the root's children, then the two-id prefix among that node's children, and so on. Without
// expand only nodes already in the tree are found.
HTREEITEM tshelltree::finditem(LPCITEMIDLIST absolute, bool expand) {
    HTREEITEM item = root;
    const unsigned depth = idcount(absolute);
    for (unsigned level = 1; item && level <= depth; ++level) {
        tpidl prefix = firstids(absolute, level);
        if (!prefix) return nullptr;
        if (expand) populate(item);
        HTREEITEM child = findchild(item, prefix.get());
        if (!child && expand && isfolder(prefix.get())) {
            // A folder the enumeration leaves out (hidden, say) still opens.
            child = insertnode(item, prefix.release());
            if (child) {
                sortchildren(item);
                setchildren(item, 1);
            }
        }
        if (child && expand) TreeView_Expand(tree, item, TVE_EXPAND);
        item = child;
    }
    return item;
}

bool tshelltree::isfolder(LPCITEMIDLIST absolute) const {
    tcomptr<IShellFolder> folder;
    LPCITEMIDLIST last = nullptr;
    return parentfolder(desktop.get(), absolute, folder, last) &&
           attributesof(folder.get(), last, SFGAO_FOLDER) != 0;
}

// Children first, so every expanded node below item ends collapsed as well.
void tshelltree::collapseall(HTREEITEM item) {
    for (HTREEITEM child = TreeView_GetChild(tree, item); child;
         child = TreeView_GetNextSibling(tree, child))
        collapseall(child);
    if (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED)
        TreeView_Expand(tree, item, TVE_COLLAPSE);
}

bool tshelltree::gotopath(const std::wstring& path) {
    if (!tree || !root) return false;
    std::wstring target = path;
    while (target.size() > 3 && (target.back() == L'\\' || target.back() == L'/')) target.pop_back();
    bool exact = true;
    tpidl list;
    // "C:\a\missing" fails to parse, so "C:\a" is tried next and exact becomes false.
    while (!target.empty() && !parsepath(desktop.get(), owner, target, list)) {
        exact = false;
        target = parentpath(target);
    }

    collapseall(root);
    TreeView_Expand(tree, root, TVE_EXPAND);
    if (!list) return false;
    // A file (or a folder the tree cannot reach) selects the nearest
    // folder above it.
    for (unsigned depth = idcount(list.get()); depth > 0; --depth, exact = false) {
        tpidl prefix = firstids(list.get(), depth);
        if (HTREEITEM item = prefix ? finditem(prefix.get(), true) : nullptr) {
            TreeView_SelectItem(tree, item);
            TreeView_EnsureVisible(tree, item);
            return exact;
        }
    }
    return false;
}

std::wstring tshelltree::selectedpath() const {
    const node* selected = nodeof(TreeView_GetSelection(tree));
    wchar_t path[MAX_PATH] = {};
    // SHGetPathFromIDListW fails for items outside the file system, giving empty.
    if (!selected || !SHGetPathFromIDListW(selected->absolute.get(), path)) return {};
    return path;
}

LRESULT tshelltree::notify(NMHDR& header, bool& handled) {
    // Messages from other controls are left to the caller.
    handled = tree && header.hwndFrom == tree;
    if (!handled) return 0;
    switch (header.code) {
        case TVN_ITEMEXPANDINGW: {
            const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
            if (change.action & TVE_EXPAND) populate(change.itemNew.hItem);
            // FALSE lets the expansion go ahead after the children are inserted.
            return FALSE;
        }
        case TVN_DELETEITEMW: {
            const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
            auto* data = reinterpret_cast<node*>(change.itemOld.lParam);
            // Drops any icon wait for the node, so a late result does not touch a deleted item.
            if (data) stopwaiting(data->id);
            delete data;
            return 0;
        }
        case TVN_GETDISPINFOW:
            nodeicons(reinterpret_cast<NMTVDISPINFOW&>(header));
            return 0;
        case TVN_KEYDOWN:
            // F2 renames, as elsewhere in the shell.
            if (reinterpret_cast<const NMTVKEYDOWN&>(header).wVKey == VK_F2)
                if (HTREEITEM selected = TreeView_GetSelection(tree)) TreeView_EditLabel(tree, selected);
            return 0;
        case TVN_BEGINLABELEDITW:
            // Returning TRUE from TVN_BEGINLABELEDIT cancels the edit.
            return beginrename(reinterpret_cast<const NMTVDISPINFOW&>(header)) ? FALSE : TRUE;
        case TVN_ENDLABELEDITW:
            return endrename(reinterpret_cast<const NMTVDISPINFOW&>(header)) ? TRUE : FALSE;
        default:
            return 0;
    }
}

}  // namespace wren
