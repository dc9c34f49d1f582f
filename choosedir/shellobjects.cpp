/*
 * Helpers over the shell namespace that take absolute item id lists and return the folder holding
 * an item, a bound folder, an item's name or attributes, or a count or prefix copy of a list. The
 * empty list (null, or a first id with cb 0) stands for the desktop, so parentfolder and
 * bindfolder hand back the desktop itself with an added reference instead of asking the shell.
 * Callers usually resolve a parent with parentfolder, then pass that folder and the returned last
 * id to displayname or attributesof.
 */
#include "choosedir/shellobjects.h"

#include <shlwapi.h>

#include <iterator>

namespace wren {

namespace {

// A list ends at an id whose cb is 0, so a zero first id means a list of no ids.
bool isempty(LPCITEMIDLIST list) { return list == nullptr || list->mkid.cb == 0; }

}  // namespace

bool parentfolder(IShellFolder* desktop, LPCITEMIDLIST absolute, tcomptr<IShellFolder>& parent,
                  LPCITEMIDLIST& last) {
    if (isempty(absolute)) {
        desktop->AddRef();
        *parent.receive() = desktop;
        last = absolute;
        return true;
    }
    PCUITEMID_CHILD child = nullptr;
    // child points into absolute itself, so last stays valid only while the caller keeps absolute
    // alive.
    if (FAILED(SHBindToParent(absolute, IID_IShellFolder, comout(parent), &child))) return false;
    last = child;
    return true;
}

bool bindfolder(IShellFolder* desktop, LPCITEMIDLIST absolute, tcomptr<IShellFolder>& folder) {
    if (isempty(absolute)) {
        desktop->AddRef();
        *folder.receive() = desktop;
        return true;
    }
    return SUCCEEDED(desktop->BindToObject(absolute, nullptr, IID_IShellFolder, comout(folder))) &&
           folder;
}

std::wstring displayname(IShellFolder* folder, LPCITEMIDLIST last, SHGDNF flags) {
    STRRET name{};
    if (FAILED(folder->GetDisplayNameOf(last, flags, &name))) return {};
    wchar_t text[MAX_PATH * 2] = {};
    // StrRetToBufW frees a wide STRRET itself.
    if (FAILED(StrRetToBufW(&name, last, text, static_cast<UINT>(std::size(text))))) return {};
    return text;
}

SFGAOF attributesof(IShellFolder* folder, LPCITEMIDLIST last, SFGAOF wanted) {
    SFGAOF attributes = wanted;
    // GetAttributesOf takes attributes in as the bits asked for and may set more on the way out;
    // masking with wanted keeps only those asked.
    if (FAILED(folder->GetAttributesOf(1, &last, &attributes))) return 0;
    return attributes & wanted;
}

bool sameitem(IShellFolder* desktop, LPCITEMIDLIST a, LPCITEMIDLIST b) {
    // Two empty lists match, and one empty with one non-empty never does, without asking
    // CompareIDs.
    if (isempty(a) || isempty(b)) return isempty(a) && isempty(b);
    const HRESULT order = desktop->CompareIDs(0, a, b);
    // CompareIDs reports its ordering in the code part of the HRESULT, where 0 means the two items
    // are equal.
    return SUCCEEDED(order) && HRESULT_CODE(order) == 0;
}

unsigned idcount(LPCITEMIDLIST list) {
    unsigned count = 0;
    for (; !isempty(list); list = ILGetNext(list)) ++count;
    return count;
}

tpidl firstids(LPCITEMIDLIST list, unsigned count) {
    // Clone through the shell's allocator, then end the copy after count ids.
    tpidl copy(ILClone(list));
    if (!copy) return nullptr;
    ITEMIDLIST* walk = copy.get();
    // For a three-id list and count 2, walk steps past two ids and the cb of the third is set to 0
    // below, ending the copy there. A count of 0 yields the empty list, and a count at or beyond
    // the length leaves the copy whole.
    for (unsigned i = 0; i < count && !isempty(walk); ++i) walk = ILGetNext(walk);
    if (!isempty(walk)) walk->mkid.cb = 0;
    return copy;
}

}  // namespace wren
