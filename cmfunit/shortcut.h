// Shell link writer. It reports nothing; a link object that cannot be made
// or a failed save leaves the reason in lastfailure() (failure.h).
#pragma once

#include <string>

namespace wren {

// The four texts a shell link holds.
struct tshortcut {
    std::wstring target;
    std::wstring arguments;
    std::wstring description;
    std::wstring workingfolder;
};

// Writes link into the file linkfile (replacing one that is there).
void createshortcut(const tshortcut& link, const std::wstring& linkfile);

}  // namespace wren
