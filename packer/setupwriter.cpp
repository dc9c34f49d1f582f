#include "packer/setupwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "packer/chunkwriter.h"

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

}  // namespace

bool writesetupfile(const tsetupimage& image, const std::string& path, std::string& error,
                    const tpackprogress& progress) {
    tfileptr out(std::fopen(path.c_str(), "wb"));
    if (!out) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::int64_t archiveoffset = static_cast<std::int64_t>(image.stub.size());
    if (archiveoffset > INT32_MAX) {
        error = "installer stub is larger than 2 GiB";
        return false;
    }
    if (!putbytes(out.get(), image.stub.data(), image.stub.size())) {
        error = "cannot write " + path;
        return false;
    }

    tarchiveheader header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, "QPK1", 4);
    header.reserved1 = 4;
    header.encrypted = image.options.key.empty() ? 0 : 1;
    setarraytext(header.title, image.options.title);
    header.compression = image.options.compress ? 1 : 0;
    header.created = image.options.created;
    if (!putbytes(out.get(), &header, sizeof header)) {
        error = "cannot write " + path;
        return false;
    }

    tchunkwriter chunks(out.get(), archiveoffset, image.options);
    std::vector<tfileentry> directory;
    directory.reserve(image.entries.size());
    const std::uint64_t total = totalinput(image);
    std::uint64_t done = 0;
    for (const auto& e : image.entries) {
        tfileentry entry;
        std::memset(&entry, 0, sizeof entry);
        setarraytext(entry.filename, e.filename);
        setarraytext(entry.relfolder, e.relfolder);
        setarraytext(entry.absfolder, e.absfolder);
        entry.attributes = e.attributes;
        entry.selector = e.selector;
        entry.filetime = e.filetime;
        if (!chunks.writefile(e, entry, error, [&](std::uint64_t n) {
                done += n;
                if (progress) progress(done, total);
            })) {
            return false;
        }
        directory.push_back(entry);
    }

    for (const auto& entry : directory) {
        if (!putbytes(out.get(), &entry, sizeof entry)) {
            error = "cannot write " + path;
            return false;
        }
    }
    tarchivetrailer trailer;
    std::memcpy(trailer.magic, "QPK1", 4);
    trailer.count = static_cast<std::int32_t>(directory.size());
    if (!putbytes(out.get(), &trailer, sizeof trailer)) {
        error = "cannot write " + path;
        return false;
    }

    const std::int64_t licenseoffset = ftello(out.get());
    if (licenseoffset > INT32_MAX) {
        error = "the archive ends beyond 2 GiB, which the record's 32-bit offsets cannot address";
        return false;
    }
    tsetupconfig config = image.config;
    config.archiveoffset = static_cast<std::int32_t>(archiveoffset);
    config.licenseoffset = static_cast<std::int32_t>(licenseoffset);
    config.haslicense = image.license ? 1 : 0;
    if (image.license && !putbytes(out.get(), image.license->data(), image.license->size())) {
        error = "cannot write " + path;
        return false;
    }
    if (image.bundleconfig) {
        tsetupconfig bundle = *image.bundleconfig;
        bundle.archiveoffset = config.archiveoffset;
        bundle.licenseoffset = config.licenseoffset;
        bundle.haslicense = config.haslicense;
        if (!putbytes(out.get(), &bundle, sizeof bundle)) {
            error = "cannot write " + path;
            return false;
        }
    }
    if (!putbytes(out.get(), &config, sizeof config) || std::fflush(out.get()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace wren
