// wrenpack extract: writes one product's files below a folder, decoding the
// chunks exactly as the installer's extraction does.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>

#include "packer/safepath.h"
#include "packer/textcodec.h"
#include "wrenpack/commands.h"
#include "wrenpack/opensetup.h"
#include "wrenpack/progressbar.h"

namespace fs = std::filesystem;

namespace wren {
namespace {

struct tfilecloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The host path of an entry below dir, or why the entry may not be written.
std::string targetpath(const fs::path& dir, const tfileentry& e, fs::path& target) {
    std::vector<std::u16string> parts;
    std::string why = splitrelfolder(arraytext(e.relfolder), tnamerules::extraction, parts);
    if (why.empty()) why = checkfilename(arraytext(e.filename), tnamerules::extraction);
    if (!why.empty()) return why;
    target = dir;
    for (const auto& p : parts) target /= utf8fromutf16(p);
    target /= utf8fromutf16(arraytext(e.filename));
    return {};
}

// Read-only becomes a file without write permission; the file time of the
// entry, when it holds one, becomes the modification time.
void applymetadata(const fs::path& path, const tfileentry& e) {
    if (e.filetime > 0 && std::isfinite(e.filetime)) {
        double seconds = (e.filetime - 25569.0) * 86400.0;
        if (seconds > 0 && seconds < 1e11) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = static_cast<time_t>(seconds);
            times[1].tv_nsec = 0;
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
    if (e.attributes & 0x01) {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);
    }
}

}  // namespace

int runextract(const textractoptions& options) {
    topensetup setup;
    if (!opensetup(options.setup, options.bundle ? tproductchoice::bundle : tproductchoice::main, true, options.key,
                   setup))
        return 1;
    const fs::path dir(options.dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "wrenpack: %s: cannot create the folder\n", options.dir.c_str());
        return 1;
    }

    tarchivecontext archive = setup.context();
    const std::int64_t start = archive.archiveoffset;
    const std::uint64_t span = static_cast<std::uint64_t>(std::max<std::int64_t>(setup.file.size() - start, 1));
    tentryreader reader;
    int failures = 0;
    std::uint64_t bytes = 0;
    std::size_t written = 0;
    tprogressbar bar("extracting");
    for (const auto& e : setup.view.entries) {
        const std::string name = entrypath(e);
        fs::path target;
        std::string why = targetpath(dir, e, target);
        if (!why.empty()) {
            bar.finish();
            std::fprintf(stderr, "wrenpack: %s: refused, it would not land inside %s: %s\n", name.c_str(),
                         options.dir.c_str(), why.c_str());
            ++failures;
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        fs::remove(target, ec);  // replaces a read-only file from an earlier run as well
        std::unique_ptr<std::FILE, tfilecloser> out(std::fopen(target.c_str(), "wb"));
        if (!out) {
            bar.finish();
            std::fprintf(stderr, "wrenpack: %s: cannot create: %s\n", target.c_str(), std::strerror(errno));
            ++failures;
            continue;
        }
        tentryreport report;
        bool ok = reader.read(
            archive, e,
            [&](const std::uint8_t* data, std::size_t size) { return std::fwrite(data, 1, size, out.get()) == size; },
            report,
            [&](std::int64_t position) { bar.update(static_cast<std::uint64_t>(position - start), span); });
        ok = std::fflush(out.get()) == 0 && ok;
        out.reset();
        if (!ok) {
            bar.finish();
            std::string what = report.end == tentryend::writefailed || report.end == tentryend::lastchunk
                                   ? "cannot write " + target.string()
                                   : describe(report.end) + (report.detail.empty() ? "" : " (" + report.detail + ")");
            std::fprintf(stderr, "wrenpack: %s: %s\n", name.c_str(), what.c_str());
            ++failures;
            continue;
        }
        if (static_cast<std::int64_t>(report.written) != e.originalsize) {
            bar.finish();
            std::fprintf(stderr, "wrenpack: warning: %s: %llu bytes written, the directory says %lld\n", name.c_str(),
                         static_cast<unsigned long long>(report.written), static_cast<long long>(e.originalsize));
        }
        applymetadata(target, e);
        bytes += report.written;
        ++written;
    }
    bar.finish();
    std::printf("%zu files, %llu bytes extracted to %s\n", written, static_cast<unsigned long long>(bytes),
                options.dir.c_str());
    if (failures > 0) {
        std::fprintf(stderr, "wrenpack: %d of %zu files not extracted\n", failures, setup.view.entries.size());
        return 1;
    }
    return 0;
}

}  // namespace wren
