// Wrenlow Sample: the product the installer's demo and tests install.
//
// Its window title is the product name followed by " (" and the version, the
// form the installer and uninstaller look for to close a running copy. When
// it runs it keeps a settings file in its folder under the user's application
// data and a key under HKEY_CURRENT_USER\software, both of which the
// uninstall removes.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace {

const wchar_t* const classname = L"WrenlowSampleWindow";

void writesettings() {
    wchar_t appdata[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, appdata, CSIDL_APPDATA, TRUE)) {
        std::wstring folder = std::wstring(appdata) + L"\\" + SAMPLE_SETTINGS;
        CreateDirectoryW(folder.c_str(), nullptr);
        WritePrivateProfileStringW(L"sample", L"started", L"1", (folder + L"\\settings.ini").c_str());
    }
    HKEY key = nullptr;
    std::wstring path = std::wstring(L"software\\") + SAMPLE_PRODUCT;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const wchar_t version[] = SAMPLE_VERSION;
        RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
        RegCloseKey(key);
    }
}

LRESULT CALLBACK windowproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        const auto* text = reinterpret_cast<const wchar_t*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        RECT r;
        GetClientRect(window, &r);
        if (text) DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    writesettings();

    // What the program was started with ("-about", a document), shown in
    // the window so a shortcut's arguments can be seen.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring body = L"Wrenlow Sample is running.";
    if (argv && argc > 1) body += std::wstring(L" Started with: ") + argv[1];
    if (argv) LocalFree(argv);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowproc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = classname;
    RegisterClassExW(&wc);

    std::wstring title = std::wstring(SAMPLE_PRODUCT) + L" (" + SAMPLE_VERSION + L")";
    HWND window = CreateWindowExW(0, classname, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480,
                                  200, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(body.c_str()));
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
