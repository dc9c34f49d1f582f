// Drives a running wizard from outside, as a person would: finds its window
// and controls (by their control ids), reads texts and states, clicks
// buttons, types into edits and answers message boxes. Every wait has a
// time limit; the process is ended when the driver goes away.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace guidriver {

struct tdialog {
    HWND handle = nullptr;
    std::wstring caption;
    std::wstring text;                  // the message
    std::vector<std::wstring> buttons;  // button texts, in window order
    bool hasicon = false;
};

class twizard {
public:
    twizard() = default;
    ~twizard();
    twizard(const twizard&) = delete;
    twizard& operator=(const twizard&) = delete;

    // Starts exe with arguments (suspended when asked, so a test can change
    // the world before the program runs; resume() then lets it go).
    bool start(const std::wstring& exe, const std::wstring& arguments, bool suspended = false);
    void resume();
    // Starts a whole command line as given (a program's uninstall command,
    // say), the way the system and distribution systems run it.
    bool startcommand(const std::wstring& commandline);
    // The visible top-level windows of the process, of every class.
    std::vector<HWND> visiblewindows() const;
    // The process's exit code, all 32 bits; STILL_ACTIVE while it runs.
    DWORD exitcode() const;
    DWORD processid() const { return process.dwProcessId; }

    // Waits for the visible wizard window; nullptr when none came.
    HWND waitform(DWORD milliseconds = 20000);
    HWND form() const { return window; }
    // A control of the wizard by id (see mainunit/controlids.h).
    HWND control(int id) const;
    std::wstring text(int id) const;
    std::wstring caption() const;
    // Visible means visible on screen: the control and its page are shown.
    bool visible(int id) const;
    bool enabled(int id) const;
    bool checked(int id) const;
    int progress(int id) const;
    RECT bounds(int id) const;  // relative to the control's parent

    // Clicks a button, check box or radio button; false when a person could
    // not click it (hidden or disabled).
    bool click(int id);
    // Clicks a label (a link).
    bool clicklabel(int id);
    // Replaces the text of an edit by typing: select all, then characters.
    bool type(int id, const std::wstring& value);
    // The window with the keyboard focus in the wizard's GUI thread (a
    // control of the wizard or of a window over it).
    HWND focus() const;
    // Presses key (VK_TAB, VK_RETURN, ...) on the focused window, as the
    // keyboard does.
    bool presskey(UINT key);
    // Presses Alt with letter on the focused window: a mnemonic.
    bool pressalt(wchar_t letter);

    // Waits until condition is true; false on time-out.
    template <typename F>
    bool waitfor(F condition, DWORD milliseconds = 20000) const {
        DWORD start = GetTickCount();
        while (!condition()) {
            if (GetTickCount() - start > milliseconds) return false;
            Sleep(50);
        }
        return true;
    }

    // The message boxes of the wizard's process that are on screen.
    std::vector<tdialog> dialogs() const;
    // Waits for exactly one message box; an empty handle on time-out.
    tdialog waitdialog(DWORD milliseconds = 20000) const;
    // Presses the button of a message box whose text is label ("OK", "&Yes").
    bool answer(const tdialog& dialog, const std::wstring& label);

    // Waits for the process to end; true when it did.
    bool waitexit(DWORD milliseconds = 20000);
    bool running() const;
    // Ends the process if it still runs.
    void kill();

    // With WREN_SHOT_DIR set, asks the script that serves that folder for a
    // screenshot of the screen area of the wizard, named name.png.
    void snapshot(const std::wstring& name) const;

private:
    PROCESS_INFORMATION process{};
    HWND window = nullptr;
};

// Full text of a window.
std::wstring windowtext(HWND window);

}  // namespace guidriver
