// The program's run from its command line: the options, /? and a bad
// command line, then the silent run or the wizard; its exit code.
#pragma once

namespace wren {

int runprogram();

}  // namespace wren
