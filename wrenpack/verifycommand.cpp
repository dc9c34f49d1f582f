// wrenpack verify: decodes every chunk of every directory entry, compares the
// checksums the setup file carries, and reports everything that is not as a
// well-formed setup file has it.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "packer/safepath.h"
#include "packer/toolcrc32.h"
#include "setupdata/archive.h"
#include "setupdata/integrity.h"
#include "setupdata/peheader.h"
#include "wrenpack/commands.h"
#include "wrenpack/messages.h"
#include "wrenpack/opensetup.h"
#include "wrenpack/progressbar.h"

namespace wren {
namespace {

// Shared wording for a stored-versus-computed mismatch, used for the main record's regions, the
// directory entry and the extracted data.
std::string differs(std::uint32_t stored, std::uint32_t computed) {
    return "checksum differs (stored " + checksumtext(stored) + ", computed " + checksumtext(computed) + ")";
}

// The checksums of the structures: one problem per region that differs,
// each named by the place (header, directory, license, records).
std::vector<std::pair<std::string, std::string>> checkstructures(tbytesource& file, const tsetupdata& data) {
    std::vector<std::pair<std::string, std::string>> problems;
    const std::uint8_t kind = data.config.integritykind;
    if (kind == checksumnone) {
        // With no checksums declared the digest field must be all zero; any stored bytes there are
        // reported as a single problem.
        if (!allzero(data.config.integritydigest, sizeof data.config.integritydigest))
            problems.push_back({"main record", "checksum kind 0 (none) with a checksum stored behind it"});
        return problems;
    }
    // Only CRC-32 is computed; any other kind is reported once and no region is compared.
    if (kind != checksumcrc32) {
        problems.push_back({"main record", "checksum kind " + std::to_string(kind) + " is unknown"});
        return problems;
    }
    tspan spans[regioncount];
    std::uint32_t computed[regioncount], stored[regioncount];
    // Spans and computed values are both taken from the file; if either cannot be located or read,
    // one problem is reported instead of comparing any region.
    if (!regionspans(file, data, spans) || !regionchecksums(file, data, toolcrc32, computed)) {
        problems.push_back({"main record", "the regions its checksums cover cannot be located or read (its "
                                           "archive or license offset, or the directory's entry count, is damaged)"});
        return problems;
    }
    storedregionchecksums(data.config, stored);
    // Each region is compared on its own, so several can be reported; the printed range is
    // inclusive, e.g. position 100 with size 50 gives bytes 100 to 149.
    for (int i = 0; i < regioncount; ++i) {
        if (computed[i] == stored[i]) continue;
        problems.push_back({regionname(static_cast<tregion>(i)),
                            differs(stored[i], computed[i]) + " in bytes " + std::to_string(spans[i].position) +
                                " to " + std::to_string(spans[i].position + spans[i].size - 1)});
    }
    return problems;
}

// Everything that is wrong with one entry: its place, its chunks, its size.
std::vector<std::string> checkentry(tentryreader& reader, const tarchivecontext& archive, const tfileentry& e,
                                    std::int64_t entryposition, std::uint8_t bundleselector,
                                    std::uint64_t& decoded, const std::function<void()>& progress) {
    std::vector<std::string> problems;
    const std::string place = "directory entry at offset " + std::to_string(entryposition);
    if (e.checksumkind != checksumnone && e.checksumkind != checksumcrc32)
        problems.push_back(place + ": checksum kind " + std::to_string(e.checksumkind) + " is unknown");
    if (e.checksumkind == checksumnone && !allzero(e.checksum, sizeof e.checksum))
        problems.push_back(place + ": checksum kind 0 (none) with a checksum stored behind it");
    // The entry record's own checksum is checked before any data is decoded, independently of the
    // data checksum accumulated below.
    if (e.checksumkind == checksumcrc32 && entrychecksum(e, toolcrc32) != storedentrychecksum(e))
        problems.push_back(place + ": " + differs(storedentrychecksum(e), entrychecksum(e, toolcrc32)));
    // Accumulates a checksum over the decoded bytes as the reader delivers them; it is compared
    // only after the whole entry has been read.
    tfilechecksum data(e, toolcrc32);
    std::vector<std::u16string> parts;
    // The path checks run in sequence and stop at the first failure, so an entry reports at most
    // one unsafe path.
    std::string why = splitrelfolder(arraytext(e.relfolder), tnamerules::extraction, parts);
    if (why.empty()) why = checkfilename(arraytext(e.filename), tnamerules::extraction);
    // The installer uses a stored absolute folder when it has no destination.
    const std::u16string absfolder = arraytext(e.absfolder);
    if (why.empty() && !absfolder.empty()) why = checkabsolutefolder(absfolder, tnamerules::extraction);
    if (!why.empty()) problems.push_back("unsafe path: " + why);
    // Selector 0 is accepted on any entry; any other value must equal the bundle selector the
    // caller derived.
    if (e.selector != 0 && e.selector != bundleselector)
        problems.push_back("selector " + std::to_string(e.selector) + " belongs to no product of this setup file");
    // An offset below the archive header size would place the entry's data inside the header
    // itself.
    if (e.dataoffset < static_cast<std::int64_t>(sizeof(tarchiveheader)))
        problems.push_back("data offset " + std::to_string(e.dataoffset) + " lies inside the archive header");

    tentryreport r;
    bool ok = reader.read(
        archive, e,
        [&](const std::uint8_t* bytes, std::size_t size) {
            // Each decoded block feeds the data checksum, the caller's byte counter and the
            // progress callback, so the bar moves within a large entry and not only between
            // entries.
            data.update(bytes, size);
            decoded += size;
            progress();
            return true;
        },
        r);
    // A failed read reports how it ended, with the detail in parentheses when there is one; a
    // successful read that ended on a short header is reported as well.
    if (!ok) problems.push_back(describe(r.end) + (r.detail.empty() ? "" : " (" + r.detail + ")"));
    else if (r.end == tentryend::shortheader) problems.push_back(describe(r.end));
    for (const auto& note : r.notes) problems.push_back(note);
    // Odd chunk headers count as problems only when the entry carries a checksum kind other than
    // none.
    if (e.checksumkind != checksumnone)
        for (const auto& odd : r.oddheaders) problems.push_back(odd);
    // The size and the data checksum are compared only after a successful read, since a cut-off
    // decode would differ anyway.
    if (ok && static_cast<std::int64_t>(r.written) != e.originalsize)
        problems.push_back("decodes to " + std::to_string(r.written) + " bytes, the directory says " +
                           std::to_string(e.originalsize));
    // data.checks() gates the comparison, so an entry whose checksum kind gives nothing to compare
    // is not reported here.
    if (ok && data.checks() && !data.matches())
        problems.push_back("extracted bytes: " + differs(data.expected(), data.computed()) + " (data of " +
                           std::to_string(r.chunks) + " chunk" + (r.chunks == 1 ? "" : "s") + " from offset " +
                           std::to_string(archive.archiveoffset + e.dataoffset) + ")");
    return problems;
}

// The structures' checksums, compared before the directory is read, so that
// a damaged offset or entry count is named even when the directory cannot
// be read at all.
std::vector<std::pair<std::string, std::string>> structureproblems(const std::string& path) {
    tstdiosource file;
    tsetupdata data;
    // A failure to open the file or find the setup data yields an empty list and leaves that
    // failure to the later opensetup call; the search starts past any certificate table.
    if (!file.open(path) || findsetupdata(file, certtableoffset(file), data) != tloadresult::ok) return {};
    return checkstructures(file, data);
}

}  // namespace

int runverify(const tverifyoptions& options) {
    // Computed on a separate open before opensetup, so these problems are still available when
    // opensetup fails.
    const auto structural = structureproblems(options.setup);
    topensetup setup;
    // When the setup cannot be opened, only the structural problems found beforehand are printed
    // and verify exits with 1, without a summary.
    if (!opensetup(options.setup, tproductchoice::all, true, options.key, setup)) {
        for (const auto& [place, what] : structural) printerror(options.setup, place + ": " + what);
        return 1;
    }
    const auto& view = setup.view;
    const tarchivecontext archive = setup.context();
    // Entries may carry only this selector or 0; without a bundle it is 0, so any nonzero entry
    // selector is reported.
    const std::uint8_t bundleselector = view.data.config.hasbundle != 0 ? view.data.bundleconfig.hasbundle : 0;
    std::uint64_t total = 0;
    // Negative directory sizes add nothing, so a damaged entry cannot lower the bar's total.
    for (const auto& e : view.entries) total += e.originalsize > 0 ? static_cast<std::uint64_t>(e.originalsize) : 0;

    tprogressbar bar("verifying", total);
    std::size_t problems = 0, failed = 0;
    // Clears the bar before each message so the two do not share a line; problems counts every
    // message, structural ones included, while failed counts files.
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
    for (const auto& [place, what] : structural) {
        report(place, what);
        archiveproblems.push_back(place + ": " + what);
    }
    // Entries lie in archive order, the first at the lowest address.
    std::int64_t entryposition = directoryend(view.record.licenseoffset) -
                                 static_cast<std::int64_t>(view.entries.size() * sizeof(tfileentry));

    tentryreader reader;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    std::uint64_t bytes = 0;
    for (const auto& e : view.entries) {
        const std::string name = entrypath(e);
        bar.setfile(name);
        std::uint64_t decoded = 0;
        // The progress callback adds this entry's running count to the bytes of the entries before
        // it, so the bar shows the total so far.
        auto found = checkentry(reader, archive, e, entryposition, bundleselector, decoded,
                                [&] { bar.update(bytes + decoded); });
        entryposition += static_cast<std::int64_t>(sizeof(tfileentry));
        bytes += decoded;
        for (const auto& what : found) report(name, what);
        // A file counts once as failed, however many problems it has.
        failed += !found.empty();
        nlohmann::ordered_json r;
        r["path"] = name;
        r["selector"] = e.selector;
        r["size"] = e.originalsize;
        r["decoded"] = decoded;
        r["checksum"] = checksumkindname(e.checksumkind);
        r["ok"] = found.empty();
        r["problems"] = found;
        results.push_back(r);
    }
    bar.finish();
    // The JSON goes to stdout as one document after all entries; each problem was already written
    // through printerror as it was found.
    if (options.json) {
        nlohmann::ordered_json j;
        j["setup"] = options.setup;
        j["files"] = results;
        j["checksums"] = view.data.config.integritykind != checksumnone;
        j["archive"] = archiveproblems;
        j["failed"] = failed;
        j["problems"] = problems;
        j["bytes"] = bytes;
        std::cout << j.dump(2) << "\n";
    } else {
        std::printf("%zu files, %llu bytes decoded, %zu problem%s (%s)\n", view.entries.size(),
                    static_cast<unsigned long long>(bytes), problems, problems == 1 ? "" : "s",
                    view.data.config.integritykind != checksumnone ? "checksums compared" : "no checksums to compare");
    }
    // The exit status is 1 when any problem was reported, even one in the archive structures that
    // belongs to no file, so failed may be 0 here.
    if (problems == 0) return 0;
    printerror(options.setup, std::to_string(failed) + " of " + std::to_string(view.entries.size()) +
                                  " files failed verification");
    return 1;
}

}  // namespace wren
