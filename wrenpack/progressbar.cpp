#include "wrenpack/progressbar.h"

#include <cstdio>
#include <unistd.h>

namespace wren {

tprogressbar::tprogressbar(std::string label) : label_(std::move(label)), enabled_(isatty(STDERR_FILENO) != 0) {}

tprogressbar::~tprogressbar() { finish(); }

void tprogressbar::update(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    int permille = total == 0 ? 1000 : static_cast<int>(done >= total ? 1000 : done * 1000 / total);
    if (permille == shown_) return;
    shown_ = permille;
    constexpr int width = 40;
    int filled = permille * width / 1000;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled, "########################################",
                 width - filled, "", permille / 10);
    std::fflush(stderr);
}

void tprogressbar::finish() {
    if (enabled_ && shown_ >= 0) std::fprintf(stderr, "\n");
    shown_ = -1;
    enabled_ = false;
}

}  // namespace wren
