// Registry records of an installation: App Paths values, file association,
// uninstall entry. Every write is tried; a refused one is passed over.
#pragma once

#include <string>

#include "installengine/regwriter.h"
#include "setupdata/records.h"

namespace wren {

class tinstallengine;

// The product's App Paths values: the program path, "Path", "Displayname",
// "Startpath", "Desktop", "AppData".
void writeapppaths(tregwriter& registry, const tinstallengine& engine);

// The uninstall entry: "DisplayName" and "UninstallString", then
// "QuietUninstallString", "DisplayVersion", "DisplayIcon",
// "InstallLocation", "InstallDate", "EstimatedSize", "NoModify",
// "NoRepair", and "Publisher", "URLInfoAbout", "HelpLink" when the record
// holds them.
void writeuninstallentry(tregwriter& registry, const tinstallengine& engine);

// The file association of config().assocext with its program (the main
// program or one of the shortcut files), then tells the shell. Nothing when
// there is no extension or the program is not found.
void registerassociation(const tinstallengine& engine);

}  // namespace wren
