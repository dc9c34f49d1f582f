// The silent run (/S): no window and no message box. It drives the same
// engine and the same uninstall procedure as the wizard, through the same
// interfaces, and answers every question as documented: the license counts
// as accepted, the main product is installed (/BUNDLE: the bundle product)
// into its default folder (/D=: that folder), the settings folder is kept at
// uninstall (/PURGE: deleted). What happens goes to the log (/LOG); the
// result is the exit code.
#pragma once

#include "mainunit/options.h"

namespace wren {

class tproductlock;

// Both return an exit code (exitcodes.h) and have written the log's last
// line when a log is open.
int runsilentinstall(const toptions& options, tproductlock& lock);
int runsilentuninstall(const toptions& options, tproductlock& lock);

}  // namespace wren
