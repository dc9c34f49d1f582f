// The names of the values under the product's App Paths key that the
// installation writes and the uninstaller and later runs read back.
// One copy of each name in the program, shared by every file using it.
#pragma once

namespace wren {

inline constexpr char installfoldervalue[] = "Path";
inline constexpr char productnamevalue[] = "Displayname";
inline constexpr char startmenufoldervalue[] = "Startpath";
inline constexpr char settingsfoldervalue[] = "AppData";
inline constexpr char fileassociationsvalue[] = "fileassociations";

// A service slot's two values, named by the slot's digit: "service0" to
// "service4" (its program) and "servicenames0" to "servicenames4" (its name).
struct tservicevalues {
    char program[9] = "service0";
    char name[14] = "servicenames0";
    explicit tservicevalues(int slot) { program[7] = name[12] = static_cast<char>('0' + slot); }
};

}  // namespace wren
