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
    // When set, called by the install engine on its own thread before it
    // reads each chunk of a file, so that a test can act at a known point of
    // an extraction (ask for a pause there).
    void (*chunkstarting)() = nullptr;
};

extern ttestseams testseams;

// Sleep of the given milliseconds, scaled by testseams.waitscale.
void fixedwait(unsigned long milliseconds);
// The same wait, cut short when the event wake (a kernel event handle) is
// signalled; false when it was.
bool fixedwait(unsigned long milliseconds, void* wake);

}  // namespace wren
