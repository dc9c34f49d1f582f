#include "installengine/product.h"

#include <windows.h>

#include "cmfunit/shell.h"
#include "cmfunit/strings.h"

namespace wren {

bool closerunningproduct(const std::string& productname) {
    const HWND window = findtitledwindow(toansi(trimtext(fromansi(productname)) + L" (*"));
    if (!window) return false;
    SendMessageA(window, WM_CLOSE, 0, 0);
    return true;
}

}  // namespace wren
