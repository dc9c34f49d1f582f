// Our forms on Win32: fixed-size top-level windows with a dialog border (the
// program's main window, or a dialog shown modally over it), their fonts,
// the window procedure shared by a form and its containers (panels, pages),
// which routes control notifications back to the controls, and the one
// message loop that serves them all.
#pragma once

#include <windows.h>

#include <string>

#include "winkit/controls.h"
#include "winkit/font.h"

namespace wren {

class tform {
public:
    tform() = default;
    virtual ~tform();
    tform(const tform&) = delete;
    tform& operator=(const tform&) = delete;

    // Creates the hidden window with a client area of the given size, and
    // the form's fonts. Without dialogclass, the program's main window: on
    // the taskbar, a caption without buttons, centred on the screen; its
    // end ends the message loop. With it, a dialog of that window class,
    // shown with showmodal: a caption with only the close box; closing it
    // hides it.
    void createwindow(const wchar_t* caption, int clientwidth, int clientheight,
                      const wchar_t* dialogclass = nullptr);
    HWND handle() const { return window; }

    void setcaption(const std::wstring& text);
    std::wstring caption() const;
    // Shows the window the first time (runs onshow) or again.
    void show();
    // Closes the form. The main form's close ends the message loop; while
    // the form is busy (see setbusy) the close waits until it is not. A
    // dialog's close ends its modal run with cancel (showmodal hides it).
    void close();
    // Marks a long handler that lets messages through: a close requested
    // meanwhile runs when the handler ends.
    void setbusy(bool value);

    // Shows a dialog modally over owner (centred over it, owner disabled,
    // the first control in tab order focused) and serves messages until
    // modalresult is set, then hides it again; the result. Returns none at
    // once while a modal run of this form is going on.
    tmodalresult showmodal(HWND owner);
    // Handlers set it during showmodal; anything but none ends the run.
    tmodalresult modalresult = tmodalresult::none;

    // Fonts of the form: "MS Shell Dlg 2" at 8 points, plain and bold; they
    // last as long as the form object.
    tfont font;
    tfont boldfont;
    // The button that Enter presses unless the focus is on another button;
    // set by tbutton::create. A form without one leaves Enter to the
    // controls.
    tbutton* defaultbutton = nullptr;

    int clientwidth() const;
    int clientheight() const;

    // Width in pixels of text drawn in font.
    int textwidth(HFONT textfont, const std::wstring& text) const;

    // Window classes of the forms layer; registered once per process.
    static const wchar_t* containerclass();
    static const wchar_t* pageclass();
    static const wchar_t* imageclass();
    // The window property that makes a container draw a raised frame.
    static const wchar_t* frameproperty();

    // Runs the message loop until the quit message; its exit code.
    // Keyboard navigation (Tab, mnemonics) works in every form.
    static int run() { return loop(nullptr); }
    // Handles the messages that are waiting, once.
    static void processmessages();

protected:
    virtual void onshow() {}
    virtual void onresize() {}
    // The window was asked to close (Alt+F4, the close box); closes the
    // form unless overridden.
    virtual void onclose() { close(); }
    // A message of the form's own, or a notification (WM_NOTIFY,
    // WM_CONTEXTMENU) of a control on one of its containers, that the base
    // does not handle.
    virtual bool onmessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
    // Destroys the window. A form whose controls notify it while they go
    // calls it in its own destructor.
    void destroy();

private:
    static LRESULT CALLBACK windowproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static bool ours(HWND window);
    LRESULT handlemessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    // Passes one message on: keys of a form through its keyboard handling
    // (Tab, mnemonics, Enter, Escape), everything else to its window. A
    // window inside a control (the editor of a tree node's name) gets its
    // keys as they are.
    static void dispatch(MSG& message);
    // The message loop: serves messages until modal (when set) has a
    // result, or until the quit message; the quit message's exit code.
    static int loop(const tform* modal);
    // The control with the keyboard focus, kept while the form is inactive
    // and given the focus again when it is active.
    void rememberfocus();
    void restorefocus();

    HWND window = nullptr;
    HWND focused = nullptr;
    bool dialog = false;
    bool shown = false;
    bool busy = false;
    bool closepending = false;
    bool modalrunning = false;
};

// Text of a window as a wide string; empty without a window.
std::wstring windowtext(HWND window);

}  // namespace wren
