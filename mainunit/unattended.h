// What the silent run and the wizard share for the options of the command
// line: the product locks, the install folder that /D= or the record
// chooses, and the exit codes' texts for the person at the screen.
#pragma once

#include <string>

#include "mainunit/options.h"
#include "setupdata/records.h"

namespace wren {

class tproductlock;

// Takes the lock of the main product and, when the setup file offers one,
// of the bundle product. False when another run holds one of them.
bool takeproductlocks(tproductlock& lock, const tsetupconfig& config, const tsetupconfig& bundle);

// Why folder cannot be the install folder (the rule of the destination
// page); empty when it can.
std::wstring installfolderrefusal(const std::wstring& folder);

// The install folder of a run: /D= when given, else the product's default
// folder below Program Files. False, with the reason logged, when the rule
// refuses it.
bool chooseinstallfolder(const toptions& options, const tsetupconfig& product, std::wstring& folder);

// Plays back the journal an interrupted installation of the product (whose
// program is exename) left behind, before anything else of the run: says
// what was done (a message box unless silent, and the log). False when the
// run must not go on, because the journal could not be played back whole
// or was written by a newer setup file.
bool finishinterruptedinstallation(const std::string& exename, const std::string& productname, bool silent);

// What the log says when the uninstaller finds no record of its program (one
// text in every object that uses it).
inline constexpr char nouninstallinformation[] = "Could not find uninstall information for this program.";

// The message of a second run started while one of the same product runs.
std::wstring alreadyrunningtext(const std::string& productname);

}  // namespace wren
