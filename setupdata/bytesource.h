// Random-access reading of a setup file, so that the record search and the
// archive reader serve the installer (Win32 handles) and the tool (stdio) alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wren {

class tbytesource {
public:
    virtual ~tbytesource() = default;
    // Size of the whole file in bytes.
    virtual std::int64_t size() = 0;
    // Reads up to n bytes at pos; returns how many arrived (0 for a negative
    // or unreachable position).
    virtual std::size_t readat(std::int64_t pos, void* buffer, std::size_t n) = 0;
};

// A tbytesource over a stdio file, for the portable tool and native tests.
class tstdiosource : public tbytesource {
public:
    tstdiosource() = default;
    ~tstdiosource() override;
    tstdiosource(const tstdiosource&) = delete;
    tstdiosource& operator=(const tstdiosource&) = delete;

    bool open(const std::string& path);
    bool isopen() const { return file_ != nullptr; }
    std::int64_t size() override;
    std::size_t readat(std::int64_t pos, void* buffer, std::size_t n) override;

private:
    std::FILE* file_ = nullptr;
};

// A tbytesource over bytes in memory (tests, fuzzers).
class tmemorysource : public tbytesource {
public:
    tmemorysource(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::int64_t size() override { return static_cast<std::int64_t>(size_); }
    std::size_t readat(std::int64_t pos, void* buffer, std::size_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// A tbytesource over pieces of a file that are held in memory at their
// positions, for a writer that still has them at hand. A read runs on
// through adjacent pieces and comes back short at a gap.
class tpiecesource : public tbytesource {
public:
    // The piece must stay alive while the source is used.
    void add(std::int64_t position, const void* data, std::size_t size);
    std::int64_t size() override { return end_; }
    std::size_t readat(std::int64_t pos, void* buffer, std::size_t n) override;

private:
    struct tpiece {
        std::int64_t position;
        const unsigned char* data;
        std::size_t size;
    };
    std::vector<tpiece> pieces_;
    std::int64_t end_ = 0;
};

}  // namespace wren
