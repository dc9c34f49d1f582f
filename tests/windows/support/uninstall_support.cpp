#include "support/uninstall_support.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "cmfunit/handles.h"
#include "support/cmfunit_support.h"

namespace uninstalltest {

namespace {

const wchar_t* const formclass = L"WrenUninstallTestForm";
const wchar_t* const productclass = L"WrenUninstallTestProduct";

void registerclass(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);  // a second registration fails harmlessly
}

}  // namespace

ttestform::ttestform() {
    registerclass(formclass, DefWindowProcW);
    window_ = CreateWindowExW(0, formclass, L"Wrenlow", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
}

ttestform::~ttestform() {
    if (window_) DestroyWindow(window_);
}

void ttestform::showinstallingpage(const std::wstring& newtitle, const std::wstring& newlabel) {
    title = newtitle;
    label = newlabel;
}

void ttestform::processmessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool ttestform::beginremoval() {
    removalbegun = !cancelbeforeremoval;
    return removalbegun;
}

void ttestform::showfailure(const std::wstring& message) { failure = message; }

void ttestform::showuninstallfinish() { finishshown = true; }

tproductwindow::tproductwindow(const std::wstring& title) {
    registerclass(productclass, proc);
    std::atomic<bool> ready{false};
    thread_ = std::thread([this, title, &ready] {
        HWND window = CreateWindowExW(0, productclass, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        window_ = window;
        ready = true;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    while (!ready) Sleep(5);
}

tproductwindow::~tproductwindow() {
    HWND window = window_;
    if (window) PostMessageW(window, WM_APP, 0, 0);  // ends the thread's loop
    thread_.join();
}

LRESULT CALLBACK tproductwindow::proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<tproductwindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CLOSE) {
        // The product would save and go; the test keeps the window to the end.
        if (self) self->closed_ = true;
        return 0;
    }
    if (message == WM_APP) {
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

tquestionanswerer::tquestionanswerer(int button) : button_(button) {
    thread_ = std::thread([this] { watch(); });
}

tquestionanswerer::~tquestionanswerer() { stop(); }

void tquestionanswerer::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

namespace {

std::wstring windowtext(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

}  // namespace

void tquestionanswerer::watch() {
    while (!stop_) {
        HWND box = cmfunittest::findownbox();
        if (!box) {
            Sleep(20);
            continue;
        }
        caption = windowtext(box);
        question = windowtext(GetDlgItem(box, 0xFFFF));  // the text of a message box
        HWND button = GetDlgItem(box, button_);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        ++asked_;
        while (!stop_ && IsWindow(box)) Sleep(10);
    }
}

std::wstring shellfolder(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return L"";
    return buffer;
}

void setvalue(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    wren::townedkey handle;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.receive(), nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(handle.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
}

bool keyexists(HKEY root, const std::string& key) {
    wren::townedkey handle;
    return RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, handle.receive()) == ERROR_SUCCESS;
}

bool valueexists(HKEY root, const std::string& key, const std::string& name) {
    wren::townedkey handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, handle.receive()) != ERROR_SUCCESS) return false;
    return RegQueryValueExA(handle.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void deletetree(HKEY root, const std::string& key) {
    RegDeleteTreeA(root, key.c_str());  // leaves the key itself
    RegDeleteKeyA(root, key.c_str());
}

bool pathexists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool samefolder(const std::wstring& a, const std::wstring& b) {
    auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        wren::townedfile file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file && GetFileInformationByHandle(file.get(), &info);
    };
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

void createfolders(const std::wstring& folder) { SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr); }

void writefile(const std::wstring& path) {
    createfolders(path.substr(0, path.find_last_of(L'\\')));
    wren::townedfile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) WriteFile(file.get(), "test", 4, &written, nullptr);
}

void removetree(const std::wstring& folder) {
    if (!pathexists(folder)) return;
    std::wstring source = folder;
    source.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = source.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    SHFileOperationW(&operation);
}

}  // namespace uninstalltest
