// The folder chooser in a real window under the real shell: going to paths,
// the selected path, OK and Cancel, keys, layout.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "choosedir/choosedir.h"
#include "support/cmfunit_support.h"

namespace {

// Case is folded with the system's own rules so paths that differ only in letter case compare
// equal; the tests lower both sides before every path comparison.
std::wstring lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring systemfolder() {
    wchar_t path[MAX_PATH] = {};
    GetSystemDirectoryW(path, MAX_PATH);
    return path;
}

std::wstring windowsfolder() {
    wchar_t path[MAX_PATH] = {};
    GetWindowsDirectoryW(path, MAX_PATH);
    return path;
}

std::string narrow(const std::wstring& text) {
    std::string result;
    // Each character of 128 or above becomes '?', so a path with "é" still prints as readable
    // ASCII in a trace, just with a question mark in its place.
    for (wchar_t c : text) result += c < 128 ? static_cast<char>(c) : '?';
    return result;
}

// Polls until done() holds or ten seconds pass.
bool waitfor(const std::function<bool()>& done) {
    // 500 rounds of 20 ms make up the wait. The check after the loop gives done() one last chance,
    // so a state reached during the final sleep still counts.
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::wstring itemtext(HWND tree, HTREEITEM item) {
    wchar_t text[MAX_PATH] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    // The text is cut at MAX_PATH characters. If the call fails, the buffer stays zeroed and an
    // empty string comes back.
    TreeView_GetItem(tree, &data);
    return text;
}

RECT placeinparent(HWND control) {
    RECT box{};
    GetWindowRect(control, &box);
    // The RECT is handed over as its two corner POINTs, so both corners move from screen
    // coordinates into the parent's client coordinates, the frame the layout cases are written in.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&box), 2);
    return box;
}

// The message box owned by the chooser, if one is open.
HWND errorbox() {
    // Only a box whose owner is the chooser's own window counts, so an "Error" box owned by any
    // other window is ignored.
    HWND box = cmfunittest::findownbox(L"Error");
    return box && GetWindow(box, GW_OWNER) == dir->handle() ? box : nullptr;
}

std::wstring boxtext(HWND box) {
    std::wstring found;
    // Every child is visited and the last Static with text wins; Statics without text are passed
    // over, so only a text-bearing Static can be returned.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        wchar_t text[512] = {};
        GetClassNameW(child, name, 32);
        GetWindowTextW(child, text, 512);
        if (lstrcmpiW(name, L"Static") == 0 && text[0]) found = text;
    }
    return found;
}

// A folder of our own under the temp folder, removed with what it holds.
struct scratchfolder {
    std::wstring path;
    scratchfolder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps test runs in separate processes apart. If the folder
        // already exists, CreateDirectoryW fails and the existing folder is used as it is.
        path = std::wstring(temp) + L"choosedir-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    // Deleting in the destructor removes the folder even when a test leaves early through a failed
    // ASSERT.
    ~scratchfolder() { removefolder(path); }
    static void removefolder(const std::wstring& folder) {
        // The appended zero plus the terminator that c_str() always adds give the two zeros that
        // end pFrom.
        std::wstring from = folder + L'\0';  // double-zero ended list
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        // These flags keep the shell from showing any confirmation, error or progress window that
        // would block an unattended run.
        operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        SHFileOperationW(&operation);
    }
};

bool isfolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring childtexts(HWND tree, HTREEITEM item) {
    std::wstring texts;
    // Each child name gets a trailing "|": one child "made" gives "made|", and no children give an
    // empty string. The tests compare against these exact forms.
    for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
        texts += itemtext(tree, child) + L"|";
    return texts;
}

class ChooseDir : public ::testing::Test {
protected:
    // The chooser and its owner are shared by every test in the suite, so each test must leave the
    // chooser hidden and its owner enabled for the next one.
    static void SetUpTestSuite() {
        // As at program start: created once, hidden, kept to the end.
        dir = new Tdir;
        dir->FormCreate();
        // The owner is a plain visible window. The chooser centres over it and disables it while
        // shown modally.
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 508,
                                400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    static void TearDownTestSuite() {
        // The owner is destroyed first and the chooser deleted second; dir is then reset to null
        // so no stale pointer remains.
        DestroyWindow(owner);
        delete dir;
        dir = nullptr;
    }

    // Shows the chooser modally while driver plays the user on another
    // thread; the chooser's result.
    static bool runmodal(const std::function<void()>& driver) {
        // The driver waits on its own thread until the chooser is visible, because showmodal on
        // this thread does not return until the chooser closes. If the chooser never shows, the
        // driver does nothing.
        std::thread user([&] {
            if (waitfor([] { return IsWindowVisible(dir->handle()) != FALSE; })) driver();
        });
        // Only an ok result counts as accepted; Cancel, the close box and every other outcome give
        // false.
        const bool result = dir->showmodal(owner) == wren::tmodalresult::ok;
        // Joining after showmodal keeps the driver's captured locals alive until the driver is
        // done with them.
        user.join();
        return result;
    }

    // Posting queues the click for the chooser's thread and returns at once, so the driving thread
    // never blocks on the modal loop.
    static void click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

    // When no modal loop is running, the tests call this to dispatch messages queued on their own
    // thread, such as shell notifications and icon updates, between polls.
    static void pump() {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    static HWND owner;
};

HWND ChooseDir::owner = nullptr;

// exact is what gotopath should return. A missing folder or a file yields false but still selects
// the nearest existing folder: the kernel32.dll case selects the system folder, and a trailing
// backslash is dropped.
TEST_F(ChooseDir, GoingToAFolderSelectsIt) {
    const std::wstring system = systemfolder();
    struct gotocase {
        std::wstring path;
        std::wstring selected;
        bool exact;
    } cases[] = {
        {system, system, true},
        {system + L"\\", system, true},
        {L"C:\\", L"C:\\", true},
        {windowsfolder(), windowsfolder(), true},
        // A folder not made yet: its nearest existing parent.
        {windowsfolder() + L"\\no such folder\\deeper", windowsfolder(), false},
        {system + L"\\kernel32.dll", system, false},
    };
    for (const gotocase& entry : cases) {
        SCOPED_TRACE(narrow(entry.path));
        EXPECT_EQ(dir->gotopath(entry.path), entry.exact);
        EXPECT_EQ(lower(dir->selectedpath()), lower(entry.selected));
    }
}

TEST_F(ChooseDir, GoingToAPathCollapsesTheRest) {
    HWND tree = dir->directory;
    ASSERT_TRUE(dir->gotopath(systemfolder()));
    HTREEITEM system = TreeView_GetSelection(tree);
    // The system folder's parent node is remembered so the test can check, after moving up to the
    // drive, that it was collapsed.
    HTREEITEM windows = TreeView_GetParent(tree, system);
    ASSERT_TRUE(dir->gotopath(L"C:\\"));
    HTREEITEM drive = TreeView_GetSelection(tree);
    // This checks the chain system folder, then its parent, then the drive, before the collapse
    // checks below rely on it.
    EXPECT_EQ(TreeView_GetParent(tree, windows), drive);
    EXPECT_FALSE(TreeView_GetItemState(tree, drive, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(TreeView_GetItemState(tree, windows, TVIS_EXPANDED) & TVIS_EXPANDED);
    // The drive's parent (the computer) and the desktop are open.
    HTREEITEM computer = TreeView_GetParent(tree, drive);
    EXPECT_TRUE(TreeView_GetItemState(tree, computer, TVIS_EXPANDED) & TVIS_EXPANDED);
    // The computer's parent is the single root, the desktop, so the chain from desktop to drive
    // stays open while everything below the drive is closed.
    EXPECT_EQ(TreeView_GetParent(tree, computer), TreeView_GetRoot(tree));
}

TEST_F(ChooseDir, TreeShowsTheDesktopNamespace) {
    HWND tree = dir->directory;
    HTREEITEM root = TreeView_GetRoot(tree);
    ASSERT_NE(root, nullptr);
    // The desktop is the only top-level node: the root has no sibling.
    EXPECT_EQ(TreeView_GetNextSibling(tree, root), nullptr);
    SHFILEINFOW desktop{};
    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), S_OK);
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(list), 0, &desktop, sizeof desktop, SHGFI_PIDL | SHGFI_DISPLAYNAME);
    ILFree(list);
    EXPECT_EQ(itemtext(tree, root), desktop.szDisplayName);
    // Fixed metrics: each row is 17 pixels high and each level is indented 19 pixels.
    EXPECT_EQ(TreeView_GetItemHeight(tree), 17);
    EXPECT_EQ(TreeView_GetIndent(tree), 19u);
    const auto style = GetWindowLongPtrW(tree, GWL_STYLE);
    EXPECT_TRUE((style & (TVS_HASLINES | TVS_HASBUTTONS | TVS_EDITLABELS)) ==
                (TVS_HASLINES | TVS_HASBUTTONS | TVS_EDITLABELS));

    // A node shows the plain folder icon until its own arrives from the
    // icon thread, which starts when the chooser is first shown.
    ShowWindow(dir->handle(), SW_SHOWNA);
    // Showing once without activating is enough to start the icon thread; the chooser is hidden
    // again straight away so the next test finds it hidden.
    ShowWindow(dir->handle(), SW_HIDE);
    SHFILEINFOW folder{};
    // SHGFI_USEFILEATTRIBUTES asks for the generic folder icon by attributes alone, so the name
    // "folder" need not exist on disk.
    SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &folder, sizeof folder,
                   SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    SHFILEINFOW own{};
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), S_OK);
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(list), 0, &own, sizeof own, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    ILFree(list);
    // If the desktop's own icon matched the plain folder icon, the wait below could not tell
    // whether the real icon had arrived.
    ASSERT_NE(own.iIcon, folder.iIcon);
    TVITEMW data{};
    data.mask = TVIF_IMAGE | TVIF_HANDLE;
    data.hItem = root;
    // Pumping between checks lets messages queued for the tree on this thread be handled. On
    // failure the last image index seen is printed.
    EXPECT_TRUE(waitfor([&] {
        pump();
        return TreeView_GetItem(tree, &data) && data.iImage == own.iIcon;
    })) << data.iImage;
}

// The system's icon list (a tenth of a second to load under Wine) waits
// until the chooser is first shown: a wizard whose chooser is never opened
// starts without it.
TEST_F(ChooseDir, IconsAreLoadedWhenTheChooserIsFirstShown) {
    // A fresh chooser is used because the shared one was already shown by earlier tests and so
    // already has its image list.
    Tdir chooser;
    chooser.FormCreate();
    ASSERT_NE(chooser.directory, nullptr);
    EXPECT_EQ(TreeView_GetImageList(chooser.directory, TVSIL_NORMAL), nullptr);
    ShowWindow(chooser.handle(), SW_SHOWNA);
    EXPECT_NE(TreeView_GetImageList(chooser.directory, TVSIL_NORMAL), nullptr);
    EXPECT_EQ(TreeView_GetItemHeight(chooser.directory), 17);
    ShowWindow(chooser.handle(), SW_HIDE);
}

TEST_F(ChooseDir, VirtualNodeHasNoPath) {
    // The desktop's computer node, by its shell name.
    ASSERT_TRUE(dir->gotopath(L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    HWND tree = dir->directory;
    HTREEITEM computer = TreeView_GetSelection(tree);
    EXPECT_EQ(TreeView_GetParent(tree, computer), TreeView_GetRoot(tree));
    // A node outside the file system reports an empty path rather than a display name.
    EXPECT_EQ(dir->selectedpath(), L"");
}

TEST_F(ChooseDir, OkOnAVirtualNodeShowsTheErrorAndStaysOpen) {
    ASSERT_TRUE(dir->gotopath(L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    std::wstring shown;
    bool stillopen = false;
    // The driver clicks OK, reads and dismisses the error box, and then waits 200 ms so the
    // chooser has time to close if OK had wrongly gone through. It records whether the chooser is
    // still visible and finally cancels, so showmodal returns false.
    const bool accepted = runmodal([&] {
        click(dir->ok.handle);
        HWND box = nullptr;
        if (!waitfor([&] { return (box = errorbox()) != nullptr; })) return;
        shown = boxtext(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        waitfor([] { return errorbox() == nullptr; });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stillopen = IsWindowVisible(dir->handle()) != FALSE;
        click(dir->cancel.handle);
    });
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(stillopen);
    EXPECT_EQ(shown, L"You have not specified a valid folder.\nPlease select a folder and click OK.");
    // The text shown must be the chooser's own invalidfoldertext, so changing that member changes
    // the message box.
    EXPECT_EQ(dir->invalidfoldertext, shown);
}

// Each case starts from the system folder. Whatever the outcome, the chooser must end hidden, the
// owner enabled and the selection unchanged.
TEST_F(ChooseDir, ButtonsAndKeys) {
    struct keycase {
        const char* name;
        std::function<void()> user;
        bool accepted;
    } cases[] = {
        {"OK", [] { click(dir->ok.handle); }, true},
        {"Cancel", [] { click(dir->cancel.handle); }, false},
        {"close box", [] { PostMessageW(dir->handle(), WM_CLOSE, 0, 0); }, false},
        {"Enter on the tree",
         [] {
             // An lParam of 1 is a repeat count of 1. 0xC0000001 adds bits 30 and 31, "key was
             // down" and "key being released", which a real key-up carries.
             PostMessageW(dir->directory, WM_KEYDOWN, VK_RETURN, 1);
             PostMessageW(dir->directory, WM_KEYUP, VK_RETURN, 0xC0000001);
         },
         true},
        {"Enter on Cancel",
         [] {
             PostMessageW(dir->cancel.handle, WM_KEYDOWN, VK_RETURN, 1);
             PostMessageW(dir->cancel.handle, WM_KEYUP, VK_RETURN, 0xC0000001);
         },
         false},
        // Escape is not bound to Cancel: the chooser stays until Cancel.
        {"Escape, then Cancel",
         [] {
             PostMessageW(dir->directory, WM_KEYDOWN, VK_ESCAPE, 1);
             PostMessageW(dir->directory, WM_KEYUP, VK_ESCAPE, 0xC0000001);
             // The 300 ms give an Escape binding time to close the chooser. If the chooser is
             // still visible, Cancel ends it, so the case expects false either way.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             if (IsWindowVisible(dir->handle())) click(dir->cancel.handle);
         },
         false},
    };
    for (const keycase& entry : cases) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(dir->gotopath(systemfolder()));
        const bool accepted = runmodal(entry.user);
        EXPECT_EQ(accepted, entry.accepted);
        EXPECT_FALSE(IsWindowVisible(dir->handle()));
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(lower(dir->selectedpath()), lower(systemfolder()));
    }
}

TEST_F(ChooseDir, FormLookAndLayout) {
    HWND form = dir->handle();
    wchar_t title[64] = {};
    GetWindowTextW(form, title, 64);
    EXPECT_STREQ(title, L"Select Folder");
    // Without a thick frame the chooser cannot be resized by dragging its border.
    EXPECT_FALSE(GetWindowLongPtrW(form, GWL_STYLE) & WS_THICKFRAME);
    // A dialog's caption: the close box, no icon; its menu moves and closes.
    EXPECT_EQ(GetClassLongPtrW(form, GCLP_HICON), 0u);
    HMENU system = GetSystemMenu(form, FALSE);
    ASSERT_NE(system, nullptr);
    for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
        EXPECT_EQ(GetMenuState(system, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
    for (UINT command : {SC_MOVE, SC_CLOSE})
        EXPECT_NE(GetMenuState(system, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 271);
    EXPECT_EQ(client.bottom, 310);

    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dir->ok.handle, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"MS Shell Dlg 2");
    // A negative lfHeight gives the character height in logical units, without internal leading.
    EXPECT_EQ(font.lfHeight, -11);

    // Expected boxes are written as origin plus size. The tree sits 6 pixels in from each edge (6
    // + 259 = 265, 6 short of 271). The two 81 by 26 buttons end at 178 and start at 184, so they
    // are 6 pixels apart.
    struct placecase {
        const char* name;
        HWND control;
        RECT expected;  // left, top, right, bottom in the panel
    } cases[] = {
        {"Panel1", dir->Panel1.handle, {0, 0, 271, 310}},
        {"directory", dir->directory, {6, 6, 6 + 259, 6 + 266}},
        {"cancel", dir->cancel.handle, {184, 278, 184 + 81, 278 + 26}},
        {"ok", dir->ok.handle, {97, 278, 97 + 81, 278 + 26}},
    };
    for (const placecase& entry : cases) {
        SCOPED_TRACE(entry.name);
        const RECT place = placeinparent(entry.control);
        EXPECT_EQ(place.left, entry.expected.left);
        EXPECT_EQ(place.top, entry.expected.top);
        EXPECT_EQ(place.right, entry.expected.right);
        EXPECT_EQ(place.bottom, entry.expected.bottom);
    }
    // OK carries the default-button style.
    EXPECT_TRUE(GetWindowLongPtrW(dir->ok.handle, GWL_STYLE) & BS_DEFPUSHBUTTON);
}

TEST_F(ChooseDir, ShownCentredOverItsOwner) {
    RECT shown{};
    bool ownerdisabled = false;
    runmodal([&] {
        GetWindowRect(dir->handle(), &shown);
        ownerdisabled = !IsWindowEnabled(owner);
        click(dir->cancel.handle);
    });
    RECT own{};
    GetWindowRect(owner, &own);
    EXPECT_TRUE(ownerdisabled);
    // The centres may differ by one pixel, which allows for the halving of odd widths and heights.
    EXPECT_NEAR((shown.left + shown.right) / 2, (own.left + own.right) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (own.top + own.bottom) / 2, 1);
}

// The shell's own data object or drop target of one item.
template <typename T>
T* shellobject(const std::wstring& path, REFIID iid) {
    // The path is parsed into an item list from the desktop, the list is bound to its parent
    // folder, and the last item's UI object is requested. A failure at any step leaves object
    // null, so the caller gets nullptr and must Release any non-null result.
    IShellFolder* desktop = nullptr;
    IShellFolder* parent = nullptr;
    LPITEMIDLIST list = nullptr;
    PCUITEMID_CHILD last = nullptr;
    void* object = nullptr;
    std::wstring name = path;
    SHGetDesktopFolder(&desktop);
    if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &list, nullptr)) &&
        SUCCEEDED(SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&parent), &last)))
        parent->GetUIObjectOf(nullptr, 1, &last, iid, nullptr, &object);
    if (parent) parent->Release();
    ILFree(list);
    desktop->Release();
    return static_cast<T*>(object);
}

bool makefile(const std::wstring& path) {
    HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (made == INVALID_HANDLE_VALUE) return false;
    CloseHandle(made);
    return true;
}

// Drags file to point and lets go over target, as a mouse would.
void dropfile(IDropTarget* target, const std::wstring& file, POINTL point) {
    // If no data object can be made for the file, nothing is dragged.
    IDataObject* data = shellobject<IDataObject>(file, IID_IDataObject);
    if (!data) return;
    DWORD effect = DROPEFFECT_MOVE;
    // DragEnter, DragOver and Drop follow the order a mouse drag produces. effect is reset to a
    // move before each call because each call may change it.
    target->DragEnter(data, MK_LBUTTON, point, &effect);
    effect = DROPEFFECT_MOVE;
    target->DragOver(MK_LBUTTON, point, &effect);
    effect = DROPEFFECT_MOVE;
    if (effect)
        target->Drop(data, MK_LBUTTON, point, &effect);
    else
        target->DragLeave();
    data->Release();
}

TEST_F(ChooseDir, DroppingAFileOnANodeMovesItThere) {
    scratchfolder scratch;
    const std::wstring into = scratch.path + L"\\into";
    ASSERT_TRUE(CreateDirectoryW(into.c_str(), nullptr));
    ASSERT_TRUE(makefile(scratch.path + L"\\direct.txt"));
    ASSERT_TRUE(makefile(scratch.path + L"\\dropped.txt"));

    // The tree's registered drop target is read from its window property and called directly, so
    // no real mouse or drag loop is needed.
    auto* target = static_cast<IDropTarget*>(GetPropW(dir->directory, L"OleDropTargetInterface"));
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(dir->gotopath(into));
    HTREEITEM node = TreeView_GetSelection(dir->directory);
    // The selection moves to the parent, so the mark shows on its own.
    TreeView_SelectItem(dir->directory, TreeView_GetParent(dir->directory, node));
    // Over the middle of the node of "into".
    RECT box{};
    // TRUE asks for the label's box only, so the middle point falls on the node's text and not on
    // empty row space.
    ASSERT_TRUE(TreeView_GetItemRect(dir->directory, node, &box, TRUE));
    POINT middle{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    // Drop targets take screen coordinates, so the point is converted from the tree's client area.
    ClientToScreen(dir->directory, &middle);

    // Dragging over a node marks it; leaving clears the mark.
    IDataObject* data = shellobject<IDataObject>(scratch.path + L"\\dropped.txt", IID_IDataObject);
    ASSERT_NE(data, nullptr);
    DWORD effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, POINTL{middle.x, middle.y}, &effect), S_OK);
    EXPECT_EQ(TreeView_GetDropHilight(dir->directory), node);
    target->DragLeave();
    EXPECT_EQ(TreeView_GetDropHilight(dir->directory), nullptr);
    data->Release();

    // What the folder's own drop target does without the tree.
    IDropTarget* folder = shellobject<IDropTarget>(into, IID_IDropTarget);
    ASSERT_NE(folder, nullptr);
    // This reference drop on the folder's own target shows whether the platform moves files at
    // all. If it does not, the tree's drop cannot be judged and the test is skipped.
    dropfile(folder, scratch.path + L"\\direct.txt", POINTL{0, 0});
    folder->Release();
    pump();
    if (GetFileAttributesW((into + L"\\direct.txt").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "Wine's folder drop target accepts no drop and moves nothing";

    // The real check: the same drop through the tree's target over the "into" node must move the
    // file into that folder.
    dropfile(target, scratch.path + L"\\dropped.txt", POINTL{middle.x, middle.y});
    EXPECT_TRUE(waitfor([&] {
        pump();
        return GetFileAttributesW((into + L"\\dropped.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
    }));
}

TEST_F(ChooseDir, FollowsFoldersMadeAndRemoved) {
    scratchfolder scratch;
    HWND tree = dir->directory;
    ASSERT_TRUE(dir->gotopath(scratch.path));
    HTREEITEM folder = TreeView_GetSelection(tree);
    // The node is expanded first so the tree lists its children and can show the change as it
    // happens.
    TreeView_Expand(tree, folder, TVE_EXPAND);
    EXPECT_EQ(childtexts(tree, folder), L"");

    // Both calls tell the shell what they changed, as programs do.
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (scratch.path + L"\\made").c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(waitfor([&] {
        pump();
        return childtexts(tree, folder) == L"made|";
    })) << narrow(childtexts(tree, folder));
    // Removing through the shell delete also sends the change notice that the tree must act on to
    // drop the node.
    scratchfolder::removefolder(scratch.path + L"\\made");
    EXPECT_TRUE(waitfor([&] {
        pump();
        return childtexts(tree, folder).empty();
    })) << narrow(childtexts(tree, folder));
}

TEST_F(ChooseDir, RenamesANodeInPlace) {
    scratchfolder scratch;
    ASSERT_TRUE(CreateDirectoryW((scratch.path + L"\\before").c_str(), nullptr));
    ASSERT_TRUE(dir->gotopath(scratch.path + L"\\before"));
    HWND tree = dir->directory;
    HTREEITEM item = TreeView_GetSelection(tree);
    bool accepted = false;
    runmodal([&] {
        // F2 on the selected node opens its name for editing.
        PostMessageW(tree, WM_KEYDOWN, VK_F2, 1);
        HWND edit = nullptr;
        // TVM_GETEDITCONTROL returns null until label editing has begun, so the driver polls for
        // it after posting F2.
        waitfor([&] { return (edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0))) != nullptr; });
        // The edit control exists before the tree has put the shell's name
        // for editing into it: type only once it has, as a person would.
        if (edit) waitfor([&] { return wren::windowtext(edit) == L"before"; });
        if (edit) {
            SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"after"));
            // FALSE ends the edit keeping the typed text rather than discarding it, which triggers
            // the rename.
            SendMessageW(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
        }
        // accepted records only that an edit control appeared; the rename itself is checked on
        // disk and in the tree after the chooser closes.
        accepted = edit != nullptr;
        click(dir->ok.handle);
    });
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(isfolder(scratch.path + L"\\after"));
    EXPECT_FALSE(isfolder(scratch.path + L"\\before"));
    EXPECT_EQ(itemtext(tree, item), L"after");
    EXPECT_EQ(lower(dir->selectedpath()), lower(scratch.path + L"\\after"));
}

// The shell's own menu entries of a folder: text and verb.
std::vector<std::pair<std::wstring, std::wstring>> shellmenu(const std::wstring& path) {
    // The popup is filled by the folder's own context menu with command ids starting at 1, so id -
    // 1 is the offset GetCommandString expects.
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    LPITEMIDLIST list = nullptr;
    std::wstring name = path;
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD last = nullptr;
    IContextMenu* menu = nullptr;
    HMENU popup = CreatePopupMenu();
    if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &list, nullptr)) &&
        SUCCEEDED(SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&parent), &last)) &&
        SUCCEEDED(parent->GetUIObjectOf(nullptr, 1, &last, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu))) &&
        SUCCEEDED(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE | CMF_CANRENAME))) {
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            wchar_t text[128] = {};
            wchar_t verb[64] = {};
            GetMenuStringW(popup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
            const UINT id = GetMenuItemID(popup, i);
            // Separators have id 0 and submenus give -1, so neither is asked for a verb. Entries
            // without text are dropped below, matching how the shown menu is read.
            if (id != 0 && id != static_cast<UINT>(-1))
                menu->GetCommandString(id - 1, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(verb), 64);
            if (text[0]) entries.emplace_back(text, verb);
        }
    }
    DestroyMenu(popup);
    if (menu) menu->Release();
    if (parent) parent->Release();
    ILFree(list);
    desktop->Release();
    return entries;
}

TEST_F(ChooseDir, ContextMenuIsTheShellsWithoutCreateShortcut) {
    scratchfolder scratch;
    ASSERT_TRUE(dir->gotopath(scratch.path));
    std::vector<std::wstring> shown;
    runmodal([&] {
        // As the menu key does: the selected node's menu.
        PostMessageW(dir->directory, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dir->directory), -1);
        HWND popup = nullptr;
        // "#32768" is the system class of popup menu windows, and MN_GETHMENU gets the menu behind
        // the popup that opened.
        if (waitfor([&] { return (popup = FindWindowW(L"#32768", nullptr)) != nullptr; })) {
            HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                wchar_t text[128] = {};
                GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
                if (text[0]) shown.emplace_back(text);
            }
            // WM_CANCELMODE closes the open menu; the driver waits for it to go before pressing
            // Cancel so the chooser's modal loop can end.
            PostMessageW(dir->handle(), WM_CANCELMODE, 0, 0);
            waitfor([] { return FindWindowW(L"#32768", nullptr) == nullptr; });
        }
        click(dir->cancel.handle);
    });
    const auto offered = shellmenu(scratch.path);
    ASSERT_FALSE(offered.empty());
    std::vector<std::wstring> expected;
    for (const auto& [text, verb] : offered)
        if (lstrcmpiW(verb.c_str(), L"link") != 0) expected.push_back(text);
    EXPECT_EQ(shown, expected);
    // When nothing was removed, the filtering was never exercised, so the test is marked skipped
    // after comparing the menu.
    if (expected.size() == offered.size())
        GTEST_SKIP() << "the shell offers no create-shortcut entry here; only the menu itself was checked";
}

}  // namespace
