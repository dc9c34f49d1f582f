// Process, message-box and window helpers under Wine: real windows, real
// message boxes answered by a helper thread, real programs started through
// the shell (a copy of this program that writes down its arguments).
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "cmfunit/cmdline.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "support/cmfunit_support.h"
#include "winkit/dialogs.h"

namespace {

using namespace wren;

// Started through the shell, this program writes its arguments 0 to 2 to
// the file the environment names and ends before the tests start.
const wchar_t* const childvariable = L"WREN_SHELL_CHILD";

void childmain() {
    wchar_t out[MAX_PATH] = {};
    if (GetEnvironmentVariableW(childvariable, out, MAX_PATH) == 0) return;
    std::wstring text = getparam(0) + L"\n" + getparam(1) + L"\n" + getparam(2) + L"\n";
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    cmfunittest::writewhole(out, bytes);
    ExitProcess(0);
}
const bool childchecked = (childmain(), true);

TEST(IntToText, Decimal) {
    const struct {
        std::int64_t value;
        const char* want;
    } cases[] = {
        {0, "0"}, {4, "4"}, {-12, "-12"}, {1000000, "1000000"}, {LLONG_MAX, "9223372036854775807"},
        {LLONG_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(inttotext(c.value), c.want);
}

// Top-level windows of this test, destroyed at the end.
class WindowSearch : public ::testing::Test {
protected:
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

    void SetUp() override {
        WNDCLASSW c{};
        c.lpfnWndProc = proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"WrenCmfunitTestWindow";
        RegisterClassW(&c);
    }
    void TearDown() override {
        for (HWND w : windows) DestroyWindow(w);
    }
    HWND make(const std::string& title, bool visible) {
        HWND w = CreateWindowA("WrenCmfunitTestWindow", title.c_str(), WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                               0, 0, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        windows.push_back(w);
        return w;
    }

    // Which of our windows EnumWindows meets first.
    HWND firstinorder(HWND a, HWND b) {
        struct tpair {
            HWND a, b, first;
        } pair{a, b, nullptr};
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto* q = reinterpret_cast<tpair*>(p);
                if (w != q->a && w != q->b) return TRUE;
                q->first = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&pair));
        return pair.first;
    }

    const std::string product = "WrenCmf" + std::to_string(GetCurrentProcessId()) + " Product";
    std::vector<HWND> windows;
};

TEST_F(WindowSearch, MatchesTitleIgnoringCase) {
    HWND plain = make(product, true);
    HWND running = make(product + " (Running) - document.txt", false);
    ASSERT_TRUE(plain && running);

    EXPECT_EQ(findtitledwindow(product + " (*"), running) << "hidden windows count too";
    std::string upper = product;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(findtitledwindow(upper + " (*"), running);
    EXPECT_EQ(findtitledwindow(upper), plain) << "without a wildcard the whole title must match";
    EXPECT_EQ(findtitledwindow(product + " (x*"), nullptr);
    EXPECT_EQ(findtitledwindow("the " + product + " (*"), nullptr);
    EXPECT_EQ(findtitledwindow(""), nullptr);
}

TEST_F(WindowSearch, FirstInWindowOrderWins) {
    HWND one = make(product + " (1)", false);
    HWND two = make(product + " (2)", false);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(findtitledwindow(product + " (*"), firstinorder(one, two));
    SetWindowPos(firstinorder(one, two) == one ? two : one, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(findtitledwindow(product + " (*"), firstinorder(one, two));
}

TEST_F(WindowSearch, UntitledWindowsAreSkipped) {
    HWND titled = make(product, false);
    HWND untitled = make("", false);  // on top of the titled one
    ASSERT_TRUE(titled && untitled);
    HWND any = findtitledwindow("*");
    ASSERT_NE(any, nullptr);
    EXPECT_NE(any, untitled);
    EXPECT_GT(GetWindowTextLengthW(any), 0);
    EXPECT_EQ(findtitledwindow(product), titled);
}

// Answers the first message box of this program with the given caption by
// the button id and reports the box's text. It looks for up to a minute: the
// box it leaves unanswered keeps the test waiting for ever.
class tboxanswer {
public:
    tboxanswer(const wchar_t* caption, int button)
        : worker_([this, caption, button] {
              for (int i = 0; i < 1200; ++i) {
                  HWND box = cmfunittest::findownbox(caption);
                  if (box) {
                      wchar_t text[256] = {};
                      GetDlgItemTextW(box, 0xFFFF, text, 256);
                      text_ = text;
                      PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
                      found_ = true;
                      return;
                  }
                  Sleep(50);
              }
          }) {}
    ~tboxanswer() {
        if (worker_.joinable()) worker_.join();
    }
    bool found() {
        worker_.join();
        return found_;
    }
    const std::wstring& text() const { return text_; }

private:
    bool found_ = false;
    std::wstring text_;
    std::thread worker_;
};

TEST(MessageBoxes, AConfirmationIsYesOnlyForYes) {
    const auto ask = [] {
        return messagedlg(nullptr, L"Remove the settings?", tdialogtype::confirmation, tdialogbuttons::yesno);
    };
    {
        tboxanswer answer(L"Confirm", IDYES);
        EXPECT_EQ(ask(), tdialogresult::yes);
        ASSERT_TRUE(answer.found());
        EXPECT_EQ(answer.text(), L"Remove the settings?");
    }
    {
        tboxanswer answer(L"Confirm", IDNO);
        EXPECT_EQ(ask(), tdialogresult::no);
        ASSERT_TRUE(answer.found());
    }
}

TEST(MessageBoxes, AnErrorReturnsWhenClosed) {
    tboxanswer answer(L"Error", IDOK);
    EXPECT_EQ(messagedlg(nullptr, L"Invalid folder", tdialogtype::error, tdialogbuttons::ok), tdialogresult::ok);
    ASSERT_TRUE(answer.found());
    EXPECT_EQ(answer.text(), L"Invalid folder");
}

// Copies this program into a folder whose name holds blanks and starts it
// through one of the shell helpers; returns what the copy wrote down.
class ShellStart : public ::testing::Test {
protected:
    void SetUp() override {
        root = cmfunittest::freshfolder(L"shell start");
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        program = root + L"\\my program.exe";
        ASSERT_TRUE(CopyFileW(self, program.c_str(), FALSE));
    }
    void TearDown() override {
        SetEnvironmentVariableW(childvariable, nullptr);
        cmfunittest::removetree(root);
    }

    std::vector<std::wstring> run(void (*start)(const std::wstring& program)) {
        std::wstring out = root + L"\\out-" + std::to_wstring(++runs) + L".txt";
        SetEnvironmentVariableW(childvariable, out.c_str());
        start(program);
        std::vector<std::wstring> lines;
        for (int i = 0; i < 300 && lines.size() < 3; ++i) {
            Sleep(100);
            std::string bytes = cmfunittest::readwhole(out);
            std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
            if (!text.empty()) std::memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
            lines.clear();
            std::size_t begin = 0;
            for (std::size_t end; (end = text.find(L'\n', begin)) != std::wstring::npos; begin = end + 1)
                lines.push_back(text.substr(begin, end - begin));
        }
        Sleep(200);  // let the copy end before its folder goes
        return lines;
    }

    std::wstring root;
    std::wstring program;
    int runs = 0;
};

TEST_F(ShellStart, RunQuotedStartsAPathWithBlanksAsOneFile) {
    for (bool wide : {true, false}) {
        cmfunittest::tforcedversion version(wide, wide);
        auto lines = run([](const std::wstring& p) { shellrunquoted(p, L"-ui \"My App.exe\""); });
        ASSERT_EQ(lines.size(), 3u) << (wide ? "wide" : "8-bit");
        EXPECT_EQ(lstrcmpiW(lines[0].c_str(), program.c_str()), 0) << toansi(lines[0]);
        EXPECT_EQ(lines[1], L"-ui");
        EXPECT_EQ(lines[2], L"My App.exe");
    }
    auto lines = run([](const std::wstring& p) { shellrunquoted(p, L""); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"");
}

TEST_F(ShellStart, RunAndOpenTakeAnEightBitTarget) {
    auto lines = run([](const std::wstring& p) { shellrun(toansi(p)); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lstrcmpiW(lines[0].c_str(), program.c_str()), 0);
    EXPECT_EQ(lines[1], L"");

    lines = run([](const std::wstring& p) { shellopen(nullptr, toansi(p)); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lstrcmpiW(lines[0].c_str(), program.c_str()), 0);
}

TEST(ShellStartFailure, MissingProgramLeavesNoTrace) {
    ASSERT_TRUE(childchecked);
    shellrunquoted(L"C:\\no such folder\\missing.exe", L"");
    shellrun("C:\\no such folder\\missing.exe");
}

}  // namespace
