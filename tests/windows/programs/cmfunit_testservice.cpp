// A service for the service helper tests: reports itself running and stops
// when it is told to.
#include <windows.h>

namespace {

// Shared by servicemain, which sets both, and by the control handler, which reports through
// statushandle and signals stopevent.
SERVICE_STATUS_HANDLE statushandle = nullptr;
HANDLE stopevent = nullptr;

void report(DWORD state) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Only the running state advertises that a stop is accepted; the pending and stopped states
    // accept no controls.
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWaitHint = 2000;
    SetServiceStatus(statushandle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    if (code == SERVICE_CONTROL_STOP) {
        // Stop pending is reported before the event is set, and servicemain reports stopped once
        // its wait ends, so the manager sees the two states in that order.
        report(SERVICE_STOP_PENDING);
        SetEvent(stopevent);
    }
    return NO_ERROR;
}

void WINAPI servicemain(DWORD, LPWSTR*) {
    statushandle = RegisterServiceCtrlHandlerExW(L"", control, nullptr);
    if (!statushandle) return;
    // Manual reset and initially unset, so the wait below blocks until the control handler sets
    // it.
    stopevent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    report(SERVICE_RUNNING);
    WaitForSingleObject(stopevent, INFINITE);
    report(SERVICE_STOPPED);
}

}  // namespace

int main() {
    wchar_t name[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{name, servicemain}, {nullptr, nullptr}};
    // StartServiceCtrlDispatcherW blocks until the service ends; main returns 1 when the
    // dispatcher cannot start, as when the program is not run by the service manager.
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
