// wrenpack verify: decodes every chunk of every directory entry and reports
// everything that is not as a well-formed setup file has it.
#include <cstdio>

#include "packer/safepath.h"
#include "wrenpack/commands.h"
#include "wrenpack/opensetup.h"
#include "wrenpack/progressbar.h"

namespace wren {

int runverify(const tverifyoptions& options) {
    topensetup setup;
    if (!opensetup(options.setup, tproductchoice::all, true, options.key, setup)) return 1;
    const auto& view = setup.view;
    tarchivecontext archive = setup.context();
    const std::int64_t start = archive.archiveoffset;
    const std::uint64_t span = static_cast<std::uint64_t>(std::max<std::int64_t>(setup.file.size() - start, 1));
    const std::uint8_t bundleselector = view.data.config.hasbundle != 0 ? view.data.bundleconfig.hasbundle : 0;

    std::size_t problems = 0;
    tprogressbar bar("verifying");
    auto report = [&](const std::string& name, const std::string& what) {
        bar.finish();
        std::printf("%s: %s\n", name.c_str(), what.c_str());
        ++problems;
    };
    if (view.trailer.count < 0) report("directory", "negative entry count " + std::to_string(view.trailer.count));

    tentryreader reader;
    std::uint64_t bytes = 0;
    for (const auto& e : view.entries) {
        const std::string name = entrypath(e);
        std::vector<std::u16string> parts;
        std::string why = splitrelfolder(arraytext(e.relfolder), tnamerules::extraction, parts);
        if (why.empty()) why = checkfilename(arraytext(e.filename), tnamerules::extraction);
        // The installer uses a stored absolute folder when it has no destination.
        const std::u16string absfolder = arraytext(e.absfolder);
        if (why.empty() && !absfolder.empty()) why = checkabsolutefolder(absfolder, tnamerules::extraction);
        if (!why.empty()) report(name, "unsafe path: " + why);
        if (e.selector != 0 && e.selector != bundleselector)
            report(name, "selector " + std::to_string(e.selector) + " belongs to no product of this setup file");
        if (e.dataoffset < static_cast<std::int64_t>(sizeof(tarchiveheader)))
            report(name, "data offset " + std::to_string(e.dataoffset) + " lies inside the archive header");

        tentryreport r;
        bool ok = reader.read(
            archive, e, [](const std::uint8_t*, std::size_t) { return true; }, r,
            [&](std::int64_t position) { bar.update(static_cast<std::uint64_t>(position - start), span); });
        if (!ok) report(name, describe(r.end) + (r.detail.empty() ? "" : " (" + r.detail + ")"));
        else if (r.end == tentryend::shortheader) report(name, describe(r.end));
        for (const auto& note : r.notes) report(name, note);
        if (ok && static_cast<std::int64_t>(r.written) != e.originalsize)
            report(name, "decodes to " + std::to_string(r.written) + " bytes, the directory says " +
                             std::to_string(e.originalsize));
        bytes += r.written;
    }
    bar.finish();
    std::printf("%zu files, %llu bytes decoded, %zu problem%s\n", view.entries.size(),
                static_cast<unsigned long long>(bytes), problems, problems == 1 ? "" : "s");
    return problems == 0 ? 0 : 1;
}

}  // namespace wren
