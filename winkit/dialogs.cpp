/*
 * Shows a system message box for messagedlg: the type picks the caption and icon, the buttons pick
 * OK or Yes and No, and the pressed button comes back as a tdialogresult.
 */
#include "winkit/dialogs.h"

namespace wren {

tdialogresult messagedlg(HWND owner, const std::wstring& text, tdialogtype type, tdialogbuttons buttons) {
    const wchar_t* caption = L"Information";
    UINT style = MB_ICONINFORMATION;
    switch (type) {
        case tdialogtype::warning: caption = L"Warning"; style = MB_ICONWARNING; break;
        case tdialogtype::error: caption = L"Error"; style = MB_ICONERROR; break;
        case tdialogtype::confirmation: caption = L"Confirm"; style = MB_ICONQUESTION; break;
        case tdialogtype::information: break;
    }
    style |= buttons == tdialogbuttons::yesno ? MB_YESNO : MB_OK;
    // Without an owner the box must still come to the front of the desktop.
    if (!owner) style |= MB_SETFOREGROUND | MB_TASKMODAL;
    switch (MessageBoxW(owner, text.c_str(), caption, style)) {
        case IDOK: return tdialogresult::ok;
        case IDYES: return tdialogresult::yes;
        case IDNO: return tdialogresult::no;
        // A failed MessageBoxW returns 0, which comes back as none.
        default: return tdialogresult::none;
    }
}

}  // namespace wren
