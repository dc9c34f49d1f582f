// The Windows half of scripts/snapshot-roundtrip.sh: drives the real wizard
// as a person would, with the GUI tests' driver.
//
//   roundtripdriver install SETUP   install with the proposed folder and the
//                                   license accepted, Finish with "Run" ticked,
//                                   then wait until the product has written
//                                   its settings
//   roundtripdriver uninstall Yes|No
//                                   run the "UninstallString" of the product's
//                                   uninstall entry as the system would, Next,
//                                   answer the settings question, Finish
//
// Exit code 0 on success; every failure is named on stderr.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "driver.h"
#include "mainunit/controlids.h"

namespace {

using guidriver::twizard;

const wchar_t* const productname = L"Wrenlow Sample";
const wchar_t* const productwindow = L"Wrenlow Sample (1.0)";
const wchar_t* const uninstallkey = L"software\\microsoft\\windows\\currentversion\\uninstall\\Wrenlow Sample";

int fail(const char* what) {
    std::fprintf(stderr, "roundtripdriver: %s\n", what);
    return 1;
}

bool visible(const twizard& wizard, int id) { return wizard.visible(id); }

// Waits for the page with the given control id to be the one on screen.
bool waitpage(const twizard& wizard, int page, DWORD milliseconds = 60000) {
    return wizard.waitfor([&] { return visible(wizard, page); }, milliseconds);
}

bool click(twizard& wizard, int id) {
    return wizard.waitfor([&] { return wizard.visible(id) && wizard.enabled(id); }) && wizard.click(id);
}

std::wstring appdata() {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE);
    return path;
}

bool keyexists(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

int install(const std::wstring& setup) {
    twizard wizard;
    if (!wizard.start(setup, L"")) return fail("the setup file does not start");
    if (!wizard.waitform()) return fail("no wizard window");
    if (!waitpage(wizard, formid::welcomepage)) return fail("no welcome page");
    if (!click(wizard, formid::next)) return fail("Next on the welcome page");
    if (waitpage(wizard, formid::licensepage, 5000)) {
        // A click that comes while the page is still being set up may be
        // undone by it: tick until the box shows the tick.
        bool ticked = false;
        for (int attempt = 0; attempt < 3 && !ticked; ++attempt) {
            if (!click(wizard, formid::agree)) return fail("the license box");
            ticked = wizard.waitfor([&] { return wizard.checked(formid::agree); }, 5000);
        }
        if (!ticked) return fail("the license box stays empty");
        if (!click(wizard, formid::next)) return fail("Next on the license page");
    }
    if (!waitpage(wizard, formid::destinationpage)) return fail("no destination page");
    if (!click(wizard, formid::next)) return fail("Next on the destination page");
    if (!waitpage(wizard, formid::finishpage, 180000)) return fail("the installation did not finish");
    if (!wizard.checked(formid::launch)) return fail("\"Run\" is not ticked");
    if (wizard.checked(formid::readme) && !wizard.click(formid::readme)) return fail("the readme box");
    if (!click(wizard, formid::finish)) return fail("Finish");
    if (!wizard.waitexit()) return fail("the wizard did not end");

    // The product runs and writes its settings folder and key.
    const std::wstring settings = appdata() + L"\\" + productname;
    const bool ready = wizard.waitfor(
        [&] {
            return FindWindowW(nullptr, productwindow) && GetFileAttributesW(settings.c_str()) != INVALID_FILE_ATTRIBUTES &&
                   keyexists(HKEY_CURRENT_USER, std::wstring(L"software\\") + productname);
        },
        60000);
    return ready ? 0 : fail("the product did not start or did not write its settings");
}

std::wstring uninstallstring() {
    wchar_t buffer[2048] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, uninstallkey, L"UninstallString", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"";
    return buffer;
}

int uninstall(const std::wstring& answer) {
    // The command as the list of installed programs would run it: split the
    // way the system splits a command line.
    const std::wstring command = uninstallstring();
    if (command.empty()) return fail("no UninstallString");
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(command.c_str(), &count);
    if (!arguments || count < 1) return fail("an empty UninstallString");
    const std::wstring program = arguments[0];
    std::wstring rest;
    for (int i = 1; i < count; ++i) rest += (i > 1 ? L" " : L"") + std::wstring(arguments[i]);
    LocalFree(arguments);

    twizard wizard;
    if (!wizard.start(program, rest)) return fail("the UninstallString does not start");
    if (!wizard.waitform()) return fail("no uninstaller window");
    if (!waitpage(wizard, formid::welcomepage)) return fail("no welcome page");
    if (!click(wizard, formid::next)) return fail("Next on the welcome page");
    guidriver::tdialog question = wizard.waitdialog(60000);
    if (!question.handle) return fail("no settings question");
    if (question.text != L"Do you want to permanently delete all the settings for this program?")
        return fail("another question than the settings question");
    if (!wizard.answer(question, answer == L"Yes" ? L"&Yes" : L"&No")) return fail("the answer");
    if (!waitpage(wizard, formid::uninstallfinishpage)) return fail("no uninstall-finish page");
    if (!click(wizard, formid::finish)) return fail("Finish");
    if (!wizard.waitexit()) return fail("the uninstaller did not end");
    // The procedure closes the product without waiting for it to end.
    if (!wizard.waitfor([] { return FindWindowW(nullptr, productwindow) == nullptr; }, 30000))
        return fail("the product's window is still there");
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring stage = count > 1 ? arguments[1] : L"";
    const std::wstring value = count > 2 ? arguments[2] : L"";
    if (stage == L"install" && !value.empty()) return install(value);
    if (stage == L"uninstall" && (value == L"Yes" || value == L"No")) return uninstall(value);
    return fail("usage: roundtripdriver install SETUP | uninstall Yes|No");
}
