#include "support/uninstall_support.h"

#include <shellapi.h>
#include <shlobj.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "cmfunit/handles.h"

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

struct tboxsearch {
    HWND found = nullptr;
};

BOOL CALLBACK findbox(HWND window, LPARAM parameter) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t classname[16] = {};
    GetClassNameW(window, classname, 16);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::wstring(classname) == L"#32770") {
        reinterpret_cast<tboxsearch*>(parameter)->found = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring windowtext(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

}  // namespace

void tquestionanswerer::watch() {
    while (!stop_) {
        tboxsearch search;
        EnumWindows(findbox, reinterpret_cast<LPARAM>(&search));
        if (!search.found) {
            Sleep(20);
            continue;
        }
        caption = windowtext(search.found);
        question = windowtext(GetDlgItem(search.found, 0xFFFF));  // the text of a message box
        HWND button = GetDlgItem(search.found, button_);
        PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        ++asked_;
        while (!stop_ && IsWindow(search.found)) Sleep(10);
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

namespace {

bool sameobject(const std::wstring& a, const std::wstring& b) {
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

// Wine's own name of a Windows path on the Linux side, when this runs
// under Wine.
std::string unixpath(const std::wstring& path) {
    using tunixname = char*(CDECL*)(const wchar_t*);
    auto convert = reinterpret_cast<tunixname>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    char* name = convert(path.c_str());
    if (!name) return {};
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Runs a Linux program of /usr/bin with arguments: Wine starts a Linux
// program given by its Z: path. The program is named apart, so that no
// ".exe" is added to its name.
bool rununix(const wchar_t* program, const std::wstring& arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring path = std::wstring(L"Z:\\usr\\bin\\") + program;
    std::wstring line = L"\"" + path + L"\" " + arguments;
    if (!CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 10000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code == 0;
}

std::wstring quoted(const std::string& text) { return L"\"" + std::wstring(text.begin(), text.end()) + L"\""; }

// A symbolic link made on the Linux side: link names the new entry inside
// the prefix (which may not exist yet: its folder must).
bool unixlink(const std::wstring& link, const std::string& linkunix, const std::wstring& target) {
    const std::string to = unixpath(target);
    if (to.empty() || linkunix.empty()) return false;
    rununix(L"ln", L"-s " + quoted(to) + L" " + quoted(linkunix));
    return sameobject(link, target);
}

// A mount point (junction) as mklink /J makes it.
bool windowsjunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    wren::townedfile folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const std::wstring substitute = L"\\??\\" + target;
    std::vector<BYTE> buffer(16 + (substitute.size() + target.size() + 2) * sizeof(wchar_t));
    auto word = [&](std::size_t at, std::size_t value) {
        const WORD w = static_cast<WORD>(value);
        std::memcpy(&buffer[at], &w, sizeof w);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buffer[0], &tag, sizeof tag);
    word(4, buffer.size() - 8);                               // data length
    word(8, 0);                                               // substitute name: offset, length
    word(10, substitute.size() * sizeof(wchar_t));
    word(12, (substitute.size() + 1) * sizeof(wchar_t));      // print name: offset, length
    word(14, target.size() * sizeof(wchar_t));
    std::memcpy(&buffer[16], substitute.c_str(), substitute.size() * sizeof(wchar_t));
    std::memcpy(&buffer[16 + (substitute.size() + 1) * sizeof(wchar_t)], target.c_str(),
                target.size() * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = folder && DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                                static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    folder.close();
    if (made && sameobject(link, target)) return true;
    RemoveDirectoryW(link.c_str());
    return false;
}

}  // namespace

bool makejunction(const std::wstring& link, const std::wstring& target) {
    if (windowsjunction(link, target)) return true;
    const std::size_t cut = link.find_last_of(L'\\');
    const std::string parent = unixpath(link.substr(0, cut));
    if (parent.empty()) return false;
    const std::wstring name = link.substr(cut + 1);
    std::string narrowname;
    for (wchar_t c : name) narrowname += static_cast<char>(c);  // the tests' names are ASCII
    return unixlink(link, parent + "/" + narrowname, target);
}

void undoname(const std::wstring& link) {
    const std::string name = unixpath(link);
    if (!RemoveDirectoryW(link.c_str()) && !name.empty()) rununix(L"rm", L"-f " + quoted(name));
}

bool makedrive(wchar_t letter, const std::wstring& target) {
    const std::wstring drive = std::wstring(1, letter) + L":";
    if (DefineDosDeviceW(0, drive.c_str(), target.c_str()) && sameobject(drive + L"\\", target)) return true;
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
    // Wine keeps its drives as links in the prefix's dosdevices folder.
    const std::string cdrive = unixpath(L"C:\\");
    const std::size_t cut = cdrive.rfind("/drive_c");
    if (cut == std::string::npos) return false;
    const std::string linkunix = cdrive.substr(0, cut) + "/dosdevices/" + static_cast<char>(towlower(letter)) + ":";
    return unixlink(drive + L"\\", linkunix, target);
}

void undodrive(wchar_t letter) {
    const std::wstring drive = std::wstring(1, letter) + L":";
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
    const std::string cdrive = unixpath(L"C:\\");
    const std::size_t cut = cdrive.rfind("/drive_c");
    if (cut == std::string::npos) return;
    rununix(L"rm", L"-f " + quoted(cdrive.substr(0, cut) + "/dosdevices/" + static_cast<char>(towlower(letter)) + ":"));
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
