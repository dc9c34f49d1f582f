/*
 * Holds the opening steps shared by the inspecting commands. openinput checks that the path is
 * readable and then opens it. opensetup builds the view of records and directory and, when the
 * caller will decode data, turns the user's key into cipher state and tests it against the
 * archive's key check value. Each failure is printed with the path before false is returned. The
 * remaining helpers turn an entry's day-count time into Unix seconds and text, and join its folder
 * and name.
 */
#include "wrenpack/opensetup.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "packer/keycheck.h"
#include "packer/textcodec.h"
#include "wrenpack/hostfiles.h"
#include "wrenpack/messages.h"

namespace wren {

bool openinput(const std::string& path, tstdiosource& file) {
    std::string why = unreadablereason(path);
    // unreadablereason runs first, so "cannot open it" appears only for a path that looked
    // readable but still failed to open.
    if (why.empty() && !file.open(path)) why = "cannot open it";
    if (!why.empty()) {
        printerror(path, why);
        return false;
    }
    return true;
}

void printnotasetupfile(const std::string& path, const std::string& error, const std::string& installersays) {
    std::fprintf(stderr, "wrenpack: %s\n", error.c_str());
    if (!installersays.empty()) printerror(path, "the installer would show: " + installersays);
}

bool opensetup(const std::string& path, tproductchoice choice, bool needkey, const std::string& key,
               topensetup& out) {
    if (!openinput(path, out.file)) return false;
    std::string error, installersays;
    if (!opensetupview(out.file, path, choice, out.view, error, installersays)) {
        printnotasetupfile(path, error, installersays);
        return false;
    }
    if (!needkey) return true;
    // An archive that is not enciphered needs no key: a given key only triggers a warning, and
    // opening still succeeds.
    if (out.view.header.encrypted != 1) {
        if (!key.empty()) printwarning(path, "the archive is not enciphered; the key is not used");
        return true;
    }
    if (key.empty()) {
        printerror(path, "the archive is enciphered; give its key with --key KEY or --key-file FILE");
        return false;
    }
    out.cipher = std::make_unique<tcipherstate>();
    setupcipher(*out.cipher, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    // Only a wrong result rejects the key; any other check result lets opening go on.
    if (checkkey(out.view.header, *out.cipher) == tkeycheck::wrong) {
        printerror(path, "the key does not fit this archive (the archive's key check value differs)");
        return false;
    }
    return true;
}

std::optional<std::int64_t> entrytime(const tfileentry& e) {
    // Rejects zero and negative values, NaN (for which the comparison is false) and infinity.
    if (!(e.filetime > 0) || !std::isfinite(e.filetime)) return std::nullopt;
    // 25569 days separate day 0 of the stored format from the Unix epoch. For example, 25569.5
    // becomes 0.5 × 86400 = 43200 seconds.
    const double seconds = std::round((e.filetime - 25569.0) * 86400.0);
    if (seconds < 0 || seconds > 253402300799.0) return std::nullopt;  // 1970 to 9999
    return static_cast<std::int64_t>(seconds);
}

std::string entrytimetext(const tfileentry& e) {
    auto seconds = entrytime(e);
    if (!seconds) return {};
    std::time_t t = static_cast<std::time_t>(*seconds);
    std::tm utc {};
    // gmtime_r gives UTC, and the year range checked in entrytime keeps the text well within 32
    // bytes.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string entrypath(const tfileentry& e) {
    return utf8fromutf16(arraytext(e.relfolder) + u"\\" + arraytext(e.filename));
}

}  // namespace wren
