// The data behind one node of the shell tree (the TreeView item's lParam).
#pragma once

#include "choosedir/shelltree.h"
#include "choosedir/shellobjects.h"

namespace wren {

struct tshelltree::node {
    tpidl absolute;          // from the desktop
    SFGAOF attributes = 0;   // SFGAO_FILESYSTEM, SFGAO_CANRENAME, ...
    bool populated = false;  // children enumerated
    unsigned id = 0;         // names the node to the icon worker
    bool iconasked = false;  // its icon lookup is queued or done
};

// What the tree asks the shell about every node.
constexpr SFGAOF nodeattributes =
    SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_CANRENAME;

}  // namespace wren
