// The product's Windows services: removed before an installation's files are
// replaced, created and started after them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installengine/regwriter.h"
#include "setupdata/records.h"

namespace wren {

// Stops and deletes the services of c when an earlier installation of the
// product is recorded (a "Displayname" under its App Paths key); waits 10
// seconds after every service deleted, with wait, which returns false when
// the installation is being stopped: then no further service is touched.
// Before a service is stopped, record(name) is called; a service it
// returns false for is left alone. The names of the services deleted.
std::vector<std::string> removepreviousservices(const tsetupconfig& c,
                                                const std::function<bool(unsigned long)>& wait,
                                                const std::function<bool(const std::string&)>& record);

// Creates every service of c (up to the first empty slot) as an automatic
// service running the quoted program below destfolder, starts those created,
// and records each slot's "service"/"servicenames" values under apppathskey.
// The service "OrvellaService" of a product whose program name begins with
// "Orvella" runs (on Windows 5.2 and later) under the local account
// ".\Orvella", created or updated here with a fresh password; every other
// service runs as "LocalSystem".
void installservices(const tsetupconfig& c, const std::wstring& destfolder, tregwriter& registry,
                     const std::string& apppathskey);

}  // namespace wren
