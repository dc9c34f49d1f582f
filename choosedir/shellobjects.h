// The owner of shell item lists (COM interfaces are held in tcomptr), and
// the few shell look-ups the tree makes about one item.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "cmfunit/handles.h"

namespace wren {

struct pidldeleter {
    void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
// An absolute or relative item id list from the shell's allocator.
using tpidl = std::unique_ptr<ITEMIDLIST, pidldeleter>;

// The folder an absolute list lives in and its last id inside that folder
// (the desktop itself for the empty list).
bool parentfolder(IShellFolder* desktop, LPCITEMIDLIST absolute, tcomptr<IShellFolder>& parent,
                  LPCITEMIDLIST& last);
// The folder object of an absolute list (the desktop for the empty list).
bool bindfolder(IShellFolder* desktop, LPCITEMIDLIST absolute, tcomptr<IShellFolder>& folder);
// GetDisplayNameOf of one item of folder; empty on failure.
std::wstring displayname(IShellFolder* folder, LPCITEMIDLIST last, SHGDNF flags);
// GetAttributesOf of one item, limited to wanted; 0 on failure.
SFGAOF attributesof(IShellFolder* folder, LPCITEMIDLIST last, SFGAOF wanted);
// True when two absolute lists name the same item.
bool sameitem(IShellFolder* desktop, LPCITEMIDLIST a, LPCITEMIDLIST b);
// A copy of the first count ids of list.
tpidl firstids(LPCITEMIDLIST list, unsigned count);
unsigned idcount(LPCITEMIDLIST list);

}  // namespace wren
