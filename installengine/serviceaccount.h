// The local account some services run under, and its password. Every
// routine that fails leaves the reason in lastfailure() (failure.h).
#pragma once

#include <string>

#include "cmfunit/services.h"

namespace wren {

// A fresh password from the system's cryptographic random source: 24
// characters with upper and lower case letters, digits and symbols. Empty
// when the system offers no such source. Never stored or shown; callers wipe
// it (wipetext) when done.
std::string makeaccountpassword();
void wipetext(std::string& text);

// Creates the local user account with password, adds it to the local
// "Administrators" group and grants it its rights. When the account exists
// already, only its password is set to password (so that services logging on
// with it still can) and the result is false, as for every other failure.
bool createserviceaccount(const std::string& user, const std::string& password);

// Grants the account "SeTcbPrivilege", "SeServiceLogonRight" and
// "SeDenyInteractiveLogonRight" in the local security policy.
bool grantlogonrights(const std::string& user);

// Creates the service account with password (createserviceaccount) and the
// service name with config under it. An empty password (none could be made)
// creates neither and is logged: no service runs under a guessable password.
bool createaccountservice(const std::string& name, const tserviceconfig& config, const std::string& password);

}  // namespace wren
