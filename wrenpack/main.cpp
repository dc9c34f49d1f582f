// wrenpack: builds and inspects Wrenlow setup files.
#include <CLI/CLI.hpp>

#include "wrenpack/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"wrenpack: build and inspect Wrenlow setup files"};
    app.require_subcommand(1);

    wren::tinfooptions info;
    CLI::App* infocmd = app.add_subcommand("info", "Print the product settings stored in a setup file");
    infocmd->add_option("SETUP", info.setup, "The setup file")->required();
    infocmd->add_flag("--json", info.json, "Print one JSON object");

    CLI11_PARSE(app, argc, argv);
    if (*infocmd) return wren::runinfo(info);
    return 2;
}
