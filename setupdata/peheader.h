// Where the certificate table (the signature block) of an executable starts.
#pragma once

#include <cstdint>

#include "setupdata/bytesource.h"

namespace wren {

// File offset of the certificate table as data-directory entry 4 of the
// executable's own header gives it: 0 when the header names none, -1 when the
// bytes are not an executable image. Reads PE32 and PE32+ headers.
std::int64_t certtableoffset(tbytesource& file);

}  // namespace wren
