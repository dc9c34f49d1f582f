#include "installengine/entrypath.h"

#include "cmfunit/strings.h"
#include "setupdata/entrynames.h"

namespace wren {
bool entrytargetfolder(const std::wstring& destfolder, const tfileentry& entry, std::wstring& folder) {
    folder.clear();
    const tnamerules rules = tnamerules::extraction;
    if (checkentryname(arrayview(entry.filename), rules) != tnamefault::none) return false;
    if (!destfolder.empty()) {
        if (checkrelfolder(arrayview(entry.relfolder), rules) != tnamefault::none) return false;
        folder = addbackslash(removebackslash(destfolder) + arraywide(entry.relfolder));
        return true;
    }
    // Without an install folder the entry names its own: a drive path only.
    if (checkabsfolder(arrayview(entry.absfolder), rules) != tnamefault::none) return false;
    folder = addbackslash(arraywide(entry.absfolder));
    return true;
}

std::wstring refusedentryname(const tfileentry& entry) {
    std::wstring where = arraywide(entry.relfolder);
    if (where.empty()) where = arraywide(entry.absfolder);
    if (!where.empty()) where = addbackslash(where);
    return where + arraywide(entry.filename);
}

}  // namespace wren
