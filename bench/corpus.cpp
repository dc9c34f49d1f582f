#include "corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace wrenbench {
namespace {

bool islibrary(const fs::path& p) { return p.filename().string().find(".so") != std::string::npos; }

bool istext(const fs::path& p) {
    static const char* extensions[] = {".txt", ".xml", ".html", ".pm", ".py", ".js", ".css", ".h", ".md", ".json"};
    const std::string e = p.extension().string();
    return std::find(std::begin(extensions), std::end(extensions), e) != std::end(extensions);
}

std::vector<fs::path> listfiles(const char* root, bool (*accept)(const fs::path&)) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && accept(it->path())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Appends whole files (each at most cap bytes) until quota bytes are in.
void addfiles(tcorpus& corpus, tcategory& category, const std::vector<fs::path>& files, std::size_t quota,
              std::size_t cap) {
    for (const fs::path& path : files) {
        if (category.bytes >= quota) break;
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        if (data.empty()) continue;
        data.resize(std::min({data.size(), cap, quota - category.bytes}));
        const std::size_t start = corpus.bytes.size();
        corpus.bytes.insert(corpus.bytes.end(), data.begin(), data.end());
        for (std::size_t off = 0; off < data.size(); off += 65536)
            category.pieces.push_back({start + off, std::min<std::size_t>(65536, data.size() - off)});
        category.bytes += data.size();
        ++category.files;
    }
}

}  // namespace

tcorpus buildcorpus(std::size_t megabytes) {
    const std::size_t total = megabytes << 20;
    tcorpus corpus;
    corpus.bytes.reserve(total);
    corpus.categories.resize(3);
    corpus.categories[0].name = "libraries";
    corpus.categories[1].name = "text";
    corpus.categories[2].name = "random";
    addfiles(corpus, corpus.categories[0], listfiles("/usr/lib", islibrary), total / 2, 4u << 20);
    addfiles(corpus, corpus.categories[1], listfiles("/usr/share", istext), total * 3 / 8, 1u << 20);

    // Incompressible data, in file-sized parts like the rest.
    tcategory& random = corpus.categories[2];
    std::mt19937_64 generator(20261216);
    while (corpus.bytes.size() < total) {
        const std::size_t size = std::min<std::size_t>(1u << 20, total - corpus.bytes.size());
        const std::size_t start = corpus.bytes.size();
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t w = generator();
            for (std::size_t k = 0; k < 8 && i + k < size; ++k) corpus.bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
        }
        for (std::size_t off = 0; off < size; off += 65536)
            random.pieces.push_back({start + off, std::min<std::size_t>(65536, size - off)});
        random.bytes += size;
        ++random.files;
    }
    return corpus;
}

}  // namespace wrenbench
