// wrenpack list: the files of one product in archive order.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "packer/textcodec.h"
#include "setupdata/integrity.h"
#include "wrenpack/commands.h"
#include "wrenpack/opensetup.h"

namespace wren {
namespace {

// Returns five fixed columns, one per tested bit, with '-' where the bit is clear; other bits are
// ignored. For example, 0x21 gives "R--A-".
std::string attributeletters(std::uint8_t a) {
    std::string s = "-----";
    if (a & 0x01) s[0] = 'R';
    if (a & 0x02) s[1] = 'H';
    if (a & 0x04) s[2] = 'S';
    if (a & 0x20) s[3] = 'A';
    if (a & 0x80) s[4] = 'N';
    return s;
}

}  // namespace

// Opens with needkey false and no key, because listing reads only the directory and no file data;
// --bundle picks the bundle product.
int runlist(const tlistoptions& options) {
    topensetup setup;
    if (!opensetup(options.setup, options.bundle ? tproductchoice::bundle : tproductchoice::main, false, "", setup))
        return 1;
    const auto& entries = setup.view.entries;
    if (options.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& e : entries) {
            nlohmann::ordered_json j;
            j["relfolder"] = utf8fromutf16(arraytext(e.relfolder));
            j["filename"] = utf8fromutf16(arraytext(e.filename));
            j["absfolder"] = utf8fromutf16(arraytext(e.absfolder));
            j["originalsize"] = e.originalsize;
            j["attributes"] = e.attributes;
            j["selector"] = e.selector;
            j["dataoffset"] = e.dataoffset;
            const std::string time = entrytimetext(e);
            // Null when the entry holds no usable time, so consumers can tell this case from a
            // real time.
            j["filetime"] = time.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(time);
            j["checksumkind"] = checksumkindname(e.checksumkind);
            // A checksum value appears only for the CRC-32 kind; every other kind, none included,
            // gives null.
            j["checksum"] = e.checksumkind == checksumcrc32 ? nlohmann::ordered_json(checksumtext(storeddatachecksum(e)))
                                                            : nlohmann::ordered_json(nullptr);
            list.push_back(j);
        }
        std::cout << list.dump(2) << "\n";
        return 0;
    }
    std::uint64_t total = 0;
    std::size_t withchecksum = 0;
    for (const auto& e : entries) {
        // Counts every entry whose checksum kind is anything but none, which is wider than the
        // CRC-32 test used for the JSON output.
        withchecksum += e.checksumkind != checksumnone;
        std::string time = entrytimetext(e);
        // Turns the ISO form "YYYY-MM-DDTHH:MM:SSZ" into "YYYY-MM-DD HH:MM:SS" by taking 10
        // characters for the date and 8 characters from index 11 for the time.
        time = time.empty() ? "-" : time.substr(0, 10) + " " + time.substr(11, 8);
        std::printf("%14lld  %s  %-19s  %s\n", static_cast<long long>(e.originalsize),
                    attributeletters(e.attributes).c_str(), time.c_str(), entrypath(e).c_str());
        total += static_cast<std::uint64_t>(e.originalsize);
    }
    // Three wordings are possible: all, none, or "N of M files". An empty archive reads as all
    // files, because 0 equals 0.
    const std::string checksums = withchecksum == entries.size() ? "checksums: all files"
                                  : withchecksum == 0             ? "checksums: none"
                                                                  : "checksums: " + std::to_string(withchecksum) +
                                                                        " of " + std::to_string(entries.size()) +
                                                                        " files";
    // The total is the sum of the original sizes, not the sizes stored in the archive.
    std::printf("%zu files, %llu bytes%s; %s, structures: %s\n", entries.size(),
                static_cast<unsigned long long>(total), setup.view.header.encrypted == 1 ? " (enciphered)" : "",
                checksums.c_str(), checksumkindname(setup.view.data.config.integritykind));
    return 0;
}

}  // namespace wren
