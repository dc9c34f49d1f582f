// An open tfilehandle as a byte source for the portable setup-data readers.
#pragma once

#include "cmfunit/files.h"
#include "setupdata/bytesource.h"

namespace wren {

class thandlesource : public tbytesource {
public:
    explicit thandlesource(tfilehandle& file) : file_(file) {}
    std::int64_t size() override { return filesize(file_); }
    std::size_t readat(std::int64_t pos, void* buffer, std::size_t n) override;

private:
    tfilehandle& file_;
};

}  // namespace wren
