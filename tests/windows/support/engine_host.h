// A test host that plays the wizard's part for the install engine: it owns
// the configuration, serves the engine's calls from the test's (GUI) thread
// and records every progress value shown and the result.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "installengine/installengine.h"
#include "installengine/installform.h"

namespace enginetest {

class thost : public wren::tinstallform {
public:
    explicit thost(const wren::tsetupconfig& c);
    const wren::tsetupconfig& config() const override { return config_; }
    void showprogress(int percent) override;
    void installdone(bool failed) override;

    std::vector<int> progress;
    int donecalls = 0;
    bool installfailed = false;
    bool offguithread = false;  // a call arrived on some other thread
    std::function<void(int)> onprogress;

private:
    wren::tsetupconfig config_;
    DWORD guithread_;
};

// An engine over the setup file at setuppath, prepared as the wizard prepares
// it (openproduct: license offset, product and program names, openarchive) and given
// destfolder, but not started: a test calls its steps or starts it.
struct topenedengine {
    topenedengine(const wren::tsetupconfig& stored, const std::wstring& setuppath, const std::wstring& destfolder);
    thost host;
    wren::tinstallengine engine;
    bool opened = false;  // openproduct's result
};

struct tinstalljob {
    std::wstring setuppath;
    wren::tsetupconfig config;      // as stored in the setup file
    std::wstring destfolder;
    // Asked on the engine's thread before every chunk it reads, until it
    // says true; true starts the wizard's cancel there: Suspend (the engine
    // pauses before that chunk), then, from the test's thread once the
    // engine has paused, Terminate and Resume.
    std::function<bool(const wren::tinstallengine&)> cancelwhen;
    // Runs on the GUI thread before Resume, with the archive open.
    std::function<void(wren::tinstallengine&)> beforeresume;
};

struct toutcome {
    bool opened = false;            // openarchive's result
    bool finished = false;          // Execute returned within the time allowed
    int donecalls = 0;
    bool failed = false;            // what InstallDone handed over
    bool terminated = false;        // the engine's stop request
    bool cancelled = false;         // the host went through the cancel
    bool offguithread = false;
    std::wstring message;
    std::vector<int> progress;
    DWORD milliseconds = 0;         // from Resume to the end of Execute
    std::size_t entries = 0;        // entries openarchive kept
    wren::tinstallengine::trecord record;  // what the engine had done
};

// Runs one installation the way the wizard starts it: create the engine
// suspended, hand over the license offset and the names, openarchive, hand
// over destfolder, Resume; then serve messages until Execute has returned.
toutcome runinstall(const tinstalljob& job, DWORD timeoutms = 600000);

// Serves the calling thread's messages until pred holds or timeoutms pass.
bool pumpuntil(const std::function<bool()>& pred, DWORD timeoutms);

}  // namespace enginetest
