// Shell link writer. It reports nothing; a link object that cannot be made
// or a failed save leaves the reason in lastfailure() (failure.h).
#pragma once

#include <string>

namespace wren {

void createshortcut(const std::wstring& target, const std::wstring& arguments, const std::wstring& description,
                    const std::wstring& workingfolder, const std::wstring& linkfile);

}  // namespace wren
