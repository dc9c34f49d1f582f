// The wizard form: the whole user interface of install and uninstall mode.
// Welcome (with the bundle choice), license, destination, installing and
// finish pages, or welcome, installing and uninstall-finish; the engine that
// installs runs on its own thread and reports back through tinstallform.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "installengine/installform.h"
#include "mainunit/options.h"
#include "mainunit/uninstall.h"
#include "setupdata/records.h"
#include "winkit/forms.h"

namespace wren {
class tinstallengine;
}

class Triform : public wren::tform, public wren::tuninstallform {
public:
    Triform();
    ~Triform() override;

    // Start-up: decides the mode and fills the configuration; on failure
    // shows the error, sets startupfailed and asks the program to end.
    void FormCreate();
    void FormShow();
    void FormResize();
    void NextClick();
    void BackClick();
    void cancelClick();
    void agreeClick();
    void pagesChange();
    void finishClick();
    void bundlelinkClick();
    void changeClick();
    // The engine's result has been stored in installfailed.
    void installcomplete();
    // The run's exit code (exitcodes.h), once the message loop has ended.
    int exitcode() const;

    // State shared with the engine, the uninstall procedure and the chooser.
    bool uninstallmode = false;
    bool startupfailed = false;
    bool installfailed = false;
    wren::tsetupconfig config{};
    wren::tsetupconfig bundleconfig{};
    std::wstring installfolder;
    std::string licensetext;
    // Made when the installation starts; kept to the end of the program,
    // when the program entry frees it after its thread has ended.
    std::unique_ptr<wren::tinstallengine> engine;
    // The command line's options (/D=, /BUNDLE, /PURGE, /LOG), set before
    // the form is shown.
    wren::toptions options;

    // Controls, named as on the form.
    wren::tpanel mainback;
    wren::tpagecontrol pages;
    wren::tbutton back, next, cancel, finish;

    wren::tpanel welcomepage;
    wren::timage Image3;  // the welcome page's side picture
    wren::tlabel welcometitle, welcometitle2, welcomelabel, clicknext1;
    wren::tradiobutton installnormalradio, installbundleradio;
    wren::tlabel bundlelink, glentorbundle;

    wren::tpanel licensepage;
    wren::tlabel licensetitle, licenselabel;
    wren::tmemo license;
    wren::tcheckbox agree;

    wren::tpanel destinationpage;
    wren::timage Image4;  // the destination page's side picture
    wren::tlabel destinationtitle, installpathlabel;
    wren::tedit installpath;
    wren::tbutton change;
    wren::tlabel clicknext2;

    wren::tpanel installingpage;
    wren::timage Image1;  // the installing page's side picture
    wren::tlabel installingtitle, installinglabel;
    wren::tprogressbar installprogress;

    wren::tpanel finishpage;
    wren::timage Image2;  // the finish page's side picture
    wren::tlabel finishtitle, finishlabel;
    wren::tcheckbox launch, readme;
    wren::tlabel clickfinish;

    wren::tpanel uninstallfinishpage;
    wren::timage uninstallimage;  // the uninstall-finish page's side picture
    wren::tlabel uninstallfinishtitle, uninstallfinishlabel, clickfinish2;

    // tuninstallform: what the uninstall procedure needs of the form.
    HWND window() override { return handle(); }
    void showinstallingpage(const std::wstring& title, const std::wstring& label) override;
    void processmessages() override;
    bool beginremoval() override;
    void showfailure(const std::wstring& message) override;
    void showuninstallfinish() override;
    bool confirmsettingsdeletion(const std::wstring& question) override;

    // At the end of the program: frees the engine once its thread has
    // ended. False when it still runs after the few seconds a cancel gives
    // it: the process then ends without waiting for it.
    bool releaseengine();

protected:
    void onshow() override { FormShow(); }
    void onclose() override;

private:
    // The engine's view of the form (its config method would clash with the
    // config field).
    class tengineport : public wren::tinstallform {
    public:
        explicit tengineport(Triform& owner) : form(owner) {}
        const wren::tsetupconfig& config() const override { return form.config; }
        void showprogress(int percent) override;
        void installdone(bool failed) override;

    private:
        Triform& form;
    };

    void createcontrols();
    void createwelcomepage();
    void createotherpages();
    void showpage(wren::tpanel& page);
    void leavewelcomepage();
    bool destinationaccepted();
    void startinstall();
    void cancelinstall();
    void rununinstall();
    void finishbuttons();
    const wren::tsetupconfig& chosenproduct() const;
    // The folder proposed for the chosen product: its default folder in
    // installfolder, so that two products never share one folder.
    std::wstring proposedfolder() const;
    bool startupinstall();
    bool startupuninstall();

    tengineport engineport{*this};
    wren::tpicture sidepicture;
    wren::tfont linkfont;
    wren::tfont tahomafont;
    bool cancelquestionopen = false;   // a completion arriving now waits
    bool completionpending = false;
    bool cancelled = false;            // the engine is being stopped
    bool completing = false;           // too late to stop: the result follows
    bool uninstallrunning = false;
    bool uninstallcancelled = false;   // confirmed during the uninstall's message pass
    bool removalbegun = false;         // the uninstall can no longer be cancelled
    // For the exit code.
    bool archivefailed = false;    // the setup file's archive could not be read
    bool uninstallfailed = false;  // the removal stopped early
    bool finished = false;         // Finish was clicked, or the finish page closed
};

// The wizard instance, created by the program entry.
extern Triform* riform;
