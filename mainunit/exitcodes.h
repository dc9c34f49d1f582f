// The exit codes of the installer and the uninstaller, silent or not: the
// codes that software-distribution systems already know from Windows
// Installer.
#pragma once

namespace wren {
namespace exitcode {

constexpr int success = 0;
constexpr int cancelled = 1602;       // the user cancelled
constexpr int failed = 1603;          // the installation or uninstallation failed
constexpr int alreadyrunning = 1618;  // another installation of this product is running
constexpr int damagedsetup = 1620;    // the setup file cannot be read or is damaged
constexpr int badcommandline = 1639;  // an unknown or malformed option

}  // namespace exitcode
}  // namespace wren
