// Registry keys and names an installation writes (and its uninstall reads).
#pragma once

#include <string>

#include "setupdata/valuerules.h"

namespace wren {

// Below HKEY_LOCAL_MACHINE.
inline std::string apppathskey(const std::string& exename) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exename;
}
inline std::string uninstallkey(const std::string& productname) {
    return "software\\microsoft\\windows\\currentversion\\uninstall\\" + productname;
}
// Below HKEY_CLASSES_ROOT: the file-type class every association points to.
constexpr const char* fileclasskey = associationclass;
constexpr const char* uninstallername = "wrenui.exe";

}  // namespace wren
