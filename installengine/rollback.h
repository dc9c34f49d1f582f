// The rollback journal of an installation: before each change the engine
// makes, a record of it is on disk, so that a failed, cancelled or killed
// installation can be undone, now or by the next run of the product's setup
// file or uninstaller. The files and folders the extraction creates, and
// the earlier files it sets aside, are recorded all at once before it
// starts (the plan); every other change is appended and flushed just before
// it is made. docs/rollback.md explains the design; this unit is the
// journal file's only owner.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cmfunit/files.h"
#include "cmfunit/services.h"

namespace wren {

// An earlier installation's service as it was before it was deleted.
struct tremovedservice {
    std::string name;
    tserviceconfig config;
    bool running = false;
};

struct tjournalrecord {
    // planvoided: the planned creation of path (the newest filecreated
    // record of it before this one) is not played back: a file the run did
    // not make stood there when the run reached it.
    enum tkind : std::uint8_t { foldercreated = 1, filecreated, filereplaced, serviceremoved, committed, planvoided };
    tkind kind = foldercreated;
    std::wstring path;   // folder or file
    std::wstring aside;  // filereplaced: where the earlier file was set aside
    tremovedservice service;
};

// The journal's bytes, for the unit and its tests: a header with the
// product's name, then records each with its length and CRC-32.
std::vector<std::uint8_t> encodejournalheader(const std::wstring& productname);
std::vector<std::uint8_t> encodejournalrecord(const tjournalrecord& record);
enum class tjournalread {
    ok,
    torn,           // the header is cut short: no record was written
    unknownformat,  // not a journal, or a format this program does not know
};
// Reads every whole record; a short or damaged last one (a write the
// process did not finish) ends the list. A voided planned creation is read
// as a planvoided record, which undoes nothing.
tjournalread decodejournal(const std::vector<std::uint8_t>& bytes, std::wstring& productname,
                           std::vector<tjournalrecord>& records);

// Where the journal of the product whose program is exename lives.
std::wstring journalpath(const std::string& exename);

// The journal of one installation run. Every method that records a change
// returns false when the record could not be made durable: the change must
// then not be made.
class tjournal {
public:
    explicit tjournal(std::wstring path) : path_(std::move(path)) {}
    // Creates the journal (replacing none: a journal left behind must have
    // been dealt with first) with its header.
    bool begin(const std::wstring& productname);
    bool active() const { return static_cast<bool>(file_.handle); }

    // Before the extraction, the plan: planfile for the path of every file
    // in the order the run will write them, then writeplan. The creation of
    // each file that does not exist yet and of every missing folder above
    // it, and the set-aside of each file that exists (under a name chosen
    // now), are recorded in one write, made durable once. The run then reaches
    // them in the same order (createfolders, then createfile, for each
    // path), and a change it reaches as planned costs no write. A plan that
    // cannot be made durable closes the journal, so that the first change
    // then fails as any change whose record cannot be written.
    void planfile(const std::wstring& path);
    void writeplan();
    // Creates the folder of path and every missing folder above it,
    // recording each before it is made.
    bool createfolders(const std::wstring& folder);
    // Creates the file at path for writing into file. A file that stands
    // there is renamed aside first (recorded first); otherwise the file's
    // creation is recorded. The file is made only where none stands, so a
    // file is never replaced in place. A creation the plan has next is made
    // without asking first whether a file stands there: one that appeared
    // since the plan makes it fail, and is then set aside as any other.
    // False: nothing was written at path.
    bool createfile(tfilehandle& file, const std::wstring& path);
    bool serviceremoved(const tremovedservice& service);
    // Every file is in place: what follows is no longer undone.
    bool commit();

    // Failure or cancel: undoes every record, newest first, and deletes the
    // journal. False when an undo failed; the journal is then kept.
    bool rollback();
    // Success: deletes the set-aside copies, then the journal.
    bool finish();

    // What this run has done: the records it appended and the planned
    // ones it reached.
    const std::vector<tjournalrecord>& records() const { return records_; }
    // The planned records, in the order the run reaches them.
    const std::vector<tjournalrecord>& plan() const { return planned_; }

private:
    // Before a file is created at path: sets aside the file that stands
    // there, or records the creation. False: the file must not be created.
    bool preparefile(const std::wstring& path);
    bool write(const std::vector<std::uint8_t>& bytes);
    // Writes the record (unless it is the planned one next in line) and
    // takes it into records().
    bool append(const tjournalrecord& record);
    // True when record is the planned one next in line; planned folders
    // that exist by now are passed on the way.
    bool nextplanned(const tjournalrecord& record);
    // The same, and the record is then taken off the plan.
    bool planned(const tjournalrecord& record);
    std::wstring asidename(const std::wstring& path);

    std::wstring path_;
    tfilehandle file_;
    std::vector<tjournalrecord> records_;
    std::vector<tjournalrecord> planned_;  // in the order the run reaches them
    std::size_t nextplanned_ = 0;
    std::wstring plannedfolder_;  // the folder of the path planned last
    bool plannedfoldermissing_ = false;  // ... which the plan is to create
    std::wstring readyfolder_;  // the folder createfolders made or found last
    // ".<process id>-<tick count at the start>-": the set-aside names' mark
    // of this run, ASCII.
    std::string asidepart_;
    unsigned asidecount_ = 0;
};

// Undoes records newest first, every one even after a failure. True when
// every undo succeeded. reached: every record's change was made (the run's
// own list), and each has its line in the log; otherwise (a journal played
// back) a file or folder has one only when it was there to remove.
bool undorecords(const std::vector<tjournalrecord>& records, bool reached);
// Deletes the set-aside copies of the records. True when all are gone.
bool dropasidecopies(const std::vector<tjournalrecord>& records);

// At start-up: plays back a journal a killed run left at path.
enum class trecovery {
    none,           // no journal
    undone,         // the run was undone; the journal is gone
    finished,       // the run had committed: finished forward; journal gone
    failed,         // an undo failed; the journal is kept
    unknownformat,  // a journal this program cannot read; left alone
};
trecovery recoverjournal(const std::wstring& path, std::wstring& productname);

}  // namespace wren
