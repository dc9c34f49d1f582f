// Breaks an installation off the way a user or a machine does, for the
// rollback test (tests/release/rollback.sh): prints every step and ends
// non-zero when a step does not come as it should.
//
//   wrenbreak cancel SETUP.EXE DESTINATION
//       walks the wizard to the installing page, clicks Cancel once the
//       progress has moved, answers Yes; prints the exit code
//   wrenbreak kill FILE BYTES COMMAND LINE...
//       runs the command line and ends its process (TerminateProcess) once
//       FILE (the journal, or a file the run writes) holds BYTES bytes or
//       more
//   wrenbreak startup EXE ARGUMENTS
//       starts a setup file or the uninstaller, prints the message box it
//       shows before its wizard (answered with OK), then cancels the wizard
//       on its first page; prints the exit code
//   wrenbreak runs EXE
//       starts a program and waits for its window (printed), then ends it
#include <cstdio>
#include <cwchar>
#include <string>

#include "guisupport.h"

using guidriver::twizard;
using guitest::activepage;
using guitest::failedsteps;
using guitest::narrow;
using guitest::step;

namespace {

// Answers "Are you sure...?" with Yes when it comes, and waits for the end.
void confirmandwait(twizard& wizard) {
    const guidriver::tdialog question = wizard.waitdialog(10000);
    if (question.handle) {
        std::printf("     question: %s\n", narrow(question.text).c_str());
        step(wizard.answer(question, L"&Yes"), "Yes");
    }
    const bool ended = wizard.waitexit(120000);
    step(ended, "the program ended");
    // A cancel that came after the installation committed cannot stop it:
    // the wizard then shows its finish page.
    if (!ended && activepage(wizard) == "finish") std::printf("     the finish page is shown: the cancel came too late\n");
    std::printf("exit %lu\n", wizard.exitcode());
}

int cancel(const std::wstring& setup, const std::wstring& destination) {
    twizard wizard;
    step(wizard.start(setup, L""), "start " + narrow(setup));
    step(wizard.waitform() != nullptr, "wizard window");
    if (!wizard.waitfor([&] { return activepage(wizard) == "welcome"; })) return 1;
    step(wizard.click(formid::next), "Next");
    if (wizard.waitfor([&] { return activepage(wizard) == "license"; }, 5000)) {
        step(wizard.click(formid::agree), "accept the license");
        wizard.waitfor([&] { return wizard.enabled(formid::next); });
        step(wizard.click(formid::next), "Next");
    }
    if (!wizard.waitfor([&] { return activepage(wizard) == "destination"; })) return 1;
    step(wizard.type(formid::installpath, destination), "type " + narrow(destination));
    step(wizard.click(formid::next), "Next");
    const bool moving = wizard.waitfor(
        [&] { return activepage(wizard) == "installing" && wizard.progress(formid::installprogress) > 0; }, 60000);
    step(moving, "the installation is under way");
    if (!moving) return 1;
    step(wizard.click(formid::cancel), "Cancel");
    confirmandwait(wizard);
    return failedsteps() ? 1 : 0;
}

// The command line after the first three arguments of this program.
std::wstring commandafter(int skip) {
    const wchar_t* line = GetCommandLineW();
    for (int i = 0; i < skip; ++i) {
        bool quoted = false;
        for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
            if (*line == L'"') quoted = !quoted;
        while (*line == L' ' || *line == L'\t') ++line;
    }
    return line;
}

long long filesize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int kill(const std::wstring& watched, long long bytes, const std::wstring& command) {
    twizard program;
    step(program.startcommand(command), "start " + narrow(command));
    long long size = -1;
    std::string seen;  // every size the file had, to choose the points
    const bool reached = program.waitfor(
        [&] {
            const long long now = filesize(watched);
            if (now != size && now >= 0) seen += " " + std::to_string(now);
            size = now;
            return size >= bytes || !program.running();
        },
        300000);
    program.kill();
    std::printf("     sizes seen:%s\n", seen.c_str());
    step(reached && size >= bytes, "ended the process with the file at " + std::to_string(size) + " bytes (from " +
                                       std::to_string(bytes) + ")");
    std::printf("exit %lu\n", program.exitcode());
    return failedsteps() ? 1 : 0;
}

int startup(const std::wstring& exe, const std::wstring& arguments) {
    twizard wizard;
    step(wizard.start(exe, arguments), "start " + narrow(exe) + " " + narrow(arguments));
    const guidriver::tdialog box = wizard.waitdialog(30000);
    step(box.handle != nullptr, "a message box");
    if (!box.handle) return 1;
    std::printf("box: %s\n", narrow(box.text).c_str());
    step(wizard.answer(box, L"OK"), "OK");
    step(wizard.waitform() != nullptr, "wizard window");
    step(wizard.waitfor([&] { return activepage(wizard) == "welcome"; }), "page welcome");
    step(wizard.click(formid::cancel), "Cancel");
    confirmandwait(wizard);
    return failedsteps() ? 1 : 0;
}

int runs(const std::wstring& exe) {
    twizard program;
    step(program.start(exe, L""), "start " + narrow(exe));
    const bool shown = program.waitfor([&] { return !program.visiblewindows().empty(); }, 30000);
    step(shown, shown ? "window \"" + narrow(guidriver::windowtext(program.visiblewindows().front())) + "\""
                      : std::string("a window"));
    program.kill();
    return failedsteps() ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"cancel" && argc == 4) return cancel(argv[2], argv[3]);
    if (mode == L"kill" && argc >= 5) return kill(argv[2], std::wcstoll(argv[3], nullptr, 10), commandafter(4));
    if (mode == L"startup" && argc >= 3) return startup(argv[2], commandafter(3));
    if (mode == L"runs" && argc == 3) return runs(argv[2]);
    std::fprintf(stderr,
                 "usage: wrenbreak cancel SETUP.EXE DESTINATION\n"
                 "       wrenbreak kill FILE BYTES COMMAND LINE...\n"
                 "       wrenbreak startup EXE ARGUMENTS\n"
                 "       wrenbreak runs EXE\n");
    return 2;
}
