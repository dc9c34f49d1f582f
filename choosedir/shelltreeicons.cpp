// Node icons, looked up on a thread of their own so that a slow drive or
// share does not hold up drawing the tree; until its icon arrives a node
// shows the plain folder icon.
#include <utility>
#include <vector>

#include "choosedir/shelltree.h"
#include "choosedir/shelltreenode.h"

namespace wren {

namespace {

// Made on the worker and posted as the message's lParam; iconarrived frees it, or the worker does
// when the post does not happen.
struct iconresult {
    unsigned id;
    int icon;
    int openicon;
};

// The state the GUI thread and the worker share; the last of the two to
// let go frees it, so a worker stuck on a dead share never outlives it.
struct iconqueue {
    CRITICAL_SECTION lock;
    townedhandle wake;
    HWND owner = nullptr;
    bool stopping = false;
    // One reference for the GUI side, released in stopicons, and one for the worker, released when
    // its loop ends.
    LONG users = 2;
    // Each request owns its list copy: the worker frees it after the lookup, the destructor frees
    // any still queued.
    std::vector<std::pair<unsigned, ITEMIDLIST*>> requests;  // oldest first; a few at a time

    iconqueue() { InitializeCriticalSection(&lock); }
    ~iconqueue() {
        for (auto& request : requests) ILFree(request.second);
        DeleteCriticalSection(&lock);
    }
    void release() {
        if (InterlockedDecrement(&users) == 0) delete this;
    }
};

// A failed lookup gives index 0 of the system image list.
int iconof(LPCITEMIDLIST list, UINT extra) {
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(list), 0, &info, sizeof info,
                        SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
        return 0;
    return info.iIcon;
}

DWORD WINAPI lookupicons(void* parameter) {
    auto* queue = static_cast<iconqueue*>(parameter);
    const tcomscope com;
    for (;;) {
        EnterCriticalSection(&queue->lock);
        // Once stopping is set, queued requests are left for the destructor to free.
        const bool stop = queue->stopping;
        std::pair<unsigned, ITEMIDLIST*> request{0, nullptr};
        if (!stop && !queue->requests.empty()) {
            request = queue->requests.front();
            queue->requests.erase(queue->requests.begin());
        }
        LeaveCriticalSection(&queue->lock);
        if (stop) break;
        if (!request.second) {
            // The event is auto-reset and set after each new request and on stop, so one wake per
            // signal is enough.
            WaitForSingleObject(queue->wake.get(), INFINITE);
            continue;
        }
        auto* result = new iconresult{request.first, iconof(request.second, 0),
                                      iconof(request.second, SHGFI_OPENICON)};
        ILFree(request.second);
        EnterCriticalSection(&queue->lock);
        // Checked under the lock: after stopicons sets stopping, no further result is posted to an
        // owner that may be gone.
        const bool posted = !queue->stopping &&
                            PostMessageW(queue->owner, shelliconmessage, 0, reinterpret_cast<LPARAM>(result));
        LeaveCriticalSection(&queue->lock);
        if (!posted) delete result;
    }
    queue->release();
    return 0;
}

}  // namespace

void tshelltree::starticons() {
    SHFILEINFOW info{};
    const UINT flags = SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    // SHGFI_USEFILEATTRIBUTES gives the generic folder icons without touching the disk.
    if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags)) folderclosed = info.iIcon;
    if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags | SHGFI_OPENICON))
        folderopen = info.iIcon;

    auto* queue = new iconqueue;
    queue->owner = owner;
    queue->wake.attach(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const townedhandle thread(queue->wake ? CreateThread(nullptr, 0, lookupicons, queue, 0, nullptr) : nullptr);
    if (!thread) {
        delete queue;  // icons are then looked up as nodes are drawn
        return;
    }
    // Only with a running worker is icons set; otherwise nodeicons looks icons up on the GUI
    // thread.
    icons = queue;
}

void tshelltree::stopicons() {
    auto* queue = static_cast<iconqueue*>(icons);
    if (!queue) return;
    icons = nullptr;
    EnterCriticalSection(&queue->lock);
    queue->stopping = true;
    LeaveCriticalSection(&queue->lock);
    // Wakes the worker if it is waiting, so it sees stopping and exits.
    SetEvent(queue->wake.get());
    // The worker may still hold the queue until its current lookup ends; the last release frees
    // it.
    queue->release();
}

void tshelltree::nodeicons(NMTVDISPINFOW& info) {
    auto* data = reinterpret_cast<node*>(info.item.lParam);
    // Only requests for an image are handled; text is set at insertion.
    if (!data || !(info.item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))) return;
    auto* queue = static_cast<iconqueue*>(icons);
    if (!queue) {
        info.item.iImage = iconof(data->absolute.get(), 0);
        info.item.iSelectedImage = iconof(data->absolute.get(), SHGFI_OPENICON);
        info.item.mask |= TVIF_DI_SETITEM;  // keep them; ask no more
        return;
    }
    // The plain folder icons are shown on every draw until the real ones arrive; iconasked keeps
    // it to one queued request per node.
    info.item.iImage = folderclosed;
    info.item.iSelectedImage = folderopen;
    if (data->iconasked) return;
    ITEMIDLIST* list = ILClone(data->absolute.get());
    if (!list) return;
    data->iconasked = true;
    // Lets iconarrived find the item for the result's id.
    waitingicons.push_back({data->id, info.item.hItem});
    EnterCriticalSection(&queue->lock);
    queue->requests.emplace_back(data->id, list);
    LeaveCriticalSection(&queue->lock);
    SetEvent(queue->wake.get());
}

void tshelltree::iconarrived(LPARAM lparam) {
    auto* result = reinterpret_cast<iconresult*>(lparam);
    if (!result) return;
    // A result whose node was deleted or renamed finds no entry and is just freed.
    for (const twaitingicon& waiting : waitingicons) {
        if (waiting.id != result->id) continue;
        TVITEMW update{};
        update.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        update.hItem = waiting.item;
        update.iImage = result->icon;
        update.iSelectedImage = result->openicon;
        // Real indexes replace I_IMAGECALLBACK, so the tree stops asking for this item.
        TreeView_SetItem(tree, &update);
        stopwaiting(result->id);
        break;
    }
    delete result;
}

void tshelltree::stopwaiting(unsigned id) {
    // Swapping with the last entry removes it without shifting the rest.
    for (std::size_t i = 0; i < waitingicons.size(); ++i) {
        if (waitingicons[i].id != id) continue;
        waitingicons[i] = waitingicons.back();  // order does not matter
        waitingicons.pop_back();
        return;
    }
}

// After a rename the next draw queues a lookup for the node's new list.
void tshelltree::forgeticon(node& data) {
    stopwaiting(data.id);
    data.iconasked = false;
}

}  // namespace wren
