#include "cmfunit/certtable.h"

#include <windows.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/filesource.h"
#include "cmfunit/strings.h"
#include "setupdata/peheader.h"

namespace wren {

std::int64_t certtableoffset(const std::wstring& path) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    tfilehandle file;
    if (osatleast50())
        file.handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
    else
        file.handle = CreateFileA(toansi(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) return -1;
    thandlesource source(file);
    std::int64_t offset = certtableoffset(source);
    fileclose(file);
    return offset;
}

}  // namespace wren
