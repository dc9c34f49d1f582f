#include "packer/setupwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "packer/chunkwriter.h"
#include "packer/keycheck.h"
#include "packer/toolcrc32.h"
#include "setupdata/integrity.h"

namespace wren {
namespace {

struct tfilecloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using tfileptr = std::unique_ptr<std::FILE, tfilecloser>;

bool putbytes(std::FILE* out, const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, out) == size;
}

std::uint64_t totalinput(const tsetupimage& image) {
    std::uint64_t total = 0;
    for (const auto& e : image.entries) {
        if (e.sourcepath.empty()) {
            total += e.data.size();
        } else if (std::FILE* f = std::fopen(e.sourcepath.c_str(), "rb")) {
            if (fseeko(f, 0, SEEK_END) == 0) total += static_cast<std::uint64_t>(ftello(f));
            std::fclose(f);
        }
    }
    return total;
}

// Stores the checksums of the structures in config, the main record about
// to be written at mainrecordpos, computed by the same walk the installer
// makes, over the pieces still at hand. False when the walk finds no
// consistent layout, which a file written here always has.
bool storestructurechecksums(tsetupconfig& config, const tsetupconfig* bundle, std::int64_t mainrecordpos,
                             const tarchiveheader& header, const std::vector<tfileentry>& directory,
                             const tarchivetrailer& trailer, const std::string* license) {
    tpiecesource pieces;
    const std::int64_t licenseoffset = config.licenseoffset;
    const std::int64_t trailerpos = licenseoffset - static_cast<std::int64_t>(sizeof trailer);
    pieces.add(config.archiveoffset, &header, sizeof header);
    pieces.add(trailerpos - static_cast<std::int64_t>(directory.size() * sizeof(tfileentry)), directory.data(),
               directory.size() * sizeof(tfileentry));
    pieces.add(trailerpos, &trailer, sizeof trailer);
    if (license) pieces.add(licenseoffset, license->data(), license->size());
    tsetupdata data;
    data.config = config;
    std::memset(&data.bundleconfig, 0, sizeof data.bundleconfig);
    if (bundle) data.bundleconfig = *bundle;
    data.mainrecordpos = mainrecordpos;
    std::uint32_t sums[regioncount] = {};
    if (!regionchecksums(pieces, data, toolcrc32, sums)) return false;
    storeregionchecksums(config, sums, toolcrc32);
    return true;
}

void clearstructurechecksums(tsetupconfig& record) {
    record.integritykind = checksumnone;
    std::memset(record.integritydigest, 0, sizeof record.integritydigest);
}

}  // namespace

bool writesetupfile(const tsetupimage& image, const std::string& path, std::string& error,
                    const tpackprogress& progress) {
    tfileptr out(std::fopen(path.c_str(), "wb"));
    if (!out) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    return writesetupfile(image, out.get(), path, error, progress);
}

bool writesetupfile(const tsetupimage& image, std::FILE* out, const std::string& name, std::string& error,
                    const tpackprogress& progress) {
    auto writefailed = [&] {
        error = name + ": cannot write: " + std::strerror(errno);
        return false;
    };
    const std::int64_t archiveoffset = static_cast<std::int64_t>(image.stub.size());
    if (archiveoffset > INT32_MAX) {
        error = name + ": the installer stub is larger than 2 GiB";
        return false;
    }
    if (!putbytes(out, image.stub.data(), image.stub.size())) return writefailed();

    tarchiveheader header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, "QPK1", 4);
    header.reserved1 = 4;
    header.encrypted = image.options.key.empty() ? 0 : 1;
    setarraytext(header.title, image.options.title);
    header.compression = image.options.compress ? 1 : 0;
    header.created = image.options.created;
    if (!image.options.key.empty()) setkeycheck(header, image.options.key);
    if (!putbytes(out, &header, sizeof header)) return writefailed();

    tchunkwriter chunks(out, archiveoffset, image.options);
    // Every entry is made in place: the chunk writer fills the last fields of
    // each when its chunks are written, so none may move (reserved).
    std::vector<tfileentry> directory;
    directory.reserve(image.entries.size());
    std::vector<std::uint32_t> datachecksums;  // each file's, as its bytes were read
    const std::uint64_t total = totalinput(image);
    std::uint64_t done = 0;
    for (const auto& e : image.entries) {
        tfileentry& entry = directory.emplace_back();
        std::memset(&entry, 0, sizeof entry);
        setarraytext(entry.filename, e.filename);
        setarraytext(entry.relfolder, e.relfolder);
        setarraytext(entry.absfolder, e.absfolder);
        entry.attributes = e.attributes;
        entry.selector = e.selector;
        entry.filetime = e.filetime;
        if (progress) progress(done, total, e);
        bool readfailed = false;
        if (!chunks.writefile(e, entry, error, readfailed, [&](std::uint64_t n) {
                done += n;
                if (progress) progress(done, total, e);
            })) {
            if (!readfailed) error = name + ": cannot write: " + error;
            return false;
        }
        datachecksums.push_back(chunks.datachecksum());
    }
    if (!chunks.finish(error)) {
        error = name + ": cannot write: " + error;
        return false;
    }
    // An entry's own checksum covers the offsets its chunks got, which are
    // known only once every chunk is written.
    if (image.options.checksums)
        for (std::size_t i = 0; i < directory.size(); ++i)
            storeentrychecksums(directory[i], datachecksums[i], toolcrc32);

    for (const auto& entry : directory)
        if (!putbytes(out, &entry, sizeof entry)) return writefailed();
    tarchivetrailer trailer;
    std::memcpy(trailer.magic, "QPK1", 4);
    trailer.count = static_cast<std::int32_t>(directory.size());
    if (!putbytes(out, &trailer, sizeof trailer)) return writefailed();

    const std::int64_t licenseoffset = ftello(out);
    if (licenseoffset > INT32_MAX) {
        error = name + ": the archive ends beyond 2 GiB, which the record's 32-bit offsets cannot address";
        return false;
    }
    tsetupconfig config = image.config;
    config.archiveoffset = static_cast<std::int32_t>(archiveoffset);
    config.licenseoffset = static_cast<std::int32_t>(licenseoffset);
    config.haslicense = image.license ? 1 : 0;
    if (image.license && !putbytes(out, image.license->data(), image.license->size())) return writefailed();
    clearstructurechecksums(config);
    std::optional<tsetupconfig> bundle = image.bundleconfig;
    if (bundle) {
        clearstructurechecksums(*bundle);  // only the main record carries them
        bundle->archiveoffset = config.archiveoffset;
        bundle->licenseoffset = config.licenseoffset;
        bundle->haslicense = config.haslicense;
        if (!putbytes(out, &*bundle, sizeof *bundle)) return writefailed();
    }
    // A main record that names a bundle product without a bundle record
    // behind it (written only to test how readers take damaged files) has no
    // layout the checksums could describe: it gets none.
    const bool layoutknown = config.hasbundle == 0 || bundle;
    if (image.options.checksums && layoutknown &&
        !storestructurechecksums(config, bundle ? &*bundle : nullptr, ftello(out), header, directory, trailer,
                                 image.license ? &*image.license : nullptr)) {
        error = name + ": the layout of the records does not allow checksums of the structures";
        return false;
    }
    if (!putbytes(out, &config, sizeof config) || std::fflush(out) != 0) return writefailed();
    return true;
}

}  // namespace wren
