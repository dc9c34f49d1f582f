/* The Windows half of scripts/snapshot.sh, run under Wine:
 *
 *   snapshot-windows services   lists every service, one a line:
 *                               name, state (4: running), program; tab-separated
 *   snapshot-windows display    opens and closes a window, so that Wine
 *                               registers the session's display devices
 *                               before the first snapshot
 *
 * Exit code 0 on success; a failure is named on stderr. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char *what) {
    fprintf(stderr, "snapshot-windows: %s (error %lu)\n", what, GetLastError());
    return 1;
}

/* Prints a UTF-16 text as UTF-8. */
static void printwide(const wchar_t *text) {
    char buffer[4096];
    if (!text || !WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL)) buffer[0] = '\0';
    fputs(buffer, stdout);
}

/* The program of a service, printed; nothing when it cannot be read. */
static void printprogram(SC_HANDLE manager, const wchar_t *name) {
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_CONFIG);
    DWORD size = 0;
    QUERY_SERVICE_CONFIGW *config;
    if (!service) return;
    QueryServiceConfigW(service, NULL, 0, &size);
    config = malloc(size + 16);
    if (config && QueryServiceConfigW(service, config, size + 16, &size)) printwide(config->lpBinaryPathName);
    free(config);
    CloseServiceHandle(service);
}

static int services(void) {
    const DWORD types = SERVICE_WIN32 | SERVICE_DRIVER;
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
    DWORD needed = 0, count = 0, resume = 0, i;
    BYTE *buffer;
    int status = 0;
    if (!manager) return fail("no service manager");
    EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, types, SERVICE_STATE_ALL, NULL, 0, &needed, &count, &resume,
                          NULL);
    /* Room for services added between the two calls. */
    needed += 4096;
    buffer = malloc(needed);
    resume = 0;
    if (!buffer || !EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, types, SERVICE_STATE_ALL, buffer, needed,
                                          &needed, &count, &resume, NULL)) {
        status = fail("the services cannot be listed");
    } else {
        const ENUM_SERVICE_STATUS_PROCESSW *entries = (const ENUM_SERVICE_STATUS_PROCESSW *)buffer;
        for (i = 0; i < count; ++i) {
            printwide(entries[i].lpServiceName);
            printf("\t%lu\t", entries[i].ServiceStatusProcess.dwCurrentState);
            printprogram(manager, entries[i].lpServiceName);
            putchar('\n');
        }
    }
    free(buffer);
    CloseServiceHandle(manager);
    return status;
}

static int display(void) {
    HWND window = CreateWindowExW(0, L"STATIC", L"snapshot", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                                  GetModuleHandleW(NULL), NULL);
    DISPLAY_DEVICEW device;
    MSG message;
    DWORD start;
    if (!window) return fail("no window");
    ShowWindow(window, SW_SHOW);
    memset(&device, 0, sizeof device);
    device.cb = sizeof device;
    EnumDisplayDevicesW(NULL, 0, &device, 0);
    /* Let the window be drawn: Wine finishes setting up the display then. */
    start = GetTickCount();
    while (GetTickCount() - start < 1000) {
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(20);
    }
    DestroyWindow(window);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "services") == 0) return services();
    if (argc == 2 && strcmp(argv[1], "display") == 0) return display();
    fprintf(stderr, "usage: snapshot-windows services | display\n");
    return 2;
}
