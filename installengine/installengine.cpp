#include "installengine/installengine.h"

#include "cmfunit/cmdline.h"
#include "cmfunit/failure.h"
#include "cmfunit/filesource.h"
#include "cmfunit/files.h"
#include "cmfunit/folders.h"
#include "cmfunit/log.h"
#include "cmfunit/services.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"
#include "installengine/entrypath.h"
#include "installengine/product.h"
#include "installengine/registration.h"
#include "installengine/servicestep.h"
#include "setupdata/archive.h"

namespace wren {
namespace {

void logfilewritten(const std::wstring& path, std::int64_t bytes) {
    logevent((L"File written: " + path).append(L" (").append(fromansi(inttotext(bytes))).append(L" bytes)"));
}

// A step's line in the log: what became of it ("Step started: ", "Step
// ended: ", "Step failed: ") and the step's name. Both are plain ASCII,
// kept in 8 bits.
void logstepline(const char* what, const char* name) { logevent(what, fromansi(name)); }

const char* const stepstarted = "Step started: ";
const char* const stepended = "Step ended: ";
const char* const stepfailed = "Step failed: ";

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

bool tinstallengine::openproduct(const tsetupconfig& product) {
    licenseoffset = static_cast<std::int64_t>(product.licenseoffset);
    productname = product.productname.str();
    exename = product.exename.str();
    return openarchive();
}

void tinstallengine::ShowProgress() {
    const std::int32_t percent = progress;
    if (percent == shown) return;
    shown = percent;
    form_.showprogress(percent);
}

void tinstallengine::InstallDone() {
    // The last position is on the bar before the result.
    ShowProgress();
    form_.installdone(failed);
}

void tinstallengine::reportresult() {
    Synchronize([this] { InstallDone(); });
}

void tinstallengine::reportprogress(std::int32_t percent) {
    // A pause requested meanwhile (the wizard's cancel question) holds the
    // bar where it is.
    pausepoint();
    if (progress.exchange(percent) != percent) Notify();
}

void tinstallengine::reportstep(std::int32_t percent) {
    Synchronize([this, percent] {
        ShowProgress();  // where the extraction ended, if not shown yet
        progress = percent;
        ShowProgress();
    });
}

bool tinstallengine::requeststop() {
    int expected = running;
    if (!state_.compare_exchange_strong(expected, stopping)) return expected == stopping;
    Terminate();
    return true;
}

bool tinstallengine::goon() {
    pausepoint();
    if (!Terminated()) return true;
    record_.stopped = true;
    return false;
}

bool tinstallengine::commit() {
    pausepoint();
    int expected = running;
    if (!Terminated() && state_.compare_exchange_strong(expected, committed)) {
        record_.committed = true;
        return true;
    }
    record_.stopped = true;
    return false;
}

// A step reports its own failures and the sequence goes on, so the wizard
// still hears the result.
void tinstallengine::logstep(const char* name, void (tinstallengine::*step)()) {
    logstepline(stepstarted, name);
    (this->*step)();
    logstepline(stepended, name);
}

void tinstallengine::Execute() {
    overwrite = true;
    failed = false;
    journal_ = std::make_unique<tjournal>(journalpath(exename));
    // Without a journal no change could be undone: nothing is changed.
    if (!journal_->begin(fromansi(productname))) {
        journalfailed();
        journal_.reset();
        reportresult();
        return;
    }
    logstep("closing a running copy of the product", &tinstallengine::closeproduct);
    if (!goon()) return logcancel();
    if (osatleast50()) {
        logstep("removing the services of a previous installation", &tinstallengine::removepreviousservices);
        if (!goon()) return logcancel();
    }

    const char* const extracting = "extracting the files";
    logstepline(stepstarted, extracting);
    extractall();
    logstepline(failed ? stepfailed : stepended, extracting);
    if (!failed) {
        if (!commit()) return logcancel();  // cancelled: nothing is registered, no result
        fixedwait(100);
        reportstep(90);
        // Without its uninstaller the product must not be registered.
        logstep("writing the uninstaller copy", &tinstallengine::writeuninstallercopy);
        if (!failed && !journal_->commit()) {
            journalfailed();
        } else if (!failed) {
            reportstep(95);
            logstep("writing the registry records", &tinstallengine::writeregistryrecords);
            logstep("creating the shortcuts", &tinstallengine::createshortcuts);
            fixedwait(200);
            reportstep(100);
            if (!journal_->finish()) logfailure("Set-aside copies of replaced files not all removed", {});
            fixedwait(40);
        }
    }
    if (failed) rollback();
    reportresult();
}

void tinstallengine::journalfailed() {
    setmessage("Unable to write the installation journal (", journalpath(exename));
    logfailure(message);
    failed = true;
}

void tinstallengine::logcancel() {
    rollback();
    logansi("Installation cancelled: nothing was registered");
}

void tinstallengine::rollback() {
    const char* const undoing = "undoing the installation";
    logstepline(stepstarted, undoing);
    const bool undone = journal_->rollback();
    logstepline(undone ? stepended : stepfailed, undoing);
}

// A running copy of the product is asked to close and given three seconds;
// a stop request ends the wait.
void tinstallengine::closeproduct() {
    if (closerunningproduct(config().productname.str())) stoppablewait(3000);
}

void tinstallengine::extractall() {
    // A failed openarchive leaves no buffers and maybe part of the
    // directory: installing that would register a product that is not
    // there.
    if (!directoryread || !buffer1 || !buffer2) {
        setmessage("Unable to read the archive of the setup file");
        failed = true;
        return;
    }
    // Every file the extraction creates or replaces, and its folders,
    // recorded at once: reaching each then costs no flush of the journal.
    // The plan ends where the extraction will fail (a refused entry).
    for (const tfileentry& e : entries) {
        std::wstring path;
        if (!entrytargetfolder(destfolder, e, path)) break;
        journal_->planfile(path += arraywide(e.filename));
    }
    journal_->writeplan();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!goon()) return;
        clearlastfailure();
        // Whatever goes wrong inside, the file's owner has closed it by the
        // time the reason is written.
        if (!extractentry(i)) {
            if (record_.stopped) {
                logevent("File removed unfinished: ", entryfile(i));
                return;
            }
            logentryfailure(i);
            failed = true;
            return;
        }
        logfilewritten(outputpath, outputwritten);
        record_.files.push_back(outputpath);
    }
}

void tinstallengine::setmessage(const char* text) { message = fromansi(text); }

void tinstallengine::setmessage(const char* lead, const std::wstring& name) {
    setmessage(lead);
    message.append(name).append(L")");
}

std::wstring tinstallengine::entryfile(std::size_t index) const {
    if (!outputpath.empty()) return outputpath;
    return arraywide(entries[index].filename);
}

void tinstallengine::logentryfailure(std::size_t index) {
    if (!logging()) return;
    const tfileentry& e = entries[index];
    std::wstring path = removebackslash(destfolder) + arraywide(e.relfolder);
    path.append(L"\\").append(arraywide(e.filename)).append(L": ").append(message);
    logfailure("File not written: ", path);
}

std::int64_t tinstallengine::installedbytes() const {
    std::int64_t total = 0;
    for (const tfileentry& e : entries) total += e.originalsize;
    return total;
}

void tinstallengine::writeuninstallercopy() {
    const std::wstring path = addbackslash(getwindowsfolder()) + fromansi(uninstallername);
    clearlastfailure();
    bool copied = fileseek(archivefile, 0) && journal_->createfile(copyfile, path);
    if (copied) {
        std::int64_t remaining = config().archiveoffset;
        while (copied && remaining > 0) {
            std::uint32_t count = remaining < 65536 ? static_cast<std::uint32_t>(remaining) : 65536u;
            const std::uint32_t wanted = count;
            copied = fileread(archivefile, buffer1, count) == wanted && filewrite(copyfile, buffer1, count);
            remaining -= count;
        }
        // The last writes may only fail when the file is closed.
        copied = fileclose(copyfile) && copied;
        // A cut-off program would fail in the middle of an uninstall.
        if (!copied) removefile(path);
    }
    fileclose(archivefile);
    if (copied) {
        logfilewritten(path, config().archiveoffset);
        return;
    }
    setmessage("Unable to write the uninstaller (", path);
    logfailure("File not written: ", path);
    failed = true;
}

void tinstallengine::writeregistryrecords() {
    tregwriter registry(HKEY_LOCAL_MACHINE);
    writeapppaths(registry, *this);
    registerassociation(*this);
    if (osatleast50()) installservices(config(), destfolder, registry, apppathskey(exename));
    writeuninstallentry(registry, *this);
}

}  // namespace wren
