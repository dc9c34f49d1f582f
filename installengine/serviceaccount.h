// The local account some services run under, and its password. Every
// routine that fails leaves the reason in lastfailure() (failure.h).
#pragma once

#include <string>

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

}  // namespace wren
