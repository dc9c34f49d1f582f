// Dropping items onto the tree: each node passes the drop on to its shell
// folder's own drop target, which copies, moves or links as the shell does.
#include "choosedir/shelltree.h"
#include "choosedir/shelltreenode.h"

namespace wren {

// Forwards each drag to the drop target of the node under the cursor, swapping targets with
// DragLeave and DragEnter as the hovered node changes, and marks that node as the tree's drop
// highlight. It starts with one reference, held by acceptdrops until RegisterDragDrop takes its
// own.
class tshelltree::droptarget final : public IDropTarget {
public:
    explicit droptarget(tshelltree& owner) : tree(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override {
        // Clears any node target and highlight left from an earlier drag before keeping the new
        // data object.
        leave();
        data->AddRef();
        *dragged.receive() = data;
        return DragOver(keys, point, effect);
    }

    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override {
        // The source's allowed effects; whatever the node target answers is masked by them below.
        const DWORD allowed = *effect;
        HTREEITEM item = tree.itemat(point);
        if (item != hovered) {
            leave();
            hovered = item;
            TreeView_SelectDropTarget(tree.tree, item);
            // A node target that refuses DragEnter is dropped, so the effect below becomes none.
            if (item && dragged && tree.nodedroptarget(item, current) &&
                FAILED(current->DragEnter(dragged.get(), keys, point, effect)))
                current.close();
        } else if (current) {
            current->DragOver(keys, point, effect);
        }
        if (!current) *effect = DROPEFFECT_NONE;
        *effect &= allowed;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DragLeave() override {
        leave();
        dragged.close();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override {
        // Brings current in line with the drop point before passing the drop on.
        DragOver(keys, point, effect);
        HRESULT result = S_OK;
        if (current)
            result = current->Drop(data, keys, point, effect);
        else
            *effect = DROPEFFECT_NONE;
        // The drag ends as when it leaves, but the node's target had its
        // drop instead of a DragLeave.
        current.close();
        DragLeave();
        return result;
    }

private:
    ~droptarget() = default;

    void leave() {
        if (current) current->DragLeave();
        current.close();
        hovered = nullptr;
        TreeView_SelectDropTarget(tree.tree, nullptr);
    }

    tshelltree& tree;
    ULONG references = 1;
    tcomptr<IDataObject> dragged;
    tcomptr<IDropTarget> current;  // the hovered node's folder
    HTREEITEM hovered = nullptr;
};

HTREEITEM tshelltree::itemat(POINTL screen) const {
    TVHITTESTINFO hit{};
    hit.pt = {screen.x, screen.y};
    ScreenToClient(tree, &hit.pt);
    HTREEITEM item = TreeView_HitTest(tree, &hit);
    // Only hits on the item itself count, not its indent or the blank area right of it.
    return item && (hit.flags & TVHT_ONITEM) ? item : nullptr;
}

bool tshelltree::nodedroptarget(HTREEITEM item, tcomptr<IDropTarget>& target) const {
    const node* data = nodeof(item);
    if (!data) return false;
    // The root is the desktop, which has no parent folder to ask, so its own view object supplies
    // the drop target.
    if (item == root)
        return SUCCEEDED(desktop->CreateViewObject(owner, IID_IDropTarget, comout(target))) && target;
    tcomptr<IShellFolder> folder;
    LPCITEMIDLIST last = nullptr;
    return parentfolder(desktop.get(), data->absolute.get(), folder, last) &&
           SUCCEEDED(folder->GetUIObjectOf(owner, 1, &last, IID_IDropTarget, nullptr, comout(target))) &&
           target;
}

void tshelltree::acceptdrops() {
    // The registration holds its own reference; ours goes at the end.
    const tcomptr<droptarget> target(new droptarget(*this));
    if (SUCCEEDED(RegisterDragDrop(tree, target.get()))) dropsregistered = true;
}

}  // namespace wren
