// wrenpack: builds and inspects Wrenlow setup files.
#include <CLI/CLI.hpp>

#include "wrenpack/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"wrenpack: build and inspect Wrenlow setup files"};
    app.require_subcommand(1);

    wren::tbuildoptions build;
    CLI::App* buildcmd = app.add_subcommand("build", "Build a setup file from a product description");
    buildcmd->add_option("DESCRIPTION", build.description, "The product description (TOML)")->required();
    buildcmd->add_option("--stub", build.stub, "The installer executable (overrides the description's stub)");
    buildcmd->add_option("-o,--output", build.output, "The setup file to write (overrides the description's output)");
    buildcmd->add_option("--key", build.key, "Encipher every chunk with this key (1 to 56 bytes)");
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
    extractcmd->add_option("--key", extract.key, "The key of an enciphered archive");

    wren::tverifyoptions verify;
    CLI::App* verifycmd = app.add_subcommand("verify", "Decode every file and check the archive's structure");
    verifycmd->add_option("SETUP", verify.setup, "The setup file")->required();
    verifycmd->add_option("--key", verify.key, "The key of an enciphered archive");

    CLI11_PARSE(app, argc, argv);
    if (*buildcmd) return wren::runbuild(build);
    if (*infocmd) return wren::runinfo(info);
    if (*listcmd) return wren::runlist(list);
    if (*extractcmd) return wren::runextract(extract);
    if (*verifycmd) return wren::runverify(verify);
    return 2;
}
