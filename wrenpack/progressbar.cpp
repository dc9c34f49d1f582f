/*
 * Draws a one-line progress bar on stderr and rewrites it in place with a carriage return and
 * erase-to-end. The constructor decides from WRENPACK_PROGRESS and from whether stderr is a
 * terminal whether anything is drawn. setfile and update store the new state and call draw, which
 * throttles output. clear erases the line so other output can follow, and finish, which the
 * destructor also calls, draws a last full line with a newline and then turns drawing off.
 */
#include "wrenpack/progressbar.h"

#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wren {
namespace {

// The first draw waits half a second, so short jobs show no bar; after that the line is rewritten
// at most ten times a second.
constexpr auto firstdraw = std::chrono::milliseconds(500);
constexpr auto redraw = std::chrono::milliseconds(100);

// Divides by 1024 up to TiB, showing bytes as whole numbers and larger units with one decimal. For
// example, 1536 gives "1.5 KiB".
std::string amount(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) bytes /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

int terminalwidth() {
    struct winsize size {};
    // The terminal's width is used only when it is at least 40 columns.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) return size.ws_col;
    // No terminal (WRENPACK_PROGRESS=always into a log): COLUMNS, else 80.
    const char* columns = std::getenv("COLUMNS");
    const int width = columns ? std::atoi(columns) : 0;
    return width >= 40 ? width : 80;
}

// The last columns of a name that is too long, behind "...".
std::string tail(const std::string& text, std::size_t columns) {
    std::size_t count = 0;  // characters, not bytes
    // Counts code points by skipping UTF-8 continuation bytes.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    if (count <= columns) return text;
    // Keeps columns - 3 characters for the "..." prefix. For example, 10 characters shown in 8
    // columns gives skip = 5, leaving the last 5 characters after "...".
    const std::size_t skip = count - (columns - 3);
    std::size_t seen = 0, i = 0;
    // Stops on a lead byte, so the cut never splits a multi-byte character.
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == skip) break;
        ++seen;
    }
    return "..." + text.substr(i);
}

}  // namespace

tprogressbar::tprogressbar(std::string label, std::uint64_t total)
    : label_(std::move(label)), total_(total), start_(tclock::now()) {
    // WRENPACK_PROGRESS=always draws on any stderr from the start (for logs
    // that keep it), never draws nothing.
    const char* mode = std::getenv("WRENPACK_PROGRESS");
    const std::string setting = mode ? mode : "";
    always_ = setting == "always";
    // When terminal_ is false, draw returns at once and nothing is ever printed.
    terminal_ = always_ || (setting != "never" && isatty(STDERR_FILENO) != 0);
}

tprogressbar::~tprogressbar() { finish(); }

void tprogressbar::setfile(const std::string& name) {
    file_ = name;
    draw(false);
}

void tprogressbar::update(std::uint64_t done) {
    done_ = done;
    draw(false);
}

void tprogressbar::clear() {
    if (!onscreen_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    onscreen_ = false;
    // Resetting line_ keeps the next draw from being skipped as identical to the erased line.
    line_.clear();
}

void tprogressbar::finish() {
    if (drawn_) {
        done_ = total_;
        file_.clear();
        draw(true);
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    // terminal_ is turned off here, so later calls draw nothing, and a second finish prints no
    // extra newline.
    drawn_ = onscreen_ = false;
    terminal_ = false;
}

void tprogressbar::draw(bool final) {
    if (!terminal_) return;
    const auto now = tclock::now();
    // A final draw always happens. Other draws wait for firstdraw unless the mode is always, and
    // while a line is on screen they wait redraw since the last one.
    if (!final && ((!always_ && now - start_ < firstdraw) || (onscreen_ && now - last_ < redraw))) return;

    // done is clamped to total, and a total of 0 counts as 100%. At 50%, filled = 50 × 24 / 100 =
    // 12 of 24 cells.
    const std::uint64_t done = done_ < total_ ? done_ : total_;
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    constexpr int width = 24;
    const int filled = percent * width / 100;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = label_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(width - filled), ' ') + "] ";
    char number[16];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    line += number;
    line += "  " + amount(static_cast<double>(done)) + " of " + amount(static_cast<double>(total_));
    if (seconds > 0) line += "  " + amount(static_cast<double>(done) / seconds) + "/s";
    if (!file_.empty()) {
        // Leaves the terminal's last column and two separator columns free, and the file name is
        // shown only when at least 8 columns remain.
        const int room = terminalwidth() - 1 - static_cast<int>(line.size()) - 2;
        if (room >= 8) line += "  " + tail(file_, static_cast<std::size_t>(room));
    }
    // An unchanged line is not rewritten, and last_ is not updated either.
    if (onscreen_ && line == line_) return;
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    line_ = line;
    last_ = now;
    drawn_ = onscreen_ = true;
}

}  // namespace wren
