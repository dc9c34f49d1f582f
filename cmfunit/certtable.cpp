/*
 * Opens the named file read-only and hands it to the stream overload of certtableoffset, which
 * reads the executable header. The wide or the 8-bit open call is chosen by system version.
 */
#include "cmfunit/certtable.h"

#include <windows.h>

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/filesource.h"
#include "cmfunit/strings.h"
#include "setupdata/peheader.h"

namespace wren {

std::int64_t certtableoffset(const std::wstring& path) {
    // This share mode lets other processes keep reading and writing the file while its header is
    // read.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    tfilehandle file;
    file.handle.attach(osatleast50() ? CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr)
                                     : CreateFileA(toansi(path).c_str(), GENERIC_READ, share, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.handle) {
        failedcall(tcall::createfile);
        return -1;
    }
    thandlesource source(file);
    return certtableoffset(source);
}

}  // namespace wren
