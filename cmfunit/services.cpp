#include "cmfunit/services.h"

#include <windows.h>

#include "cmfunit/strings.h"

namespace wren {
namespace {

// A service control manager or service handle, closed when it goes out of
// scope (the service before its manager, by declaration order).
class tservicehandle {
public:
    explicit tservicehandle(SC_HANDLE handle) : handle_(handle) {}
    ~tservicehandle() {
        if (handle_) CloseServiceHandle(handle_);
    }
    tservicehandle(const tservicehandle&) = delete;
    tservicehandle& operator=(const tservicehandle&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    SC_HANDLE get() const { return handle_; }

private:
    SC_HANDLE handle_;
};

constexpr DWORD managerconnect = SC_MANAGER_CONNECT;
constexpr DWORD managerall = SC_MANAGER_ALL_ACCESS;

}  // namespace

bool servicerunning(const std::string& name) {
    tservicehandle manager(OpenSCManagerA(nullptr, nullptr, managerconnect));
    if (!manager) return false;
    tservicehandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    if (!service) return false;
    SERVICE_STATUS status{};
    QueryServiceStatus(service.get(), &status);  // a failed query leaves the state 0
    return status.dwCurrentState == SERVICE_RUNNING;
}

bool servicestart(const std::string& name) {
    tservicehandle manager(OpenSCManagerA(nullptr, nullptr, managerall));
    if (!manager) return false;
    tservicehandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_START));
    if (!service) return false;
    return StartServiceA(service.get(), 0, nullptr) != 0;
}

bool servicestop(const std::string& name) {
    tservicehandle manager(OpenSCManagerA(nullptr, nullptr, managerall));
    if (!manager) return false;
    tservicehandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_STOP));
    if (!service) return false;
    SERVICE_STATUS status{};
    return ControlService(service.get(), SERVICE_CONTROL_STOP, &status) != 0;
}

bool servicecreate(const std::string& name, const std::wstring& program, const std::string& account,
                   const std::wstring& password) {
    tservicehandle manager(OpenSCManagerW(nullptr, nullptr, managerall));
    if (!manager) return false;
    const std::wstring widename = fromansi(name);
    const std::wstring wideaccount = fromansi(account);
    // No account name means the local system account.
    const wchar_t* startname = wideaccount.empty() ? nullptr : wideaccount.c_str();
    tservicehandle service(CreateServiceW(manager.get(), widename.c_str(), widename.c_str(), SERVICE_ALL_ACCESS,
                                          SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                          program.c_str(), nullptr, nullptr, nullptr, startname,
                                          password.c_str()));
    return static_cast<bool>(service);
}

bool servicedelete(const std::string& name) {
    tservicehandle manager(OpenSCManagerA(nullptr, nullptr, managerall));
    if (!manager) return false;
    tservicehandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service) return false;
    return DeleteService(service.get()) != 0;
}

}  // namespace wren
