// Helpers shared by the native tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wrentest {

// A fresh, empty folder for one test, below the build tree.
std::string tempdir(const std::string& name);

std::vector<std::uint8_t> readbytes(const std::string& path);
void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// n bytes that do not compress, the same for the same seed.
std::vector<std::uint8_t> randombytes(std::size_t n, unsigned seed);
// n bytes of numbered lines of text, which compress well.
std::vector<std::uint8_t> textbytes(std::size_t n);
std::vector<std::uint8_t> bytesof(const std::string& text);

// The smallest executable header that the record search accepts: a PE32
// image of size bytes (at least 512) whose certificate entry is zero.
std::vector<std::uint8_t> minimalpe(std::size_t size = 1024);

// A stub that wrenpack build accepts: minimalpe(size) with one resource
// section whose manifest (type 24) holds manifest. size is at least 2048.
std::vector<std::uint8_t> stubpe(std::size_t size = 2048,
                                 const std::string& manifest = "<description>Wrenlow Installer and UnInstaller"
                                                               "</description>");

// Runs a shell command; returns its exit status and fills output with
// everything it printed (stdout and stderr, or stdout only).
int run(const std::string& command, std::string& output, bool withstderr = true);

}  // namespace wrentest
