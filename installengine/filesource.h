// The setup file as a byte source for the portable archive reader.
#pragma once

#include "cmfunit/files.h"
#include "setupdata/bytesource.h"

namespace wren {

class tfilesource : public tbytesource {
public:
    explicit tfilesource(tfilehandle& file) : file_(file) {}
    std::int64_t size() override { return filesize(file_); }
    std::size_t readat(std::int64_t pos, void* buffer, std::size_t n) override;

private:
    tfilehandle& file_;
};

}  // namespace wren
