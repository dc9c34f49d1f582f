#include "setupdata/setupdata.h"

#include <cstring>
#include <memory>
#include <new>

namespace wren {

std::string loadmessage(tloadresult result, const std::string& path) {
    switch (result) {
        case tloadresult::ok: return {};
        case tloadresult::cannotopen: return "Unable to find Setup Files in " + path;
        case tloadresult::unreadable: return "Unable to read from setup file!";
        case tloadresult::incomplete:
        case tloadresult::damaged:
            return "This setup file was not downloaded completely.\nTry downloading the file again.";
    }
    return {};
}

namespace {

// Reads the license text between licenseoffset and the first record. A text
// that cannot be read whole, or a license offset behind the first record,
// clears haslicense.
void readlicense(tbytesource& file, std::int64_t first, tsetupdata& out) {
    if (out.config.haslicense == 0) return;
    std::int32_t length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(first) - static_cast<std::uint32_t>(out.config.licenseoffset));
    if (length < 0) {
        out.config.haslicense = 0;
        return;
    }
    // The length comes from the file: storage that cannot be had is a text
    // that cannot be read, not the end of the program.
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
    if (!text) {
        out.config.haslicense = 0;
        return;
    }
    std::size_t got = file.readat(out.config.licenseoffset, text.get(), static_cast<std::size_t>(length));
    if (got != static_cast<std::size_t>(length)) {
        out.config.haslicense = 0;
        return;
    }
    text[static_cast<std::size_t>(length)] = '\0';
    out.licensetext = text.get();  // up to the first zero byte
}

}  // namespace

tloadresult findsetupdata(tbytesource& file, std::int64_t certoffset, tsetupdata& out) {
    std::memset(&out.config, 0, sizeof out.config);
    std::memset(&out.bundleconfig, 0, sizeof out.bundleconfig);
    out.licensetext.clear();
    out.certoffset = certoffset;

    std::int64_t filesize = file.size();
    std::int64_t sigsize = certoffset != 0 ? filesize - certoffset : 0;

    for (int shift = 0; shift < 8; ++shift) {
        std::int64_t base = filesize - sigsize - static_cast<std::int64_t>(configsize) - shift;
        std::size_t got = file.readat(base, &out.config, configsize);
        if (got != configsize) {
            if (shift == 0) return tloadresult::unreadable;
            continue;
        }
        if (!hasmarker(out.config)) continue;

        out.shift = shift;
        out.mainrecordpos = base;
        std::int64_t first = base;
        if (out.config.hasbundle != 0) {
            first = base - static_cast<std::int64_t>(configsize);
            file.readat(first, &out.bundleconfig, configsize);
        }
        readlicense(file, first, out);
        return tloadresult::ok;
    }
    std::memset(&out.config, 0, sizeof out.config);
    return tloadresult::incomplete;
}

}  // namespace wren
