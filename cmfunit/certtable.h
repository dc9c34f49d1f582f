// Where the signature block of an executable file starts.
#pragma once

#include <cstdint>
#include <string>

namespace wren {

// File offset of the certificate table named by the executable's own header:
// 0 when it names none, -1 when the file is not an executable image or cannot
// be opened. The file is opened read-only, sharing reading and writing.
std::int64_t certtableoffset(const std::wstring& path);

}  // namespace wren
