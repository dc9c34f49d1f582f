// wrenpack info: the settings of a setup file, found as the installer finds them.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "packer/textcodec.h"
#include "setupdata/peheader.h"
#include "setupdata/setupdata.h"
#include "wrenpack/commands.h"
#include "wrenpack/opensetup.h"

namespace wren {
namespace {

using json = nlohmann::ordered_json;

// Converts the stored bytes, taken as CP1252, to UTF-8; the overload below does the same for
// UTF-16 arrays through arraytext.
template <std::size_t N>
std::string text(const tshortstring<N>& s) {
    return utf8fromcp1252(s.str());
}
std::string text(const tutf16array& a) { return utf8fromutf16(arraytext(a)); }

// The array is taken by reference so Count is deduced, and every slot is pushed, empty ones
// included, so the JSON array always has Count elements.
template <std::size_t N, std::size_t Count>
json textlist(const tshortstring<N> (&list)[Count]) {
    json out = json::array();
    for (const auto& s : list) out.push_back(text(s));
    return out;
}

// Builds an ordered JSON object, so keys keep this insertion order, and printconfig prints them in
// the same order; it serves both the main and the bundle configuration.
json configjson(const tsetupconfig& c) {
    json j;
    j["exename"] = text(c.exename);
    j["productname"] = text(c.productname);
    j["version"] = text(c.version);
    j["startmenufolder"] = text(c.startmenufolder);
    j["defaultfolder"] = text(c.defaultfolder);
    j["settingsfolder"] = text(c.settingsfolder);
    j["services"] = textlist(c.services);
    j["servicenames"] = textlist(c.servicenames);
    j["shortcutfiles"] = textlist(c.shortcutfiles);
    j["shortcutcaptions"] = textlist(c.shortcutcaptions);
    j["haslicense"] = c.haslicense;
    j["licenseoffset"] = c.licenseoffset;
    j["archiveoffset"] = c.archiveoffset;
    j["assocext"] = text(c.assocext);
    j["assocprogid"] = text(c.assocprogid);
    j["assocdesc"] = text(c.assocdesc);
    j["assocexe"] = text(c.assocexe);
    j["hasbundle"] = c.hasbundle;
    j["webpage"] = text(c.webpage);
    // Product data of later files: shown only when set, so that the output
    // for a file without it stays as it was.
    if (c.publisher.length != 0) j["publisher"] = text(c.publisher);
    if (c.aboutlink.length != 0) j["aboutlink"] = text(c.aboutlink);
    if (c.helplink.length != 0) j["helplink"] = text(c.helplink);
    return j;
}

// One line per key, with the name padded to 17 columns. Arrays are joined with ", " up to their
// first empty slot, so later slots are never shown. Numbers and booleans are printed through dump,
// giving for example "true" or "0".
void printconfig(const json& j, const char* indent) {
    for (const auto& [key, value] : j.items()) {
        if (value.is_array()) {
            std::string joined;
            for (const auto& v : value) {
                if (v.get<std::string>().empty()) break;  // the first empty slot ends a list
                joined += (joined.empty() ? "" : ", ") + v.get<std::string>();
            }
            std::printf("%s%-17s %s\n", indent, key.c_str(), joined.c_str());
        } else if (value.is_string()) {
            std::printf("%s%-17s %s\n", indent, key.c_str(), value.get<std::string>().c_str());
        } else {
            std::printf("%s%-17s %s\n", indent, key.c_str(), value.dump().c_str());
        }
    }
}

}  // namespace

// Returns 1 when the input cannot be opened or holds no setup data, and 0 after printing.
int runinfo(const tinfooptions& options) {
    tstdiosource file;
    if (!openinput(options.setup, file)) return 1;
    tsetupdata data;
    // The certificate table offset is found first because findsetupdata and notasetupfile both
    // take it, and it is also printed.
    std::int64_t certoffset = certtableoffset(file);
    tloadresult result = findsetupdata(file, certoffset, data);
    if (result != tloadresult::ok) {
        // Prints the tool's reason for the failure and, when there is one, what the installer
        // would show.
        printnotasetupfile(options.setup, options.setup + ": " + notasetupfile(file, result, certoffset),
                           loadmessage(result, options.setup));
        return 1;
    }

    json main = configjson(data.config);
    // The bundle is JSON null without a bundle, so the JSON output always has a "bundle" key and
    // the text output leaves out the bundle section.
    json bundle = data.config.hasbundle != 0 ? configjson(data.bundleconfig) : json(nullptr);
    if (options.json) {
        json j = main;
        // JSON output carries the whole license text as UTF-8, while text output gives only its
        // size in bytes.
        j["license"] = utf8fromcp1252(data.licensetext);
        j["bundle"] = bundle;
        j["shift"] = data.shift;
        j["certtableoffset"] = certoffset;
        std::cout << j.dump(2) << "\n";
        return 0;
    }
    std::printf("%s\n", options.setup.c_str());
    printconfig(main, "  ");
    std::printf("  %-17s %zu bytes\n", "license", data.licensetext.size());
    std::printf("  %-17s %d\n", "shift", data.shift);
    std::printf("  %-17s %lld\n", "certtableoffset", static_cast<long long>(certoffset));
    if (!bundle.is_null()) {
        std::printf("bundle product\n");
        printconfig(bundle, "  ");
    }
    return 0;
}

}  // namespace wren
