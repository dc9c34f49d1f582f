// wrenpack verify: decodes every chunk of every directory entry and reports
// everything that is not as a well-formed setup file has it.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "packer/safepath.h"
#include "wrenpack/commands.h"
#include "wrenpack/messages.h"
#include "wrenpack/opensetup.h"
#include "wrenpack/progressbar.h"

namespace wren {
namespace {

// Everything that is wrong with one entry: its place, its chunks, its size.
std::vector<std::string> checkentry(tentryreader& reader, const tarchivecontext& archive, const tfileentry& e,
                                    std::uint8_t bundleselector, std::uint64_t& decoded,
                                    const std::function<void()>& progress) {
    std::vector<std::string> problems;
    std::vector<std::u16string> parts;
    std::string why = splitrelfolder(arraytext(e.relfolder), tnamerules::extraction, parts);
    if (why.empty()) why = checkfilename(arraytext(e.filename), tnamerules::extraction);
    // The installer uses a stored absolute folder when it has no destination.
    const std::u16string absfolder = arraytext(e.absfolder);
    if (why.empty() && !absfolder.empty()) why = checkabsolutefolder(absfolder, tnamerules::extraction);
    if (!why.empty()) problems.push_back("unsafe path: " + why);
    if (e.selector != 0 && e.selector != bundleselector)
        problems.push_back("selector " + std::to_string(e.selector) + " belongs to no product of this setup file");
    if (e.dataoffset < static_cast<std::int64_t>(sizeof(tarchiveheader)))
        problems.push_back("data offset " + std::to_string(e.dataoffset) + " lies inside the archive header");

    tentryreport r;
    bool ok = reader.read(
        archive, e,
        [&](const std::uint8_t*, std::size_t size) {
            decoded += size;
            progress();
            return true;
        },
        r);
    if (!ok) problems.push_back(describe(r.end) + (r.detail.empty() ? "" : " (" + r.detail + ")"));
    else if (r.end == tentryend::shortheader) problems.push_back(describe(r.end));
    for (const auto& note : r.notes) problems.push_back(note);
    if (ok && static_cast<std::int64_t>(r.written) != e.originalsize)
        problems.push_back("decodes to " + std::to_string(r.written) + " bytes, the directory says " +
                           std::to_string(e.originalsize));
    return problems;
}

}  // namespace

int runverify(const tverifyoptions& options) {
    topensetup setup;
    if (!opensetup(options.setup, tproductchoice::all, true, options.key, setup)) return 1;
    const auto& view = setup.view;
    const tarchivecontext archive = setup.context();
    const std::uint8_t bundleselector = view.data.config.hasbundle != 0 ? view.data.bundleconfig.hasbundle : 0;
    std::uint64_t total = 0;
    for (const auto& e : view.entries) total += e.originalsize > 0 ? static_cast<std::uint64_t>(e.originalsize) : 0;

    tprogressbar bar("verifying", total);
    std::size_t problems = 0, failed = 0;
    auto report = [&](const std::string& name, const std::string& what) {
        bar.clear();
        printerror(options.setup, name + ": " + what);
        ++problems;
    };
    nlohmann::ordered_json archiveproblems = nlohmann::ordered_json::array();
    if (view.trailer.count < 0) {
        const std::string what = "negative entry count " + std::to_string(view.trailer.count);
        report("directory", what);
        archiveproblems.push_back(what);
    }

    tentryreader reader;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    std::uint64_t bytes = 0;
    for (const auto& e : view.entries) {
        const std::string name = entrypath(e);
        bar.setfile(name);
        std::uint64_t decoded = 0;
        auto found = checkentry(reader, archive, e, bundleselector, decoded, [&] { bar.update(bytes + decoded); });
        bytes += decoded;
        for (const auto& what : found) report(name, what);
        failed += !found.empty();
        nlohmann::ordered_json r;
        r["path"] = name;
        r["selector"] = e.selector;
        r["size"] = e.originalsize;
        r["decoded"] = decoded;
        r["ok"] = found.empty();
        r["problems"] = found;
        results.push_back(r);
    }
    bar.finish();
    if (options.json) {
        nlohmann::ordered_json j;
        j["setup"] = options.setup;
        j["files"] = results;
        j["archive"] = archiveproblems;
        j["failed"] = failed;
        j["problems"] = problems;
        j["bytes"] = bytes;
        std::cout << j.dump(2) << "\n";
    } else {
        std::printf("%zu files, %llu bytes decoded, %zu problem%s\n", view.entries.size(),
                    static_cast<unsigned long long>(bytes), problems, problems == 1 ? "" : "s");
    }
    if (problems == 0) return 0;
    printerror(options.setup, std::to_string(failed) + " of " + std::to_string(view.entries.size()) +
                                  " files failed verification");
    return 1;
}

}  // namespace wren
