// The install engine: a worker thread that installs the chosen product from
// the archive of the setup file, registers it and reports back to the
// wizard form.
//
// The wizard, on the GUI thread: construct (suspended), set licenseoffset,
// productname and exename, openarchive, set destfolder, Resume. Execute then
// runs the install sequence; ShowProgress and InstallDone reach the form
// through Synchronize. The wizard keeps the object until the program ends
// and frees it only after its thread has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmfunit/files.h"
#include "codec/chunkcipher.h"
#include "codec/chunkcodec.h"
#include "installengine/installform.h"
#include "setupdata/records.h"
#include "winkit/thread.h"

namespace wren {

class tinstallengine : public tthread {
public:
    explicit tinstallengine(tinstallform& form);
    ~tinstallengine() override;

    // Opens the setup file (setuppath) and reads the archive header, trailer
    // and the entries whose selector equals config().hasbundle; allocates the
    // chunk buffers and, for a compressed archive, the codec object. Runs on
    // the GUI thread before Resume. Sets no message on failure.
    bool openarchive();

    // Extracts entries[index]; true with message "Extracted", false with the
    // reason in message. Runs on the engine thread.
    bool extractentry(std::size_t index);

    // Handed over by the wizard before Resume (and left alone afterwards).
    std::int64_t licenseoffset = 0;
    std::string productname;   // copy of config().productname, 8-bit
    std::string exename;       // copy of config().exename, 8-bit
    std::wstring destfolder;   // the install folder; empty: each entry's absfolder
    // The setup file: the running program's own file.
    std::wstring setuppath;

    // For the wizard: the reason of the last failure, or the last status.
    std::wstring message;

    const tsetupconfig& config() const { return form_.config(); }

    // What a test host watches or supplies. The number of entries openarchive
    // kept; the file being extracted; the cipher state of an enciphered
    // archive (the installer holds no key, so it never sets one).
    std::size_t entrycount() const { return entries.size(); }
    const std::wstring& fileinprogress() const { return outputpath; }
    // Bytes of the files of the chosen product, once extracted.
    std::int64_t installedbytes() const;
    void setcipher(const tcipherstate* state) { cipher = state; }

protected:
    void Execute() override;

private:
    void ShowProgress();
    void InstallDone();
    void reportprogress(std::int32_t percent);

    // The steps of Execute, in order.
    void extractall();
    void logentryfailure(std::size_t index);
    void writeuninstallercopy();
    void writeregistryrecords();
    void createshortcuts();

    // Result for the wizard, handed over by InstallDone and ShowProgress.
    bool failed = false;
    std::int32_t progress = 0;  // percent, 0..100

    // Archive state: owned by the engine, used by its thread once it runs.
    tfilehandle archivefile;
    tfilehandle copyfile;       // the uninstaller copy being written
    tarchiveheader header{};
    tarchivetrailer trailer{};
    tchunkheader chunkheader{};
    std::vector<tfileentry> entries;
    bool directoryread = false;
    // The codec object a compressed archive asks for; the decoder is given
    // it but does not use it.
    std::unique_ptr<tsmufflz> smufflz;
    const tcipherstate* cipher = nullptr;
    std::uint8_t* buffer1 = nullptr;  // chunk payloads; swapped with buffer2
    std::uint8_t* buffer2 = nullptr;  // decoder output
    std::unique_ptr<std::uint8_t[]> bufferstore1_;
    std::unique_ptr<std::uint8_t[]> bufferstore2_;
    bool overwrite = false;
    std::wstring outputpath;
    std::int64_t outputsize = 0;
    std::int64_t outputwritten = 0;
    std::wstring groupfolder;   // the Start Menu group, with a trailing backslash

    tinstallform& form_;
};

}  // namespace wren
