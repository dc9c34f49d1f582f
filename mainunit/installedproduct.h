// What an installation recorded about its product in the App Paths key of
// its program, read back for the uninstall.
#pragma once

#include <string>

#include "setupdata/records.h"

namespace wren {

// Fills config.exename (program, cut to 255 characters), productname,
// startmenufolder and settingsfolder, and installfolder, from the values
// "Displayname", "Path", "Startpath" and "AppData". False when no install
// folder or no product name is recorded.
bool readinstalledproduct(const std::wstring& program, tsetupconfig& config, std::wstring& installfolder);

}  // namespace wren
