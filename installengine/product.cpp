#include "installengine/product.h"

#include <windows.h>

#include "cmfunit/shell.h"
#include "cmfunit/strings.h"

namespace wren {

bool closerunningproduct(const std::string& productname) {
    const HWND window = findtitledwindow(toansi(trimtext(fromansi(productname)) + L" (*"));
    if (!window) return false;
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, closetimeout, &result);
    return true;
}

}  // namespace wren
