// The Change... button: the folder chooser opens at the install folder, OK
// on a drive puts the default folder right below it, OK on a virtual node
// keeps the chooser open with its error, Cancel changes nothing. Then
// Cancel on the destination page asks, No stays and Yes ends the program.
#include <gtest/gtest.h>

#include "guisupport.h"

#include <commctrl.h>

using namespace guitest;
using guidriver::twizard;

namespace {

constexpr int treeid = 1002;
constexpr int cancelid = 1001;

struct tchooser {
    HWND window = nullptr;
    HWND tree = nullptr;
};

BOOL CALLBACK findchooser(HWND window, LPARAM parameter) {
    auto search = reinterpret_cast<std::pair<DWORD, HWND>*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (pid == search->first && IsWindowVisible(window) && lstrcmpW(name, L"Wrenlow.Tdir") == 0) {
        search->second = window;
        return FALSE;
    }
    return TRUE;
}

tchooser waitchooser(twizard& wizard) {
    tchooser chooser;
    wizard.waitfor([&] {
        std::pair<DWORD, HWND> search{wizard.processid(), nullptr};
        EnumWindows(findchooser, reinterpret_cast<LPARAM>(&search));
        chooser.window = search.second;
        return chooser.window != nullptr;
    });
    if (chooser.window) {
        EnumChildWindows(
            chooser.window,
            [](HWND child, LPARAM parameter) -> BOOL {
                if (GetDlgCtrlID(child) != treeid) return TRUE;
                *reinterpret_cast<HWND*>(parameter) = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&chooser.tree));
    }
    return chooser;
}

HWND childbyid(HWND parent, int id) {
    std::pair<int, HWND> search{id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto s = reinterpret_cast<std::pair<int, HWND>*>(parameter);
            if (GetDlgCtrlID(child) != s->first) return TRUE;
            s->second = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// Item handles are plain values, so these tree messages work across
// processes.
LRESULT treemessage(HWND tree, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(tree, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

// Selects the parent of the selected node.
bool selectparent(HWND tree) {
    LRESULT selected = treemessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    LRESULT parent = selected ? treemessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, selected) : 0;
    if (!parent) return false;
    treemessage(tree, TVM_SELECTITEM, TVGN_CARET, parent);
    return treemessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == parent;
}

void pressbutton(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

}  // namespace

TEST(GuiChooser, ChangeThenCancelTheWizard) {
    std::wstring work = workdir(L"chooser");
    wren::tsetupimage image;
    image.config = product("Wrenlow Sample", "1.0", "guichooser.exe", u"\\Wrenlow Chooser");
    image.entries = samplefiles(u"guichooser.exe");
    std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());

    twizard wizard;
    ASSERT_TRUE(opendestination(wizard, setup));
    EXPECT_EQ(wizard.text(formid::installpath), L"C:\\Program Files\\Wrenlow Chooser");

    // The keyboard: Tab goes round the page and the buttons in order; Alt
    // with a button's underlined letter presses it.
    auto focused = [&] { return GetDlgCtrlID(wizard.focus()); };
    ASSERT_TRUE(wizard.waitfor([&] { return focused() == formid::next; }));
    for (int expected : {formid::cancel, formid::installpath, formid::change, formid::back, formid::next}) {
        ASSERT_TRUE(wizard.presskey(VK_TAB));
        EXPECT_TRUE(wizard.waitfor([&] { return focused() == expected; }, 5000)) << expected;
    }
    ASSERT_TRUE(wizard.pressalt(L'b'));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "welcome"; }));
    ASSERT_TRUE(wizard.pressalt(L'n'));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
    ASSERT_TRUE(wizard.type(formid::installpath, L"C:\\typed"));

    // OK on the drive of the Program Files folder.
    ASSERT_TRUE(wizard.click(formid::change));
    tchooser chooser = waitchooser(wizard);
    ASSERT_TRUE(chooser.window);
    ASSERT_TRUE(chooser.tree);
    EXPECT_EQ(guidriver::windowtext(chooser.window), L"Select Folder");
    wizard.snapshot(L"install-3-select-folder");
    // The wizard is the program's window on the taskbar, without title-bar
    // buttons; the chooser is a dialog over it with only its close box.
    struct framecase {
        const char* name;
        HWND window;
        bool closebox;
        bool taskbar;
    } frames[] = {
        {"wizard", wizard.form(), false, true},
        {"chooser", chooser.window, true, false},
    };
    for (const framecase& frame : frames) {
        SCOPED_TRACE(frame.name);
        const LONG style = GetWindowLongW(frame.window, GWL_STYLE);
        EXPECT_EQ((style & WS_SYSMENU) != 0, frame.closebox);
        EXPECT_EQ((GetWindowLongW(frame.window, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0, frame.taskbar);
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
        EXPECT_TRUE(style & WS_CAPTION);
    }
    EXPECT_EQ(GetWindow(chooser.window, GW_OWNER), wizard.form());
    // The chooser opens with the focus on the tree; Tab goes round the tree
    // and its buttons.
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.focus() == chooser.tree; }));
    for (int expected : {IDOK, cancelid, treeid}) {
        ASSERT_TRUE(wizard.presskey(VK_TAB));
        EXPECT_TRUE(wizard.waitfor([&] { return focused() == expected; }, 5000)) << expected;
    }
    ASSERT_TRUE(selectparent(chooser.tree));
    pressbutton(childbyid(chooser.window, IDOK));
    ASSERT_TRUE(wizard.waitfor([&] { return !IsWindowVisible(chooser.window); }));
    EXPECT_EQ(wizard.text(formid::installpath), L"C:\\Wrenlow Chooser");

    // OK on the computer node, which is no folder: the error, the chooser
    // stays; then Cancel changes nothing.
    ASSERT_TRUE(wizard.click(formid::change));
    chooser = waitchooser(wizard);
    ASSERT_TRUE(chooser.window);
    ASSERT_TRUE(selectparent(chooser.tree));
    pressbutton(childbyid(chooser.window, IDOK));
    guidriver::tdialog box = wizard.waitdialog();
    ASSERT_TRUE(box.handle);
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.text, L"You have not specified a valid folder.\nPlease select a folder and click OK.");
    ASSERT_TRUE(wizard.answer(box, L"OK"));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.dialogs().empty(); }));
    EXPECT_TRUE(IsWindowVisible(chooser.window));
    pressbutton(childbyid(chooser.window, cancelid));
    ASSERT_TRUE(wizard.waitfor([&] { return !IsWindowVisible(chooser.window); }));
    EXPECT_EQ(wizard.text(formid::installpath), L"C:\\Wrenlow Chooser");

    // Cancel on a page before the installation: No stays, Yes ends.
    ASSERT_TRUE(wizard.click(formid::cancel));
    box = wizard.waitdialog();
    ASSERT_TRUE(box.handle);
    EXPECT_EQ(box.caption, L"Warning");
    EXPECT_EQ(box.text, L"Are you sure you want to cancel this installation?");
    EXPECT_EQ(box.buttons, (std::vector<std::wstring>{L"&Yes", L"&No"}));
    ASSERT_TRUE(wizard.answer(box, L"&No"));
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.dialogs().empty(); }));
    EXPECT_EQ(activepage(wizard), "destination");
    EXPECT_EQ(buttons(wizard), "EEEH");
    ASSERT_TRUE(wizard.click(formid::cancel));
    box = wizard.waitdialog();
    ASSERT_TRUE(box.handle);
    ASSERT_TRUE(wizard.answer(box, L"&Yes"));
    EXPECT_TRUE(wizard.waitexit());
}
