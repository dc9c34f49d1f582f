// wrenpack build: a setup file from a product description.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "packer/compresspool.h"
#include "packer/textcodec.h"
#include "packer/versioninfo.h"
#include "wrenpack/commands.h"
#include "wrenpack/description.h"
#include "wrenpack/hostfiles.h"
#include "wrenpack/messages.h"
#include "wrenpack/progressbar.h"
#include "wrenpack/stub.h"

namespace fs = std::filesystem;

namespace wren {
namespace {

// Build time for the archive header: SOURCE_DATE_EPOCH when set, so that
// builds can be reproduced byte for byte.
double buildtime() {
    // Converts Unix seconds to days and shifts them by a fixed offset: 86400 seconds gives 1.0,
    // plus 25569, so 25570.0.
    std::int64_t seconds = 0;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        // Text that strtoll cannot read as a number gives 0 seconds.
        seconds = std::strtoll(epoch, nullptr, 10);
    } else {
        seconds = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    }
    return static_cast<double>(seconds) / 86400.0 + 25569.0;
}

// Why output may not be written: it is a folder, or one of the build's own
// inputs, which writing would destroy. Empty when it may.
std::string outputclash(const std::string& output, const std::string& description, const tdescription& d,
                        const std::string& stub) {
    std::error_code ec;
    // The error code keeps filesystem failures from throwing; a path that cannot be examined
    // counts as no folder.
    if (fs::is_directory(output, ec)) return "is a folder; -o names the setup file to write";
    // A path that does not exist yet cannot be any of the inputs, so the comparisons below run
    // only when it does.
    if (!fs::exists(output, ec)) return {};
    // Empty paths are skipped because optional inputs such as the license may be unset; equivalent
    // compares the files themselves, so another spelling of the same path still clashes.
    auto same = [&](const std::string& other) { return !other.empty() && fs::equivalent(output, other, ec); };
    if (same(description)) return "is the product description; the setup file needs a name of its own";
    if (same(d.licensepath)) return "is the license file; the setup file needs a name of its own";
    if (same(stub)) return "is the installer stub; the setup file needs a name of its own";
    for (const auto& e : d.image.entries)
        if (same(e.sourcepath))
            return "is a file of the product (" + e.sourcepath + "); the setup file needs a name of its own";
    return {};
}

}  // namespace

int runbuild(const tbuildoptions& options) {
    tdescription d;
    std::vector<std::string> errors;
    if (!loaddescription(options.description, d, errors)) {
        for (const auto& e : errors) std::fprintf(stderr, "wrenpack: %s\n", e.c_str());
        if (errors.size() > 1)
            printerror(options.description, std::to_string(errors.size()) + " errors; no setup file written");
        return 1;
    }

    // A stub given on the command line wins over the description's stub key.
    std::string stubpath = !options.stub.empty() ? options.stub : d.stub;
    if (stubpath.empty()) {
        printerror(options.description, "no installer stub: give --stub or the description's stub key");
        return 1;
    }
    std::string error;
    if (!readstub(stubpath, d.image.stub, error)) {
        // A stub named by the description is reported at the place the key was given, one from the
        // command line at its own path.
        if (options.stub.empty()) printerror(d.stubwhere, "stub: " + stubpath + ": " + error);
        else printerror(stubpath, error);
        return 1;
    }
    // Explorer, the elevation prompt and distribution systems name the
    // setup file after the product.
    if (!setversioninfo(d.image.stub, d.image.config, error)) {
        printerror(stubpath, error);
        return 1;
    }
    std::string output = !options.output.empty() ? options.output : d.output;
    // Without -o or an output key, the setup file is setup.exe in the description's folder.
    if (output.empty()) output = (fs::absolute(options.description).parent_path() / "setup.exe").string();
    std::string clash = outputclash(output, options.description, d, stubpath);
    if (!clash.empty()) {
        printerror(output, clash);
        return 1;
    }

    d.image.options.key = options.key;
    if (options.nocompress) d.image.options.compress = false;
    if (options.nochecksums) d.image.options.checksums = false;
    // Zero jobs means the default count of compressing threads.
    d.image.options.jobs = options.jobs ? options.jobs : defaultjobs();
    d.image.options.created = buildtime();
    // A reproducible build also needs file times that do not depend on when
    // the sources were checked out: none later than the build time.
    if (std::getenv("SOURCE_DATE_EPOCH"))
        for (auto& e : d.image.entries) e.filetime = std::min(e.filetime, d.image.options.created);

    std::error_code ec;
    // Checked before opening, since the note about an unchanged previous file is only true when
    // one existed.
    const bool replacing = fs::exists(output, ec);
    const std::string kept = replacing ? "; the previous setup file is unchanged" : "";
    tsafeoutput out;
    if (!out.open(output, error)) {
        printerror(output, "cannot write the setup file: " + error + kept);
        return 1;
    }
    bool ok;
    {
        // The total starts at 0 and is set by the first progress callback, which also names the
        // file being packed.
        tprogressbar bar("packing", 0);
        ok = writesetupfile(d.image, out.file(), output, error,
                            [&](std::uint64_t done, std::uint64_t total, const tpackentry& entry) {
                                bar.settotal(total);
                                bar.setfile(utf8fromutf16(entry.relfolder + u"\\" + entry.filename));
                                bar.update(done);
                            });
        // On failure the bar is cleared before the error is printed below.
        if (!ok) bar.clear();
    }
    // Commit runs only after a successful write; its error gets the output path here, while an
    // error from writesetupfile is printed as it came.
    if (ok && !out.commit(error)) {
        error = output + ": cannot write the setup file: " + error;
        ok = false;
    }
    if (!ok) {
        out.discard();
        std::fprintf(stderr, "wrenpack: %s%s\n", error.c_str(), kept.c_str());
        return 1;
    }
    std::size_t bundlefiles = 0;
    // Entries with a non-zero selector are bundle files: with 10 entries, 3 of them bundle files,
    // the line reads 7 files + 3 bundle files when a bundle config is set.
    for (const auto& e : d.image.entries) bundlefiles += e.selector != 0;
    std::printf("%s: %zu files", output.c_str(), d.image.entries.size() - bundlefiles);
    if (d.image.bundleconfig) std::printf(" + %zu bundle files", bundlefiles);
    std::printf(", %llu bytes\n", static_cast<unsigned long long>(fs::file_size(output, ec)));
    return 0;
}

}  // namespace wren
