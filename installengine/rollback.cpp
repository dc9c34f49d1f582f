#include "installengine/rollback.h"

#include <windows.h>

#include <cstring>

#include "cmfunit/failure.h"
#include "cmfunit/folders.h"
#include "cmfunit/log.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"
#include "codec/crc32.h"
#include "installengine/product.h"
#include "installengine/serviceaccount.h"

namespace wren {
namespace {

constexpr char magic[4] = {'W', 'R', 'N', 'J'};
// Format 2 adds planvoided records. A reader of format 1 would stop at the
// first one and play back the records before it, the voided one among
// them, and none after it: it must refuse these journals.
constexpr std::uint32_t formatversion = 2;
// A record longer than this is damage, not a record.
constexpr std::uint32_t recordlimit = 1u << 20;

void putnumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void setnumber(std::uint8_t* at, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<std::uint8_t>(value >> shift);
}

void puttext(std::vector<std::uint8_t>& out, const std::wstring& text) {
    putnumber(out, static_cast<std::uint32_t>(text.size()));
    for (wchar_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xff));
        out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xff));
    }
}

// Reads fields front to back; once a read runs past the end, every later
// one fails too.
struct treader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    std::uint32_t number() {
        if (!ok || at > size || size - at < 4) return fail(), 0;
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | data[at + static_cast<std::size_t>(i)];
        at += 4;
        return value;
    }
    std::wstring text() {
        const std::uint32_t length = number();
        if (!ok || (size - at) / 2 < length) return fail(), std::wstring();
        std::wstring value(length, L'\0');
        for (std::uint32_t i = 0; i < length; ++i, at += 2)
            value[i] = static_cast<wchar_t>(data[at] | (data[at + 1] << 8));
        return value;
    }
    void fail() { ok = false; }
};

// The file below folder, or the folders above path, ends without a
// backslash.
std::wstring parentfolder(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : std::wstring(path.data(), slash);
}

bool folderexists(const std::wstring& path) { return direxists(path); }

// folder without the separators it may end with.
std::wstring trimseparators(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

// folder and every folder above it that does not exist, deepest first.
std::vector<std::wstring> missingfolders(const std::wstring& path) {
    std::vector<std::wstring> missing;
    std::wstring folder = trimseparators(path);
    for (; !folder.empty() && folder.back() != L':' && !folderexists(folder); folder = parentfolder(folder))
        missing.push_back(folder);
    return missing;
}

// A file that may be read-only or hidden goes all the same: it is the
// installation's own.
bool deletefile(const std::wstring& path) {
    if (!fileexists(path)) return true;
    setattributes(path, FILE_ATTRIBUTE_NORMAL);
    return removefile(path);
}

bool isaccountservice(const tremovedservice& service) {
    const std::wstring account = L".\\" + fromansi(serviceaccountname);
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, service.config.account.c_str(), -1, account.c_str(),
                          -1) == CSTR_EQUAL;
}

// The account's password is not known: the account gets a fresh one, as at
// an installation (docs/rollback.md).
bool recreateservice(const tremovedservice& service) {
    tserviceconfig config;
    // There already when the run was killed before it deleted the service,
    // perhaps after it had stopped it: then it is only started again.
    bool created = servicequeryconfig(service.name, config);
    if (!created && isaccountservice(service)) {
        std::string password = makeaccountpassword();
        created = createaccountservice(service.name, service.config, password);
        wipetext(password);
    } else if (!created) {
        created = servicecreateas(service.name, service.config, L"");
    }
    if (created && service.running) servicestart(service.name);
    return created;
}

// A line of the rollback in the log: lead ("Rollback: " and what became of
// it, plain ASCII kept in 8 bits), subject; a failed undo's with the reason.
// Returns done.
bool logundo(bool done, const char* lead, const std::wstring& subject) {
    if (done) {
        logevent(lead, subject);
    } else {
        logfailure(lead, subject);
    }
    return done;
}

// reached: undorecords.
bool undo(const tjournalrecord& r, bool reached) {
    bool done = true;
    switch (r.kind) {
    case tjournalrecord::foldercreated:
        if (!folderexists(r.path)) {
            if (!reached) return true;
        } else if (!removedir(r.path)) {  // a folder that holds anything not ours stays
            return logundo(true, "Rollback: folder kept (not empty): ", r.path);
        }
        return logundo(true, "Rollback: folder removed: ", r.path);
    case tjournalrecord::filecreated:
        if (!reached && !fileexists(r.path)) return true;
        done = deletefile(r.path);
        return logundo(done, done ? "Rollback: file removed: " : "Rollback: file not removed: ", r.path);
    case tjournalrecord::filereplaced:
        // Without the copy the rename never happened: the file at path is
        // still the earlier one.
        if (!fileexists(r.aside)) return true;
        done = deletefile(r.path) && renamefile(r.aside, r.path);
        return logundo(done, done ? "Rollback: file restored: " : "Rollback: file not restored: ", r.path);
    case tjournalrecord::serviceremoved:
        done = recreateservice(r.service);
        return logundo(done, done ? "Rollback: service restored: " : "Rollback: service not restored: ",
                       fromansi(r.service.name));
    case tjournalrecord::committed:
    case tjournalrecord::planvoided:
        break;
    }
    return true;
}

bool readwholefile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
    tfilehandle file;
    if (!openread(file, path)) return false;
    const std::int64_t size = filesize(file);
    if (size < 0 || size > 64 * 1024 * 1024) return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::uint32_t count = static_cast<std::uint32_t>(size);
    return bytes.empty() || fileread(file, bytes.data(), count) == bytes.size();
}

}  // namespace

std::vector<std::uint8_t> encodejournalheader(const std::wstring& productname) {
    std::vector<std::uint8_t> out(magic, magic + 4);
    putnumber(out, formatversion);
    puttext(out, productname);
    return out;
}

namespace {

// Appends the record, framed, to out.
void putrecord(std::vector<std::uint8_t>& out, const tjournalrecord& record) {
    // The frame's length and CRC-32 are filled in once the payload behind
    // them is written.
    const std::size_t frame = out.size();
    putnumber(out, 0);
    putnumber(out, 0);
    out.push_back(record.kind);
    switch (record.kind) {
    case tjournalrecord::foldercreated:
    case tjournalrecord::filecreated:
    case tjournalrecord::planvoided:
    case tjournalrecord::filereplaced:
        puttext(out, record.path);
        if (record.kind == tjournalrecord::filereplaced) puttext(out, record.aside);
        break;
    case tjournalrecord::serviceremoved: {
        const tserviceconfig& c = record.service.config;
        puttext(out, fromansi(record.service.name));
        puttext(out, c.displayname);
        puttext(out, c.program);
        puttext(out, c.account);
        putnumber(out, c.servicetype);
        putnumber(out, c.starttype);
        putnumber(out, record.service.running ? 1 : 0);
        break;
    }
    case tjournalrecord::committed:
        break;
    }
    const std::size_t length = out.size() - frame - 8;
    setnumber(&out[frame], static_cast<std::uint32_t>(length));
    setnumber(&out[frame + 4], crc32update(0, &out[frame + 8], length));
}

}  // namespace

std::vector<std::uint8_t> encodejournalrecord(const tjournalrecord& record) {
    std::vector<std::uint8_t> out;
    putrecord(out, record);
    return out;
}

tjournalread decodejournal(const std::vector<std::uint8_t>& bytes, std::wstring& productname,
                           std::vector<tjournalrecord>& records) {
    records.clear();
    // A header cut short: the run died before it changed anything.
    if (std::memcmp(bytes.data(), magic, bytes.size() < 4 ? bytes.size() : 4) != 0)
        return tjournalread::unknownformat;
    treader header{bytes.data(), bytes.size(), 4};
    const std::uint32_t version = header.number();
    if (!header.ok) return tjournalread::torn;
    if (version != 1 && version != formatversion) return tjournalread::unknownformat;
    productname = header.text();
    if (!header.ok) return tjournalread::torn;
    std::size_t at = header.at;
    while (bytes.size() - at >= 8) {
        treader frame{bytes.data(), bytes.size(), at};
        const std::uint32_t length = frame.number(), crc = frame.number();
        if (length == 0 || length > recordlimit || bytes.size() - frame.at < length) break;
        const std::uint8_t* payload = bytes.data() + frame.at;
        if (crc32update(0, payload, length) != crc) break;
        treader r{payload, length, 1};
        tjournalrecord record;
        record.kind = static_cast<tjournalrecord::tkind>(payload[0]);
        switch (record.kind) {
        case tjournalrecord::foldercreated:
        case tjournalrecord::filecreated:
        case tjournalrecord::planvoided:
        case tjournalrecord::filereplaced:
            record.path = r.text();
            if (record.kind == tjournalrecord::filereplaced) record.aside = r.text();
            break;
        case tjournalrecord::serviceremoved: {
            tserviceconfig& c = record.service.config;
            record.service.name = toansi(r.text());
            c.displayname = r.text();
            c.program = r.text();
            c.account = r.text();
            c.servicetype = r.number();
            c.starttype = r.number();
            record.service.running = r.number() != 0;
            break;
        }
        case tjournalrecord::committed:
            break;
        default:
            r.fail();  // a kind a newer writer added: nothing after it can be trusted
        }
        // A record with a sound checksum that does not parse was not
        // written by this format: stop, as at a torn record.
        if (!r.ok || r.at != length) break;
        if (record.kind == tjournalrecord::planvoided)
            for (std::size_t k = records.size(); k-- > 0;)
                if (records[k].kind == tjournalrecord::filecreated && records[k].path == record.path) {
                    records[k].kind = tjournalrecord::planvoided;
                    break;
                }
        records.push_back(record);
        at = frame.at + length;
    }
    return tjournalread::ok;
}

namespace {

// The maker's folder in the common application data folder, and the
// journals' folder below it.
std::wstring brandappdata() { return addbackslash(getcommonappdatafolder()) + brandfolder; }
std::wstring journalfolder() { return brandappdata() + L"\\Setup"; }

// Deletes a journal, then the journals' folder and the maker's folder when
// they are empty, so that an installation and its uninstall leave nothing
// there. RemoveDirectoryW directly: a folder in use by another product of
// the maker stays, and that is no failure to record.
bool removejournal(const std::wstring& path) {
    if (!removefile(path)) return false;
    RemoveDirectoryW(journalfolder().c_str());
    RemoveDirectoryW(brandappdata().c_str());
    return true;
}

}  // namespace

std::wstring journalpath(const std::string& exename) {
    std::wstring path = journalfolder() + L"\\";
    path.append(fromansi(exename)).append(L".journal");
    return path;
}

bool tjournal::begin(const std::wstring& productname) {
    records_.clear();
    planned_.clear();
    nextplanned_ = 0;
    plannedfolder_.clear();
    plannedfoldermissing_ = false;
    readyfolder_.clear();
    asidepart_ = ("." + inttotext(static_cast<std::int64_t>(GetCurrentProcessId())))
                     .append("-")
                     .append(inttotext(static_cast<std::int64_t>(GetTickCount())))
                     .append("-");
    asidecount_ = 0;
    if (!forcedirs(parentfolder(path_)) || !createwrite(file_, path_)) return false;
    // The header is not flushed on its own: every record is, and the header
    // with it, before the change it records. A journal lost or cut short
    // before the first record reads as torn: nothing was changed.
    const std::vector<std::uint8_t> header = encodejournalheader(productname);
    if (filewrite(file_, header.data(), static_cast<std::uint32_t>(header.size()))) return true;
    fileclose(file_);
    removejournal(path_);
    return false;
}

bool tjournal::write(const std::vector<std::uint8_t>& bytes) {
    return active() && filewrite(file_, bytes.data(), static_cast<std::uint32_t>(bytes.size())) && fileflush(file_);
}

bool tjournal::nextplanned(const tjournalrecord& record) {
    // A planned folder that exists by now was made for an earlier path
    // (planned twice) or by another program: passed.
    while (nextplanned_ < planned_.size() && planned_[nextplanned_].kind == tjournalrecord::foldercreated &&
           folderexists(planned_[nextplanned_].path))
        ++nextplanned_;
    return nextplanned_ < planned_.size() && planned_[nextplanned_].kind == record.kind &&
           planned_[nextplanned_].path == record.path;
}

bool tjournal::planned(const tjournalrecord& record) {
    if (!nextplanned(record)) return false;
    ++nextplanned_;
    return true;
}

bool tjournal::append(const tjournalrecord& record) {
    if (!planned(record) && !write(encodejournalrecord(record))) return false;
    records_.push_back(record);
    return true;
}

void tjournal::planfile(const std::wstring& path) {
    tjournalrecord record;
    record.kind = tjournalrecord::foldercreated;
    // A folder met again later is planned again: the run passes it then.
    const std::wstring folder = parentfolder(path);
    if (folder != plannedfolder_) {
        const std::vector<std::wstring> missing = missingfolders(folder);
        for (auto f = missing.rbegin(); f != missing.rend(); ++f) {
            record.path = *f;
            planned_.push_back(record);
        }
        plannedfolder_ = folder;
        plannedfoldermissing_ = !missing.empty();
    }
    record.kind = tjournalrecord::filecreated;
    record.path = path;
    // A file that exists is planned to be set aside, under its name chosen
    // now. In a folder that is still to be made, none can: not asked (each
    // question reads the folder above).
    if (!plannedfoldermissing_ && fileexists(path)) {
        record.kind = tjournalrecord::filereplaced;
        record.aside = asidename(path);
    }
    planned_.push_back(record);
}

void tjournal::writeplan() {
    std::vector<std::uint8_t> bytes;
    for (const tjournalrecord& record : planned_) putrecord(bytes, record);
    if (bytes.empty() || write(bytes)) return;
    planned_.clear();  // not on disk: nothing may be taken from it
    fileclose(file_);
}

bool tjournal::createfolders(const std::wstring& folder) {
    // Files of one folder come one after another: the folder made or found
    // for the file before is not asked for again.
    if (!readyfolder_.empty() && folder == readyfolder_) return true;
    // The folders the plan has next for this one, found missing then: made
    // without asking again. One that stands by now was made for an earlier
    // path or by another program, and is passed.
    const std::wstring trimmed = trimseparators(folder);
    bool made = false;
    while (nextplanned_ < planned_.size() && planned_[nextplanned_].kind == tjournalrecord::foldercreated &&
           folderholds(planned_[nextplanned_].path, trimmed)) {
        const tjournalrecord& record = planned_[nextplanned_++];
        if (makefolder(record.path)) {
            records_.push_back(record);
        } else if (folderexists(record.path)) {
            clearlastfailure();  // the refused creation is not the run's failure
        } else {
            return false;
        }
        made = record.path == trimmed;
    }
    if (made) {
        readyfolder_ = folder;
        return true;
    }
    const std::vector<std::wstring> missing = missingfolders(folder);
    for (auto f = missing.rbegin(); f != missing.rend(); ++f) {
        tjournalrecord record;
        record.kind = tjournalrecord::foldercreated;
        record.path = *f;
        if (!append(record) || !forcedirs(*f)) return false;
    }
    // The folder is the deepest of those missing, made by now, or it was
    // found there: not asked for again (each question costs a look into the
    // folder above it). Only a path of separators alone names none.
    if (folder.find_first_not_of(L"\\/") == std::wstring::npos && !folderexists(folder) && !forcedirs(folder))
        return false;
    readyfolder_ = folder;
    return true;
}

std::wstring tjournal::asidename(const std::wstring& path) {
    for (;;) {
        // The name's end is ASCII, made in 8 bits and widened once.
        const std::string ending =
            (asidepart_ + inttotext(static_cast<std::int64_t>(++asidecount_))).append(".wrenold");
        const std::wstring name = path + fromansi(ending);
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
    }
}

bool tjournal::preparefile(const std::wstring& path) {
    tjournalrecord record;
    record.path = path;
    record.kind = tjournalrecord::filereplaced;
    const bool exists = fileexists(path);
    // A planned set-aside. Its undo puts back whatever file holds the
    // planned name: a name taken since the plan fails the file before it is
    // touched. A file gone since the plan is created as below: without the
    // copy the planned record undoes nothing.
    if (planned(record)) {
        record.aside = planned_[nextplanned_ - 1].aside;
        if (fileexists(record.aside)) return false;
        if (exists) {
            records_.push_back(record);
            return renamefile(path, record.aside);
        }
    }
    record.kind = tjournalrecord::filecreated;
    if (!exists) return append(record);
    // A file stands where the plan found none (another program's, or this
    // run's own of an earlier entry): the set-aside undo will put it back,
    // so the planned creation must not delete it afterwards.
    if (planned(record)) {
        record.kind = tjournalrecord::planvoided;
        if (!append(record)) return false;
    }
    record.kind = tjournalrecord::filereplaced;
    record.aside = asidename(path);
    return append(record) && renamefile(path, record.aside);
}

bool tjournal::createfile(tfilehandle& file, const std::wstring& path) {
    tjournalrecord record;
    record.kind = tjournalrecord::filecreated;
    record.path = path;
    if (nextplanned(record)) {
        if (createnewfile(file, path)) {
            ++nextplanned_;
            records_.push_back(record);
            return true;
        }
        // A file that stands there now is dealt with below, as any the plan
        // did not foresee; the refused creation is not the run's failure.
        clearlastfailure();
    }
    // preparefile leaves the path free: a file put there since is refused,
    // not replaced (the undo would delete it).
    return preparefile(path) && createnewfile(file, path);
}

bool tjournal::serviceremoved(const tremovedservice& service) {
    tjournalrecord record;
    record.kind = tjournalrecord::serviceremoved;
    record.service = service;
    return append(record);
}

bool tjournal::commit() {
    tjournalrecord record;
    record.kind = tjournalrecord::committed;
    return append(record);
}

bool tjournal::rollback() {
    fileclose(file_);
    if (!undorecords(records_, true)) return false;
    records_.clear();
    return removejournal(path_);
}

bool tjournal::finish() {
    fileclose(file_);
    if (!dropasidecopies(records_)) return false;
    records_.clear();
    return removejournal(path_);
}

bool undorecords(const std::vector<tjournalrecord>& records, bool reached) {
    bool all = true;
    for (auto r = records.rbegin(); r != records.rend(); ++r) all = undo(*r, reached) && all;
    return all;
}

bool dropasidecopies(const std::vector<tjournalrecord>& records) {
    bool all = true;
    for (const tjournalrecord& r : records)
        if (r.kind == tjournalrecord::filereplaced) all = deletefile(r.aside) && all;
    return all;
}

trecovery recoverjournal(const std::wstring& path, std::wstring& productname) {
    std::vector<std::uint8_t> bytes;
    if (!fileexists(path)) return trecovery::none;
    if (!readwholefile(path, bytes)) return trecovery::failed;
    std::vector<tjournalrecord> records;
    switch (decodejournal(bytes, productname, records)) {
    case tjournalread::unknownformat:
        return trecovery::unknownformat;
    case tjournalread::torn:  // nothing was changed yet
        break;
    case tjournalread::ok:
        break;
    }
    bool committed = false;
    for (const tjournalrecord& r : records) committed = committed || r.kind == tjournalrecord::committed;
    if (committed ? !dropasidecopies(records) : !undorecords(records, false)) return trecovery::failed;
    if (!removejournal(path)) return trecovery::failed;
    return committed ? trecovery::finished : trecovery::undone;
}

}  // namespace wren
