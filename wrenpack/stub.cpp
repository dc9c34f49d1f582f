/*
 * Loads and vets the installer stub. In turn, readstub rejects an unreadable path, a file whose
 * headers give no certificate-table answer, a signed file, a short read, a file whose manifest
 * lacks installerdescription, and a file that already carries setup data. manifestof pulls the
 * manifest bytes out of the in-memory image for that check.
 */
#include "wrenpack/stub.h"

#include "packer/peresources.h"
#include "setupdata/bytesource.h"
#include "setupdata/peheader.h"
#include "setupdata/setupdata.h"
#include "wrenpack/hostfiles.h"

namespace wren {

std::string manifestof(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    if (!findresource(bytes, 24, offset, size)) return {};
    // No text decoding is done, so readstub's search matches the description only as plain bytes
    // in the manifest.
    return std::string(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size));
}

bool readstub(const std::string& path, std::vector<std::uint8_t>& stub, std::string& error) {
    const std::string what =
        "a stub is this system's installer program (build/win32/setup/wrenlow.exe), whose manifest names it \"" +
        std::string(installerdescription) + "\"; the setup file is that program with the product behind it";
    std::string why = unreadablereason(path);
    if (!why.empty()) {
        error = why;
        return false;
    }
    tstdiosource file;
    if (!file.open(path)) {
        error = "cannot read the installer stub";
        return false;
    }
    // A negative offset means the headers are not those of a Windows program; a positive one means
    // a certificate table exists, so only zero lets the stub through.
    std::int64_t cert = certtableoffset(file);
    if (cert < 0) {
        error = "not a Windows program, so not an installer stub: " + what;
        return false;
    }
    if (cert > 0) {
        error = "the installer stub is signed; build from the unsigned stub and sign the setup file";
        return false;
    }
    // The whole file is read into stub before the manifest check, because manifestof works on the
    // byte image rather than the file.
    stub.resize(static_cast<std::size_t>(file.size()));
    if (file.readat(0, stub.data(), stub.size()) != stub.size()) {
        error = "cannot read the installer stub";
        return false;
    }
    if (manifestof(stub).find(installerdescription) == std::string::npos) {
        error = "a Windows program, but not this system's installer: " + what;
        return false;
    }
    tsetupdata data;
    // The search starts at offset 0 since, by this point, the stub has no certificate table to
    // skip.
    if (findsetupdata(file, 0, data) == tloadresult::ok) {
        error = "already a setup file (it carries a product); give the installer program itself";
        return false;
    }
    return true;
}

}  // namespace wren
