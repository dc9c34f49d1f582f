// The options of the command line, for unattended runs:
//
//   setup.exe  [/S] [/BUNDLE] [/LOG[=FILE]] [/D=FOLDER]
//   wrenui.exe -ui PROGRAM [/S] [/PURGE] [/LOG[=FILE]]
//
// Options begin with "/" and ignore letter case; /D= comes last and takes
// the rest of the line, blanks included, quotes optional. Words that are no
// option keep their old meaning: "-ui" as argument 1 chooses the uninstall
// mode, and every other word is passed over.
#pragma once

#include <optional>
#include <string>

namespace wren {

struct toptions {
    bool silent = false;                      // /S: no window, default answers
    bool bundle = false;                      // /BUNDLE: the bundle product
    bool purge = false;                       // /PURGE: delete the settings too
    bool help = false;                        // /?
    bool log = false;                         // /LOG or /LOG=FILE
    std::wstring logfile;                     // empty: a name in the temporary folder
    std::optional<std::wstring> destination;  // /D=FOLDER
};

// Reads the options of commandline (the whole line, program path first)
// into options, which come as constructed (every option off). In uninstall
// mode the two words after the program ("-ui" and the program name) are no
// options. False on a bad command line, with error saying what is wrong.
bool parseoptions(const std::wstring& commandline, bool uninstallmode, toptions& options, std::wstring& error);

// The text /? shows: the options and the exit codes.
std::wstring usagetext();

// Whether this run is the uninstaller's: "-ui" as argument 1.
bool uninstallrequested();

}  // namespace wren
