// Walks a setup file or the uninstaller through the wizard as a person would,
// for the demo: prints every step, takes a screenshot of every page when
// WREN_SHOT_DIR is served (scripts/gui-shots.sh), and ends non-zero when a
// step does not come as it should.
//
//   wrenwalk install SETUP.EXE DESTINATION [--no-launch]
//   wrenwalk uninstall UNINSTALLER.EXE PROGRAM.EXE
#include <cstdio>
#include <string>

#include "guisupport.h"

using guidriver::twizard;
using guitest::activepage;
using guitest::failedsteps;
using guitest::narrow;
using guitest::step;
using guitest::buttons;

namespace {

// Polls activepage until it names the given page, 30 seconds by default, and records the outcome
// as a step whose text also lists the wizard's buttons, so a failed wait shows what the page
// offered instead; the caller gets the same result back to decide whether to go on.
bool waitpage(twizard& wizard, const char* page, DWORD milliseconds = 30000) {
    bool ok = wizard.waitfor([&] { return activepage(wizard) == page; }, milliseconds);
    step(ok, std::string("page ") + page + " (buttons " + buttons(wizard) + ")");
    return ok;
}

int install(const std::wstring& setup, const std::wstring& destination, bool launch) {
    twizard wizard;
    step(wizard.start(setup, L""), "start " + narrow(setup));
    step(wizard.waitform() != nullptr, "wizard window");
    if (!waitpage(wizard, "welcome")) return 1;
    std::printf("     %s\n", narrow(wizard.caption()).c_str());
    wizard.snapshot(L"install-1-welcome");
    step(wizard.click(formid::next), "Next");
    // The license page does not come with every setup, so a short five-second wait decides whether
    // to tick the agreement; without one the walk goes straight on to the destination page.
    if (wizard.waitfor([&] { return activepage(wizard) == "license"; }, 5000)) {
        // The page is already known to be shown here; this call only records it as a step, with
        // its buttons.
        waitpage(wizard, "license");
        step(wizard.click(formid::agree), "tick: " + narrow(wizard.text(formid::agree)));
        // Waiting for Next to become enabled after the tick keeps the following click from landing
        // on a disabled button.
        step(wizard.waitfor([&] { return wizard.enabled(formid::next); }), "Next enabled");
        wizard.snapshot(L"install-2-license");
        step(wizard.click(formid::next), "Next");
    }
    if (!waitpage(wizard, "destination")) return 1;
    std::printf("     %s %s\n", narrow(wizard.text(formid::installpathlabel)).c_str(),
                narrow(wizard.text(formid::installpath)).c_str());
    // An empty destination leaves the path the wizard proposed, which the line above has printed.
    if (!destination.empty()) step(wizard.type(formid::installpath, destination), "type " + narrow(destination));
    wizard.snapshot(L"install-3-destination");
    step(wizard.click(formid::next), "Next");
    // The installing page can pass before the progress bar moves, so this wait only decides
    // whether the label is printed and a screenshot taken; the walk goes on to the finish page
    // either way.
    if (wizard.waitfor([&] { return activepage(wizard) == "installing" && wizard.progress(formid::installprogress) > 0; },
                       10000)) {
        std::printf("     %s\n", narrow(wizard.text(formid::installinglabel)).c_str());
        wizard.snapshot(L"install-4-installing");
    }
    // The installation gets up to five minutes. When the finish page does not come, every dialog
    // the wizard has open is printed so the log shows what held it.
    if (!waitpage(wizard, "finish", 300000)) {
        for (const auto& box : wizard.dialogs()) std::printf("     box: %s\n", narrow(box.text).c_str());
        return 1;
    }
    std::printf("     %s\n", narrow(wizard.text(formid::finishlabel)).c_str());
    // The launch box is clicked only with --no-launch, and the step calls that click an untick;
    // without the flag the box stays as the wizard set it.
    if (!launch) step(wizard.click(formid::launch), "untick: " + narrow(wizard.text(formid::launch)));
    wizard.snapshot(L"install-5-finish");
    step(wizard.click(formid::finish), "Finish");
    step(wizard.waitexit(), "wizard ended");
    step(wizard.exitcode() == 0, "exit code 0 (" + std::to_string(wizard.exitcode()) + ")");
    return failedsteps() ? 1 : 0;
}

int uninstall(const std::wstring& uninstaller, const std::wstring& program) {
    twizard wizard;
    // The uninstaller's argument string is -ui followed by the program path, and the step text
    // repeats it.
    step(wizard.start(uninstaller, L"-ui " + program), "start " + narrow(uninstaller) + " -ui " + narrow(program));
    step(wizard.waitform() != nullptr, "wizard window");
    if (!waitpage(wizard, "welcome")) return 1;
    std::printf("     %s\n", narrow(wizard.caption()).c_str());
    wizard.snapshot(L"uninstall-1-welcome");
    step(wizard.click(formid::next), "Next");
    // The settings question comes when the product left settings behind.
    bool finished = wizard.waitfor(
        [&] {
            // Each poll answers at most the first open box, printing its text, taking a screenshot
            // and clicking Yes. It then waits up to ten seconds for every box to close before it
            // checks for the finish page; any further box is handled on a later poll.
            auto boxes = wizard.dialogs();
            if (!boxes.empty()) {
                std::printf("     question: %s\n", narrow(boxes.front().text).c_str());
                wizard.snapshot(L"uninstall-2-removing");
                step(wizard.answer(boxes.front(), L"&Yes"), "Yes");
                wizard.waitfor([&] { return wizard.dialogs().empty(); }, 10000);
            }
            return activepage(wizard) == "uninstallfinish";
        },
        300000);
    // If the long wait already saw the finish page, one second is enough to record it; otherwise a
    // 1 ms wait makes waitpage log the failure with the buttons at once, without waiting again.
    if (!waitpage(wizard, "uninstallfinish", finished ? 1000 : 1)) return 1;
    std::printf("     %s\n", narrow(wizard.text(formid::uninstallfinishlabel)).c_str());
    wizard.snapshot(L"uninstall-3-finish");
    step(wizard.click(formid::finish), "Finish");
    step(wizard.waitexit(), "wizard ended");
    step(wizard.exitcode() == 0, "exit code 0 (" + std::to_string(wizard.exitcode()) + ")");
    return failedsteps() ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    // Launching is on unless the fourth argument is exactly --no-launch; any other extra argument
    // is ignored.
    if (mode == L"install" && argc >= 4)
        return install(argv[2], argv[3], !(argc > 4 && std::wstring(argv[4]) == L"--no-launch"));
    if (mode == L"uninstall" && argc >= 4) return uninstall(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: wrenwalk install SETUP.EXE DESTINATION [--no-launch]\n"
                 "       wrenwalk uninstall UNINSTALLER.EXE PROGRAM.EXE\n");
    // Exit code 2 marks wrong usage, apart from 1 for a failed step.
    return 2;
}
