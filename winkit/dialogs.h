// Message dialogs of the forms: system message boxes with the caption, icon
// and buttons of their type.
#pragma once

#include <windows.h>

#include <string>

namespace wren {

enum class tdialogtype { warning, error, information, confirmation };
enum class tdialogbuttons { ok, yesno };
enum class tdialogresult { ok, yes, no, none };

// Captions: "Warning", "Error", "Information", "Confirm". Buttons "OK", or
// "&Yes" and "&No". Modal over owner (which may be null).
tdialogresult messagedlg(HWND owner, const std::wstring& text, tdialogtype type, tdialogbuttons buttons);

}  // namespace wren
