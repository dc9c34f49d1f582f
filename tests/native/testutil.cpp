/*
 * File and process helpers for the native tests: fresh temporary folders, reading and writing
 * whole files, repeatable random and compressible data, hand-built PE images, and a shell command
 * runner. minimalpe lays down the few header fields the record search checks, and stubpe builds on
 * it, adding one resource section written with the little-endian put16 and put32. run goes through
 * popen, so commands are shell text.
 */
#include "testutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace wrentest {

// WREN_TEST_TMP overrides the system temporary folder. The folder is removed first, so two calls
// with the same name share it and the second wipes the first one's files.
std::string tempdir(const std::string& name) {
    const char* root = std::getenv("WREN_TEST_TMP");
    fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::vector<std::uint8_t> readbytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads the whole file in binary; a file that cannot be opened throws rather than giving an
    // empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state stays failed, so this one check catches failing to open as well as failing
    // to write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// mt19937 output is fixed by the standard for a given seed, so the bytes repeat across runs and
// platforms; each byte keeps only the low 8 bits of one draw.
std::vector<std::uint8_t> randombytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Line numbers cycle through 0 to 96, so the text repeats and compresses well; resize cuts the
// last line to exactly n bytes, and n of 0 gives an empty vector.
std::vector<std::uint8_t> textbytes(std::size_t n) {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; v.size() < n; ++i) {
        std::string line = "line " + std::to_string(i % 97) + " of a compressible file\n";
        v.insert(v.end(), line.begin(), line.end());
    }
    v.resize(n);
    return v;
}

std::vector<std::uint8_t> bytesof(const std::string& text) { return {text.begin(), text.end()}; }

// Zero everywhere else. With e_lfanew 64 the file header starts at 68, SizeOfOptionalHeader sits
// at 84, and the optional header starts at 88 = 64 + 4 + 20.
std::vector<std::uint8_t> minimalpe(std::size_t size) {
    std::vector<std::uint8_t> pe(size < 512 ? 512 : size, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[60] = 64;                                   // e_lfanew
    pe[64] = 'P';
    pe[65] = 'E';
    pe[68] = 0x4C;                                 // machine i386
    pe[69] = 0x01;
    pe[68 + 16] = 224;                             // SizeOfOptionalHeader
    pe[88] = 0x0B;                                 // optional header magic 0x10B
    pe[89] = 0x01;
    return pe;
}

namespace {

// Little-endian; bits of v above 16 are dropped.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

}  // namespace

// The section table follows the 224-byte optional header at 88 + 224 = 312. Each resource
// directory is a 16-byte header plus one 8-byte id entry (24 bytes); the high bit of a target
// marks a subdirectory. The data entry at 72 points to address + 88, where the manifest is copied.
std::vector<std::uint8_t> stubpe(std::size_t size, const std::string& manifest) {
    // One section ".rsrc" at file offset 512 and address 0x1000: the
    // resource tree type 24 / name 1 / language 0x409, then the manifest.
    constexpr std::size_t raw = 512;
    constexpr std::uint32_t address = 0x1000;
    const std::size_t rsrcsize = 88 + manifest.size();
    // The image is grown when needed so that the section at 512 and the whole manifest fit.
    std::vector<std::uint8_t> pe = minimalpe(std::max<std::size_t>(size, raw + rsrcsize));
    put16(pe, 70, 1);                 // NumberOfSections
    put32(pe, 88 + 92, 16);           // NumberOfRvaAndSizes
    // The data directory starts 96 bytes into the optional header; the resource entry is its
    // third, 16 bytes in.
    put32(pe, 88 + 96 + 16, address);  // resource directory
    put32(pe, 88 + 96 + 20, static_cast<std::uint32_t>(rsrcsize));
    const std::size_t section = 88 + 224;
    std::memcpy(&pe[section], ".rsrc", 5);
    put32(pe, section + 8, static_cast<std::uint32_t>(rsrcsize));
    put32(pe, section + 12, address);
    // Virtual and raw sizes are equal, so address 0x1000 + x maps to file offset 512 + x.
    put32(pe, section + 16, static_cast<std::uint32_t>(rsrcsize));
    put32(pe, section + 20, raw);
    auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
        put16(pe, raw + at + 14, 1);  // one id entry
        put32(pe, raw + at + 16, id);
        put32(pe, raw + at + 20, target);
    };
    directory(0, 24, 0x80000000u | 24);
    directory(24, 1, 0x80000000u | 48);
    directory(48, 0x409, 72);
    put32(pe, raw + 72, address + 88);
    put32(pe, raw + 76, static_cast<std::uint32_t>(manifest.size()));
    std::memcpy(&pe[raw + 88], manifest.data(), manifest.size());
    return pe;
}

// Adds 2>&1 when withstderr so stderr lands in output too, and reads until end of file. It returns
// -1 when popen fails or the process did not exit normally, such as when it was killed by a
// signal.
int run(const std::string& command, std::string& output, bool withstderr) {
    output.clear();
    std::FILE* pipe = popen((command + (withstderr ? " 2>&1" : "")).c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace wrentest
