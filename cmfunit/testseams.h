// Settings that tests change to force branches the test machine would not
// take by itself. The shipped program never changes them.
#pragma once

namespace wren {

struct ttestseams {
    // When set, osatleast50 and osatleast52 report these instead of asking
    // the system.
    bool forceversion = false;
    bool atleast50 = true;
    bool atleast52 = true;
    // Every fixed wait (Sleep) is multiplied by this; tests shorten them.
    double waitscale = 1.0;
    // When set, called with every service-account password the installer
    // makes, so that a test can look for it where it must never be (the
    // log).
    void (*passwordmade)(const char* password) = nullptr;
};

extern ttestseams testseams;

// Sleep of the given milliseconds, scaled by testseams.waitscale.
void fixedwait(unsigned long milliseconds);

}  // namespace wren
