#include "wrenpack/stub.h"

#include "setupdata/bytesource.h"
#include "setupdata/peheader.h"
#include "setupdata/setupdata.h"
#include "wrenpack/hostfiles.h"

namespace wren {
namespace {

// Little-endian fields of the image, 0 past its end.
class tpeimage {
public:
    explicit tpeimage(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint32_t u16(std::uint64_t at) const { return byte(at) | byte(at + 1) << 8; }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
    bool has(std::uint64_t at, std::uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    std::string text(std::uint64_t at, std::uint64_t n) const {
        if (!has(at, n)) return {};
        return std::string(bytes_.begin() + static_cast<long>(at), bytes_.begin() + static_cast<long>(at + n));
    }

private:
    std::uint32_t byte(std::uint64_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    const std::vector<std::uint8_t>& bytes_;
};

constexpr std::uint32_t manifesttype = 24;
constexpr std::uint32_t subdirectory = 0x80000000u;

}  // namespace

std::string manifestof(const std::vector<std::uint8_t>& bytes) {
    const tpeimage pe(bytes);
    if (pe.u16(0) != 0x5A4D) return {};
    const std::uint64_t header = pe.u32(60);
    if (pe.u32(header) != 0x00004550) return {};
    const std::uint64_t sections = pe.u16(header + 6);
    const std::uint64_t optional = header + 24;
    const std::uint64_t optionalsize = pe.u16(header + 20);
    const bool plus = pe.u16(optional) == 0x20B;
    const std::uint64_t directories = optional + (plus ? 112 : 96);
    if (pe.u32(optional + (plus ? 108 : 92)) < 3) return {};  // no resource directory entry
    const std::uint32_t resourcerva = pe.u32(directories + 2 * 8);

    // File offset of an address of the loaded image.
    auto fileoffset = [&](std::uint32_t rva, std::uint64_t& offset) {
        const std::uint64_t table = optional + optionalsize;
        for (std::uint64_t i = 0; i < sections && i < 96; ++i) {
            const std::uint64_t s = table + i * 40;
            const std::uint32_t address = pe.u32(s + 12), raw = pe.u32(s + 16), position = pe.u32(s + 20);
            if (rva >= address && rva - address < raw) {
                offset = position + (rva - address);
                return true;
            }
        }
        return false;
    };
    std::uint64_t root = 0;
    if (resourcerva == 0 || !fileoffset(resourcerva, root)) return {};

    // Type 24, then the first name and the first language below it.
    std::uint64_t directory = root;
    std::uint32_t wanted = manifesttype;
    for (int level = 0; level < 3; ++level) {
        const std::uint64_t count = pe.u16(directory + 12) + pe.u16(directory + 14);
        std::uint32_t next = 0;
        bool found = false;
        for (std::uint64_t i = 0; i < count && i < 4096 && !found; ++i) {
            const std::uint64_t entry = directory + 16 + i * 8;
            if (level == 0 && pe.u32(entry) != wanted) continue;
            next = pe.u32(entry + 4);
            found = true;
        }
        if (!found || ((next & subdirectory) != 0) != (level < 2)) return {};
        directory = root + (next & ~subdirectory);
    }
    std::uint64_t data = 0;
    if (!fileoffset(pe.u32(directory), data)) return {};
    return pe.text(data, pe.u32(directory + 4));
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
    std::int64_t cert = certtableoffset(file);
    if (cert < 0) {
        error = "not a Windows program, so not an installer stub: " + what;
        return false;
    }
    if (cert > 0) {
        error = "the installer stub is signed; build from the unsigned stub and sign the setup file";
        return false;
    }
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
    if (findsetupdata(file, 0, data) == tloadresult::ok) {
        error = "already a setup file (it carries a product); give the installer program itself";
        return false;
    }
    return true;
}

}  // namespace wren
