#include "cmfunit/log.h"

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

// Opened once before any other thread logs, closed after they have ended.
townedfile logfile;

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &out[0], length, nullptr, nullptr);
    return out;
}

}  // namespace

bool openlog(const std::wstring& path) {
    // Append access only: every write lands at the end, whole.
    logfile.attach(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (logfile.get() == INVALID_HANDLE_VALUE) logfile.detach();
    return logging();
}

void closelog() { logfile.close(); }

bool logging() { return logfile.isopen(); }

void logevent(const std::wstring& text) {
    if (!logging()) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[40];
    const int length = wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u  ", now.wYear, now.wMonth, now.wDay,
                                 now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::string line(stamp, static_cast<std::size_t>(length));
    line += utf8(text);
    line += "\r\n";
    DWORD written = 0;
    WriteFile(logfile.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void logansi(const std::string& text) {
    if (logging()) logevent(fromansi(text));
}

std::wstring failuredescription() {
    const tfailure failure = lastfailure();
    if (failure.code == 0 && failure.call == tcall::none) return {};
    std::wstring text = fromansi(callname(failure.call)) + L" failed with error " +
                        fromansi(inttotext(failure.code));
    const std::wstring system = failuretext(failure.code);
    return system.empty() ? text : text + L": " + system;
}

void logfailure(const std::wstring& text) {
    if (!logging()) return;
    const std::wstring failure = failuredescription();
    logevent(failure.empty() ? text : text + L": " + failure);
}

const wchar_t* rootname(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
    if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
    return L"HKEY";
}

}  // namespace wren
