// The user's and the system's standard folders.
#pragma once

#include <string>

namespace wren {

std::wstring getdesktopfolder();
std::wstring getappdatafolder();
std::wstring getwindowsfolder();
std::wstring getprogramfilesfolder();
std::wstring getstartmenufolder();
std::wstring getprogramsfolder();
// The application data of all users; the Windows folder where there is none.
std::wstring getcommonappdatafolder();

}  // namespace wren
