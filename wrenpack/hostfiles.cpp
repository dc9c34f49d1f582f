#include "wrenpack/hostfiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wren {

std::string unreadablereason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    // A pipe or device would block or give no file to seek in.
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

namespace {

// The temporary file that a signal handler removes: one at a time.
char pendingpath[4096];
volatile std::sig_atomic_t pending = 0;

constexpr int cleanupsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
struct sigaction previous[std::size(cleanupsignals)];
struct sigaction previousxfsz;

extern "C" void removependingandexit(int signal) {
    if (pending) ::unlink(pendingpath);
    pending = 0;
    // Die of the same signal, so that the caller sees what happened.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void watch(const std::string& temporary) {
    std::size_t n = std::min(temporary.size(), sizeof pendingpath - 1);
    std::memcpy(pendingpath, temporary.data(), n);
    pendingpath[n] = '\0';
    pending = 1;
    struct sigaction action {};
    action.sa_handler = removependingandexit;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(cleanupsignals); ++i) {
        sigaction(cleanupsignals[i], nullptr, &previous[i]);
        // A signal the caller ignores (nohup, a background job's Ctrl-C) stays ignored.
        if (previous[i].sa_handler != SIG_IGN) sigaction(cleanupsignals[i], &action, nullptr);
    }
    // A file-size limit then fails the write (EFBIG) instead of killing the
    // process before it could clean up.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previousxfsz);
}

void unwatch() {
    pending = 0;
    for (std::size_t i = 0; i < std::size(cleanupsignals); ++i) sigaction(cleanupsignals[i], &previous[i], nullptr);
    sigaction(SIGXFSZ, &previousxfsz, nullptr);
}

}  // namespace

tsafeoutput::~tsafeoutput() { discard(); }

bool tsafeoutput::open(const std::string& target, std::string& error) {
    discard();
    std::error_code ec;
    fs::path path(target);
    // A link stays a link: the file it points to is the one replaced.
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::canonical(path, ec);
        if (!ec) path = resolved;
    }
    if (fs::is_directory(path, ec)) {
        error = "is a folder, not a file";
        return false;
    }
    fs::path folder = path.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    std::string pattern = (folder / ("." + path.filename().string() + ".wrenpack-XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot create a file in " + (folder.empty() ? std::string(".") : folder.string()) + ": " +
                std::strerror(errno);
        return false;
    }
    temporary_ = pattern;
    target_ = path.string();
    watch(temporary_);
    // The permissions a plain new file would get, not mkstemp's owner-only.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error = std::strerror(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool tsafeoutput::commit(std::string& error) {
    if (!file_) {
        error = "nothing was written";
        return false;
    }
    int saved = 0;
    if (std::fflush(file_) != 0 || ::fsync(fileno(file_)) != 0) saved = errno;
    if (std::fclose(file_) != 0 && saved == 0) saved = errno;
    file_ = nullptr;
    if (saved != 0) {
        error = std::strerror(saved);
        discard();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = std::string("cannot replace it: ") + std::strerror(errno);
        discard();
        return false;
    }
    unwatch();
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    fs::path folder = fs::path(target_).parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void tsafeoutput::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        unwatch();
    }
    temporary_.clear();
}

}  // namespace wren
