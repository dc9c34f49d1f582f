// What the install engine needs from the wizard form. The wizard implements
// it; the engine calls showprogress and installdone only on the GUI thread
// (through its thread's Notify and Synchronize; showprogress only with a
// value that differs from the one before) and reads config from its own thread
// without a lock, so the wizard leaves config unchanged once the engine runs.
#pragma once

#include "setupdata/records.h"

namespace wren {

class tinstallform {
public:
    // The configuration record in force for this installation.
    virtual const tsetupconfig& config() const = 0;
    // Sets the progress bar to percent (0..100).
    virtual void showprogress(int percent) = 0;
    // The engine's result: the form stores failed as its installfailed and
    // runs installcomplete. The reason of a failure is the engine's message.
    virtual void installdone(bool failed) = 0;

protected:
    ~tinstallform() = default;
};

}  // namespace wren
