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

// The program the uninstaller's command line names after "-ui". Entries and
// links written before names with a blank were quoted give such a name as
// several arguments: when the first alone names no installed product, the
// arguments up to the first option are taken together, joined by blanks.
std::wstring uninstallprogram();

}  // namespace wren
