#include "cmfunit/services.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/log.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

constexpr DWORD managerconnect = SC_MANAGER_CONNECT;
constexpr DWORD managerall = SC_MANAGER_ALL_ACCESS;

// Opens the manager and one of its services with the access asked for;
// false, with the failure recorded, when the system refuses either. Callers
// declare the manager first, so that the service is closed before it.
bool openservice(townedservice& manager, townedservice& service, const std::string& name, DWORD manageraccess,
                 DWORD serviceaccess) {
    manager.attach(OpenSCManagerW(nullptr, nullptr, manageraccess));
    if (!manager) return failedcall(tcall::openscmanager);
    service.attach(OpenServiceW(manager.get(), fromansi(name).c_str(), serviceaccess));
    return service || failedcall(tcall::openservice);
}

// Writes what became of the service to the log and passes ok on.
bool logged(bool ok, const wchar_t* action, const std::string& name, const std::wstring& detail = {}) {
    std::wstring text = action;
    text.append(L": ").append(fromansi(name)).append(detail);
    if (ok)
        logevent(L"Service " + text);
    else
        logfailure(L"Service not " + text);
    return ok;
}

// Creates the service with config (its display name the service's name when
// config has none) and logs it, naming the program and the account, never
// the password.
bool createservice(const std::string& name, const tserviceconfig& config, const wchar_t* password) {
    const std::wstring detail = L" (" + config.program + L", account " +
                                (config.account.empty() ? L"LocalSystem" : config.account) + L")";
    townedservice manager(OpenSCManagerW(nullptr, nullptr, managerall));
    if (!manager) return logged(failedcall(tcall::openscmanager), L"created", name, detail);
    const std::wstring widename = fromansi(name);
    const std::wstring& display = config.displayname.empty() ? widename : config.displayname;
    // No account name means the local system account.
    const wchar_t* startname = config.account.empty() ? nullptr : config.account.c_str();
    townedservice service(CreateServiceW(manager.get(), widename.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                         config.servicetype, config.starttype, SERVICE_ERROR_NORMAL,
                                         config.program.c_str(), nullptr, nullptr, nullptr, startname, password));
    return logged(service || failedcall(tcall::createservice), L"created", name, detail);
}

}  // namespace

bool servicerunning(const std::string& name) {
    townedservice manager, service;
    if (!openservice(manager, service, name, managerconnect, SERVICE_QUERY_STATUS)) return false;
    SERVICE_STATUS status{};
    // A failed query leaves the state 0.
    checkcall(QueryServiceStatus(service.get(), &status), tcall::queryservicestatus);
    return status.dwCurrentState == SERVICE_RUNNING;
}

bool servicestart(const std::string& name) {
    townedservice manager, service;
    return logged(openservice(manager, service, name, managerall, SERVICE_START) &&
                      checkcall(StartServiceW(service.get(), 0, nullptr), tcall::startservice),
                  L"started", name);
}

bool servicestop(const std::string& name) {
    townedservice manager, service;
    SERVICE_STATUS status{};
    return logged(openservice(manager, service, name, managerall, SERVICE_STOP) &&
                      checkcall(ControlService(service.get(), SERVICE_CONTROL_STOP, &status), tcall::controlservice),
                  L"stopped", name);
}

bool servicewaitstopped(const std::string& name, std::uint32_t limit) {
    townedservice manager, service;
    if (!openservice(manager, service, name, managerconnect, SERVICE_QUERY_STATUS)) return true;  // gone
    const DWORD start = GetTickCount();
    for (;;) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status) || status.dwCurrentState == SERVICE_STOPPED) return true;
        if (GetTickCount() - start >= limit) return logged(false, L"stopped in time", name);
        Sleep(50);
    }
}

tserviceconfig autostartservice(const std::wstring& program, const std::string& account) {
    return {std::wstring(), program, fromansi(account), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START};
}

bool servicecreate(const std::string& name, const std::wstring& program, const char* account,
                   const wchar_t* password) {
    return createservice(name, autostartservice(program, account), password);
}

bool servicedelete(const std::string& name) {
    townedservice manager, service;
    return logged(openservice(manager, service, name, managerall, SERVICE_ALL_ACCESS) &&
                      checkcall(DeleteService(service.get()), tcall::deleteservice),
                  L"deleted", name);
}

std::wstring servicecommandline(const std::string& name) {
    tserviceconfig config;
    return servicequeryconfig(name, config) ? config.program : std::wstring();
}

bool servicequeryconfig(const std::string& name, tserviceconfig& result) {
    townedservice manager, service;
    if (!openservice(manager, service, name, managerconnect, SERVICE_QUERY_CONFIG)) return false;
    DWORD needed = 0;
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    if (needed == 0) return failedcall(tcall::queryserviceconfig);
    std::vector<std::uint8_t> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service.get(), config, needed, &needed)) return failedcall(tcall::queryserviceconfig);
    result.displayname = config->lpDisplayName ? config->lpDisplayName : L"";
    result.program = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    result.account = config->lpServiceStartName ? config->lpServiceStartName : L"";
    result.servicetype = config->dwServiceType;
    result.starttype = config->dwStartType;
    return true;
}

bool servicecreateas(const std::string& name, const tserviceconfig& config, const std::wstring& password) {
    return createservice(name, config, password.empty() ? nullptr : password.c_str());
}

}  // namespace wren
