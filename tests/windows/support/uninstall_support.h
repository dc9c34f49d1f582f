// Helpers for the uninstall tests: a small form the procedure can drive, a
// stand-in for the running product's window, an answerer for the settings
// question, and registry and file shortcuts.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "mainunit/uninstall.h"

namespace uninstalltest {

// A plain top-level window that records what the procedure shows on it.
class ttestform : public wren::tuninstallform {
public:
    ttestform();
    ~ttestform() override;
    ttestform(const ttestform&) = delete;
    ttestform& operator=(const ttestform&) = delete;

    HWND window() override { return window_; }
    void showinstallingpage(const std::wstring& title, const std::wstring& label) override;
    void processmessages() override;
    bool beginremoval() override;
    void showfailure(const std::wstring& message) override;
    void showuninstallfinish() override;

    std::wstring title;
    std::wstring label;
    bool finishshown = false;
    // Set by a test: the user cancelled during the message pass.
    bool cancelbeforeremoval = false;
    bool removalbegun = false;
    std::wstring failure;  // the message of showfailure, when it came

private:
    HWND window_ = nullptr;
};

// A top-level window with the given title on a thread of its own, as the
// running product would have; remembers whether it received WM_CLOSE.
class tproductwindow {
public:
    explicit tproductwindow(const std::wstring& title);
    ~tproductwindow();
    tproductwindow(const tproductwindow&) = delete;
    tproductwindow& operator=(const tproductwindow&) = delete;

    bool closed() const { return closed_; }

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    std::thread thread_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> closed_{false};
};

// Watches this process for a message box while it lives and answers the
// first one with the given button (IDYES or IDNO).
class tquestionanswerer {
public:
    explicit tquestionanswerer(int button);
    ~tquestionanswerer();
    tquestionanswerer(const tquestionanswerer&) = delete;
    tquestionanswerer& operator=(const tquestionanswerer&) = delete;

    // Stops watching; afterwards the fields below are final.
    void stop();
    int asked() const { return asked_; }  // number of boxes answered
    std::wstring question;                // text of the last box
    std::wstring caption;

private:
    void watch();
    int button_;
    std::atomic<bool> stop_{false};
    std::atomic<int> asked_{0};
    std::thread thread_;
};

std::wstring shellfolder(int csidl);

void setvalue(HKEY root, const std::string& key, const std::string& name, const std::string& value);
bool keyexists(HKEY root, const std::string& key);
bool valueexists(HKEY root, const std::string& key, const std::string& name);
void deletetree(HKEY root, const std::string& key);

bool pathexists(const std::wstring& path);

// True when both paths open the same folder (or file): the same volume
// serial number and file index.
bool samefolder(const std::wstring& a, const std::wstring& b);
// Creates the folders of path's parent and a small file at path.
void writefile(const std::wstring& path);
void createfolders(const std::wstring& folder);
void removetree(const std::wstring& folder);

}  // namespace uninstalltest
