// The product's Windows services: removed before an installation's files are
// replaced, created and started after them.
#pragma once

#include <string>

#include "installengine/regwriter.h"
#include "setupdata/records.h"

namespace wren {

// The removal of an earlier installation's services is an engine step,
// tinstallengine::removepreviousservices (installengine.h), defined in
// servicestep.cpp beside the creation.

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
