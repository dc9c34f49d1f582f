// The maker's files on this machine: why one cannot be read, and writing a
// file so that an interrupted write never leaves a cut-off file behind.
#pragma once

#include <cstdio>
#include <string>

namespace wren {

// Why path cannot be read as a file ("is a folder", "no such file", the
// system's reason); empty when it can.
std::string unreadablereason(const std::string& path);

// A file written beside its target and renamed over it once complete and
// flushed to disk. Until commit the target stays as it was; a failure, an
// exception, Ctrl-C or termination removes the temporary file.
class tsafeoutput {
public:
    tsafeoutput() = default;
    ~tsafeoutput();
    tsafeoutput(const tsafeoutput&) = delete;
    tsafeoutput& operator=(const tsafeoutput&) = delete;

    // Creates the target's folder when missing and the temporary file in it.
    // On failure error says why (without the target's name).
    bool open(const std::string& target, std::string& error);
    std::FILE* file() const { return file_; }
    // Flushes, syncs and renames over the target. On failure error says why
    // and the temporary file is gone.
    bool commit(std::string& error);
    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace wren
