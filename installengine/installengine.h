// The install engine: a worker thread that installs the chosen product from
// the archive of the setup file, registers it and reports back to the
// wizard form.
//
// The wizard, on the GUI thread: construct (suspended), openproduct (sets
// licenseoffset, productname and exename, then openarchive), set destfolder,
// Resume. Execute then
// runs the install sequence. The position within the extraction reaches the
// form without holding the engine up (Notify: the GUI thread shows the
// newest one when it gets to it); the steps 90, 95 and 100 and the result
// reach it through Synchronize, each after the positions before it. The
// wizard keeps the object until the program ends and frees it only after
// its thread has ended.
//
// A cancel (requeststop) is bounded: the engine looks at the stop request
// between its steps, before every file and between the chunks of a file,
// and its waits (the closing product, deleted services) end at once. Until
// it begins to register the product it stops there, undoes every change it
// made (rollback.h) and reports no result; from then on it runs to its end.
// A failure before the registration is undone the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmfunit/files.h"
#include "codec/chunkcipher.h"
#include "codec/chunkcodec.h"
#include "installengine/chunkreader.h"
#include "installengine/installform.h"
#include "installengine/rollback.h"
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
    // Takes the product's license offset and names from its record, then
    // openarchive, with its result.
    bool openproduct(const tsetupconfig& product);

    // Extracts entries[index]; true with message "Extracted", false with the
    // reason in message. A stop request seen between two chunks ends it
    // with false too: the unfinished file is removed and record().stopped
    // is set. Runs on the engine thread.
    bool extractentry(std::size_t index);

    // The wizard's Cancel, on the GUI thread: true when the engine will stop
    // before registering anything (it then reports no result); false when it
    // has begun to register the product, so it completes and reports.
    bool requeststop();
    // The engine has begun to register the product: it no longer stops.
    bool registering() const { return state_ == committed; }

    // What the engine had done when it ended, for whatever undoes a
    // cancelled or failed installation. Read once Finished() holds.
    struct trecord {
        std::vector<std::wstring> files;  // written whole, in order
        bool stopped = false;    // ended on a stop request, nothing registered
        bool committed = false;  // began to register; ran to its end
    };
    const trecord& record() const { return record_; }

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
    void Notified() override { ShowProgress(); }

private:
    // On the GUI thread: the newest position to the form, unless shown.
    void ShowProgress();
    void InstallDone();
    // A position within the extraction: stored, and shown when the GUI
    // thread gets to it.
    void reportprogress(std::int32_t percent);
    // The result (failed, message) to the form, after the last position.
    void reportresult();
    // A step after the extraction: shown before the engine goes on.
    void reportstep(std::int32_t percent);
    // A safe point before the registration: false (and record().stopped)
    // when a stop request came first.
    bool goon();
    // The point from which the engine no longer stops: false when a stop
    // request came first.
    bool commit();
    // Ends extractentry on a stop request: the unfinished file goes.
    bool abandonfile(tfilehandle& output, const std::wstring& path);
    // Sets message to a fixed text, ASCII and so kept in 8 bits; the second
    // form puts the file or folder it is about behind its lead, closing the
    // bracket the lead opens.
    void setmessage(const char* text);
    void setmessage(const char* lead, const std::wstring& name);
    // The file entries[index] is written to, or its stored name before the
    // path is known: for messages.
    std::wstring entryfile(std::size_t index) const;

    // Runs one step of Execute between the log's lines for its start and end.
    void logstep(const char* name, void (tinstallengine::*step)());
    // The steps of Execute, in order.
    void closeproduct();
    // Stops and deletes the services of config() when an earlier
    // installation of the product is recorded (a "Displayname" under its App
    // Paths key), each recorded in the journal first (a service that cannot
    // be recorded is left alone); waits 10 seconds after every service
    // deleted.
    void removepreviousservices();
    void logcancel();
    // The journal could not be written: the run fails with that reason.
    void journalfailed();
    // A failed or cancelled run: every change it made is undone.
    void rollback();
    void extractall();
    void logentryfailure(std::size_t index);
    // Writes wrenui.exe; sets failed (with the reason in message) when it
    // could not be written whole.
    void writeuninstallercopy();
    void writeregistryrecords();
    void createshortcuts();

    // Result for the wizard, handed over by InstallDone and ShowProgress.
    bool failed = false;
    std::atomic<std::int32_t> progress{0};  // percent, 0..100; the engine's
    std::int32_t shown = 0;                 // what the form shows; the GUI thread's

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
    tchunkreader reader;              // the chunks, many per read
    std::uint8_t* buffer1 = nullptr;  // the uninstaller copy's blocks
    std::uint8_t* buffer2 = nullptr;  // decoder output
    std::unique_ptr<std::uint8_t[]> bufferstore1_;
    std::unique_ptr<std::uint8_t[]> bufferstore2_;
    bool overwrite = false;
    std::wstring outputpath;
    std::int64_t outputsize = 0;
    std::int64_t outputwritten = 0;
    std::wstring groupfolder;   // the Start Menu group, with a trailing backslash

    // Who won the race between a stop request and the registration.
    enum : int { running, stopping, committed };
    std::atomic<int> state_{running};
    trecord record_;
    // Every change to the machine before the commit, for the rollback.
    std::unique_ptr<tjournal> journal_;

    tinstallform& form_;
};

}  // namespace wren
