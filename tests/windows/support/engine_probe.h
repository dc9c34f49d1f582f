// What the engine tests need around an installation: setup files built with
// the portable writer, fresh folders, and independent readers of what an
// installation leaves behind (registry through the Win32 API and through
// Wine's own reg.exe, shell links through IShellLinkW and lnkinfo, services
// through the service control manager).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packer/setupwriter.h"
#include "setupdata/records.h"

namespace enginetest {

// The running test program's own file.
std::vector<std::uint8_t> ownimage();
std::wstring ownpath();
// A file of the build folder (WREN_BUILD_DIR, a Unix path seen on drive Z:).
std::wstring builtfile(const std::string& relative);
// The installer stub of the engine tests: the built sample program, so that
// every engine test writes the same uninstaller copy (they share the Windows
// folder of one prefix); the test program itself when it is missing.
std::vector<std::uint8_t> stubimage();

// A record with the marker and the given names; everything else empty.
wren::tsetupconfig productconfig(const std::string& productname, const std::string& exename,
                                 const std::wstring& startmenufolder);

// Writes image to path and returns the main record as stored in the file
// (archive and license offsets filled in). Fails the calling test on error.
bool writesetup(const wren::tsetupimage& image, const std::wstring& path, wren::tsetupconfig& stored);

// A file entry with its bytes in memory.
wren::tpackentry memoryentry(const std::u16string& relfolder, const std::u16string& filename,
                             const std::vector<std::uint8_t>& data, std::uint8_t attributes = 0x20);
// Bytes that do not compress (a fixed pseudo-random sequence per seed) or
// that do (text-like).
std::vector<std::uint8_t> noisebytes(std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> textbytes(std::size_t size, std::uint32_t seed);

std::wstring widen(const std::string& s);
std::wstring widen(const std::u16string& s);

// A fresh, empty folder below the temporary folder (no trailing backslash).
std::wstring freshfolder(const std::wstring& name);
void removetree(const std::wstring& path);
bool fileexists(const std::wstring& path);
std::optional<std::vector<std::uint8_t>> readbytes(const std::wstring& path);
DWORD attributesof(const std::wstring& path);

// A string value read with RegQueryValueExA; nothing when key or value is
// missing.
std::optional<std::string> regvalue(HKEY root, const std::string& key, const std::string& name);
bool regkeyexists(HKEY root, const std::string& key);
// The same value as Wine's reg.exe prints it ("reg query KEY /v NAME", or
// /ve for the unnamed value), run as a child process.
std::optional<std::string> regquery(const std::string& rootandkey, const std::string& name);

struct tlink {
    std::wstring target, arguments, description, workingfolder;
};
std::optional<tlink> readlink(const std::wstring& path);
// The "Link information" fields of lnkinfo's report on the link file
// ("Local path", "Description", "Working directory", "Command line
// arguments", ...), or nothing when lnkinfo cannot be run.
std::optional<std::map<std::string, std::string>> lnkinfo(const std::wstring& path);

struct tservice {
    bool exists = false;
    std::wstring program;
    DWORD starttype = 0;
    DWORD servicetype = 0;
    std::wstring account;
    DWORD state = 0;
};
tservice queryservice(const std::wstring& name);
// Waits until the service reaches state (or timeoutms pass).
bool waitservicestate(const std::wstring& name, DWORD state, DWORD timeoutms);
// Stops and deletes a service if it exists (clean-up between tests).
void dropservice(const std::wstring& name);

// Scales the engine's fixed waits while it lives.
class tshortwaits {
public:
    explicit tshortwaits(double scale);
    ~tshortwaits();
    tshortwaits(const tshortwaits&) = delete;
    tshortwaits& operator=(const tshortwaits&) = delete;

private:
    double saved_;
};

}  // namespace enginetest
