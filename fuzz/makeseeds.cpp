// Writes starting inputs for the fuzz targets: small setup files (plain,
// keyed, with bundle entries) for archive_fuzz and compressed chunks for
// decodechunk_fuzz, decodedamaged_fuzz and chunkroundtrip_fuzz, each in its
// target's input format.
//   makeseeds DIR   ->  DIR/<target>/*
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/chunkencoder.h"
#include "packer/setupwriter.h"

namespace fs = std::filesystem;

namespace {

void writefile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Binary mode writes the bytes unchanged, even on systems that translate line ends.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> text(std::size_t size) {
    const std::string words = "the installer writes the files of the product into a folder and ";
    std::vector<std::uint8_t> b;
    // The phrase has 64 characters and the step of 7 shares no factor with 64. So the output
    // repeats every 64 bytes and uses each character once per period: compressible, but not a
    // plain copy of the phrase. A size of 0 gives an empty vector.
    for (std::size_t i = 0; b.size() < size; ++i) b.push_back(static_cast<std::uint8_t>(words[(i * 7) % words.size()]));
    return b;
}

// Builds a setup file with four entries of 0, 5, 300 and 4000 bytes, then reads it back and
// deletes it. It stores the file behind the nine-byte head that archive_fuzz expects. Returns
// false after printing writesetupfile's error.
bool archiveseed(const fs::path& dir, const std::string& name, const std::string& key, bool bundle) {
    wren::tsetupimage image;
    image.stub.assign(64, 0);
    wren::initconfig(image.config);
    image.options.key = key;
    const std::vector<std::size_t> sizes = {0, 5, 300, 4000};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        wren::tpackentry entry;
        entry.filename = u"file";
        // With a bundle, entries 1 and 3 get selector 2, which matches the hasbundle byte of 2
        // written below.
        entry.selector = bundle && i % 2 ? 2 : 0;
        entry.data = text(sizes[i]);
        image.entries.push_back(entry);
    }
    const fs::path setup = dir / (name + ".exe");
    std::string error;
    if (!wren::writesetupfile(image, setup.string(), error)) {
        std::fprintf(stderr, "makeseeds: %s\n", error.c_str());
        return false;
    }
    std::ifstream in(setup, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    fs::remove(setup);
    // The main record is the file's last 12920 bytes.
    wren::tsetupconfig config;
    // Copying into a local struct makes the record's alignment inside the vector irrelevant.
    std::memcpy(&config, file.data() + file.size() - sizeof config, sizeof config);
    std::vector<std::uint8_t> input(9);
    const std::int32_t archiveoffset = config.archiveoffset;
    const std::int32_t licenseoffset = static_cast<std::int32_t>(config.licenseoffset);
    // An offset inside the file survives archive_fuzz's modulo unchanged, so the seed reaches the
    // real directory.
    std::memcpy(input.data(), &archiveoffset, 4);
    std::memcpy(input.data() + 4, &licenseoffset, 4);
    input[8] = bundle ? 2 : 0;
    input.insert(input.end(), file.begin(), file.end());
    writefile(dir / name, input);
    return true;
}

}  // namespace

// Returns 2 on a wrong argument count and 1 when a setup file cannot be written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeseeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root / "archive_fuzz");
    fs::create_directories(root / "decodechunk_fuzz");
    fs::create_directories(root / "chunkroundtrip_fuzz");
    fs::create_directories(root / "decodedamaged_fuzz");
    if (!archiveseed(root / "archive_fuzz", "plain", "", false) ||
        !archiveseed(root / "archive_fuzz", "keyed", "key", false) ||
        !archiveseed(root / "archive_fuzz", "bundle", "", true))
        return 1;
    for (std::size_t size : {3u, 100u, 5000u, 65536u}) {
        std::vector<std::uint8_t> payload;
        const std::uint32_t bits = wren::encodechunk(text(size).data(), size, payload);
        std::vector<std::uint8_t> input(4);
        // decodechunk_fuzz reduces this count modulo the payload's bit capacity plus one. So as
        // long as the payload holds bits bits, the count comes through unchanged.
        std::memcpy(input.data(), &bits, 4);
        input.insert(input.end(), payload.begin(), payload.end());
        writefile(root / "decodechunk_fuzz" / ("text" + std::to_string(size)), input);
        writefile(root / "chunkroundtrip_fuzz" / ("text" + std::to_string(size)), text(size));
        // Whole, then with two flipped bits and a cut (positions 0x001234,
        // 0x00ABCD, 0x00F00F).
        std::vector<std::uint8_t> whole(1, 0);
        // 0x12 sets two flips in the low four bits and the cut in bit 4. Each triple that follows
        // is little-endian, as read24 reads it. The whole seed's zero head byte means no flips and
        // no cut, so that target also checks that the piece comes back.
        std::vector<std::uint8_t> damaged = {0x12, 0x34, 0x12, 0x00, 0xCD, 0xAB, 0x00, 0x0F, 0xF0, 0x00};
        const std::vector<std::uint8_t> piece = text(size);
        whole.insert(whole.end(), piece.begin(), piece.end());
        damaged.insert(damaged.end(), piece.begin(), piece.end());
        writefile(root / "decodedamaged_fuzz" / ("whole" + std::to_string(size)), whole);
        writefile(root / "decodedamaged_fuzz" / ("damaged" + std::to_string(size)), damaged);
    }
    return 0;
}
