// Unattended runs of the real installer and uninstaller: silent install into
// a folder with blanks, the entry in the list of installed programs, its
// QuietUninstallString run as a distribution system runs it (with and
// without /PURGE), /BUNDLE, and every exit code from a real cause. Exit
// codes are read whole from this Windows parent; "no window" is watched
// from here while the program runs.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <functional>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

const std::string uninstallroot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::wstring shellfolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE);
    return path;
}

std::string regtext(const std::string& key, const char* name, HKEY root = HKEY_LOCAL_MACHINE) {
    char data[2048] = {};
    DWORD size = sizeof data;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

DWORD regnumber(const std::string& key, const char* name) {
    DWORD data = 0xFFFFFFFF, size = sizeof data;
    RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &data, &size);
    return data;
}

bool keyexists(const std::string& key, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

struct trun {
    DWORD code = STILL_ACTIVE;
    int windows = 0;  // visible top-level windows seen while it ran
};

// Runs a command line to its end, watching for windows; answers each
// message box with answer when given (else a box counts as a window only).
trun runcommand(const std::wstring& commandline, const std::function<void(twizard&)>& whilerunning = {}) {
    trun result;
    twizard program;
    if (!program.startcommand(commandline)) return result;
    if (whilerunning) whilerunning(program);
    const DWORD start = GetTickCount();
    while (program.running() && GetTickCount() - start < 180000) {
        result.windows += static_cast<int>(program.visiblewindows().size());
        Sleep(20);
    }
    program.waitexit(1000);
    result.code = program.exitcode();
    return result;
}

std::wstring inquotes(const std::wstring& path) { return L"\"" + path + L"\""; }

// text has the shape of shape, where '#' stands for any digit.
bool hasshape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (shape[i] == '#' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
    return true;
}

// "Windows version: " as the log writes it: major.minor, the build, and the
// service pack when there is one.
std::string windowsversionline() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return "Windows version: unknown\r\n";
    std::string text = "Windows version: " + std::to_string(info.dwMajorVersion) + "." +
                       std::to_string(info.dwMinorVersion) + " build " + std::to_string(info.dwBuildNumber);
    if (info.szCSDVersion[0]) text += std::string(" ") + info.szCSDVersion;
    return text + "\r\n";
}

std::string today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return std::to_string(now.wYear * 10000 + now.wMonth * 100 + now.wDay);
}

// The sample product with everything the list of installed programs shows.
wren::tsetupimage silentproduct(const std::string& name, const std::string& exename, const std::u16string& folder) {
    wren::tsetupimage image;
    image.config = product(name, "2.5.1", exename, folder);
    image.config.settingsfolder.assign(name);
    image.config.publisher.assign("Quenlar Software");
    image.config.aboutlink.assign("https://www.example.com/about");
    image.config.helplink.assign("https://www.example.com/help");
    image.entries = samplefiles(std::u16string(exename.begin(), exename.end()));
    std::string license = "License of the sample.\r\n";
    image.license = license;
    return image;
}

std::uint32_t kilobytes(const wren::tsetupimage& image) {
    std::uint64_t bytes = 0;
    for (const auto& e : image.entries) bytes += e.data.size();
    return static_cast<std::uint32_t>((bytes + 1023) / 1024);
}

TEST(GuiUnattended, SilentInstallThenQuietUninstallKeepsThenPurgesTheSettings) {
    const std::string name = "Wrenlow Silent Sample";
    const std::string exename = "silentsample.exe";
    const std::string key = uninstallroot + name;
    wren::tsetupimage image = silentproduct(name, exename, u"\\Wrenlow Silent Sample");
    const std::wstring setup = buildsetup(workdir(L"silent"), image);
    ASSERT_FALSE(setup.empty());
    const std::wstring destination = L"C:\\wren silent\\Sample Folder";
    removetree(L"C:\\wren silent");
    const std::wstring settings = shellfolder(CSIDL_APPDATA) + L"\\" + widen(name);
    CreateDirectoryW(settings.c_str(), nullptr);
    ASSERT_TRUE(writebytes(settings + L"\\settings.ini", {'x'}));

    // /D= last, blanks unquoted: the NSIS convention.
    trun install = runcommand(inquotes(setup) + L" /S /D=" + destination);
    EXPECT_EQ(install.code, 0u);
    EXPECT_EQ(install.windows, 0) << "a window was shown";
    for (const wchar_t* file : {L"\\silentsample.exe", L"\\readme.txt", L"\\docs\\changes.txt"})
        EXPECT_TRUE(fileexists(destination + file)) << narrow(file);
    EXPECT_TRUE(fileexists(shellfolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + widen(name) + L".lnk"));
    EXPECT_TRUE(fileexists(shellfolder(CSIDL_PROGRAMS) + L"\\Wrenlow Silent Sample\\Uninstall " + widen(name) +
                           L".lnk"));
    EXPECT_EQ(regtext("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exename, ""),
              narrow(destination) + "\\" + exename);

    // The entry in the list of installed programs.
    const std::string quiet = "C:\\windows\\wrenui.exe -ui " + exename + " /S";
    EXPECT_EQ(regtext(key, "DisplayName"), name);
    EXPECT_EQ(regtext(key, "UninstallString"), "C:\\windows\\wrenui.exe -ui " + exename);
    EXPECT_EQ(regtext(key, "QuietUninstallString"), quiet);
    EXPECT_EQ(regtext(key, "DisplayVersion"), "2.5.1");
    EXPECT_EQ(regtext(key, "DisplayIcon"), narrow(destination) + "\\" + exename);
    EXPECT_EQ(regtext(key, "InstallLocation"), narrow(destination));
    EXPECT_EQ(regtext(key, "InstallDate"), today());
    EXPECT_EQ(regnumber(key, "EstimatedSize"), kilobytes(image));
    EXPECT_EQ(regnumber(key, "NoModify"), 1u);
    EXPECT_EQ(regnumber(key, "NoRepair"), 1u);
    EXPECT_EQ(regtext(key, "Publisher"), "Quenlar Software");
    EXPECT_EQ(regtext(key, "URLInfoAbout"), "https://www.example.com/about");
    EXPECT_EQ(regtext(key, "HelpLink"), "https://www.example.com/help");

    // The quiet command as a distribution system runs it: the settings stay.
    trun uninstall = runcommand(widen(regtext(key, "QuietUninstallString")));
    EXPECT_EQ(uninstall.code, 0u);
    EXPECT_EQ(uninstall.windows, 0) << "a window was shown";
    EXPECT_FALSE(fileexists(destination));
    EXPECT_FALSE(keyexists(key));
    EXPECT_TRUE(fileexists(settings + L"\\settings.ini"));

    // Once more into the default folder; /PURGE takes the settings along.
    install = runcommand(inquotes(setup) + L" /s");
    EXPECT_EQ(install.code, 0u);
    EXPECT_TRUE(fileexists(L"C:\\Program Files\\Wrenlow Silent Sample\\silentsample.exe"));
    uninstall = runcommand(widen(quiet) + L" /PURGE");
    EXPECT_EQ(uninstall.code, 0u);
    EXPECT_EQ(uninstall.windows, 0);
    EXPECT_FALSE(fileexists(L"C:\\Program Files\\Wrenlow Silent Sample"));
    EXPECT_FALSE(fileexists(settings));
}

// The command line a shell link runs: its target, quoted, and its arguments.
std::wstring linkcommand(const std::wstring& link) {
    wchar_t target[MAX_PATH] = {}, arguments[1024] = {};
    IShellLinkW* shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell))))
        return L"<no shell link object>";
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
            shell->GetPath(target, MAX_PATH, nullptr, 0);
            shell->GetArguments(arguments, 1024);
        }
        file->Release();
    }
    shell->Release();
    return inquotes(target) + L" " + arguments;
}

// A program name with a blank: every way to the uninstaller names it as one
// argument, so each finds the product (not "Could not find uninstall
// information for this program."). Entries and links written before such
// names were quoted give it unquoted, as two arguments: found as well.
TEST(GuiUnattended, AProgramNameWithABlankReachesTheUninstallerFromEveryEntry) {
    const std::string name = "Wrenlow Blank Sample";
    const std::string exename = "blank sample.exe";
    const std::string key = uninstallroot + name;
    const std::wstring setup =
        buildsetup(workdir(L"blankname"), silentproduct(name, exename, u"\\Wrenlow Blank Sample"));
    ASSERT_FALSE(setup.empty());
    const std::wstring destination = L"C:\\wren blank";
    removetree(destination);
    trun install = runcommand(inquotes(setup) + L" /S /D=" + destination);
    ASSERT_EQ(install.code, 0u);
    ASSERT_TRUE(fileexists(destination + L"\\blank sample.exe"));

    const std::string uninstall = "C:\\windows\\wrenui.exe -ui \"blank sample.exe\"";
    EXPECT_EQ(regtext(key, "UninstallString"), uninstall);
    EXPECT_EQ(regtext(key, "QuietUninstallString"), uninstall + " /S");

    // The list of installed programs and the Start menu's uninstall link
    // open the uninstaller on this product.
    CoInitialize(nullptr);
    const std::wstring link = shellfolder(CSIDL_PROGRAMS) + L"\\Wrenlow Blank Sample\\Uninstall " + widen(name) + L".lnk";
    const std::wstring unquoted = L"C:\\windows\\wrenui.exe -ui blank sample.exe";
    for (const std::wstring& command : {widen(regtext(key, "UninstallString")), linkcommand(link), unquoted}) {
        SCOPED_TRACE(narrow(command));
        twizard remover;
        ASSERT_TRUE(remover.startcommand(command));
        ASSERT_TRUE(remover.waitfor([&] { return !remover.visiblewindows().empty(); }));
        const std::vector<guidriver::tdialog> boxes = remover.dialogs();
        if (!boxes.empty()) {
            ADD_FAILURE() << narrow(boxes[0].text);
            continue;
        }
        ASSERT_TRUE(remover.waitform());
        EXPECT_TRUE(remover.waitfor([&] { return remover.caption() == L"Wrenlow Blank Sample Uninstaller - Wrenlow"; }))
            << narrow(remover.caption());
        remover.kill();
    }
    CoUninitialize();

    // The quiet command unquoted, then as registered now.
    for (const std::wstring& quietcommand : {unquoted + L" /S", widen(regtext(key, "QuietUninstallString"))}) {
        SCOPED_TRACE(narrow(quietcommand));
        if (!keyexists(key)) {
            ASSERT_EQ(runcommand(inquotes(setup) + L" /S /D=" + destination).code, 0u);
        }
        trun quiet = runcommand(quietcommand);
        EXPECT_EQ(quiet.code, 0u);
        EXPECT_FALSE(fileexists(destination));
        EXPECT_FALSE(keyexists(key));
    }
}

// A main program in a sub-folder: the App Paths key is named by its path
// below the install folder, the association's record by its file name alone.
// The quiet uninstall leaves neither key behind, nor the association.
TEST(GuiUnattended, AMainProgramInASubFolderLeavesNoKeyAndNoAssociationBehind) {
    const std::string name = "Wrenlow Sub Sample";
    const std::string apppaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    wren::tsetupimage image = silentproduct(name, "bin\\subsample.exe", u"\\Wrenlow Sub Sample");
    image.entries[0].relfolder = u"\\bin";
    image.entries[0].filename = u"subsample.exe";
    image.config.assocext.assign(".wrensub");
    image.config.assocprogid.assign("Orvella.QPK");
    image.config.assocdesc.assign("Sub sample document");
    image.config.assocexe.assign("bin\\subsample.exe");
    const std::wstring setup = buildsetup(workdir(L"subfolder"), image);
    ASSERT_FALSE(setup.empty());
    const std::wstring destination = L"C:\\wren sub";
    removetree(destination);
    ASSERT_EQ(runcommand(inquotes(setup) + L" /S /D=" + destination).code, 0u);
    EXPECT_EQ(regtext(apppaths + "bin\\subsample.exe", ""), narrow(destination) + "\\bin\\subsample.exe");
    EXPECT_EQ(regtext(apppaths + "subsample.exe", "fileassociations"), ".wrensub");
    EXPECT_EQ(regtext(".wrensub", "", HKEY_CLASSES_ROOT), "Orvella.QPK");

    trun quiet = runcommand(widen(regtext(uninstallroot + name, "QuietUninstallString")));
    EXPECT_EQ(quiet.code, 0u);
    EXPECT_FALSE(fileexists(destination));
    for (const std::string& key : {apppaths + "bin\\subsample.exe", apppaths + "bin", apppaths + "subsample.exe"})
        EXPECT_FALSE(keyexists(key)) << key;
    EXPECT_TRUE(keyexists(apppaths.substr(0, apppaths.size() - 1)));
    for (const char* key : {".wrensub", "Orvella.QPK"}) EXPECT_FALSE(keyexists(key, HKEY_CLASSES_ROOT)) << key;
}

TEST(GuiUnattended, BundleInstallsTheBundleProduct) {
    wren::tsetupimage image = silentproduct("Wrenlow Main Sample", "mainsample.exe", u"\\Wrenlow Main Sample");
    wren::tsetupconfig bundle = product("Wrenlow Bundle Sample", "3.0", "bundlesample.exe", u"\\Wrenlow Bundle Sample");
    bundle.hasbundle = 7;
    image.bundleconfig = bundle;
    image.config.hasbundle = 7;
    for (auto& e : samplefiles(u"bundlesample.exe", 7)) image.entries.push_back(e);
    const std::wstring setup = buildsetup(workdir(L"silentbundle"), image);
    ASSERT_FALSE(setup.empty());
    removetree(L"C:\\Program Files\\Wrenlow Bundle Sample");

    const std::wstring log = workdir(L"silentbundlelog") + L"\\install.log";
    trun install = runcommand(inquotes(setup) + L" /BUNDLE /S /LOG=" + inquotes(log));
    EXPECT_EQ(install.code, 0u);
    EXPECT_EQ(install.windows, 0);
    const std::vector<std::uint8_t> logbytes = readbytes(log);
    const std::string logtext(logbytes.begin(), logbytes.end());
    EXPECT_NE(logtext.find("Bundle product chosen: Wrenlow Bundle Sample 3.0\r\n"), std::string::npos) << logtext;
    EXPECT_TRUE(fileexists(L"C:\\Program Files\\Wrenlow Bundle Sample\\bundlesample.exe"));
    EXPECT_FALSE(fileexists(L"C:\\Program Files\\Wrenlow Bundle Sample\\mainsample.exe"));
    EXPECT_FALSE(fileexists(L"C:\\Program Files\\Wrenlow Main Sample"));
    EXPECT_EQ(regtext(uninstallroot + "Wrenlow Bundle Sample", "DisplayVersion"), "3.0");
    EXPECT_FALSE(keyexists(uninstallroot + "Wrenlow Main Sample"));

    trun uninstall = runcommand(L"C:\\windows\\wrenui.exe -ui bundlesample.exe /S");
    EXPECT_EQ(uninstall.code, 0u);
    EXPECT_FALSE(fileexists(L"C:\\Program Files\\Wrenlow Bundle Sample"));
}

// Exit codes from real causes.
enum class tcause { cutoff, damagedchunk, badoption, refusedfolder, nobundle, unwritable, unknownprogram };

struct tcodecase {
    const char* name;
    tcause cause;
    const wchar_t* arguments;  // after the setup file
    DWORD code;
    bool silent;               // else one error box is expected and answered
};

const tcodecase codecases[] = {
    {"cut_off_setup_file", tcause::cutoff, L"/S", 1620, true},
    {"cut_off_setup_file_interactive", tcause::cutoff, L"", 1620, false},
    {"damaged_file_data", tcause::damagedchunk, L"/S /D=C:\\wren codes\\damaged", 1603, true},
    {"unwritable_file", tcause::unwritable, L"/S /D=C:\\wren codes\\unwritable", 1603, true},
    {"bad_option", tcause::badoption, L"/S /Quiet", 1639, true},
    {"bad_option_interactive", tcause::badoption, L"/Quiet", 1639, false},
    {"refused_folder", tcause::refusedfolder, L"/S /D=C:\\", 1639, true},
    {"relative_folder", tcause::refusedfolder, L"/S /D=relative\\folder", 1639, true},
    {"refused_folder_interactive", tcause::refusedfolder, L"/D=C:\\windows\\system32\\x", 1639, false},
    {"bundle_without_bundle", tcause::nobundle, L"/S /BUNDLE", 1639, true},
    {"uninstall_unknown_program", tcause::unknownprogram, L"/S", 1603, true},
};

class GuiExitCodes : public testing::TestWithParam<tcodecase> {};

TEST_P(GuiExitCodes, FromARealCause) {
    const tcodecase& c = GetParam();
    wren::tsetupimage image = silentproduct("Wrenlow Code Sample", "codesample.exe", u"\\Wrenlow Code Sample");
    std::wstring setup = buildsetup(workdir(L"code_" + widen(c.name)), image);
    ASSERT_FALSE(setup.empty());
    removetree(L"C:\\wren codes");
    std::vector<std::uint8_t> bytes = readbytes(setup);
    if (c.cause == tcause::cutoff) bytes.resize(bytes.size() - 20000);
    if (c.cause == tcause::damagedchunk) {
        // The first chunk header of the first file loses its tag.
        const std::size_t archive = readbytes(builddir() + L"\\setup\\wrenlow.exe").size();
        bytes[archive + sizeof(wren::tarchiveheader)] ^= 0xFF;
    }
    ASSERT_TRUE(writebytes(setup, bytes));
    if (c.cause == tcause::unwritable) {
        CreateDirectoryW(L"C:\\wren codes", nullptr);
        CreateDirectoryW(L"C:\\wren codes\\unwritable", nullptr);
        ASSERT_TRUE(CreateDirectoryW(L"C:\\wren codes\\unwritable\\readme.txt", nullptr));
    }
    std::wstring commandline = inquotes(setup) + L" " + c.arguments;
    if (c.cause == tcause::unknownprogram) commandline = inquotes(setup) + L" -ui wrennotinstalled.exe /S";

    std::wstring boxtext;
    trun run = runcommand(commandline, [&](twizard& program) {
        if (c.silent) return;
        guidriver::tdialog box = program.waitdialog();
        boxtext = box.text;
        if (box.handle) program.answer(box, L"OK");
    });
    EXPECT_EQ(run.code, c.code);
    if (c.silent) {
        EXPECT_EQ(run.windows, 0) << "a window was shown";
    } else {
        EXPECT_FALSE(boxtext.empty()) << "no message box";
    }
    EXPECT_FALSE(fileexists(L"C:\\Program Files\\Wrenlow Code Sample"));
    removetree(L"C:\\wren codes");
}

INSTANTIATE_TEST_SUITE_P(Causes, GuiExitCodes, testing::ValuesIn(codecases),
                         [](const testing::TestParamInfo<tcodecase>& param) { return std::string(param.param.name); });

TEST(GuiUnattended, ASecondCopyWhileTheFirstRunsEndsWith1618) {
    wren::tsetupimage image = silentproduct("Wrenlow Twice Sample", "twicesample.exe", u"\\Wrenlow Twice Sample");
    const std::wstring setup = buildsetup(workdir(L"twice"), image);
    ASSERT_FALSE(setup.empty());
    twizard first;
    ASSERT_TRUE(first.start(setup, L""));
    ASSERT_TRUE(first.waitform());
    // The lock is a named mutex that every version of the installer shares:
    // its name stays as it is, the program's name in capitals.
    HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\Wrenlow install TWICESAMPLE.EXE");
    EXPECT_NE(lock, nullptr) << "no mutex of that name: " << GetLastError();
    if (lock) CloseHandle(lock);

    trun silent = runcommand(inquotes(setup) + L" /S");
    EXPECT_EQ(silent.code, 1618u);
    EXPECT_EQ(silent.windows, 0);

    std::wstring boxtext;
    trun shown = runcommand(inquotes(setup), [&](twizard& program) {
        guidriver::tdialog box = program.waitdialog();
        boxtext = box.text;
        if (box.handle) program.answer(box, L"OK");
    });
    EXPECT_EQ(shown.code, 1618u);
    EXPECT_EQ(boxtext, L"Another installation of Wrenlow Twice Sample is running. Wait until it has ended, then try "
                       L"again.");

    // The uninstaller of the same product waits its turn too.
    trun remover = runcommand(inquotes(setup) + L" -ui twicesample.exe /S");
    EXPECT_EQ(remover.code, 1618u);
    first.kill();
}

TEST(GuiUnattended, CancelConfirmedEndsWith1602AndHelpEndsWith0) {
    wren::tsetupimage image = silentproduct("Wrenlow Cancel Code", "cancelcode.exe", u"\\Wrenlow Cancel Code");
    const std::wstring setup = buildsetup(workdir(L"cancelcode"), image);
    ASSERT_FALSE(setup.empty());
    twizard wizard;
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "welcome"; }));
    ASSERT_TRUE(wizard.click(formid::cancel));
    guidriver::tdialog question = wizard.waitdialog();
    ASSERT_TRUE(question.handle);
    ASSERT_TRUE(wizard.answer(question, L"&Yes"));
    ASSERT_TRUE(wizard.waitexit());
    EXPECT_EQ(wizard.exitcode(), 1602u);

    // /? shows the options in a box; OK ends with 0.
    std::wstring help;
    trun run = runcommand(inquotes(setup) + L" /?", [&](twizard& program) {
        guidriver::tdialog box = program.waitdialog();
        help = box.text;
        if (box.handle) program.answer(box, L"OK");
    });
    EXPECT_EQ(run.code, 0u);
    EXPECT_NE(help.find(L"/D=FOLDER"), std::wstring::npos) << narrow(help);
    EXPECT_NE(help.find(L"1639"), std::wstring::npos);
}

// The system's own text for a Windows error code, without the line end.
std::string systemtext(DWORD code) {
    wchar_t text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512, nullptr);
    std::wstring shown = text;
    while (!shown.empty() && (shown.back() == L'\n' || shown.back() == L'\r' || shown.back() == L' '))
        shown.pop_back();
    return narrow(shown);
}

TEST(GuiUnattended, TheLogOfAFailedSilentRunNamesTheStepTheFileAndTheWindowsError) {
    wren::tsetupimage image = silentproduct("Wrenlow Failed Sample", "failedsample.exe", u"\\Wrenlow Failed Sample");
    const std::wstring setup = buildsetup(workdir(L"failedlog"), image);
    ASSERT_FALSE(setup.empty());
    const std::wstring destination = L"C:\\wren failed\\Sample Folder";
    removetree(L"C:\\wren failed");
    CreateDirectoryW(L"C:\\wren failed", nullptr);
    CreateDirectoryW(destination.c_str(), nullptr);
    // A folder where a file of the product belongs: the file cannot be created.
    ASSERT_TRUE(CreateDirectoryW((destination + L"\\readme.txt").c_str(), nullptr));
    const std::wstring log = workdir(L"failedlogfile") + L"\\failed install.log";

    trun install = runcommand(inquotes(setup) + L" /S /LOG=" + inquotes(log) + L" /D=" + destination);
    EXPECT_EQ(install.code, 1603u);
    EXPECT_EQ(install.windows, 0) << "a window was shown";
    std::vector<std::uint8_t> bytes = readbytes(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Step started: extracting the files"), std::string::npos) << text;
    EXPECT_NE(text.find("Step failed: extracting the files"), std::string::npos) << text;
    const std::size_t at = text.find("File not written: " + narrow(destination) + "\\readme.txt: ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\r', at) - at);
    const std::size_t code = line.find("failed with error ");
    ASSERT_NE(code, std::string::npos) << line;
    const DWORD number = std::stoul(line.substr(code + 18));
    EXPECT_NE(number, 0u) << line;
    const std::string system = systemtext(number);
    ASSERT_FALSE(system.empty());
    EXPECT_NE(line.find(": " + system), std::string::npos) << line;
    EXPECT_EQ(text.find("Step started: writing the registry records"), std::string::npos) << text;
    EXPECT_NE(text.find("Result: exit code 1603 (failed)"), std::string::npos) << text;
    EXPECT_FALSE(keyexists(uninstallroot + "Wrenlow Failed Sample"));
    removetree(L"C:\\wren failed");
}

TEST(GuiUnattended, TheLogOfASilentRun) {
    wren::tsetupimage image = silentproduct("Wrenlow Logged Sample", "loggedsample.exe", u"\\Wrenlow Logged Sample");
    const std::wstring setup = buildsetup(workdir(L"logged"), image);
    ASSERT_FALSE(setup.empty());
    const std::wstring log = workdir(L"loggedlog") + L"\\install log.txt";
    trun install = runcommand(inquotes(setup) + L" /S /LOG=" + inquotes(log));
    EXPECT_EQ(install.code, 0u);
    std::vector<std::uint8_t> bytes = readbytes(log);
    const std::string text(bytes.begin(), bytes.end());
    const std::uint64_t size = readbytes(setup).size();
    for (const std::string& line : {
             std::string("  Wrenlow "), std::string("installer, silent\r\n"),
             std::string("Command line: ") + narrow(inquotes(setup)) + " /S /LOG=",
             windowsversionline(),
             std::string("Setup file: ") + narrow(setup) + " (" + std::to_string(size) + " bytes)",
             std::string("Product: Wrenlow Logged Sample 2.5.1"),
             std::string("License: accepted by the silent run"),
             std::string("Install folder: C:\\Program Files\\Wrenlow Logged Sample"),
             std::string("File written: C:\\Program Files\\Wrenlow Logged Sample\\docs\\changes.txt ("),
             std::string("Result: exit code 0 (success)"),
         })
        EXPECT_NE(text.find(line), std::string::npos) << "the log lacks: " << line;

    // /LOG without a file: the temporary folder, named after the product.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring pattern = std::wstring(temp) + L"Wrenlow Logged Sample uninstall *.log";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do DeleteFileW((std::wstring(temp) + found.cFileName).c_str());
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    trun uninstall = runcommand(L"C:\\windows\\wrenui.exe -ui loggedsample.exe /S /LOG");
    EXPECT_EQ(uninstall.code, 0u);
    search = FindFirstFileW(pattern.c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no log in the temporary folder";
    FindClose(search);
    // The name ends with the local date and time of the run.
    const std::string name = narrow(found.cFileName);
    const std::string stamp = name.substr(std::string("Wrenlow Logged Sample uninstall ").size());
    EXPECT_TRUE(hasshape(stamp, "####-##-## ##-##-##.log")) << name;
    bytes = readbytes(std::wstring(temp) + found.cFileName);
    const std::string removal(bytes.begin(), bytes.end());
    EXPECT_NE(removal.find("uninstaller, silent"), std::string::npos);
    EXPECT_NE(removal.find("Folder deleted: C:\\Program Files\\Wrenlow Logged Sample"), std::string::npos) << removal;
    EXPECT_NE(removal.find("Result: exit code 0 (success)"), std::string::npos);
}

}  // namespace
