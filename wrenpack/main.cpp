// wrenpack: builds and inspects Wrenlow setup files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "wrenpack/commands.h"
#include "wrenpack/hostfiles.h"
#include "wrenpack/messages.h"

namespace {

constexpr std::size_t maxkeylength = 56;  // what the cipher's key schedule takes

// One of these per command that takes a key. The option pointer lets loadkey tell whether --key
// was given at all, which an empty string alone cannot show.
struct tkeyoption {
    std::string key;
    std::string keyfile;
    CLI::Option* option = nullptr;
};

// A key given on the command line shows in process listings; --key-file
// reads it from the first line of a file instead.
void addkeyoptions(CLI::App* command, tkeyoption& k, const char* what) {
    k.option = command->add_option("--key", k.key, what);
    // excludes makes CLI11 reject --key and --key-file given together.
    command->add_option("--key-file", k.keyfile, "Read the key from the first line of this file")->excludes(k.option);
}

// The key, from the option or the key file, checked before anything is
// read or written. Prints why it cannot be used and returns false.
bool loadkey(tkeyoption& k) {
    // Names where the key came from in every message below: the key file's path or "--key".
    std::string source = "--key";
    if (!k.keyfile.empty()) {
        source = k.keyfile;
        // The path is checked first, so a folder or a missing file gets a clear reason instead of
        // an empty read.
        std::string why = wren::unreadablereason(k.keyfile);
        if (!why.empty()) {
            wren::printerror(k.keyfile, "cannot use it as the key file: " + why);
            return false;
        }
        std::ifstream in(k.keyfile, std::ios::binary);
        std::getline(in, k.key);
        // Drops a trailing carriage return, so a key file with CRLF line ends gives the same key
        // as one with LF.
        if (!k.key.empty() && k.key.back() == '\r') k.key.pop_back();
        if (k.key.empty()) {
            wren::printerror(k.keyfile, "the key file is empty: its first line is the key");
            return false;
        }
    } else if (k.option->count() == 0) {
        return true;  // no key given
    }
    // Reached when --key was given, possibly as an empty value, or when a key file was read.
    if (k.key.empty()) {
        wren::printerror(source, "the key is empty; give 1 to 56 bytes");
        return false;
    }
    // The length is counted in bytes, so a key of fewer than 56 characters can still fail when it
    // holds multi-byte UTF-8.
    if (k.key.size() > maxkeylength) {
        wren::printerror(source, "the key is " + std::to_string(k.key.size()) + " bytes long; the cipher takes 1 to " +
                                     std::to_string(maxkeylength));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"wrenpack: build and inspect Wrenlow setup files"};
    // Exactly one command must be given.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("wrenpack ") + WREN_VERSION);

    wren::tbuildoptions build;
    CLI::App* buildcmd = app.add_subcommand("build", "Build a setup file from a product description");
    buildcmd->add_option("DESCRIPTION", build.description, "The product description (TOML)")->required();
    buildcmd->add_option("--stub", build.stub, "The installer executable (overrides the description's stub)");
    buildcmd->add_option("-o,--output", build.output, "The setup file to write (overrides the description's output)");
    // Each command that takes a key has its own option set, and all three are loaded after
    // parsing. The ones for commands that were not chosen stay unset, and loadkey returns true for
    // them.
    tkeyoption buildkey, extractkey, verifykey;
    addkeyoptions(buildcmd, buildkey, "Encipher every chunk with this key (1 to 56 bytes)");
    buildcmd->add_flag("--no-compress", build.nocompress, "Store chunks instead of compressing them");
    buildcmd->add_flag("--no-checksums", build.nochecksums,
                       "Write no checksums of the files and structures (as setup files written before them)");
    // Jobs outside 1 to 1024 are rejected by CLI11 during parsing.
    buildcmd->add_option("-j,--jobs", build.jobs, "Compress on N threads (default: one per core; same output for any N)")
        ->check(CLI::Range(1u, 1024u));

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
    addkeyoptions(extractcmd, extractkey, "The key of an enciphered archive");
    extractcmd->add_flag("--json", extract.json, "Print the result of every file as one JSON object");

    wren::tverifyoptions verify;
    CLI::App* verifycmd = app.add_subcommand("verify", "Decode every file and check the archive's structure");
    verifycmd->add_option("SETUP", verify.setup, "The setup file")->required();
    addkeyoptions(verifycmd, verifykey, "The key of an enciphered archive");
    verifycmd->add_flag("--json", verify.json, "Print the result of every file as one JSON object");

    // A word that is no command would otherwise be taken for a stray argument.
    std::string names;
    bool known = false;
    // Collects every command name for the message below and notes whether the first argument is
    // one of them.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
        known = known || (argc > 1 && command->get_name() == argv[1]);
    }
    // Applies only when the first argument does not start with '-', so --help and --version still
    // reach CLI11. It returns the same exit code CLI11 uses for extra arguments.
    if (argc > 1 && argv[1][0] != '-' && !known) {
        std::fprintf(stderr, "wrenpack: %s: no such command; the commands are %s (wrenpack --help)\n", argv[1],
                     names.c_str());
        return static_cast<int>(CLI::ExitCodes::ExtrasError);
    }
    // On a parse error, or after --help or --version, this returns from main with CLI11's exit
    // code.
    CLI11_PARSE(app, argc, argv);
    // Keys are checked before any command runs, and the short-circuit stops at the first key that
    // cannot be used.
    if (!loadkey(buildkey) || !loadkey(extractkey) || !loadkey(verifykey)) return 1;
    build.key = buildkey.key;
    extract.key = extractkey.key;
    verify.key = verifykey.key;
    if (*buildcmd) return wren::runbuild(build);
    if (*infocmd) return wren::runinfo(info);
    if (*listcmd) return wren::runlist(list);
    if (*extractcmd) return wren::runextract(extract);
    if (*verifycmd) return wren::runverify(verify);
    // Returns 2 only when none of the command checks above matched.
    return 2;
}
