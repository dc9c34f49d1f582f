// What the GUI tests share: setup files built from the sample product with
// the packer, paths of the build, and the wizard's page and button states.
#pragma once

#include <string>
#include <vector>

#include "driver.h"
#include "mainunit/controlids.h"
#include "packer/setupwriter.h"

namespace guitest {

// Folders of this build and of the sources, as Windows paths.
std::wstring builddir();
std::wstring sourcedir();
// A fresh folder for one test's files below the build folder.
std::wstring workdir(const std::wstring& name);

std::vector<std::uint8_t> readbytes(const std::wstring& path);
bool writebytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
bool fileexists(const std::wstring& path);
// Deletes a folder tree; a missing folder is fine.
void removetree(const std::wstring& path);

// A product record with the names the tests look for.
wren::tsetupconfig product(const std::string& name, const std::string& version, const std::string& exename,
                           const std::u16string& defaultfolder);
// size bytes that do not compress, different for every seed.
std::vector<std::uint8_t> noise(std::uint32_t seed, std::size_t size);
// An archive entry with the given bytes.
wren::tpackentry entry(const std::u16string& folder, const std::u16string& name,
                       const std::vector<std::uint8_t>& data, std::uint8_t selector = 0);
// The sample product's program, readme and changes under exename.
std::vector<wren::tpackentry> samplefiles(const std::u16string& exename, std::uint8_t selector = 0);

// An installation that takes long enough to cancel or to watch: count stored
// (uncompressed) files of size bytes that do not compress, named by bulkname.
wren::tsetupimage bulkimage(const wren::tsetupconfig& config, int count, std::size_t size);
// "part1000.bin", "part1001.bin", ...
std::wstring bulkname(int i);

// Writes the setup file (stub: this build's wrenlow.exe) and returns its path.
std::wstring buildsetup(const std::wstring& folder, wren::tsetupimage image);

// Starts the wizard on setup and goes on from the welcome page to the
// destination page (a product without a license); false if it does not get there.
bool opendestination(guidriver::twizard& wizard, const std::wstring& setup);

// Text for a report or a failure message: ASCII as it is, anything else as '?'.
std::string narrow(const std::wstring& text);

// A walker's report line, written at once: "ok   WHAT" or "FAIL WHAT".
void step(bool ok, const std::string& what);
// How many steps failed so far.
int failedsteps();

// The page on screen: "welcome", "license", ...; "none" without one.
std::string activepage(const guidriver::twizard& wizard);
// Back, Next, Cancel, Finish as four letters: E enabled, D disabled, H hidden.
std::string buttons(const guidriver::twizard& wizard);

std::wstring widen(const std::string& text);

// Ids of the running processes whose program file is named exe ("x.exe").
std::vector<unsigned long> processesnamed(const wchar_t* exe);
// Ends one process of ours by id.
void endprocess(unsigned long id);

}  // namespace guitest
