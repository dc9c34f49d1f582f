// A one-line progress bar on stderr, shown only when stderr is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace wren {

class tprogressbar {
public:
    explicit tprogressbar(std::string label);
    ~tprogressbar();
    tprogressbar(const tprogressbar&) = delete;
    tprogressbar& operator=(const tprogressbar&) = delete;

    void update(std::uint64_t done, std::uint64_t total);
    void finish();

private:
    std::string label_;
    bool enabled_;
    int shown_ = -1;  // per mille last drawn
};

}  // namespace wren
