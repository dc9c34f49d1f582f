#include "wrenpack/opensetup.h"

#include <cstdio>

#include "packer/textcodec.h"

namespace wren {

bool opensetup(const std::string& path, tproductchoice choice, bool needkey, const std::string& key,
               topensetup& out) {
    if (!out.file.open(path)) {
        std::fprintf(stderr, "wrenpack: %s: not a readable file\n", path.c_str());
        return false;
    }
    std::string error;
    if (!opensetupview(out.file, path, choice, out.view, error)) {
        std::fprintf(stderr, "wrenpack: %s\n", error.c_str());
        return false;
    }
    if (!needkey || out.view.header.encrypted != 1) return true;
    if (key.empty()) {
        std::fprintf(stderr, "wrenpack: %s: the archive is enciphered; give its key with --key KEY\n", path.c_str());
        return false;
    }
    if (key.size() > 56) {
        std::fprintf(stderr, "wrenpack: the key is %zu bytes long; the cipher takes 1 to 56\n", key.size());
        return false;
    }
    out.cipher = std::make_unique<tcipherstate>();
    setupcipher(*out.cipher, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    return true;
}

std::string entrypath(const tfileentry& e) {
    return utf8fromutf16(arraytext(e.relfolder) + u"\\" + arraytext(e.filename));
}

}  // namespace wren
