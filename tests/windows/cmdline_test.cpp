// Command-line arguments and the version tests. The argument cases run in a
// child copy of this program, started with known arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmfunit/cmdline.h"
#include "cmfunit/files.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;

// In the child, getparam answers are written to the file the environment
// names, one per line, first on the wide path and then on the 8-bit path;
// the child ends before the tests start.
const wchar_t* const childvariable = L"WREN_CMDLINE_CHILD";

void writechildanswers() {
    wchar_t out[MAX_PATH] = {};
    if (GetEnvironmentVariableW(childvariable, out, MAX_PATH) == 0) return;
    std::wstring answers;
    for (bool wide : {true, false}) {
        cmfunittest::tforcedversion version(wide, wide);
        for (int n : {0, -1, 1, 2, 3, 4}) answers += getparam(n) + L"\n";
    }
    tfilehandle file;
    if (createwrite(file, out)) {
        filewrite(file, answers.data(), static_cast<std::uint32_t>(answers.size() * sizeof(wchar_t)));
        fileclose(file);
    }
    ExitProcess(0);
}

const bool childrun = (writechildanswers(), true);

std::wstring ownpath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Starts this program with the given argument text and returns the answers
// of its getparam calls.
std::vector<std::wstring> childanswers(const std::wstring& arguments, const std::wstring& program = L"") {
    std::wstring folder = cmfunittest::freshfolder(L"cmdline");
    std::wstring out = folder + L"\\answers.txt";
    SetEnvironmentVariableW(childvariable, out.c_str());
    std::wstring commandline = (program.empty() ? L"\"" + ownpath() + L"\"" : program) + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(ownpath().c_str(), &commandline[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process);
    SetEnvironmentVariableW(childvariable, nullptr);
    std::vector<std::wstring> answers;
    if (!started) return answers;
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::string bytes = cmfunittest::readwhole(out);
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        answers.push_back(text.substr(start, end - start));
    cmfunittest::removetree(folder);
    return answers;
}

TEST(CommandLine, ArgumentsOnBothPaths) {
    ASSERT_TRUE(childrun);
    auto answers = childanswers(L" -ui \"My Program.exe\"  last");
    ASSERT_EQ(answers.size(), 12u);
    const std::wstring self = ownpath();
    for (int path = 0; path < 2; ++path) {
        const std::wstring* a = &answers[static_cast<std::size_t>(path) * 6];
        const char* which = path == 0 ? "wide" : "8-bit";
        EXPECT_TRUE(lstrcmpiW(a[0].c_str(), self.c_str()) == 0) << which << ": getparam(0)";
        EXPECT_EQ(a[1], a[0]) << which << ": getparam(-1)";
        EXPECT_EQ(a[2], L"-ui") << which;
        EXPECT_EQ(a[3], L"My Program.exe") << which;
        EXPECT_EQ(a[4], L"last") << which;
        EXPECT_EQ(a[5], L"") << which;
    }
}

TEST(CommandLine, OnlyTheProgram) {
    auto answers = childanswers(L"");
    ASSERT_EQ(answers.size(), 12u);
    EXPECT_FALSE(answers[0].empty());
    EXPECT_EQ(answers[2], L"");
    EXPECT_EQ(answers[6 + 2], L"");
}

TEST(CommandLine, ArgumentZeroIsTheModuleNotTheCommandLine) {
    // The command line names another program; argument 0 is still the full
    // path of the running file.
    auto answers = childanswers(L" x", L"other.exe");
    ASSERT_EQ(answers.size(), 12u);
    EXPECT_TRUE(lstrcmpiW(answers[0].c_str(), ownpath().c_str()) == 0);
    EXPECT_TRUE(lstrcmpiW(answers[6].c_str(), ownpath().c_str()) == 0);
    EXPECT_EQ(answers[2], L"x");
    EXPECT_EQ(answers[8], L"x");
}

TEST(VersionTests, AskTheSystem) {
    // Wine reports Windows 6.1 (or later).
    EXPECT_TRUE(osatleast50());
    EXPECT_TRUE(osatleast52());
}

TEST(VersionTests, SeamForcesOlderSystems) {
    {
        cmfunittest::tforcedversion version(true, false);  // Windows 5.0 / 5.1
        EXPECT_TRUE(osatleast50());
        EXPECT_FALSE(osatleast52());
    }
    {
        cmfunittest::tforcedversion version(false, false);  // Windows 4.x
        EXPECT_FALSE(osatleast50());
        EXPECT_FALSE(osatleast52());
    }
    EXPECT_TRUE(osatleast50());
}

}  // namespace
