// wrenpack: builds and inspects Wrenlow setup files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "wrenpack/commands.h"

namespace {

// A key given on the command line shows in process listings; --key-file
// reads it from the first line of a file instead.
void addkeyoptions(CLI::App* command, std::string& key, std::string& keyfile, const char* what) {
    auto* k = command->add_option("--key", key, what);
    command->add_option("--key-file", keyfile, "Read the key from the first line of this file")->excludes(k);
}

bool loadkey(const std::string& keyfile, std::string& key) {
    if (keyfile.empty()) return true;
    std::ifstream in(keyfile, std::ios::binary);
    if (!in || !std::getline(in, key)) {
        std::fprintf(stderr, "wrenpack: %s: cannot read the key\n", keyfile.c_str());
        return false;
    }
    if (!key.empty() && key.back() == '\r') key.pop_back();
    if (key.empty()) {
        std::fprintf(stderr, "wrenpack: %s: the key is empty\n", keyfile.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"wrenpack: build and inspect Wrenlow setup files"};
    app.require_subcommand(1);

    wren::tbuildoptions build;
    CLI::App* buildcmd = app.add_subcommand("build", "Build a setup file from a product description");
    buildcmd->add_option("DESCRIPTION", build.description, "The product description (TOML)")->required();
    buildcmd->add_option("--stub", build.stub, "The installer executable (overrides the description's stub)");
    buildcmd->add_option("-o,--output", build.output, "The setup file to write (overrides the description's output)");
    std::string buildkeyfile, extractkeyfile, verifykeyfile;
    addkeyoptions(buildcmd, build.key, buildkeyfile, "Encipher every chunk with this key (1 to 56 bytes)");
    buildcmd->add_flag("--no-compress", build.nocompress, "Store chunks instead of compressing them");

    wren::tinfooptions info;
    CLI::App* infocmd = app.add_subcommand("info", "Print the product settings stored in a setup file");
    infocmd->add_option("SETUP", info.setup, "The setup file")->required();
    infocmd->add_flag("--json", info.json, "Print one JSON object");

    wren::tlistoptions list;
    CLI::App* listcmd = app.add_subcommand("list", "List the files of a product in archive order");
    listcmd->add_option("SETUP", list.setup, "The setup file")->required();
    listcmd->add_flag("--bundle", list.bundle, "The bundle product's files instead of the main product's");
    listcmd->add_flag("--json", list.json, "Print one JSON array");

    wren::textractoptions extract;
    CLI::App* extractcmd = app.add_subcommand("extract", "Extract the files of a product into a folder");
    extractcmd->add_option("SETUP", extract.setup, "The setup file")->required();
    extractcmd->add_option("DIR", extract.dir, "The destination folder")->required();
    extractcmd->add_flag("--bundle", extract.bundle, "The bundle product's files instead of the main product's");
    addkeyoptions(extractcmd, extract.key, extractkeyfile, "The key of an enciphered archive");

    wren::tverifyoptions verify;
    CLI::App* verifycmd = app.add_subcommand("verify", "Decode every file and check the archive's structure");
    verifycmd->add_option("SETUP", verify.setup, "The setup file")->required();
    addkeyoptions(verifycmd, verify.key, verifykeyfile, "The key of an enciphered archive");

    CLI11_PARSE(app, argc, argv);
    if (!loadkey(buildkeyfile, build.key) || !loadkey(extractkeyfile, extract.key) ||
        !loadkey(verifykeyfile, verify.key))
        return 1;
    if (*buildcmd) return wren::runbuild(build);
    if (*infocmd) return wren::runinfo(info);
    if (*listcmd) return wren::runlist(list);
    if (*extractcmd) return wren::runextract(extract);
    if (*verifycmd) return wren::runverify(verify);
    return 2;
}
