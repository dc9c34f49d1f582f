#include "cmfunit/log.h"

#include <cstring>

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

// Opened once before any other thread logs, closed after they have ended.
townedfile logfile;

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

void logevent(const std::wstring& text) { logevent("", text); }

void logevent(const char* lead, const std::wstring& text) {
    if (!logging()) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The time stamp, the lead (ASCII is UTF-8 as it is), the text in UTF-8
    // and the line's end, made in one buffer and written with one call.
    const int size = static_cast<int>(text.size());
    const int converted =
        size == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    const int count = converted > 0 ? converted : 0;
    constexpr int stamproom = 44;  // the longest stamp wsprintfA can write, and its zero
    std::string line(static_cast<std::size_t>(stamproom + std::strlen(lead) + count + 2), '\0');
    const int length = wsprintfA(&line[0], "%04u-%02u-%02u %02u:%02u:%02u.%03u  %s", now.wYear, now.wMonth, now.wDay,
                                 now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, lead);
    if (count > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &line[length], count, nullptr, nullptr);
    line[length + count] = '\r';
    line[length + count + 1] = '\n';
    DWORD written = 0;
    WriteFile(logfile.get(), line.data(), static_cast<DWORD>(length + count + 2), &written, nullptr);
}

void logansi(const std::string& text) {
    if (logging()) logevent(fromansi(text));
}

void logansi(const char* text) {
    if (logging()) logevent(fromansi(text));
}

std::wstring failuredescription() {
    const tfailure failure = lastfailure();
    if (failure.code == 0 && failure.call == tcall::none) return {};
    // The call's name and the number are ASCII: one conversion for both.
    std::string narrow = callname(failure.call);
    narrow += " failed with error ";
    narrow += inttotext(failure.code);
    std::wstring text = fromansi(narrow);
    const std::wstring system = failuretext(failure.code);
    if (!system.empty()) text.append(L": ").append(system);
    return text;
}

void logfailure(const std::wstring& text) { logfailure("", text); }

void logfailure(const char* lead, const std::wstring& text) {
    if (!logging()) return;
    const std::wstring failure = failuredescription();
    logevent(lead, failure.empty() ? text : text + L": " + failure);
}

std::wstring keyname(HKEY root, const std::string& key) { return fromansi(ansikeyname(root, key)); }

std::string ansikeyname(HKEY root, const std::string& key) {
    // The root's name is ASCII: joined to the 8-bit key before one widening.
    const char* name = "HKEY";
    if (root == HKEY_LOCAL_MACHINE) name = "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER) name = "HKEY_CURRENT_USER";
    if (root == HKEY_CLASSES_ROOT) name = "HKEY_CLASSES_ROOT";
    std::string text = name;
    text += '\\';
    text += key;
    return text;
}

std::string ansivaluename(HKEY root, const std::string& key, const char* name) {
    std::string text = ansikeyname(root, key);
    text += '\\';
    text += *name ? name : "(default)";
    return text;
}

}  // namespace wren
