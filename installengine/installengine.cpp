#include "installengine/installengine.h"

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/filesource.h"
#include "cmfunit/files.h"
#include "cmfunit/folders.h"
#include "cmfunit/log.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"
#include "installengine/product.h"
#include "installengine/registration.h"
#include "installengine/servicestep.h"
#include "setupdata/archive.h"

namespace wren {
namespace {

// Runs one step after the extraction: whatever goes wrong inside it, the
// sequence goes on and the wizard still hears the result.
template <typename F>
void passover(F step) {
    try {
        step();
    } catch (...) {
    }
}

// passover, between the log's lines for the step's start and end.
template <typename F>
void logstep(const wchar_t* name, F step) {
    logevent(std::wstring(L"Step started: ") + name);
    passover(step);
    logevent(std::wstring(L"Step ended: ") + name);
}

}  // namespace

tinstallengine::tinstallengine(tinstallform& form) : setuppath(getparam(0)), form_(form) {}

tinstallengine::~tinstallengine() {
    // The worker must be done with the archive before it is released.
    stopandwait();
}

bool tinstallengine::openarchive() {
    directoryread = false;
    entries.clear();
    if (!openread(archivefile, setuppath)) return false;
    const tsetupconfig& c = config();
    thandlesource source(archivefile);
    if (!readarchive(source, c.archiveoffset, licenseoffset, c.hasbundle, header, trailer, entries)) return false;
    directoryread = true;
    if (header.compression == 1) smufflz = std::make_unique<tsmufflz>();
    bufferstore1_ = std::make_unique<std::uint8_t[]>(chunkbuffersize);
    bufferstore2_ = std::make_unique<std::uint8_t[]>(chunkbuffersize);
    buffer1 = bufferstore1_.get();
    buffer2 = bufferstore2_.get();
    return true;
}

void tinstallengine::ShowProgress() { form_.showprogress(progress); }

void tinstallengine::InstallDone() { form_.installdone(failed); }

void tinstallengine::reportprogress(std::int32_t percent) {
    progress = percent;
    Synchronize([this] { ShowProgress(); });
}

void tinstallengine::Execute() {
    overwrite = true;
    failed = false;
    logstep(L"closing a running copy of the product", [this] {
        if (closerunningproduct(config().productname.str())) fixedwait(3000);
    });
    if (osatleast50()) logstep(L"removing the services of a previous installation", [this] {
        removepreviousservices(config());
    });

    logevent(L"Step started: extracting the files");
    extractall();
    logevent(failed ? L"Step failed: extracting the files" : L"Step ended: extracting the files");
    if (!failed) {
        if (Terminated()) {  // cancelled: nothing is registered, no result
            logevent(L"Installation cancelled: nothing was registered");
            return;
        }
        fixedwait(100);
        reportprogress(90);
        logstep(L"writing the uninstaller copy", [this] { writeuninstallercopy(); });
        reportprogress(95);
        logstep(L"writing the registry records", [this] { writeregistryrecords(); });
        logstep(L"creating the shortcuts", [this] { createshortcuts(); });
        fixedwait(200);
        reportprogress(100);
        fixedwait(40);
    }
    Synchronize([this] { InstallDone(); });
}

void tinstallengine::extractall() {
    try {
        // A failed openarchive leaves no buffers and maybe part of the
        // directory: installing that would register a product that is not
        // there.
        if (!directoryread || !buffer1 || !buffer2) {
            message = L"Unable to read the archive of the setup file";
            failed = true;
            return;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            pausepoint();
            clearlastfailure();
            if (!extractentry(i)) {
                logentryfailure(i);
                failed = true;
                return;
            }
            logevent(L"File written: " + outputpath + L" (" + fromansi(inttotext(outputwritten)) + L" bytes)");
            if (Terminated()) return;
        }
    } catch (...) {
        message = L"Not enough memory to install";
        logevent(message);
        failed = true;
    }
}

void tinstallengine::logentryfailure(std::size_t index) {
    if (!logging()) return;
    const tfileentry& e = entries[index];
    const std::u16string folder = arraytext(e.relfolder), name = arraytext(e.filename);
    const std::wstring path = removebackslash(destfolder) + std::wstring(folder.begin(), folder.end()) + L"\\" +
                              std::wstring(name.begin(), name.end());
    logfailure(L"File not written: " + path + L": " + message);
}

std::int64_t tinstallengine::installedbytes() const {
    std::int64_t total = 0;
    for (const tfileentry& e : entries) total += e.originalsize;
    return total;
}

void tinstallengine::writeuninstallercopy() {
    const std::wstring path = addbackslash(getwindowsfolder()) + fromansi(uninstallername);
    clearlastfailure();
    if (fileseek(archivefile, 0) && createwrite(copyfile, path)) {
        std::int64_t remaining = config().archiveoffset;
        while (remaining > 0) {
            std::uint32_t count = remaining < 65536 ? static_cast<std::uint32_t>(remaining) : 65536u;
            fileread(archivefile, buffer1, count);
            if (count == 0) break;
            filewrite(copyfile, buffer1, count);
            remaining -= count;
        }
        logevent(L"File written: " + path + L" (" + fromansi(inttotext(config().archiveoffset - remaining)) +
                 L" bytes)");
    } else {
        logfailure(L"File not written: " + path);
    }
    fileclose(copyfile);
    fileclose(archivefile);
}

void tinstallengine::writeregistryrecords() {
    tregwriter registry(HKEY_LOCAL_MACHINE);
    writeapppaths(registry, *this);
    passover([this] { registerassociation(*this); });
    if (osatleast50()) installservices(config(), destfolder, registry, apppathskey(exename));
    writeuninstallentry(registry, *this);
}

}  // namespace wren
