// The sample product's Windows service: it reports itself running to the
// service control manager and stops when told to. It does no other work.
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE statushandle = nullptr;
HANDLE stopevent = nullptr;
SERVICE_STATUS status{};

void report(DWORD state, DWORD waithint) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = NO_ERROR;
    status.dwWaitHint = waithint;
    SetServiceStatus(statushandle, &status);
}

DWORD WINAPI controlhandler(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        report(SERVICE_STOP_PENDING, 3000);
        SetEvent(stopevent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI servicemain(DWORD, LPWSTR* argv) {
    // An own-process service: the name it runs under is whatever it was
    // registered as.
    statushandle = RegisterServiceCtrlHandlerExW(argv && argv[0] ? argv[0] : L"", controlhandler, nullptr);
    if (!statushandle) return;
    stopevent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    report(SERVICE_START_PENDING, 3000);
    report(SERVICE_RUNNING, 0);
    WaitForSingleObject(stopevent, INFINITE);
    report(SERVICE_STOPPED, 0);
}

}  // namespace

int main() {
    wchar_t name[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{name, servicemain}, {nullptr, nullptr}};
    // Started by hand rather than by the service control manager: nothing to do.
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
