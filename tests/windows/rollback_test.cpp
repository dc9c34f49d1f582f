// The rollback journal on real files: what a failed, cancelled or killed
// installation leaves is undone to the byte, attribute and time; a torn or
// foreign journal is read safely.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "cmfunit/files.h"
#include "cmfunit/log.h"
#include "cmfunit/optional.h"
#include "cmfunit/services.h"
#include "cmfunit/strings.h"
#include "installengine/rollback.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;
using cmfunittest::readwhole;
using cmfunittest::writewhole;

// What a folder holds, for comparing before and after: every file and
// folder below it with its bytes, attributes and last write time.
using ttree = std::map<std::wstring, cmfunittest::tfilestate>;

void snapshot(const std::wstring& root, const std::wstring& relative, ttree& tree) {
    WIN32_FIND_DATAW data;
    townedsearch search(FindFirstFileW((root + relative + L"\\*").c_str(), &data));
    if (!search) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative + L"\\" + name;
        tree[path] = cmfunittest::filestate(root + path);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) snapshot(root, path, tree);
    } while (FindNextFileW(search.get(), &data));
}

ttree snapshot(const std::wstring& root) {
    ttree tree;
    snapshot(root, L"", tree);
    return tree;
}

std::string describe(const ttree& tree) {
    std::string text;
    for (const auto& [path, entry] : tree)
        text += std::string(path.begin(), path.end()) + " (" + std::to_string(entry.bytes.size()) + " bytes, attributes " +
                std::to_string(entry.attributes) + ", time " + std::to_string(entry.written) + ")\n";
    return text;
}

// A file written as the extraction writes it: created through the journal.
void placefile(tjournal& j, const std::wstring& path, const std::string& bytes) {
    tfilehandle file;
    ASSERT_TRUE(j.createfile(file, path)) << std::string(path.begin(), path.end());
    ASSERT_TRUE(filewrite(file, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    ASSERT_TRUE(fileclose(file));
}

class Rollback : public ::testing::Test {
protected:
    void SetUp() override {
        bindoptionalfunctions();
        root = cmfunittest::freshfolder(L"rollback");
        product = root + L"\\Product";
        journal = root + L"\\journal\\Product.exe.journal";
        // The earlier installation: a read-only program with an old time, a
        // hidden data file, a folder of its own.
        CreateDirectoryW(product.c_str(), nullptr);
        CreateDirectoryW((product + L"\\data").c_str(), nullptr);
        writewhole(product + L"\\product.exe", "first version program");
        writewhole(product + L"\\data\\table.dat", "first version table");
        FILETIME old{0x12345678u, 0x01c00000u};
        {
            townedfile file(CreateFileW((product + L"\\product.exe").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(file);
            ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &old));
        }
        SetFileAttributesW((product + L"\\product.exe").c_str(), FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW((product + L"\\data\\table.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
        before = snapshot(root);
    }
    void TearDown() override { cmfunittest::removetree(root); }

    // The steps of a second installation, in the engine's order; the first
    // `steps` of them are done (the last file written only in part when
    // `torn`), as by a run killed there. planned: the files and folders
    // that do not exist are recorded up front, as the engine's extraction
    // does.
    static constexpr int allsteps = 7;
    void install(tjournal& j, int steps, bool torn = false, bool planned = false) {
        const struct {
            bool folder;
            std::wstring path;
            std::string bytes;
        } plan[] = {
            {true, product + L"\\docs\\en", {}},
            {false, product + L"\\product.exe", "second version program, longer"},
            {false, product + L"\\docs\\en\\readme.txt", "second version readme"},
            {false, product + L"\\data\\table.dat", "second version table"},
            {true, product + L"\\data\\more", {}},
            {false, product + L"\\data\\more\\extra.dat", "second version extra"},
            {false, product + L"\\product.exe", "the same file twice in one run"},
        };
        static_assert(sizeof plan / sizeof plan[0] == allsteps, "one step each");
        ASSERT_TRUE(j.begin(L"Product"));
        if (planned) {
            for (const auto& step : plan)
                if (!step.folder) j.planfile(step.path);
            j.writeplan();
            ASSERT_TRUE(j.active());
        }
        for (int i = 0; i < steps; ++i) {
            if (plan[i].folder) {
                ASSERT_TRUE(j.createfolders(plan[i].path)) << i;
                continue;
            }
            const bool last = i == steps - 1;
            SCOPED_TRACE(i);
            placefile(j, plan[i].path, torn && last ? plan[i].bytes.substr(0, 5) : plan[i].bytes);
        }
    }

    // The end of a run that did not succeed: its own rollback, or (killed)
    // the journal it leaves behind played back as the next run does.
    void endunfinishedrun(std::unique_ptr<tjournal> j, bool killed) {
        if (!killed) {
            EXPECT_TRUE(j->rollback());
        }
        j.reset();
        std::wstring name;
        if (killed) {
            EXPECT_EQ(recoverjournal(journal, name), trecovery::undone);
        }
        EXPECT_FALSE(fileexists(journal));
    }

    std::wstring root, product, journal;
    ttree before;
};

TEST_F(Rollback, UndoesEveryChangeOfAFailedRun) {
    for (bool planned : {false, true}) {
        SCOPED_TRACE(planned ? "planned" : "record by record");
        {
            tjournal j(journal);
            install(j, allsteps, false, planned);
            EXPECT_NE(snapshot(root), before);
            EXPECT_TRUE(fileexists(journal));
            EXPECT_TRUE(j.rollback());
        }
        EXPECT_FALSE(fileexists(journal)) << "the journal goes once everything is undone";
        RemoveDirectoryW((root + L"\\journal").c_str());
        EXPECT_EQ(snapshot(root), before) << describe(snapshot(root)) << "--- expected\n" << describe(before);
    }
}

TEST_F(Rollback, SuccessKeepsTheNewFilesAndDropsTheCopies) {
    {
        tjournal j(journal);
        install(j, allsteps);
        EXPECT_TRUE(j.commit());
        EXPECT_TRUE(j.finish());
    }
    EXPECT_FALSE(fileexists(journal));
    RemoveDirectoryW((root + L"\\journal").c_str());
    const ttree after = snapshot(root);
    EXPECT_EQ(after.at(L"\\Product\\product.exe").bytes, "the same file twice in one run");
    EXPECT_EQ(after.at(L"\\Product\\data\\table.dat").bytes, "second version table");
    for (const auto& [path, entry] : after)
        EXPECT_EQ(path.find(L".wrenold"), std::wstring::npos) << "a set-aside copy is left";
    EXPECT_EQ(after.size(), before.size() + 5) << describe(after);
}

// A run killed after each of its steps (and in the middle of writing a
// file) leaves a journal that the next run plays back to the state before.
TEST_F(Rollback, TheNextRunUndoesAKilledRun) {
    for (int steps = 0; steps <= allsteps; ++steps) {
        for (int variant = 0; variant < 4; ++variant) {
            const bool torn = variant & 1, planned = variant & 2;
            if (torn && steps == 0) continue;
            SCOPED_TRACE("killed after " + std::to_string(steps) + " steps" + (torn ? ", in a file" : "") +
                         (planned ? ", planned" : ""));
            {
                tjournal j(journal);
                install(j, steps, torn, planned);
            }  // the process ends: the journal stays as it was written
            std::wstring name;
            EXPECT_EQ(recoverjournal(journal, name), trecovery::undone);
            EXPECT_EQ(name, L"Product");
            EXPECT_FALSE(fileexists(journal));
            RemoveDirectoryW((root + L"\\journal").c_str());
            EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
        }
    }
    std::wstring name;
    EXPECT_EQ(recoverjournal(journal, name), trecovery::none);
}

// The journal cut at every length, as a process killed while appending
// leaves it: the records read are the whole ones before the cut, and
// playing them back still restores the state before.
TEST_F(Rollback, ATornJournalIsReadUpToItsLastWholeRecord) {
    std::vector<tjournalrecord> written;
    {
        tjournal j(journal);
        install(j, allsteps);
        written = j.records();
    }
    const std::string whole = readwhole(journal);
    ASSERT_FALSE(whole.empty());
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.end());
    std::size_t previous = 0;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::wstring name;
        std::vector<tjournalrecord> records;
        const tjournalread result =
            decodejournal(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), name,
                          records);
        ASSERT_NE(result, tjournalread::unknownformat) << cut;
        ASSERT_GE(records.size(), previous) << cut;
        ASSERT_LE(records.size(), written.size()) << cut;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].kind, written[i].kind) << cut;
            EXPECT_EQ(records[i].path, written[i].path) << cut;
            EXPECT_EQ(records[i].aside, written[i].aside) << cut;
        }
        previous = records.size();
    }
    EXPECT_EQ(previous, written.size());

    // A changed byte in the last record drops it and nothing else.
    std::vector<std::uint8_t> damaged = bytes;
    damaged[damaged.size() - 3] ^= 0x20;
    std::wstring name;
    std::vector<tjournalrecord> records;
    EXPECT_EQ(decodejournal(damaged, name, records), tjournalread::ok);
    EXPECT_EQ(records.size(), written.size() - 1);

    std::wstring unused;
    EXPECT_EQ(recoverjournal(journal, unused), trecovery::undone);
    RemoveDirectoryW((root + L"\\journal").c_str());
    EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
}

TEST_F(Rollback, EveryRecordKindReadsBackAsWritten) {
    tjournalrecord service;
    service.kind = tjournalrecord::serviceremoved;
    service.service.name = "ProductService";
    service.service.config.displayname = L"Product service \u00e9";
    service.service.config.program = L"\"C:\\Program Files\\Product\\service.exe\" -run";
    service.service.config.account = L".\\Orvella";
    service.service.config.servicetype = SERVICE_WIN32_OWN_PROCESS;
    service.service.config.starttype = SERVICE_DEMAND_START;
    service.service.running = true;
    tjournalrecord replaced;
    replaced.kind = tjournalrecord::filereplaced;
    replaced.path = L"C:\\P\\a \u00e9.exe";
    replaced.aside = L"C:\\P\\a \u00e9.exe.1-2-1.wrenold";
    tjournalrecord committed;
    committed.kind = tjournalrecord::committed;

    std::vector<std::uint8_t> bytes = encodejournalheader(L"Product \u00e9");
    for (const tjournalrecord& r : {service, replaced, committed}) {
        const std::vector<std::uint8_t> record = encodejournalrecord(r);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    std::wstring name;
    std::vector<tjournalrecord> records;
    ASSERT_EQ(decodejournal(bytes, name, records), tjournalread::ok);
    EXPECT_EQ(name, L"Product \u00e9");
    ASSERT_EQ(records.size(), 3u);
    const tremovedservice& s = records[0].service;
    EXPECT_EQ(s.name, "ProductService");
    EXPECT_EQ(s.config.displayname, service.service.config.displayname);
    EXPECT_EQ(s.config.program, service.service.config.program);
    EXPECT_EQ(s.config.account, L".\\Orvella");
    EXPECT_EQ(s.config.servicetype, static_cast<std::uint32_t>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(s.config.starttype, static_cast<std::uint32_t>(SERVICE_DEMAND_START));
    EXPECT_TRUE(s.running);
    EXPECT_EQ(records[1].path, replaced.path);
    EXPECT_EQ(records[1].aside, replaced.aside);
    EXPECT_EQ(records[2].kind, tjournalrecord::committed);

    // Format 1 (journals of earlier versions, without planvoided records)
    // is read as well; another format, or another file, is not played back.
    EXPECT_EQ(bytes[4], 2) << "earlier versions must refuse a journal that may hold planvoided records";
    std::vector<std::uint8_t> older = bytes;
    older[4] = 1;
    EXPECT_EQ(decodejournal(older, name, records), tjournalread::ok);
    EXPECT_EQ(records.size(), 3u);
    std::vector<std::uint8_t> newer = bytes;
    newer[4] = 3;
    EXPECT_EQ(decodejournal(newer, name, records), tjournalread::unknownformat);
    const std::vector<std::uint8_t> foreign = {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0};
    EXPECT_EQ(decodejournal(foreign, name, records), tjournalread::unknownformat);
}

TEST_F(Rollback, AJournalOfAnotherFormatIsLeftAlone) {
    CreateDirectoryW((root + L"\\journal").c_str(), nullptr);
    std::vector<std::uint8_t> bytes = encodejournalheader(L"Product");
    bytes[4] = 9;
    writewhole(journal, std::string(bytes.begin(), bytes.end()));
    std::wstring name;
    EXPECT_EQ(recoverjournal(journal, name), trecovery::unknownformat);
    EXPECT_EQ(readwhole(journal), std::string(bytes.begin(), bytes.end()));
}

// Killed after the commit (during the registration): the new files stay,
// the set-aside copies go.
TEST_F(Rollback, ACommittedRunIsFinishedForward) {
    {
        tjournal j(journal);
        install(j, allsteps);
        ASSERT_TRUE(j.commit());
    }
    std::wstring name;
    EXPECT_EQ(recoverjournal(journal, name), trecovery::finished);
    EXPECT_FALSE(fileexists(journal));
    const ttree after = snapshot(product);
    EXPECT_EQ(after.at(L"\\product.exe").bytes, "the same file twice in one run");
    for (const auto& [path, entry] : after) EXPECT_EQ(path.find(L".wrenold"), std::wstring::npos);
}

// A new file held open by another program cannot be removed: the rest is
// undone, the journal is kept, and a later run finishes the job.
TEST_F(Rollback, AnUndoThatFailsKeepsTheJournalForTheNextRun) {
    tjournal j(journal);
    install(j, allsteps);
    {
        townedfile held(CreateFileW((product + L"\\docs\\en\\readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_FALSE(j.rollback());
        EXPECT_TRUE(fileexists(journal));
        EXPECT_EQ(readwhole(product + L"\\product.exe"), "first version program") << "the rest is undone";
    }
    std::wstring name;
    EXPECT_EQ(recoverjournal(journal, name), trecovery::undone);
    RemoveDirectoryW((root + L"\\journal").c_str());
    EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
}

std::wstring folderof(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }

void plan(tjournal& j, const std::vector<std::wstring>& files) {
    for (const std::wstring& file : files) j.planfile(file);
    j.writeplan();
}

// The journal's size on disk, read while the run holds it open.
std::size_t sizeondisk(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return data.nFileSizeLow;
}

// The plan is one write: the journal holds every planned record as soon as
// writeplan returns, the file that exists planned to be set aside under a
// name chosen then, and reaching the planned paths adds nothing to it.
TEST_F(Rollback, ThePlanIsOneWriteAndReachingItWritesNothing) {
    const std::vector<std::wstring> files = {
        product + L"\\docs\\en\\readme.txt", product + L"\\docs\\en\\guide.txt", product + L"\\product.exe",
        product + L"\\docs\\de\\readme.txt", product + L"\\data\\more\\extra.dat"};
    const struct {
        tjournalrecord::tkind kind;
        std::wstring path;
    } expected[] = {
        {tjournalrecord::foldercreated, product + L"\\docs"},
        {tjournalrecord::foldercreated, product + L"\\docs\\en"},
        {tjournalrecord::filecreated, files[0]},
        {tjournalrecord::filecreated, files[1]},
        {tjournalrecord::filereplaced, files[2]},
        {tjournalrecord::foldercreated, product + L"\\docs"},  // not made yet; the run passes it then
        {tjournalrecord::foldercreated, product + L"\\docs\\de"},
        {tjournalrecord::filecreated, files[3]},
        {tjournalrecord::foldercreated, product + L"\\data\\more"},
        {tjournalrecord::filecreated, files[4]},
    };
    std::wstring aside;
    {
        tjournal j(journal);
        ASSERT_TRUE(j.begin(L"Product"));
        plan(j, files);
        ASSERT_TRUE(j.active());
        const std::size_t planned = sizeondisk(journal);
        EXPECT_TRUE(j.records().empty()) << "nothing is reached yet";
        for (const std::wstring& file : files) {
            ASSERT_TRUE(j.createfolders(folderof(file)));
            placefile(j, file, "second version");
        }
        // The run's own list: what it reached, the folder planned twice
        // once.
        ASSERT_EQ(j.records().size(), std::size(expected) - 1);
        const tjournalrecord& replaced = j.records()[4];
        EXPECT_EQ(replaced.kind, tjournalrecord::filereplaced);
        EXPECT_EQ(replaced.path, files[2]);
        aside = replaced.aside;
        EXPECT_TRUE(fileexists(aside)) << "the earlier program is set aside under the planned name";
        std::size_t size = encodejournalheader(L"Product").size() + encodejournalrecord(replaced).size();
        for (const auto& e : expected) {
            tjournalrecord record;
            record.kind = e.kind;
            record.path = e.path;
            if (e.kind != tjournalrecord::filereplaced) size += encodejournalrecord(record).size();
        }
        EXPECT_EQ(planned, size) << "every planned record is written before writeplan returns";
        EXPECT_EQ(sizeondisk(journal), size) << "reaching the plan writes nothing";
    }  // killed here

    const std::string bytes = readwhole(journal);
    std::wstring name;
    std::vector<tjournalrecord> records;
    ASSERT_EQ(decodejournal(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name, records),
              tjournalread::ok);
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].path, expected[i].path) << i;
    }
    EXPECT_EQ(records[4].aside, aside);

    EXPECT_EQ(recoverjournal(journal, name), trecovery::undone);
    RemoveDirectoryW((root + L"\\journal").c_str());
    EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
}

// A killed run's journal whose plan was partly reached: the playback
// removes what the run made and names it in the log, and names nothing of
// what the run never reached. The run's own rollback still names every
// change it reached, as it always has (a cancelled file is removed before
// the rollback comes to it).
TEST_F(Rollback, ThePlaybackLogsOnlyWhatItRemoved) {
    const std::wstring logfolder = cmfunittest::freshfolder(L"rollbacklog");
    const std::wstring log = logfolder + L"\\recovery.log";
    const std::string docs = toansi(product) + "\\docs";
    {
        tjournal j(journal);
        install(j, 3, false, true);  // the docs folders, the program set aside, the readme
    }
    ASSERT_TRUE(openlog(log));
    std::wstring name;
    EXPECT_EQ(recoverjournal(journal, name), trecovery::undone);
    closelog();
    std::string text = readwhole(log);
    for (const std::string& line :
         {"Rollback: file removed: " + docs + "\\en\\readme.txt\r\n", "Rollback: folder removed: " + docs + "\\en\r\n",
          "Rollback: folder removed: " + docs + "\r\n",
          "Rollback: file restored: " + toansi(product) + "\\product.exe\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("extra.dat"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\data\\more"), std::string::npos) << text;
    EXPECT_EQ(text.find("table.dat"), std::string::npos) << "a planned set-aside never reached: " << text;
    RemoveDirectoryW((root + L"\\journal").c_str());
    EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));

    {
        tjournal j(journal);
        install(j, 3, false, true);
        removefile(product + L"\\docs\\en\\readme.txt");
        ASSERT_TRUE(openlog(log));
        EXPECT_TRUE(j.rollback());
        closelog();
    }
    text = readwhole(log);
    EXPECT_NE(text.find("Rollback: file removed: " + docs + "\\en\\readme.txt\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("extra.dat"), std::string::npos) << text;
    cmfunittest::removetree(logfolder);
    RemoveDirectoryW((root + L"\\journal").c_str());
    EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
}

// Another program puts a file at a planned path before the run reaches it.
// The file is set aside and put back like any earlier file, and its planned
// creation is not played back afterwards: the file survives byte for byte.
TEST_F(Rollback, AFileThatAppearsAtAPlannedPathSurvivesThePlayback) {
    const std::wstring readme = product + L"\\docs\\en\\readme.txt";
    const std::wstring added = product + L"\\added.txt";
    for (bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed, played back" : "rolled back");
        auto j = std::make_unique<tjournal>(journal);
        ASSERT_TRUE(j->begin(L"Product"));
        plan(*j, {readme, added});
        ASSERT_TRUE(j->active());
        // Another program, meanwhile.
        ASSERT_TRUE(forcedirs(product + L"\\docs\\en"));
        writewhole(readme, "another program's readme");
        const cmfunittest::tfilestate theirs = cmfunittest::filestate(readme);

        for (const std::wstring& file : {readme, added}) {
            ASSERT_TRUE(j->createfolders(folderof(file)));
            placefile(*j, file, "the product's file");
        }
        endunfinishedrun(std::move(j), killed);
        EXPECT_EQ(cmfunittest::filestate(readme), theirs) << readwhole(readme);
        EXPECT_FALSE(fileexists(added));
        cmfunittest::removetree(product + L"\\docs");
        RemoveDirectoryW((root + L"\\journal").c_str());
        EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
    }
}

// An earlier file that another program removes after the plan, before the
// run reaches it: the run records the file's creation as any unforeseen
// change (one record more in the journal), and the undo removes the run's
// file; the planned set-aside undoes nothing, there being no copy.
TEST_F(Rollback, APlannedSetAsideWhoseFileVanishedIsRecordedAsACreation) {
    const std::wstring program = product + L"\\product.exe", table = product + L"\\data\\table.dat";
    for (bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed, played back" : "rolled back");
        const cmfunittest::tfilestate earlier = cmfunittest::filestate(table);
        auto j = std::make_unique<tjournal>(journal);
        ASSERT_TRUE(j->begin(L"Product"));
        plan(*j, {program, table});
        ASSERT_TRUE(j->active());
        const std::size_t planned = sizeondisk(journal);
        // Another program, meanwhile.
        SetFileAttributesW(table.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(removefile(table));

        for (const std::wstring& file : {program, table}) placefile(*j, file, "the product's file");
        ASSERT_EQ(j->records().size(), 2u);
        EXPECT_EQ(j->records()[1].kind, tjournalrecord::filecreated);
        EXPECT_EQ(sizeondisk(journal), planned + encodejournalrecord(j->records()[1]).size());
        endunfinishedrun(std::move(j), killed);
        EXPECT_FALSE(fileexists(table)) << "the run's file is removed";
        RemoveDirectoryW((root + L"\\journal").c_str());
        ttree expected = before;
        expected.erase(L"\\Product\\data\\table.dat");
        EXPECT_EQ(snapshot(root), expected) << describe(snapshot(root));
        // The earlier file again, for the next round.
        writewhole(table, "first version table");
        SetFileAttributesW(table.c_str(), FILE_ATTRIBUTE_HIDDEN);
        ASSERT_EQ(cmfunittest::filestate(table).attributes, earlier.attributes);
        before = snapshot(root);
    }
}

// The name the plan chose for a set-aside copy, taken by another file when
// the run reaches it: that file would be put back in place of the earlier
// one by the undo, so the run fails the file before it touches it, and its
// rollback leaves both files as they were.
TEST_F(Rollback, APlannedSetAsideNameTakenMeanwhileFailsTheFile) {
    const std::wstring program = product + L"\\product.exe";
    const cmfunittest::tfilestate earlier = cmfunittest::filestate(program);
    std::wstring aside;
    {
        tjournal j(journal);
        ASSERT_TRUE(j.begin(L"Product"));
        plan(j, {program});
        ASSERT_EQ(j.plan().size(), 1u);
        ASSERT_EQ(j.plan()[0].kind, tjournalrecord::filereplaced);
        aside = j.plan()[0].aside;
        writewhole(aside, "another program's file");

        tfilehandle file;
        EXPECT_FALSE(j.createfile(file, program));
        EXPECT_TRUE(j.records().empty());
        EXPECT_TRUE(j.rollback());
    }
    EXPECT_FALSE(fileexists(journal));
    EXPECT_EQ(cmfunittest::filestate(program), earlier);
    EXPECT_EQ(readwhole(aside), "another program's file");
    removefile(aside);
    RemoveDirectoryW((root + L"\\journal").c_str());
    EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
}

// The same new file twice in one run: the second time, the run's own first
// copy stands at the planned path. It is set aside, and a playback leaves
// neither copy.
TEST_F(Rollback, ANewFileWrittenTwiceIsUndoneWhole) {
    const std::wstring file = product + L"\\twice.txt";
    {
        tjournal j(journal);
        ASSERT_TRUE(j.begin(L"Product"));
        plan(j, {file, file});
        for (const char* bytes : {"first", "second"}) {
            ASSERT_TRUE(j.createfolders(folderof(file)));
            placefile(j, file, bytes);
        }
    }
    std::wstring name;
    EXPECT_EQ(recoverjournal(journal, name), trecovery::undone);
    RemoveDirectoryW((root + L"\\journal").c_str());
    EXPECT_EQ(snapshot(root), before) << describe(snapshot(root));
}

// A run killed after it stopped an earlier installation's service and
// before it deleted it: the playback finds the service there, stopped, and
// starts it again, as it was running before.
TEST_F(Rollback, AServiceStoppedButNotDeletedRunsAgain) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring program =
        std::wstring(self).substr(0, std::wstring(self).rfind(L'\\') + 1) + L"cmfunit_testservice.exe";
    ASSERT_TRUE(fileexists(program)) << "service program not built";
    tremovedservice service;
    service.name = "WrenRollbackTest" + std::to_string(GetCurrentProcessId());
    service.running = true;
    ASSERT_TRUE(servicecreate(service.name, program, "", L""));
    ASSERT_TRUE(servicequeryconfig(service.name, service.config));
    const auto eventually = [](auto condition) {
        for (int i = 0; i < 200 && !condition(); ++i) Sleep(100);
        return condition();
    };
    {
        tjournal j(journal);
        ASSERT_TRUE(j.begin(L"Product"));
        ASSERT_TRUE(j.serviceremoved(service));
    }  // killed after it stopped the service (not running now) and before it deleted it
    std::wstring name;
    EXPECT_EQ(recoverjournal(journal, name), trecovery::undone);
    EXPECT_TRUE(eventually([&] { return servicerunning(service.name); }));
    servicestop(service.name);
    servicedelete(service.name);
    RemoveDirectoryW((root + L"\\journal").c_str());
}

}  // namespace
