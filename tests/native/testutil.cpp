#include "testutil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace wrentest {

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
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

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

int run(const std::string& command, std::string& output) {
    output.clear();
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace wrentest
