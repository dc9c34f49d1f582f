// Service control helpers; each opens and closes its own handles and reports
// success only. A helper that gives false leaves the reason in lastfailure()
// (failure.h); a missing service is OpenService's 1060.
#pragma once

#include <cstdint>
#include <string>

namespace wren {

bool servicerunning(const std::string& name);
bool servicestart(const std::string& name);
bool servicestop(const std::string& name);
// Waits until the service reports itself stopped, or is gone, for at most
// limit milliseconds; false (and logged) when it is still stopping then.
bool servicewaitstopped(const std::string& name, std::uint32_t limit);
// password may be empty (no password).
bool servicecreate(const std::string& name, const std::wstring& program, const char* account,
                   const wchar_t* password);
bool servicedelete(const std::string& name);
// The command line the service manager starts the service with (program and
// arguments); empty when the service does not exist or cannot be asked.
std::wstring servicecommandline(const std::string& name);

// What the service manager holds of a service, as QueryServiceConfig gives it.
struct tserviceconfig {
    std::wstring displayname;
    std::wstring program;  // the command line
    std::wstring account;  // "LocalSystem" or empty: the local system account
    std::uint32_t servicetype = 0;
    std::uint32_t starttype = 0;
};
bool servicequeryconfig(const std::string& name, tserviceconfig& config);
// What servicecreate gives a service: a process of its own, started with the
// system, under account (8-bit; empty: the local system account).
tserviceconfig autostartservice(const std::wstring& program, const std::string& account);
// Creates the service with config; password may be empty (no password).
bool servicecreateas(const std::string& name, const tserviceconfig& config, const std::wstring& password);

}  // namespace wren
