// Shell link writer.
#pragma once

#include <string>

namespace wren {

void createshortcut(const std::wstring& target, const std::wstring& arguments, const std::wstring& description,
                    const std::wstring& workingfolder, const std::wstring& linkfile);

}  // namespace wren
