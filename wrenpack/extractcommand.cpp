// wrenpack extract: writes one product's files below a folder, decoding the
// chunks exactly as the installer's extraction does.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>

#include "packer/safepath.h"
#include "packer/textcodec.h"
#include "packer/toolcrc32.h"
#include "setupdata/integrity.h"
#include "wrenpack/commands.h"
#include "wrenpack/messages.h"
#include "wrenpack/opensetup.h"
#include "wrenpack/progressbar.h"

namespace fs = std::filesystem;

namespace wren {
namespace {

// Lets unique_ptr close the output file on every return from extractone, including the early ones.
struct tfilecloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The host path of an entry below dir, or why the entry may not be written.
std::string targetpath(const fs::path& dir, const tfileentry& e, fs::path& target) {
    // Both the folder and the name are checked with the extraction rules before anything is
    // joined, so a refused entry returns its reason and target is left unchanged.
    std::vector<std::u16string> parts;
    std::string why = splitrelfolder(arraytext(e.relfolder), tnamerules::extraction, parts);
    if (why.empty()) why = checkfilename(arraytext(e.filename), tnamerules::extraction);
    if (!why.empty()) return why;
    target = dir;
    // Each folder part is appended on its own, converted to UTF-8 for the host path.
    for (const auto& p : parts) target /= utf8fromutf16(p);
    target /= utf8fromutf16(arraytext(e.filename));
    return {};
}

// Read-only becomes a file without write permission; the file time of the
// entry, when it holds one, becomes the modification time.
void applymetadata(const fs::path& path, const tfileentry& e) {
    // The access time is left alone with UTIME_OMIT and only the modification time is set to the
    // entry's seconds; a failure of utimensat is ignored.
    if (auto seconds = entrytime(e)) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(*seconds);
        times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // Bit 0x01 is read-only: write permission is removed for owner, group and others, and a
    // failure is ignored.
    if (e.attributes & 0x01) {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);
    }
}

// Writes one entry to target; returns what went wrong, empty on success.
std::string extractone(tentryreader& reader, const tarchivecontext& archive, const tfileentry& e,
                       const fs::path& target, std::uint64_t& written, const std::function<void()>& progress) {
    std::error_code ec;
    // Missing folders are created; if that fails, the fopen below reports it.
    fs::create_directories(target.parent_path(), ec);
    fs::remove(target, ec);  // replaces a read-only file from an earlier run as well
    std::unique_ptr<std::FILE, tfilecloser> out(std::fopen(target.c_str(), "wb"));
    if (!out) return "cannot create " + target.string() + ": " + std::strerror(errno);
    int writeerror = 0;
    tentryreport report;
    // The checksum is computed over the bytes as they are written, so the file is never read back.
    tfilechecksum checksum(e, toolcrc32);
    bool ok = reader.read(
        archive, e,
        [&](const std::uint8_t* data, std::size_t size) {
            checksum.update(data, size);
            // Returning false stops the reader; errno is kept for the message.
            if (std::fwrite(data, 1, size, out.get()) != size) {
                writeerror = errno;
                return false;
            }
            // written counts only bytes that reached the file, and progress reports the running
            // total through the caller's lambda.
            written += size;
            progress();
            return true;
        },
        report);
    // Buffered data can fail only at the flush; an earlier write error keeps its own errno.
    if (std::fflush(out.get()) != 0 && writeerror == 0) writeerror = errno;
    out.reset();
    std::string problem;
    // The first problem in this order is reported: write error, decoding failure, wrong size,
    // unknown checksum kind, checksum mismatch.
    if (writeerror != 0)
        problem = "cannot write " + target.string() + ": " + std::strerror(writeerror);
    else if (!ok)
        problem = describe(report.end) + (report.detail.empty() ? "" : " (" + report.detail + ")");
    else if (static_cast<std::int64_t>(report.written) != e.originalsize)
        problem = "decodes to " + std::to_string(report.written) + " bytes, the directory says " +
                  std::to_string(e.originalsize) + " (damaged data, or a wrong key)";
    else if (!checksum.usable())
        problem = "its checksum is of a kind this tool does not know (a damaged directory entry)";
    else if (!checksum.matches())
        problem = "extracted bytes: checksum differs (stored " + checksumtext(checksum.expected()) + ", computed " +
                  checksumtext(checksum.computed()) + ")";
    if (!problem.empty()) {
        fs::remove(target, ec);  // what was written is known to be wrong
        return problem;
    }
    // Metadata is applied only to a good file, after it is closed.
    applymetadata(target, e);
    return {};
}

}  // namespace

int runextract(const textractoptions& options) {
    topensetup setup;
    if (!opensetup(options.setup, options.bundle ? tproductchoice::bundle : tproductchoice::main, true, options.key,
                   setup))
        return 1;
    const fs::path dir(options.dir);
    std::error_code ec;
    // A path that exists as a file is refused; an existing folder is used as it is.
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        printerror(options.dir, "is a file, not a folder to extract to");
        return 1;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        printerror(options.dir, "cannot create the folder: " + ec.message());
        return 1;
    }

    const tarchivecontext archive = setup.context();
    const auto& entries = setup.view.entries;
    std::uint64_t total = 0;
    // Negative sizes count as 0 in the progress total.
    for (const auto& e : entries) total += e.originalsize > 0 ? static_cast<std::uint64_t>(e.originalsize) : 0;

    tentryreader reader;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    std::size_t failures = 0;
    std::uint64_t bytes = 0, done = 0;
    tprogressbar bar("extracting", total);
    for (const auto& e : entries) {
        const std::string name = entrypath(e);
        bar.setfile(name);
        fs::path target;
        std::uint64_t written = 0;
        // An entry whose path would leave dir is never opened, and it counts as a failure like a
        // damaged one.
        std::string problem = targetpath(dir, e, target);
        if (!problem.empty()) {
            problem = "refused, it would not land inside " + options.dir + ": " + problem;
        } else {
            problem = extractone(reader, archive, e, target, written, [&] { bar.update(done + written); });
        }
        // done advances for failed entries too, so the bar moves past them; bytes counts only
        // files that were extracted.
        done += written;
        if (!problem.empty()) {
            // The bar line is cleared first so the error does not share its line.
            bar.clear();
            printerror(options.setup, name + ": " + problem);
            ++failures;
        } else {
            bytes += written;
        }
        nlohmann::ordered_json r;
        r["path"] = name;
        r["size"] = e.originalsize;
        r["written"] = written;
        r["ok"] = problem.empty();
        // problem is null for a good file, so a JSON reader can test it directly.
        r["problem"] = problem.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(problem);
        results.push_back(r);
    }
    bar.finish();
    const std::size_t extracted = entries.size() - failures;
    if (options.json) {
        nlohmann::ordered_json j;
        j["setup"] = options.setup;
        j["folder"] = options.dir;
        j["files"] = results;
        j["extracted"] = extracted;
        j["failed"] = failures;
        j["bytes"] = bytes;
        std::cout << j.dump(2) << "\n";
    } else {
        std::printf("%zu files, %llu bytes extracted to %s\n", extracted, static_cast<unsigned long long>(bytes),
                    options.dir.c_str());
    }
    // Any failure makes the exit status 1, after the report of every file has been printed.
    if (failures > 0) {
        printerror(options.setup, std::to_string(failures) + " of " + std::to_string(entries.size()) +
                                      " files failed and were not extracted");
        return 1;
    }
    return 0;
}

}  // namespace wren
