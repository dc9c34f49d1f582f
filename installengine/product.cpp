#include "installengine/product.h"

#include <windows.h>

#include "cmfunit/shell.h"
#include "cmfunit/strings.h"

namespace wren {

// Out of line: every caller shares one copy of each key's text.
std::string apppathskey(const std::string& exename) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exename;
}

std::string associationkey(const std::string& exename) {
    // Without a separator, npos + 1 is 0: the whole name.
    return apppathskey(exename.substr(exename.find_last_of("\\/") + 1));
}

std::string uninstallkey(const std::string& productname) {
    return "software\\microsoft\\windows\\currentversion\\uninstall\\" + productname;
}

std::wstring uninstallarguments(const std::wstring& program) {
    if (program.find(L' ') == std::wstring::npos) return L"-ui " + program;
    return L"-ui \"" + program + L"\"";
}

std::string runkey(const std::string& exename) {
    return "software\\microsoft\\windows\\currentversion\\run\\" + exename;
}

bool closerunningproduct(const std::string& productname) {
    const HWND window = findtitledwindow(toansi(trimtext(fromansi(productname)) + L" (*"));
    if (!window) return false;
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, closetimeout, &result);
    return true;
}

}  // namespace wren
