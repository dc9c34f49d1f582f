// A one-line progress bar on stderr: the bytes done of the total, the rate
// and the current file. Drawn only when stderr is a terminal and the run
// lasts longer than half a second; redrawn only when what it shows changes,
// at most ten times a second; it ends at 100 %. WRENPACK_PROGRESS=always
// draws it on any stderr from the start, WRENPACK_PROGRESS=never not at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace wren {

class tprogressbar {
public:
    tprogressbar(std::string label, std::uint64_t total);
    ~tprogressbar();
    tprogressbar(const tprogressbar&) = delete;
    tprogressbar& operator=(const tprogressbar&) = delete;

    void settotal(std::uint64_t total) { total_ = total; }
    void setfile(const std::string& name);
    // done of the total bytes are done.
    void update(std::uint64_t done);
    // Clears the line before a message is printed; the next update redraws.
    void clear();
    // Shows everything done and ends the line, when the bar was drawn.
    void finish();

private:
    using tclock = std::chrono::steady_clock;
    void draw(bool final);

    std::string label_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::string file_;
    bool terminal_;            // the bar may be drawn at all
    bool always_;              // drawn from the start, whatever stderr is
    bool drawn_ = false;       // the bar has been shown at least once
    bool onscreen_ = false;    // its line is on the screen now
    tclock::time_point start_;
    tclock::time_point last_;
    std::string line_;         // what is on the screen
};

}  // namespace wren
