// wrenpack build: a setup file from a product description.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "setupdata/bytesource.h"
#include "setupdata/peheader.h"
#include "wrenpack/commands.h"
#include "wrenpack/description.h"
#include "wrenpack/progressbar.h"

namespace fs = std::filesystem;

namespace wren {
namespace {

bool readstub(const std::string& path, std::vector<std::uint8_t>& stub, std::string& error) {
    tstdiosource file;
    if (!file.open(path)) {
        error = path + ": the installer stub is not a readable file";
        return false;
    }
    std::int64_t cert = certtableoffset(file);
    if (cert < 0) {
        error = path + ": the installer stub is not a Windows executable";
        return false;
    }
    if (cert > 0) {
        error = path + ": the installer stub is signed; build from the unsigned stub and sign the setup file";
        return false;
    }
    stub.resize(static_cast<std::size_t>(file.size()));
    if (file.readat(0, stub.data(), stub.size()) != stub.size()) {
        error = path + ": cannot read the installer stub";
        return false;
    }
    return true;
}

// Build time for the archive header: SOURCE_DATE_EPOCH when set, so that
// builds can be reproduced byte for byte.
double buildtime() {
    std::int64_t seconds = 0;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        seconds = std::strtoll(epoch, nullptr, 10);
    } else {
        seconds = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    }
    return static_cast<double>(seconds) / 86400.0 + 25569.0;
}

}  // namespace

int runbuild(const tbuildoptions& options) {
    tdescription d;
    std::string error;
    if (!loaddescription(options.description, d, error)) {
        std::fprintf(stderr, "wrenpack: %s\n", error.c_str());
        return 1;
    }

    std::error_code ec;
    std::string stubpath = !options.stub.empty() ? options.stub : d.stub;
    if (stubpath.empty()) {
        std::fprintf(stderr, "wrenpack: %s: no installer stub: give --stub or the description's stub key\n",
                     options.description.c_str());
        return 1;
    }
    if (options.stub.empty() && !fs::is_regular_file(stubpath, ec)) {
        std::fprintf(stderr, "wrenpack: %s: stub: %s: no such file\n", d.stubwhere.c_str(), stubpath.c_str());
        return 1;
    }
    if (!readstub(stubpath, d.image.stub, error)) {
        std::fprintf(stderr, "wrenpack: %s\n", error.c_str());
        return 1;
    }
    for (const auto& w : d.warnings) std::fprintf(stderr, "wrenpack: warning: %s\n", w.c_str());
    std::string output = !options.output.empty() ? options.output : d.output;
    if (output.empty()) output = (fs::absolute(options.description).parent_path() / "setup.exe").string();

    // Writing over one of the inputs would pack what is being destroyed.
    if (fs::exists(output, ec)) {
        bool clash = fs::equivalent(output, stubpath, ec);
        for (const auto& e : d.image.entries) clash = clash || fs::equivalent(output, e.sourcepath, ec);
        if (clash) {
            std::fprintf(stderr, "wrenpack: %s: the output would overwrite the stub or a source file\n", output.c_str());
            return 1;
        }
    }
    if (!options.key.empty()) {
        if (options.key.size() > 56) {
            std::fprintf(stderr, "wrenpack: the key is %zu bytes long; the cipher takes 1 to 56\n", options.key.size());
            return 1;
        }
        d.image.options.key = options.key;
    }
    if (options.nocompress) d.image.options.compress = false;
    d.image.options.created = buildtime();

    bool ok;
    {
        tprogressbar bar("packing");
        ok = writesetupfile(d.image, output, error,
                            [&](std::uint64_t done, std::uint64_t total) { bar.update(done, total); });
    }
    if (!ok) {
        fs::remove(output, ec);
        std::fprintf(stderr, "wrenpack: %s\n", error.c_str());
        return 1;
    }
    std::size_t bundlefiles = 0;
    for (const auto& e : d.image.entries) bundlefiles += e.selector != 0;
    std::printf("%s: %zu files", output.c_str(), d.image.entries.size() - bundlefiles);
    if (d.image.bundleconfig) std::printf(" + %zu bundle files", bundlefiles);
    std::printf(", %llu bytes\n", static_cast<unsigned long long>(fs::file_size(output, ec)));
    return 0;
}

}  // namespace wren
