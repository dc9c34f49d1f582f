// A whole installation through the engine under Wine, read back with
// independent readers: the files byte for byte, the uninstaller copy, every
// registry record (Win32 API and reg.exe), the services in the service
// control manager, the shortcuts (IShellLinkW and lnkinfo); then a second
// installation over the first, which must close the running product and
// remove the first one's services before it extracts anything.
#include <gtest/gtest.h>
#include <windows.h>
#include <lm.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "cmfunit/optional.h"
#include "installengine/serviceaccount.h"
#include "support/engine_host.h"
#include "support/engine_probe.h"

namespace {

using namespace enginetest;

const std::string product = "Wrenlow Engine Sample";
const std::string exename = "wrenenginesample.exe";
const std::wstring startmenu = L"\\Wrenlow Engine Sample";
const std::wstring service1 = L"WrenEngineSampleService";
const std::wstring service2 = L"WrenEngineSecondService";

// Converts through the ANSI code page in two passes: a first call with no buffer returns the byte
// count n, then a string of exactly n bytes is filled. Since the length is passed explicitly, no
// terminating null is counted or written. An empty input gives n of 0 and an empty result.
std::string narrow(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Four letters "A".."P" per UTF-16 unit, high nibble first.
std::string lettercode(const std::wstring& s) {
    // Each UTF-16 unit adds exactly four letters, so the result is four times the input length.
    // For example, "\W" is 0x005C 0x0057 and becomes "AAFM" followed by "AAFH". The Path,
    // Startpath and Desktop rows below expect the engine's registry values in this form.
    std::string out;
    for (wchar_t c : s)
        for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<char>('A' + ((c >> shift) & 15));
    return out;
}

// The zeroed buffer makes a failed lookup come back as an empty string. TRUE asks the shell to
// create the folder if it does not exist.
std::wstring folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE);
    return path;
}

// The network user calls, bound by name: the tests link no netapi32.
template <typename F>
F netapi(const char* name) {
    // The module is never freed, so both pointers stay valid for the whole run. They are resolved
    // during static initialization, before any test starts.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"netapi32.dll"), name)));
}
const auto netuseradd = netapi<NET_API_STATUS(WINAPI*)(LPCWSTR, DWORD, LPBYTE, LPDWORD)>("NetUserAdd");
const auto netuserdel = netapi<NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR)>("NetUserDel");

// Windows' ntdll has no wine_get_version export and Wine's does. The result picks the expected
// value wherever Wine behaves differently.
bool underwine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// One payload file as it must read back after installation. relfolder is either empty or starts
// with a backslash, so dest + relfolder + "\" + filename forms its full path. attributes holds
// FILE_ATTRIBUTE bits: 0x20 is archive, 0x80 is normal and 0x22 is archive plus hidden.
struct tfile {
    std::u16string relfolder, filename;
    std::vector<std::uint8_t> data;
    std::uint8_t attributes;
};

// One setup image is built once for the suite and shared through these statics. config is filled
// by writesetup, and its archiveoffset is read later to check the uninstaller copy.
class EngineInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dest = freshfolder(L"install") + L"\\Engine Sample";
        setup = freshfolder(L"setup") + L"\\setup.exe";
        auto app = readbytes(builtfile("sample/wrenenginesample.exe"));
        auto service = readbytes(builtfile("sample/wrensampleservice.exe"));
        ASSERT_TRUE(app && service) << "build the sample first (WREN_BUILD_DIR)";
        // The set mixes the awkward cases: the same service binary under a second name that
        // contains a blank, a zero-length file, a 1 MiB (1048576-byte) noise file, a hidden file,
        // a normal-attribute file and a name with non-ASCII characters.
        files = {
            {u"", u"wrenenginesample.exe", *app, 0x20},
            {u"", u"wrensampleservice.exe", *service, 0x20},
            {u"\\bin", u"second service.exe", *service, 0x20},
            {u"", u"readme.txt", textbytes(3000, 1), 0x80},
            {u"\\docs", u"change-log.txt", textbytes(300000, 2), 0x20},
            {u"\\data", u"noise.bin", noisebytes(1 << 20, 3), 0x20},
            {u"\\data", u"hidden.dat", noisebytes(5000, 4), 0x22},
            {u"", u"empty.txt", {}, 0x20},
            {u"\\docs", u"caf\u00e9 \u4e2d.txt", textbytes(777, 5), 0x20},
        };
        wren::tsetupimage image;
        image.stub = stubimage();
        image.config = productconfig(product, exename, startmenu);
        image.config.settingsfolder.assign("Wrenlow Engine Sample");
        // Service paths are relative to the install folder and must match entries in files. The
        // service checks below expect them under dest, quoted.
        image.config.services[0].assign("wrensampleservice.exe");
        image.config.servicenames[0].assign(narrow(service1));
        image.config.services[1].assign("bin\\second service.exe");
        image.config.servicenames[1].assign(narrow(service2));
        // The text after the program name becomes the shortcut's arguments ("-about"). The
        // caption's colon and question mark are dropped from the .lnk file name ("About Engine
        // Sample.lnk") but kept in its description.
        image.config.shortcutfiles[0].assign(exename + " -about");
        image.config.shortcutcaptions[0].assign("About: Engine Sample?");
        image.config.shortcutfiles[1].assign("readme.txt");
        // The leading and trailing blanks survive in the link file name " Read me .lnk" and in the
        // qpkopen verb text "Open with  Read me ", but the link description reads back trimmed as
        // "Read me".
        image.config.shortcutcaptions[1].assign(" Read me ");
        // Its hyphen drives the split case checked in the shortcut table.
        image.config.shortcutfiles[2].assign("docs\\change-log.txt");
        image.config.shortcutcaptions[2].assign("Change log");
        image.config.assocext.assign(".wrenengine");
        image.config.assocprogid.assign("Orvella.QPK");
        image.config.assocdesc.assign("Engine sample document");
        // With readme.txt as the associated program, DefaultIcon and both open commands point at
        // the text file. Each is quoted, and the commands take "%1" as their argument.
        image.config.assocexe.assign("readme.txt");
        for (const auto& f : files) image.entries.push_back(memoryentry(f.relfolder, f.filename, f.data, f.attributes));
        image.license = std::string("license text");
        ASSERT_TRUE(writesetup(image, setup, config));
    }

    // Both services are dropped again after the suite, so a later run or suite can create them
    // under the same names.
    static void TearDownTestSuite() {
        dropservice(service1);
        dropservice(service2);
    }

    static std::wstring dest, setup;
    static std::vector<tfile> files;
    static wren::tsetupconfig config;
};

std::wstring EngineInstall::dest, EngineInstall::setup;
std::vector<tfile> EngineInstall::files;
wren::tsetupconfig EngineInstall::config;

// Progress must never decrease (is_sorted allows equal neighbours), must start at 0 or above, and
// must end with exactly 90, 95, 100. For example, {0, 40, 88, 90, 95, 100} passes, while {0, 90,
// 90, 95, 100} fails because the value before the tail is not below 90.
void expectprogress(const toutcome& r) {
    ASSERT_GE(r.progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    EXPECT_GE(r.progress.front(), 0);
    const std::vector<int> tail(r.progress.end() - 3, r.progress.end());
    EXPECT_EQ(tail, (std::vector<int>{90, 95, 100}));
    // The extraction reports below 90: the archive is followed by its
    // directory and the records.
    EXPECT_LT(r.progress[r.progress.size() - 4], 90);
    EXPECT_FALSE(r.offguithread);
}

TEST_F(EngineInstall, InstallsRegistersAndReinstallsOverItself) {
    // Half the shipped waits: a stopped service needs some of the ten
    // seconds after its deletion to go, or its name cannot be used again.
    tshortwaits waits(0.5);
    // Services left over from an earlier failed run are removed first, so the first installation
    // starts without them.
    dropservice(service1);
    dropservice(service2);

    tinstalljob job{setup, config, dest, {}, {}};
    toutcome r = runinstall(job);
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(r.finished);
    // One reported entry per payload file, nine in all.
    EXPECT_EQ(r.entries, files.size());
    // Completion must be reported exactly once.
    EXPECT_EQ(r.donecalls, 1);
    EXPECT_FALSE(r.failed) << narrow(r.message);
    expectprogress(r);

    // Files, byte for byte, with their attributes.
    for (const auto& f : files) {
        std::wstring path = dest + widen(f.relfolder) + L"\\" + widen(f.filename);
        auto bytes = readbytes(path);
        ASSERT_TRUE(bytes) << narrow(path);
        EXPECT_TRUE(*bytes == f.data) << narrow(path);
        // Wine keeps no attribute byte for a plain file and reports it as
        // archive, so "normal" (0x80) reads back as 0x20 there.
        const DWORD expected = f.attributes == 0x80 && underwine() ? 0x20 : f.attributes;
        EXPECT_EQ(attributesof(path), expected) << narrow(path);
    }

    // The uninstaller copy: the setup file up to its archive.
    const std::wstring windows = folder(CSIDL_WINDOWS);
    // The uninstaller copy must equal the setup file's first archiveoffset bytes: its size is
    // checked first, then the bytes are compared against the start of setup.
    auto copy = readbytes(windows + L"\\wrenui.exe");
    auto setupbytes = readbytes(setup);
    ASSERT_TRUE(copy && setupbytes);
    ASSERT_EQ(copy->size(), static_cast<std::size_t>(config.archiveoffset));
    EXPECT_TRUE(std::equal(copy->begin(), copy->end(), setupbytes->begin()));

    // Every registry record, through the API and through reg.exe.
    const std::string apppaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exename;
    const std::wstring desktop = folder(CSIDL_DESKTOPDIRECTORY);
    struct trow {
        HKEY root;
        std::string rootname, key, name, value;
    };
    // An empty name selects the key's default value. "<missing>" stands in for an absent value so
    // that a failure message shows it plainly. Each row is read twice, through the API and through
    // reg query, and both reads must match.
    const std::vector<trow> rows = {
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "", narrow(dest) + "\\" + exename},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "Path", lettercode(dest)},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "Displayname", product},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "Startpath", lettercode(startmenu)},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "Desktop", lettercode(desktop + L"\\Wrenlow Engine Sample.lnk")},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "AppData", "Wrenlow Engine Sample"},
        {HKEY_CLASSES_ROOT, "HKCR", ".wrenengine", "", "Orvella.QPK"},
        {HKEY_CLASSES_ROOT, "HKCR", "Orvella.QPK", "", "Engine sample document"},
        {HKEY_CLASSES_ROOT, "HKCR", "Orvella.QPK\\DefaultIcon", "", "\"" + narrow(dest) + "\\readme.txt\""},
        {HKEY_CLASSES_ROOT, "HKCR", "Orvella.QPK\\shell\\open\\command", "",
         "\"" + narrow(dest) + "\\readme.txt\" \"%1\""},
        {HKEY_CLASSES_ROOT, "HKCR", "Orvella.QPK\\shell\\qpkopen", "", "Open with  Read me "},
        {HKEY_CLASSES_ROOT, "HKCR", "Orvella.QPK\\shell\\qpkopen\\command", "",
         "\"" + narrow(dest) + "\\readme.txt\" \"%1\""},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "fileassociations", ".wrenengine"},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "service0", "wrensampleservice.exe"},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "servicenames0", narrow(service1)},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "service1", "bin\\second service.exe"},
        {HKEY_LOCAL_MACHINE, "HKLM", apppaths, "servicenames1", narrow(service2)},
        {HKEY_LOCAL_MACHINE, "HKLM", "software\\microsoft\\windows\\currentversion\\uninstall\\" + product,
         "DisplayName", product},
        {HKEY_LOCAL_MACHINE, "HKLM", "software\\microsoft\\windows\\currentversion\\uninstall\\" + product,
         "UninstallString", narrow(windows) + "\\wrenui.exe -ui " + exename},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(regvalue(row.root, row.key, row.name).value_or("<missing>"), row.value)
            << row.rootname << "\\" << row.key << " " << row.name;
        EXPECT_EQ(regquery(row.rootname + "\\" + row.key, row.name).value_or("<missing>"), row.value)
            << "reg query " << row.rootname << "\\" << row.key << " " << row.name;
    }
    // Only two services are configured, so no third service record may appear.
    EXPECT_FALSE(regvalue(HKEY_LOCAL_MACHINE, apppaths, "service2"));

    // Services: quoted program, automatic start, own process, LocalSystem,
    // running.
    for (const auto& [name, program] : {std::pair{service1, dest + L"\\wrensampleservice.exe"},
                                        std::pair{service2, dest + L"\\bin\\second service.exe"}}) {
        // A service may still be starting, so this waits up to 15000 ms for the running state
        // before reading its configuration.
        EXPECT_TRUE(waitservicestate(name, SERVICE_RUNNING, 15000)) << narrow(name);
        tservice s = queryservice(name);
        ASSERT_TRUE(s.exists) << narrow(name);
        EXPECT_EQ(s.program, L"\"" + program + L"\"");
        EXPECT_EQ(s.starttype, DWORD{SERVICE_AUTO_START});
        // The mask keeps the low service-type bits and drops flags such as
        // SERVICE_INTERACTIVE_PROCESS, so only the own-process type is compared.
        EXPECT_EQ(s.servicetype & 0xFF, DWORD{SERVICE_WIN32_OWN_PROCESS});
        EXPECT_EQ(s.account, L"LocalSystem");
    }

    // Shortcuts.
    const std::wstring group = folder(CSIDL_PROGRAMS) + startmenu + L"\\";
    const std::wstring main = dest + L"\\" + widen(exename);
    struct tlinkrow {
        std::wstring file;
        tlink link;
    };
    // The main program's shortcut is expected in three places: the program group, the start menu
    // itself and the desktop. Only the uninstall link has the Windows folder as its working
    // folder.
    const std::vector<tlinkrow> links = {
        {group + L"Wrenlow Engine Sample.lnk", {main, L"", L"Wrenlow Engine Sample", dest}},
        {folder(CSIDL_STARTMENU) + L"\\Wrenlow Engine Sample.lnk", {main, L"", L"Wrenlow Engine Sample", dest}},
        {group + L"About Engine Sample.lnk", {main, L"-about", L"About: Engine Sample?", dest}},
        {group + L" Read me .lnk", {dest + L"\\readme.txt", L"", L"Read me", dest}},
        // Split at the first "-", even inside the file name.
        {group + L"Change log.lnk", {dest + L"\\docs\\change", L"-log.txt", L"Change log", dest}},
        {group + L"Uninstall Wrenlow Engine Sample.lnk",
         {windows + L"\\wrenui.exe", L"-ui " + widen(exename), L"Uninstall Wrenlow Engine Sample", windows}},
        {desktop + L"\\Wrenlow Engine Sample.lnk", {main, L"", L"Wrenlow Engine Sample", dest}},
    };
    // Each shortcut is read through two independent paths: the shell link interface and the
    // lnkinfo report. All four fields must agree with the table in both.
    for (const auto& row : links) {
        auto l = readlink(row.file);
        ASSERT_TRUE(l) << narrow(row.file);
        EXPECT_EQ(narrow(l->target), narrow(row.link.target)) << narrow(row.file);
        EXPECT_EQ(narrow(l->arguments), narrow(row.link.arguments)) << narrow(row.file);
        EXPECT_EQ(narrow(l->description), narrow(row.link.description)) << narrow(row.file);
        EXPECT_EQ(narrow(l->workingfolder), narrow(row.link.workingfolder)) << narrow(row.file);
        auto report = lnkinfo(row.file);
        ASSERT_TRUE(report) << "lnkinfo could not be run";
        EXPECT_EQ((*report)["Local path"], narrow(row.link.target)) << "lnkinfo " << narrow(row.file);
        EXPECT_EQ((*report)["Description"], narrow(row.link.description)) << "lnkinfo " << narrow(row.file);
        EXPECT_EQ((*report)["Working directory"], narrow(row.link.workingfolder)) << "lnkinfo " << narrow(row.file);
        EXPECT_EQ((*report)["Command line arguments"], narrow(row.link.arguments)) << "lnkinfo " << narrow(row.file);
    }

    // Start the installed product, then install again over it.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The path is quoted in the command line so the blank in the install folder keeps it one
    // argument.
    std::wstring cmd = L"\"" + main + L"\"";
    ASSERT_TRUE(CreateProcessW(main.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dest.c_str(), &si, &pi));
    // Waits up to 20000 ms, pumping messages, until the product's window exists. This ensures the
    // second installation finds the product actually running.
    ASSERT_TRUE(pumpuntil([] { return FindWindowW(nullptr, L"Wrenlow Engine Sample (1.0)") != nullptr; }, 20000));

    // The callback samples state only on its first call. servicesgone and productclosed therefore
    // describe the moment the second installation first reports during extraction, not its end.
    bool observed = false, servicesgone = false, productclosed = false;
    tinstalljob again{setup, config, dest, [&](const wren::tinstallengine&) {
                          if (!observed) {
                              observed = true;
                              servicesgone = !queryservice(service1).exists && !queryservice(service2).exists;
                              // A zero timeout only polls: WAIT_OBJECT_0 means the process had
                              // already exited by then.
                              productclosed = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
                          }
                          return false;
                      },
                      {}};
    toutcome r2 = runinstall(again);
    ASSERT_TRUE(r2.finished);
    EXPECT_EQ(r2.donecalls, 1);
    EXPECT_FALSE(r2.failed) << narrow(r2.message);
    expectprogress(r2);
    EXPECT_TRUE(observed);
    EXPECT_TRUE(servicesgone) << "the first installation's services were still there during extraction";
    EXPECT_TRUE(productclosed) << "the running product was not closed before extraction";
    // The second installation must recreate both services and bring them back to running.
    for (const auto& name : {service1, service2}) EXPECT_TRUE(waitservicestate(name, SERVICE_RUNNING, 15000));
    // If the product outlived the reinstall, it is terminated so that no process is left behind.
    // Both handles are closed in either case.
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// A program name with a blank is quoted in both uninstall commands, so that
// it stays one argument; the main program itself may open the associated
// files.
TEST(EngineRegistration, AProgramWithABlankIsQuotedAndTheMainProgramOpensTheAssociation) {
    const std::string name = "Wrenlow Blank Sample";
    const std::string program = "wren blank.exe";
    wren::tsetupimage image;
    image.stub = stubimage();
    image.config = productconfig(name, program, L"\\Wrenlow Blank Sample");
    image.config.assocext.assign(".wrenblank");
    image.config.assocprogid.assign("Orvella.QPK");
    image.config.assocdesc.assign("Blank sample document");
    image.config.assocexe.assign(program);
    // The single payload file carries the blank in its name, which exercises the quoting in every
    // record below.
    image.entries.push_back(memoryentry(u"", u"wren blank.exe", textbytes(100, 1)));
    const std::wstring base = freshfolder(L"blank");
    wren::tsetupconfig stored;
    ASSERT_TRUE(writesetup(image, base + L"\\setup.exe", stored));
    const std::string dest = narrow(base) + "\\Blank Sample";
    // No callback is given here. Only the outcome flags are checked before the registry.
    toutcome r = runinstall({base + L"\\setup.exe", stored, widen(dest), {}, {}});
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.failed) << narrow(r.message);

    const std::string uninstall = narrow(folder(CSIDL_WINDOWS)) + "\\wrenui.exe -ui ";
    const std::string entry = "software\\microsoft\\windows\\currentversion\\uninstall\\" + name;
    // The same quoted command, with "%1" as its argument, serves both the open verb and the
    // qpkopen verb.
    const std::string command = "\"" + dest + "\\wren blank.exe\" \"%1\"";
    const struct {
        HKEY root;
        // In the first test the qpkopen verb read "Open with  Read me ", with a caption appended.
        // Here nothing follows the blank. The quiet uninstall string is the plain one plus " /S",
        // and DisplayIcon is left unquoted.
        std::string key, name, value;
    } rows[] = {
        {HKEY_LOCAL_MACHINE, entry, "UninstallString", uninstall + "\"wren blank.exe\""},
        {HKEY_LOCAL_MACHINE, entry, "QuietUninstallString", uninstall + "\"wren blank.exe\" /S"},
        {HKEY_LOCAL_MACHINE, entry, "DisplayIcon", dest + "\\wren blank.exe"},
        {HKEY_CLASSES_ROOT, ".wrenblank", "", "Orvella.QPK"},
        {HKEY_CLASSES_ROOT, "Orvella.QPK", "", "Blank sample document"},
        {HKEY_CLASSES_ROOT, "Orvella.QPK\\DefaultIcon", "", "\"" + dest + "\\wren blank.exe\""},
        {HKEY_CLASSES_ROOT, "Orvella.QPK\\shell\\open\\command", "", command},
        {HKEY_CLASSES_ROOT, "Orvella.QPK\\shell\\qpkopen", "", "Open with "},
        {HKEY_CLASSES_ROOT, "Orvella.QPK\\shell\\qpkopen\\command", "", command},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wren blank.exe",
         "fileassociations", ".wrenblank"},
    };
    // Only the API reader is used here; reg.exe is not consulted.
    for (const auto& row : rows)
        EXPECT_EQ(regvalue(row.root, row.key, row.name).value_or("<missing>"), row.value) << row.key << " " << row.name;
}

TEST(EngineAccount, FreshPasswordsAreLongMixedAndNeverRepeat) {
    wren::bindoptionalfunctions();  // the random source is bound there
    std::string a = wren::makeaccountpassword();
    std::string b = wren::makeaccountpassword();
    // Exactly 24 characters. Two successive calls must differ, and the first password must contain
    // an upper-case letter, a lower-case letter, a digit and a punctuation character.
    ASSERT_EQ(a.size(), 24u);
    EXPECT_NE(a, b);
    // cls is a character-class test such as isupper; has is true if any character of a passes it.
    auto has = [&](int (*cls)(int)) { return std::any_of(a.begin(), a.end(), [&](char c) { return cls(c) != 0; }); };
    EXPECT_TRUE(has(isupper));
    EXPECT_TRUE(has(islower));
    EXPECT_TRUE(has(isdigit));
    EXPECT_TRUE(has(ispunct));
}

TEST(EngineAccount, TheAccountServiceRunsUnderTheLocalAccount) {
    // A shorter wait factor than the suite's, so the repeated service restarts stay quick.
    tshortwaits waits(0.2);
    const std::wstring service = L"OrvellaService";
    dropservice(service);
    auto program = readbytes(builtfile("sample/wrensampleservice.exe"));
    ASSERT_TRUE(program);
    const std::wstring dest = freshfolder(L"account");
    wren::tsetupimage image;
    image.stub = stubimage();
    // probeservice.exe is the sample service binary under another name. OrvellaProbe.exe is only
    // 100 bytes of text and is never started.
    image.config = productconfig("Orvella Engine Probe", "OrvellaProbe.exe", L"\\Orvella Engine Probe");
    image.config.services[0].assign("probeservice.exe");
    image.config.servicenames[0].assign("OrvellaService");
    image.entries.push_back(memoryentry(u"", u"probeservice.exe", *program));
    image.entries.push_back(memoryentry(u"", u"OrvellaProbe.exe", textbytes(100, 9)));
    wren::tsetupconfig stored;
    const std::wstring setup = freshfolder(L"accountsetup") + L"\\setup.exe";
    ASSERT_TRUE(writesetup(image, setup, stored));

    // Twice: the second time the account exists and only takes the new
    // password; its service must still start. (Wine's NetUserAdd accepts an
    // existing name again and its NetUserSetInfo is a stub, so under Wine
    // the second round takes the same branch as the first.)
    for (int round = 0; round < 2; ++round) {
        toutcome r = runinstall({setup, stored, dest, {}, {}});
        ASSERT_TRUE(r.finished);
        EXPECT_FALSE(r.failed) << narrow(r.message);
        EXPECT_TRUE(waitservicestate(service, SERVICE_RUNNING, 15000)) << "round " << round;
        tservice s = queryservice(service);
        // The SCM reports a local account with the ".\" prefix. Checking it in both rounds shows
        // that the reused account still runs the service.
        EXPECT_EQ(s.account, L".\\Orvella") << "round " << round;

        // The password is in no record of the installation.
        EXPECT_FALSE(regvalue(HKEY_LOCAL_MACHINE,
                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\OrvellaProbe.exe",
                              "password"));
    }
    // Cleanup removes the service and the account so that the next run starts from scratch. The
    // result of the deletion is not checked.
    dropservice(service);
    netuserdel(nullptr, L"Orvella");
}

TEST(EngineAccount, RightsAreGrantedToTheAccount) {
    wren::bindoptionalfunctions();
    // Level 1 user information: an ordinary user, with UF_SCRIPT set as NetUserAdd requires for
    // this level. Each char of the generated password is widened by value.
    USER_INFO_1 u{};
    std::string password = wren::makeaccountpassword();
    std::wstring wide(password.begin(), password.end());
    wchar_t name[] = L"OrvellaRights";
    u.usri1_name = name;
    u.usri1_password = &wide[0];
    u.usri1_priv = USER_PRIV_USER;
    u.usri1_flags = UF_SCRIPT;
    netuseradd(nullptr, 1, reinterpret_cast<LPBYTE>(&u), nullptr);
    // Fixed buffers for the SID and the domain name. The error code is captured immediately,
    // before any other call can overwrite it.
    BYTE sid[128];
    DWORD sidsize = sizeof sid;
    char domain[16];
    DWORD domainsize = sizeof domain;
    SID_NAME_USE use;
    const bool found = LookupAccountNameA(nullptr, "OrvellaRights", sid, &sidsize, domain, &domainsize, &use);
    const DWORD lookuperror = GetLastError();
    // The rights are granted while the account exists, then the account is deleted before any
    // assertion. This way neither a skip nor a failure leaves the account behind.
    const bool granted = wren::grantlogonrights("OrvellaRights");
    netuserdel(nullptr, name);
    // The test is skipped only when all three conditions hold. In every other case the grant must
    // have succeeded.
    if (!found && lookuperror == 1332 && underwine())
        GTEST_SKIP() << "Wine: LookupAccountNameA does not find a newly added account (error 1332), so no rights "
                        "can be granted to it";
    EXPECT_TRUE(granted);
}

}  // namespace
