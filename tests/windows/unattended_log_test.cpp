// The log of an installation and an uninstallation with the service that
// runs under the product's own account: every step, file, registry value,
// service and account action is there, and the password that was made is
// not, in any form.
#include <gtest/gtest.h>

#include <windows.h>
#include <lm.h>

#include <cctype>
#include <string>
#include <vector>

#include "cmfunit/log.h"
#include "cmfunit/testseams.h"
#include "installengine/product.h"
#include "mainunit/uninstall.h"
#include "support/engine_host.h"
#include "support/engine_probe.h"

namespace {

using namespace enginetest;

std::vector<std::string> madepasswords;

void keeppassword(const char* password) { madepasswords.emplace_back(password); }

std::string readtext(const std::wstring& path) {
    auto bytes = readbytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The text as UTF-16 bytes, for a search in raw bytes.
std::string utf16bytes(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The uninstall's form without a window, answering as the silent run does.
class tquietform : public wren::tuninstallform {
public:
    HWND window() override { return nullptr; }
    void showinstallingpage(const std::wstring&, const std::wstring&) override {}
    void processmessages() override {}
    void showuninstallfinish() override { finished = true; }
    bool confirmsettingsdeletion(const std::wstring&) override { return false; }
    bool finished = false;
};

TEST(UnattendedLog, NamesEveryActionAndNeverThePassword) {
    tshortwaits waits(0.2);
    const std::wstring service = L"OrvellaService";
    dropservice(service);
    auto program = readbytes(builtfile("sample/wrensampleservice.exe"));
    ASSERT_TRUE(program);
    const std::wstring dest = freshfolder(L"logged") + L"\\Logged Product";
    wren::tsetupimage image;
    image.stub = stubimage();
    image.config = productconfig("Orvella Logged Probe", "OrvellaLogged.exe", L"\\Orvella Logged Probe");
    image.config.services[0].assign("probeservice.exe");
    image.config.servicenames[0].assign("OrvellaService");
    image.config.publisher.assign("Quenlar Software");
    image.entries.push_back(memoryentry(u"", u"probeservice.exe", *program));
    image.entries.push_back(memoryentry(u"", u"OrvellaLogged.exe", textbytes(100, 9)));
    wren::tsetupconfig stored;
    const std::wstring setup = freshfolder(L"loggedsetup") + L"\\setup.exe";
    ASSERT_TRUE(writesetup(image, setup, stored));

    const std::wstring logpath = freshfolder(L"loggedlog") + L"\\install.log";
    wren::testseams.passwordmade = keeppassword;
    ASSERT_TRUE(wren::openlog(logpath));
    toutcome r = runinstall({setup, stored, dest, {}, {}});
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.failed);

    wren::tsetupconfig installed{};
    installed.exename.assign("OrvellaLogged.exe");
    installed.productname.assign("Orvella Logged Probe");
    wren::setarraytext(installed.startmenufolder, u"\\Orvella Logged Probe");
    tquietform form;
    EXPECT_TRUE(wren::uninstallproduct(form, installed, dest));
    wren::closelog();
    wren::testseams.passwordmade = nullptr;

    ASSERT_EQ(madepasswords.size(), 1u) << "the seam saw no password made";
    const std::string password = madepasswords.front();
    ASSERT_EQ(password.size(), 24u);
    const std::string log = readtext(logpath);
    EXPECT_FALSE(contains(log, password)) << "the password is in the log";
    EXPECT_FALSE(contains(log, utf16bytes(password))) << "the password is in the log as UTF-16";

    for (const char* line : {
             "Step started: closing a running copy of the product",
             "Step started: extracting the files",
             "Step ended: extracting the files",
             "OrvellaLogged.exe (100 bytes)",
             "Step started: writing the uninstaller copy",
             "File written: C:\\windows\\wrenui.exe",
             "Step started: writing the registry records",
             "Registry value written: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
             "Paths\\OrvellaLogged.exe\\Displayname = Orvella Logged Probe",
             "Registry value written: HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\uninstall\\"
             "Orvella Logged Probe\\Publisher = Quenlar Software",
             "\\NoModify = 1",
             "Account created: Orvella",
             "Service created: OrvellaService (\"",
             ", account .\\Orvella)",
             "Service started: OrvellaService",
             "Step ended: creating the shortcuts",
             "Shortcut created: ",
             // The uninstall.
             "Service stopped: OrvellaService",
             "Service deleted: OrvellaService",
             "Account deleted: Orvella",
             "Folder deleted: ",
             "Registry key deleted: HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\uninstall\\"
             "Orvella Logged Probe",
         })
        EXPECT_TRUE(contains(log, line)) << "the log lacks: " << line;
    // Every line starts with its date and time, every field at its width,
    // and two blanks before the text.
    const std::string stamp = "0000-00-00 00:00:00.000  ";
    std::size_t lines = 0;
    for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
        ++lines;
        bool stamped = log.size() - at > stamp.size() && log[at + stamp.size()] != ' ';
        for (std::size_t i = 0; stamped && i < stamp.size(); ++i)
            stamped = stamp[i] == '0' ? std::isdigit(static_cast<unsigned char>(log[at + i])) != 0
                                      : log[at + i] == stamp[i];
        EXPECT_TRUE(stamped) << log.substr(at, 40);
        if (log.find('\n', at) == std::string::npos) break;
    }
    EXPECT_GT(lines, 20u);
    dropservice(service);
}

TEST(UnattendedLog, AFailureNamesTheFileAndTheWindowsErrorWithItsText) {
    tshortwaits waits(0.2);
    const std::wstring dest = freshfolder(L"loggedfailure");
    wren::tsetupimage image;
    image.stub = stubimage();
    image.config = productconfig("Wrenlow Failing Probe", "wrenfailing.exe", L"\\Wrenlow Failing Probe");
    image.entries.push_back(memoryentry(u"", u"wrenfailing.exe", textbytes(100, 1)));
    image.entries.push_back(memoryentry(u"", u"readme.txt", textbytes(100, 2)));
    wren::tsetupconfig stored;
    const std::wstring setup = freshfolder(L"loggedfailuresetup") + L"\\setup.exe";
    ASSERT_TRUE(writesetup(image, setup, stored));
    // A folder where the second file belongs: creating the file is refused.
    ASSERT_TRUE(CreateDirectoryW((dest + L"\\readme.txt").c_str(), nullptr));

    const std::wstring logpath = freshfolder(L"loggedfailurelog") + L"\\install.log";
    ASSERT_TRUE(wren::openlog(logpath));
    toutcome r = runinstall({setup, stored, dest, {}, {}});
    wren::closelog();
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.failed);
    const std::string log = readtext(logpath);
    EXPECT_TRUE(contains(log, "Step failed: extracting the files")) << log;
    const std::size_t line = log.find("File not written: ");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string failure = log.substr(line, log.find('\r', line) - line);
    EXPECT_TRUE(contains(failure, "\\readme.txt: Unable to create file (")) << failure;
    EXPECT_TRUE(contains(failure, "CreateFile failed with error ")) << failure;
    // The code is followed by the system's own text for it.
    const std::size_t code = failure.find("error ") + 6;
    const DWORD number = std::stoul(failure.substr(code));
    wchar_t text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, number, 0, text, 512, nullptr);
    std::wstring system = text;
    while (!system.empty() && (system.back() == L'\n' || system.back() == L'\r' || system.back() == L' '))
        system.pop_back();
    ASSERT_FALSE(system.empty());
    EXPECT_TRUE(contains(failure, ": " + std::string(system.begin(), system.end()))) << failure;
    EXPECT_FALSE(contains(log, "Step started: writing the registry records"));
}

TEST(UnattendedLog, ALogThatCannotBeWrittenStopsNothing) {
    EXPECT_FALSE(wren::openlog(L"Q:\\no such drive\\install.log"));
    EXPECT_FALSE(wren::logging());
    wren::logevent(L"nowhere");  // does nothing, and fails nothing
    tshortwaits waits(0.2);
    const std::wstring dest = freshfolder(L"unlogged");
    wren::tsetupimage image;
    image.stub = stubimage();
    image.config = productconfig("Wrenlow Unlogged Probe", "wrenunlogged.exe", L"\\Wrenlow Unlogged Probe");
    image.entries.push_back(memoryentry(u"", u"wrenunlogged.exe", textbytes(100, 3)));
    wren::tsetupconfig stored;
    const std::wstring setup = freshfolder(L"unloggedsetup") + L"\\setup.exe";
    ASSERT_TRUE(writesetup(image, setup, stored));
    toutcome r = runinstall({setup, stored, dest, {}, {}});
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(fileexists(dest + L"\\wrenunlogged.exe"));
}

}  // namespace
