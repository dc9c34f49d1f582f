// One installation or uninstallation of a product at a time: a named mutex
// per product, taken at start-up and held until the program ends.
#pragma once

#include <string>

#include "cmfunit/handles.h"

namespace wren {

class tproductlock {
public:
    // Takes the lock of the product whose program is exename. False when
    // another run holds it; when the system offers no mutex at all the run
    // goes on unguarded (true).
    bool take(const std::string& exename);

private:
    townedhandle mutexes_[2];  // the main and the bundle product
    std::wstring names_[2];
    int count_ = 0;
};

}  // namespace wren
