// The log of one run (/LOG): where it goes, how it begins and ends.
#pragma once

#include <string>

#include "mainunit/options.h"

namespace wren {

// Opens the log that options ask for: options.logfile, or a file in the
// temporary folder named after the product, the mode and the time
// ("Wrenlow Sample install 2024-05-01 12-34-56.log"). Then writes the
// opening lines: this program and its version, the command line, the
// Windows version, the setup file with its size (install mode), the
// product and its version. Nothing when no log is asked for or it cannot
// be written.
void startrunlog(const toptions& options, bool uninstallmode, const std::string& productname,
                 const std::string& version);

// The last line: the result and the exit code; then the log is closed.
void endrunlog(int code);

}  // namespace wren
