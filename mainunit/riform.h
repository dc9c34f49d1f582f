// The wizard form: the whole user interface of install and uninstall mode.
// Welcome (with the bundle choice), license, destination, installing and
// finish pages, or welcome, installing and uninstall-finish; the engine that
// installs runs on its own thread and reports back through tinstallform.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "installengine/installform.h"
#include "mainunit/controlids.h"
#include "mainunit/options.h"
#include "mainunit/uninstall.h"
#include "setupdata/records.h"
#include "winkit/forms.h"

namespace wren {
class tinstallengine;
}

class Triform : public wren::tform, public wren::tuninstallform {
public:
    explicit Triform(const wren::toptions& runoptions);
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
    // The command line's options (/D=, /BUNDLE, /PURGE, /LOG): the run's
    // own, which it keeps until the wizard's message loop has ended.
    const wren::toptions& options;

    // Controls, named as on the form.
    wren::tpanel mainback{formid::mainback};
    wren::tpagecontrol pages{formid::pages};
    wren::tbutton back{formid::back}, next{formid::next}, cancel{formid::cancel}, finish{formid::finish};

    wren::tpanel welcomepage{formid::welcomepage};
    wren::timage Image3{formid::Image3};  // the welcome page's side picture
    wren::tlabel welcometitle{formid::welcometitle}, welcometitle2{formid::welcometitle2},
        welcomelabel{formid::welcomelabel}, clicknext1{formid::clicknext1};
    wren::tradiobutton installnormalradio{formid::installnormalradio}, installbundleradio{formid::installbundleradio};
    wren::tlabel bundlelink{formid::bundlelink}, glentorbundle{formid::glentorbundle};

    wren::tpanel licensepage{formid::licensepage};
    wren::tlabel licensetitle{formid::licensetitle}, licenselabel{formid::licenselabel};
    wren::tmemo license{formid::license};
    wren::tcheckbox agree{formid::agree};

    wren::tpanel destinationpage{formid::destinationpage};
    wren::timage Image4{formid::Image4};  // the destination page's side picture
    wren::tlabel destinationtitle{formid::destinationtitle}, installpathlabel{formid::installpathlabel};
    wren::tedit installpath{formid::installpath};
    wren::tbutton change{formid::change};
    wren::tlabel clicknext2{formid::clicknext2};

    wren::tpanel installingpage{formid::installingpage};
    wren::timage Image1{formid::Image1};  // the installing page's side picture
    wren::tlabel installingtitle{formid::installingtitle}, installinglabel{formid::installinglabel};
    wren::tprogressbar installprogress{formid::installprogress};

    wren::tpanel finishpage{formid::finishpage};
    wren::timage Image2{formid::Image2};  // the finish page's side picture
    wren::tlabel finishtitle{formid::finishtitle}, finishlabel{formid::finishlabel};
    wren::tcheckbox launch{formid::launch}, readme{formid::readme};
    wren::tlabel clickfinish{formid::clickfinish};

    wren::tpanel uninstallfinishpage{formid::uninstallfinishpage};
    wren::timage uninstallimage{formid::uninstallimage};  // the uninstall-finish page's side picture
    wren::tlabel uninstallfinishtitle{formid::uninstallfinishtitle},
        uninstallfinishlabel{formid::uninstallfinishlabel}, clickfinish2{formid::clickfinish2};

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
    void createpagehead(HWND page, wren::timage& picture, wren::tlabel& title, const char* titletext,
                        wren::tlabel& label, int labeltop);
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
