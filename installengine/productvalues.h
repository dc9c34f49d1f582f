// The names of the values under the product's App Paths key that the
// installation writes and the uninstaller and later runs read back.
// One copy of each name in the program, shared by every file using it.
#pragma once

namespace wren {

inline constexpr char installfoldervalue[] = "Path";
inline constexpr char productnamevalue[] = "Displayname";
inline constexpr char startmenufoldervalue[] = "Startpath";
inline constexpr char settingsfoldervalue[] = "AppData";

}  // namespace wren
