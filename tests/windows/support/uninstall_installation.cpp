#include "support/uninstall_installation.h"

#include <lm.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "cmfunit/handles.h"
#include "cmfunit/strings.h"
#include "mainunit/uninstall.h"
#include "setupdata/valuerules.h"

namespace uninstalltest {

const std::string apppaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::string uninstallkeys = "software\\microsoft\\windows\\currentversion\\uninstall\\";
const std::string runkeys = "software\\microsoft\\windows\\currentversion\\run\\";

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

namespace {

const wchar_t* const serviceswitch = L"--uninstall-test-service";

// Started by the service manager with serviceswitch, the test program is a
// service that runs until it is told to stop. Any program that creates a
// service here links this file, so the check runs before its main. A
// service whose name holds "SlowStop" takes slowstopms to stop, as a real
// service that closes its work first does.
SERVICE_STATUS_HANDLE servicehandle = nullptr;
SERVICE_STATUS servicestatus = {};
bool slowstop = false;

DWORD WINAPI finishstop(LPVOID) {
    Sleep(slowstopms);
    servicestatus.dwCurrentState = SERVICE_STOPPED;
    SetServiceStatus(servicehandle, &servicestatus);
    return 0;
}

DWORD WINAPI servicecontrol(DWORD control, DWORD, LPVOID, LPVOID) {
    if (control == SERVICE_CONTROL_STOP && slowstop) {
        servicestatus.dwCurrentState = SERVICE_STOP_PENDING;
        servicestatus.dwControlsAccepted = 0;
        servicestatus.dwWaitHint = 2 * slowstopms;
        SetServiceStatus(servicehandle, &servicestatus);
        CloseHandle(CreateThread(nullptr, 0, finishstop, nullptr, 0, nullptr));
    } else if (control == SERVICE_CONTROL_STOP) {
        servicestatus.dwCurrentState = SERVICE_STOPPED;
        SetServiceStatus(servicehandle, &servicestatus);
    }
    return NO_ERROR;
}

void WINAPI servicemain(DWORD, LPWSTR* arguments) {
    slowstop = std::wstring(arguments[0]).find(L"SlowStop") != std::wstring::npos;
    servicehandle = RegisterServiceCtrlHandlerExW(arguments[0], servicecontrol, nullptr);
    servicestatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    servicestatus.dwCurrentState = SERVICE_RUNNING;
    servicestatus.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    SetServiceStatus(servicehandle, &servicestatus);
}

const bool servicemode = [] {
    int count = 0;
    wren::townedlocal<LPWSTR*> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (arguments && count == 3 && std::wstring(arguments.get()[1]) == serviceswitch) {
        SERVICE_TABLE_ENTRYW table[] = {{arguments.get()[2], servicemain}, {nullptr, nullptr}};
        StartServiceCtrlDispatcherW(table);
        ExitProcess(0);
    }
    return false;
}();

std::wstring ownprogram() {
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return buffer;
}

const std::vector<HKEY> roots = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT};

}  // namespace

tinstallation::tinstallation(const std::string& name)
    : id(name),
      exename("wrenut" + name + ".exe"),
      productname("Orvella UT " + name),
      installfolder(shellfolder(CSIDL_PROGRAM_FILES) + L"\\Quenlar UT\\" + widen(name)),
      startmenufolder(L"\\Quenlar\\Orvella UT " + widen(name)),
      settingsfolder("Orvella UT " + name),
      extension(".qpk" + name),
      classname(wren::associationclass),
      sandbox(shellfolder(CSIDL_COMMON_APPDATA) + L"\\wrenut " + widen(name)),
      desktoplink(sandbox + L"\\Desktop\\Orvella UT " + widen(name) + L".lnk") {}

tinstallation::~tinstallation() {
    for (const std::wstring& path : ownpaths()) removetree(path);
    for (const std::wstring& path : neighbourpaths()) removetree(path.substr(0, path.find_last_of(L'\\')));
    removetree(sandbox);
    RemoveDirectoryW((programs() + L"\\Quenlar").c_str());
    RemoveDirectoryW((shellfolder(CSIDL_PROGRAM_FILES) + L"\\Quenlar UT").c_str());
    for (HKEY root : roots) {
        for (const std::string& key : ownkeys(root)) deletetree(root, key);
        for (const std::string& key : neighbourkeys(root)) deletetree(root, key);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, "software\\Quenlar");
    for (const std::string& name : services) removeservice(name);
}

std::wstring tinstallation::programs() { return shellfolder(CSIDL_PROGRAMS); }
std::wstring tinstallation::appdata() { return shellfolder(CSIDL_APPDATA); }
std::wstring tinstallation::settingspath() const { return appdata() + L"\\" + widen(settingsfolder); }
std::wstring tinstallation::startmenulink() const {
    return shellfolder(CSIDL_STARTMENU) + L"\\" + widen(productname) + L".lnk";
}

std::vector<std::string> tinstallation::ownkeys(HKEY root) const {
    if (root == HKEY_LOCAL_MACHINE) return {apppathskey(), uninstallkeys + productname};
    if (root == HKEY_CURRENT_USER) return {runkeys + exename, "software\\Quenlar\\Orvella UT " + id};
    return {extension, classname};
}

std::vector<std::string> tinstallation::neighbourkeys(HKEY root) const {
    if (root == HKEY_LOCAL_MACHINE) return {apppaths + "other" + id + ".exe", uninstallkeys + "Other UT " + id};
    if (root == HKEY_CURRENT_USER) return {runkeys + "other" + id + ".exe", "software\\Quenlar\\Other UT " + id};
    return {".other" + id, "Other.QPK" + id};
}

std::vector<std::wstring> tinstallation::ownpaths() const {
    return {installfolder, programs() + startmenufolder, settingspath(), desktoplink, startmenulink()};
}

std::vector<std::wstring> tinstallation::neighbourpaths() const {
    return {shellfolder(CSIDL_PROGRAM_FILES) + L"\\Quenlar UT\\Other " + widen(id) + L"\\other.exe",
            programs() + L"\\Quenlar\\Other UT " + widen(id) + L"\\Other.lnk",
            appdata() + L"\\Other UT " + widen(id) + L"\\settings.ini",
            sandbox + L"\\Desktop\\Other UT " + widen(id) + L".lnk"};
}

void tinstallation::plant() {
    // The desktop shortcut lives in a folder of the test: the desktop of a
    // Wine prefix is often a link to the Linux home folder.
    const std::string key = apppathskey();
    setvalue(HKEY_LOCAL_MACHINE, key, "", wren::toansi(installfolder) + "\\" + exename);
    setvalue(HKEY_LOCAL_MACHINE, key, "Path", wren::encodewide(installfolder));
    setvalue(HKEY_LOCAL_MACHINE, key, "Displayname", productname);
    setvalue(HKEY_LOCAL_MACHINE, key, "Startpath", wren::encodewide(startmenufolder));
    setvalue(HKEY_LOCAL_MACHINE, key, "Desktop", wren::encodewide(desktoplink));
    setvalue(HKEY_LOCAL_MACHINE, key, "AppData", settingsfolder);
    setvalue(HKEY_CLASSES_ROOT, extension, "", classname);
    setvalue(HKEY_CLASSES_ROOT, classname, "", "Orvella backup");
    setvalue(HKEY_CLASSES_ROOT, classname + "\\shell\\open\\command", "", "\"x\" \"%1\"");
    setvalue(HKEY_LOCAL_MACHINE, key, "fileassociations", extension);
    for (std::size_t slot = 0; slot < services.size(); ++slot) {
        setvalue(HKEY_LOCAL_MACHINE, key, "service" + std::to_string(slot), "service.exe");
        setvalue(HKEY_LOCAL_MACHINE, key, "servicenames" + std::to_string(slot), services[slot]);
    }
    setvalue(HKEY_LOCAL_MACHINE, uninstallkeys + productname, "DisplayName", productname);
    setvalue(HKEY_LOCAL_MACHINE, uninstallkeys + productname, "UninstallString", "wrenui.exe -ui " + exename);
    setvalue(HKEY_CURRENT_USER, runkeys + exename, "", "start");
    setvalue(HKEY_CURRENT_USER, "software\\Quenlar\\Orvella UT " + id + "\\Window", "Left", "10");
    writefile(installfolder + L"\\" + widen(exename));
    writefile(installfolder + L"\\data\\readme.txt");
    writefile(programs() + startmenufolder + L"\\Orvella.lnk");
    writefile(settingspath() + L"\\settings.ini");
    writefile(desktoplink);
    writefile(startmenulink());

    for (HKEY root : roots)
        for (const std::string& other : neighbourkeys(root)) setvalue(root, other, "Neighbour", "stays");
    for (const std::wstring& path : neighbourpaths()) writefile(path);
}

wren::tsetupconfig tinstallation::config() const {
    wren::tsetupconfig c = {};
    c.exename.assign(exename);
    c.productname.assign(productname);
    wren::setarraytext(c.startmenufolder, std::u16string(startmenufolder.begin(), startmenufolder.end()));
    c.settingsfolder.assign(settingsfolder);
    return c;
}

bool tinstallation::run(ttestform& form) const { return wren::uninstallproduct(form, config(), installfolder); }

void tinstallation::expectremoved() const {
    for (HKEY root : roots)
        for (const std::string& key : ownkeys(root)) EXPECT_FALSE(keyexists(root, key)) << key;
    for (const std::wstring& path : ownpaths()) EXPECT_FALSE(pathexists(path)) << path;
}

void tinstallation::expectneighbours() const {
    for (HKEY root : roots)
        for (const std::string& key : neighbourkeys(root)) EXPECT_TRUE(valueexists(root, key, "Neighbour")) << key;
    for (const std::wstring& path : neighbourpaths()) EXPECT_TRUE(pathexists(path)) << path;
}

bool createservice(const std::string& name, bool start, const std::wstring& folder) {
    wren::townedservice manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return false;
    std::wstring program = ownprogram();
    if (!folder.empty()) {
        createfolders(folder);
        const std::wstring copy = folder + L"\\service-" + widen(name) + L".exe";
        if (!CopyFileW(program.c_str(), copy.c_str(), FALSE)) return false;
        program = copy;
    }
    const std::wstring command = L"\"" + program + L"\" " + serviceswitch + L" " + widen(name);
    wren::townedservice service(CreateServiceW(manager.get(), widen(name).c_str(), widen(name).c_str(),
                                               SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                               SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
    bool ok = service.isopen();
    if (ok && start) {
        ok = StartServiceW(service.get(), 0, nullptr) != FALSE;
        SERVICE_STATUS status = {};
        for (int i = 0; ok && i < 200; ++i) {
            QueryServiceStatus(service.get(), &status);
            if (status.dwCurrentState == SERVICE_RUNNING) break;
            Sleep(25);
        }
        ok = ok && status.dwCurrentState == SERVICE_RUNNING;
    }
    return ok;
}

DWORD servicestate(const std::string& name) {
    wren::townedservice manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    wren::townedservice service(OpenServiceW(manager.get(), widen(name).c_str(), SERVICE_QUERY_STATUS));
    SERVICE_STATUS status = {};
    if (service) QueryServiceStatus(service.get(), &status);
    return !service ? 0 : status.dwCurrentState ? status.dwCurrentState : SERVICE_STOPPED;
}

bool servicegone(const std::string& name, DWORD milliseconds) {
    // A service deleted while it stops disappears once it has stopped.
    const DWORD start = GetTickCount();
    while (servicestate(name) != 0) {
        if (GetTickCount() - start > milliseconds) return false;
        Sleep(20);
    }
    return true;
}

void removeservice(const std::string& name) {
    wren::townedservice manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    wren::townedservice service(OpenServiceW(manager.get(), widen(name).c_str(), SERVICE_ALL_ACCESS));
    if (service) {
        SERVICE_STATUS status = {};
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        DeleteService(service.get());
    }
}

namespace {

template <typename F>
F netfunction(const char* name) {
    HMODULE library = LoadLibraryW(L"netapi32.dll");
    return library ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

}  // namespace

bool accountexists(const wchar_t* name) {
    using getinfo = NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE*);
    using freebuffer = NET_API_STATUS(WINAPI*)(LPVOID);
    auto get = netfunction<getinfo>("NetUserGetInfo");
    auto release = netfunction<freebuffer>("NetApiBufferFree");
    if (!get || !release) return false;
    LPBYTE info = nullptr;
    NET_API_STATUS status = get(nullptr, name, 0, &info);
    if (info) release(info);
    return status == NERR_Success;
}

bool addaccount(const wchar_t* name) {
    using useradd = NET_API_STATUS(WINAPI*)(LPCWSTR, DWORD, LPBYTE, LPDWORD);
    auto add = netfunction<useradd>("NetUserAdd");
    if (!add) return false;
    USER_INFO_1 info = {};
    info.usri1_name = const_cast<wchar_t*>(name);
    info.usri1_password = const_cast<wchar_t*>(L"Tk4!pw9z");
    info.usri1_priv = USER_PRIV_USER;
    info.usri1_flags = UF_SCRIPT;
    NET_API_STATUS status = add(nullptr, 1, reinterpret_cast<LPBYTE>(&info), nullptr);
    return status == NERR_Success || status == NERR_UserExists;
}

}  // namespace uninstalltest
