/*
 * Wraps the Win32 child controls that a form places. Each create call passes its class and styles
 * to tcontrol::createwindow, which makes the window at the bounds already stored, gives it an id
 * and records the control in GWLP_USERDATA. The form's WM_COMMAND handling finds the control there
 * and calls command. setbounds keeps the stored bounds and the window in step, then calls the
 * boundschanged hook, through which wrapping labels re-measure and page controls resize their
 * pages. Fields such as autosize, wordwrap or isdefault must be set before create, which reads
 * them; most setters do nothing until a handle exists.
 */
#include "winkit/controls.h"

#include <commctrl.h>

#include <cstring>

#include "cmfunit/handles.h"
#include "winkit/forms.h"
#include "winkit/windowclass.h"

namespace wren {
namespace {

// Ids given out to controls without one of their own start above IDOK and
// IDCANCEL, so Enter and Escape reach no control by themselves.
int nextcontrolid = 1000;

}  // namespace

tcontrol::tcontrol(int controlid) : id(controlid) {}
tlabel::tlabel(int controlid) : tcontrol(controlid) {}
tbutton::tbutton(int controlid) : tcontrol(controlid) {}
tcheckbox::tcheckbox(int controlid) : tcheckable(controlid) {}
tradiobutton::tradiobutton(int controlid) : tcheckable(controlid) {}
tedit::tedit(int controlid) : tcontrol(controlid) {}
tmemo::tmemo(int controlid) : tcontrol(controlid) {}
tprogressbar::tprogressbar(int controlid) : tcontrol(controlid) {}
timage::timage(int controlid) : tcontrol(controlid) {}
tpanel::tpanel(int controlid) : tcontrol(controlid) {}
tpagecontrol::tpagecontrol(int controlid) : tcontrol(controlid) {}

void tcontrol::createwindow(tform& form, HWND parent, const wchar_t* windowclass, const char* caption,
                            DWORD style, DWORD exstyle, HFONT font) {
    // An id of 0 takes the next shared number, so the first such control gets 1000 and the next
    // 1001; an id given to the constructor is kept.
    if (id == 0) id = nextcontrolid++;
    parentform = &form;
    const std::wstring widecaption(caption, caption + strlen(caption));
    // With WS_CHILD the HMENU argument is the control id that comes back in WM_COMMAND; &form
    // reaches WM_NCCREATE, where the containers' procedure stores it.
    handle = CreateWindowExW(exstyle, windowclass, widecaption.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, left,
                             top, width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             programinstance(), &form);
    // On failure handle stays null, and every member that tests handle then does nothing.
    if (!handle) return;
    // Containers keep their form in GWLP_USERDATA (set in WM_NCCREATE); every
    // other control keeps itself there, so notifications find their object.
    if (GetWindowLongPtrW(handle, GWLP_USERDATA) == 0)
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (font) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void tcontrol::setbounds(int newleft, int newtop, int newwidth, int newheight) {
    left = newleft;
    top = newtop;
    width = newwidth;
    height = newheight;
    // Before create only the fields change; createwindow later uses them as the window's position
    // and size.
    if (handle) MoveWindow(handle, left, top, width, height, TRUE);
    // Runs even without a window, so page controls lay out their pages; adjustsize itself returns
    // while there is no handle.
    boundschanged();
}

void tcontrol::moveto(int newleft, int newtop) { setbounds(newleft, newtop, width, height); }

std::wstring tcontrol::text() const { return windowtext(handle); }

void tcontrol::settext(const std::wstring& value) {
    if (handle) SetWindowTextW(handle, value.c_str());
}

void tcontrol::settextaround(const char* before, const std::wstring& middle, const char* after) {
    std::wstring text(before, before + strlen(before));
    text += middle;
    text.append(after, after + strlen(after));
    settext(text);
}

bool tcontrol::visible() const {
    // Reads this window's own WS_VISIBLE bit, so a shown control inside a hidden page still counts
    // as visible.
    return handle && (GetWindowLongPtrW(handle, GWL_STYLE) & WS_VISIBLE) != 0;
}

void tcontrol::setvisible(bool value) {
    // SW_SHOWNA shows without activating, so showing a control does not take activation from the
    // form.
    if (handle) ShowWindow(handle, value ? SW_SHOWNA : SW_HIDE);
}

bool tcontrol::enabled() const { return handle && IsWindowEnabled(handle); }

void tcontrol::setenabled(bool value) {
    if (!handle) return;
    // Disabling the focused window would leave the keyboard with no focused control.
    if (!value && GetFocus() == handle) {
        // Keep the keyboard usable: pass the focus on before it is lost.
        HWND root = GetAncestor(handle, GA_ROOT);
        HWND next = GetNextDlgTabItem(root, handle, FALSE);
        // GetNextDlgTabItem returns the control itself when it is the only tab stop; then the
        // focus is left as it is.
        if (next && next != handle) SetFocus(next);
    }
    EnableWindow(handle, value ? TRUE : FALSE);
}

void tcontrol::command(WORD code) {
    // Only clicks reach onclick; any other notification code is ignored.
    if (code == BN_CLICKED && onclick) onclick();
}

// Labels.

void tlabel::create(tform& form, HWND parent, const char* caption) {
    DWORD style = SS_NOTIFY | SS_NOPREFIX | WS_VISIBLE;
    // SS_NOTIFY makes the static send the STN_CLICKED that tlabel::command handles. Centred text
    // takes precedence over wordwrap.
    style |= centred ? SS_CENTER : (wordwrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
    // A font set before create, such as the form's bold one, is kept.
    if (!font) font = form.font;
    createwindow(form, parent, L"STATIC", caption, style, 0, font);
    // Measures only now, since adjustsize needs the window's text and a device context.
    adjustsize();
}

void tlabel::create(tform& form, HWND parent, const char* caption, int newleft, int newtop, int newwidth,
                    int newheight) {
    left = newleft;
    top = newtop;
    width = newwidth;
    height = newheight;
    // With a height the label keeps the size given; with height 0 it keeps autosize, and the width
    // only sets where wrapped lines break.
    if (height > 0) autosize = false;
    create(form, parent, caption);
}

void tlabel::settext(const std::wstring& value) {
    tcontrol::settext(value);
    adjustsize();
    // Erases the background too, so a shorter text leaves nothing of the longer one behind.
    if (handle) InvalidateRect(handle, nullptr, TRUE);
}

void tlabel::command(WORD code) {
    if (code == STN_CLICKED && onclick) onclick();
}

void tlabel::boundschanged() {
    // A new width moves where the lines wrap; a one-line label takes its width from its text, so
    // there is nothing to redo.
    if (wordwrap) adjustsize();
}

// Sizes an auto-sized label to its text: one line at its natural width, or
// the wrapped lines at the label's width. An empty text measures as a blank,
// so an empty label still has the height of one line.
void tlabel::adjustsize() {
    // adjusting is set around the setbounds call below, whose boundschanged would otherwise call
    // back in here.
    if (!autosize || !handle || adjusting) return;
    std::wstring value = text();
    if (value.empty()) value = L" ";
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT fills in right and bottom: with width 0 the single line's width, with the
    // label's width the height of the wrapped lines, e.g. three lines of 13 pixels give 39.
    RECT area{0, 0, wordwrap ? width : 0, 0};
    UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (wordwrap ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &area, flags);
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    adjusting = true;
    // A wrapping label keeps its width and takes only the new height.
    setbounds(left, top, wordwrap ? width : area.right - area.left, area.bottom - area.top);
    adjusting = false;
}

// Buttons.

void tbutton::create(tform& form, HWND parent, const char* caption) {
    const DWORD kind = isdefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    createwindow(form, parent, L"BUTTON", caption, kind | WS_TABSTOP | WS_VISIBLE, 0, form.font);
    // The form's dispatch presses this button on Enter, and DM_GETDEFID reports its id.
    if (isdefault) form.defaultbutton = this;
}

void tbutton::command(WORD code) {
    // Set before onclick runs, so the handler can clear it; a modal loop ends once the result is
    // not none.
    if (code == BN_CLICKED && modalresult != tmodalresult::none && parentform)
        parentform->modalresult = modalresult;
    tcontrol::command(code);
}

void tcheckbox::create(tform& form, HWND parent, const char* caption) {
    // BS_AUTOCHECKBOX toggles its own state on a click; checked reads that state back from the
    // window.
    createwindow(form, parent, L"BUTTON", caption, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, form.font);
}


void tradiobutton::create(tform& form, HWND parent, const char* caption, bool firstofgroup) {
    // Auto radio buttons uncheck the others of their group on a click; a group runs from a
    // WS_GROUP button to the next one.
    DWORD style = BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE | (firstofgroup ? WS_GROUP : 0);
    createwindow(form, parent, L"BUTTON", caption, style, 0, form.font);
}

// False without a window; an indeterminate state also counts as unchecked.
bool tcheckable::checked() const { return handle && SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void tcheckable::setchecked(bool value) {
    if (handle) SendMessageW(handle, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Edits.

void tedit::create(tform& form, HWND parent) {
    // ES_AUTOHSCROLL lets the text run past the width; WS_EX_CLIENTEDGE gives the sunken border.
    createwindow(form, parent, L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE, WS_EX_CLIENTEDGE,
                 form.font);
}

void tmemo::create(tform& form, HWND parent) {
    DWORD style = ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL |
                  WS_TABSTOP | WS_VISIBLE;
    createwindow(form, parent, L"EDIT", "", style, WS_EX_CLIENTEDGE, form.font);
}

void tmemo::settext(const std::wstring& value) {
    // The edit control breaks lines at CR LF only.
    std::wstring lines;
    // Room for some lone CRs or LFs, each of which grows to two characters.
    lines.reserve(value.size() + value.size() / 16);
    for (std::size_t i = 0; i < value.size(); ++i) {
        wchar_t c = value[i];
        if (c == L'\r') {
            lines += L"\r\n";
            // A CR followed by LF is one break, so the LF is skipped: "a\rb\nc\r\nd" becomes
            // "a\r\nb\r\nc\r\nd".
            if (i + 1 < value.size() && value[i + 1] == L'\n') ++i;
        } else if (c == L'\n') {
            lines += L"\r\n";
        } else {
            lines += c;
        }
    }
    tcontrol::settext(lines);
}

// Progress bar.

void tprogressbar::create(tform& form, HWND parent) {
    createwindow(form, parent, PROGRESS_CLASSW, "", WS_VISIBLE, 0, nullptr);
    if (handle) SendMessageW(handle, PBM_SETRANGE32, 0, 100);
}

int tprogressbar::position() const {
    // 0 before the control exists.
    return handle ? static_cast<int>(SendMessageW(handle, PBM_GETPOS, 0, 0)) : 0;
}

void tprogressbar::setposition(int value) {
    if (handle) SendMessageW(handle, PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

void tprogressbar::setdoublebuffered(bool value) {
    // buffered records whether the subclass is installed, so repeated calls neither add it twice
    // nor remove one that is absent; before create the call does nothing and is not remembered.
    if (!handle || value == buffered) return;
    buffered = value;
    if (value)
        SetWindowSubclass(handle, bufferedproc, 1, 0);
    else
        RemoveWindowSubclass(handle, bufferedproc, 1);
}

// Paints the bar into a memory bitmap first and copies it in one go, so
// frequent position changes do not flicker.
LRESULT CALLBACK tprogressbar::bufferedproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                            DWORD_PTR) {
    // The background is painted together with the bar below, so there is no separate erase to
    // flicker.
    if (message == WM_ERASEBKGND) return 1;
    // A WM_PAINT with a device context in wparam asks for drawing into that context, so it goes to
    // the control unchanged.
    if (message != WM_PAINT || wparam != 0) return DefSubclassProc(hwnd, message, wparam, lparam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT area;
    GetClientRect(hwnd, &area);
    {
        // The bitmap goes before the context it was selected into.
        const townedmemorydc memory(CreateCompatibleDC(dc));
        const townedgdi<HBITMAP> bitmap(CreateCompatibleBitmap(dc, area.right, area.bottom));
        // If either object cannot be made, nothing is drawn, but EndPaint still validates the
        // area.
        if (memory && bitmap) {
            HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
            FillRect(memory.get(), &area, GetSysColorBrush(COLOR_WINDOW));
            // The control draws its client area into the memory bitmap, already filled with the
            // window colour, through WM_PRINTCLIENT.
            DefSubclassProc(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.get()),
                            PRF_CLIENT | PRF_ERASEBKGND);
            BitBlt(dc, 0, 0, area.right, area.bottom, memory.get(), 0, 0, SRCCOPY);
            // The old bitmap goes back in before the scope ends and both objects are deleted.
            SelectObject(memory.get(), old);
        }
    }
    EndPaint(hwnd, &paint);
    return 0;
}

// Pictures.

bool tpicture::load(HINSTANCE module, int resourceid) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(resourceid), MAKEINTRESOURCEW(2));  // RT_BITMAP
    if (!resource) return false;
    HGLOBAL data = LoadResource(module, resource);
    if (!data) return false;
    auto header = static_cast<const BITMAPINFOHEADER*>(LockResource(data));
    // Rejects a resource too small for the header before any of its fields is read.
    if (!header || SizeofResource(module, resource) < sizeof(BITMAPINFOHEADER)) return false;
    DWORD colours = header->biClrUsed;
    // Up to 8 bits per pixel, a biClrUsed of 0 means the full palette: 8 bits give 256 entries, so
    // with a 40-byte header the bits start at 40 + 256 × 4 = 1064 bytes.
    if (colours == 0 && header->biBitCount <= 8) colours = 1u << header->biBitCount;
    info = reinterpret_cast<const BITMAPINFO*>(header);
    // Both pointers point into the locked resource; nothing is copied.
    bits = reinterpret_cast<const BYTE*>(header) + header->biSize + colours * sizeof(RGBQUAD);
    return true;
}

void timage::create(tform& form, HWND parent) {
    // The image class's procedure finds this control through the GWLP_USERDATA that createwindow
    // set, and paints its picture.
    createwindow(form, parent, tform::imageclass(), "", WS_VISIBLE, 0, nullptr);
}

void timage::setpicture(const tpicture* value) {
    // Only the pointer is kept; each paint reads the picture again.
    picture = value;
    // No erase is asked for, as the image's procedure ignores WM_ERASEBKGND and paints its whole
    // area.
    if (handle) InvalidateRect(handle, nullptr, FALSE);
}

// Containers.

void tpanel::create(tform& form, HWND parent, bool page) {
    // WS_EX_CONTROLPARENT lets Tab and the dialog keys reach the controls inside; the containers'
    // procedure stores the form in GWLP_USERDATA, so createwindow leaves it there.
    createwindow(form, parent, page ? tform::pageclass() : tform::containerclass(), "",
                 WS_CLIPCHILDREN | WS_VISIBLE, WS_EX_CONTROLPARENT, nullptr);
}

void tpagecontrol::create(tform& form, HWND parent) {
    createwindow(form, parent, tform::containerclass(), "", WS_CLIPCHILDREN | WS_VISIBLE, WS_EX_CONTROLPARENT,
                 nullptr);
    // The container draws a raised frame around the pages.
    if (handle) SetPropW(handle, tform::frameproperty(), reinterpret_cast<HANDLE>(1));
}

void tpagecontrol::addpage(tpanel& page) {
    // At most eight pages are recorded.
    if (count < static_cast<int>(sizeof pages / sizeof pages[0])) pages[count++] = &page;
    // Inset by frame on each side: a control of 200 by 100 places its pages at 2, 2 with a size of
    // 196 by 96.
    page.setbounds(frame, frame, pagewidth(), pageheight());
    // Every added page stays hidden until setactivepage shows it.
    page.setvisible(false);
}

void tpagecontrol::setactivepage(tpanel& page) {
    active = &page;
    // The new page is shown before the others are hidden, so the frame is never left empty in
    // between.
    page.setvisible(true);
    for (int i = 0; i < count; ++i)
        if (pages[i] != &page) pages[i]->setvisible(false);
}

void tpagecontrol::boundschanged() {
    // Keeps every page filling the frame when the control is resized.
    for (int i = 0; i < count; ++i) pages[i]->setbounds(frame, frame, pagewidth(), pageheight());
}

}  // namespace wren
