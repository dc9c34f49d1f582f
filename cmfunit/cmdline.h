// Command line and OS version.
#pragma once

#include <string>

namespace wren {

std::wstring getparam(int n);
bool osatleast50();
bool osatleast52();

}  // namespace wren
