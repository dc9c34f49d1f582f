// Our forms on Win32: a fixed-size top-level window with a dialog border and
// no title-bar buttons, its fonts, and the window procedure shared by the
// form and its containers (panels, pages), which routes control
// notifications back to the controls.
#pragma once

#include <windows.h>

#include <string>

#include "winkit/controls.h"

namespace wren {

class tform {
public:
    tform() = default;
    virtual ~tform();
    tform(const tform&) = delete;
    tform& operator=(const tform&) = delete;

    // Creates the hidden window with a client area of the given size,
    // centred on the screen, and the form's fonts.
    void createwindow(const std::wstring& caption, int clientwidth, int clientheight);
    HWND handle() const { return window; }

    void setcaption(const std::wstring& text);
    std::wstring caption() const;
    // Shows the window the first time (runs onshow) or again.
    void show();
    // Closes the form. The main form's close ends the message loop. While
    // the form is busy (see setbusy) the close waits until it is not.
    void close();
    // Marks a long handler that lets messages through: a close requested
    // meanwhile runs when the handler ends.
    void setbusy(bool value);

    // Fonts of the form: "MS Shell Dlg 2" at 8 points, plain and bold.
    HFONT font = nullptr;
    HFONT boldfont = nullptr;

    int clientwidth() const;
    int clientheight() const;

    // Width in pixels of text drawn in font.
    int textwidth(HFONT textfont, const std::wstring& text) const;

    // Window classes of the forms layer; registered once per process.
    static const wchar_t* containerclass();
    static const wchar_t* pageclass();
    static const wchar_t* imageclass();

    // Runs the message loop until the quit message; keyboard navigation
    // (Tab, mnemonics) works in every form.
    static int run();
    // Handles the messages that are waiting, once.
    static void processmessages();

protected:
    virtual void onshow() {}
    virtual void onresize() {}
    // The window was asked to close (Alt+F4); closes it unless overridden.
    virtual void onclose() { close(); }
    // A message of the form's own that the base does not handle.
    virtual bool onmessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

    bool mainform = true;

private:
    static LRESULT CALLBACK windowproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handlemessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void destroy();

    HWND window = nullptr;
    HBRUSH pagebrush = nullptr;
    bool shown = false;
    bool busy = false;
    bool closepending = false;
};

// Text of a window as a wide string.
std::wstring windowtext(HWND window);

}  // namespace wren
