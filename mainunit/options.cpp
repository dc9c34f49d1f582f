#include "mainunit/options.h"

#include "cmfunit/cmdline.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    return text;
}

// One word of the line: where it starts, and its text with the quotes that
// group blanks dropped.
struct tword {
    std::size_t start = 0;
    std::wstring text;
};

// Reads the word that begins at or after at into word, and moves at past it;
// false at the end of the line.
bool nextword(const std::wstring& line, std::size_t& at, tword& word) {
    while (at < line.size() && blank(line[at])) ++at;
    if (at >= line.size()) return false;
    word.start = at;
    word.text.clear();
    bool quoted = false;
    for (; at < line.size() && (quoted || !blank(line[at])); ++at) {
        if (line[at] == L'"')
            quoted = !quoted;
        else
            word.text += line[at];
    }
    return true;
}

// Where the words that may be options begin: after the program's path, as
// the system splits it for programs (it ends at its closing quote, or at a
// blank), and in uninstall mode after "-ui" and the program name.
std::size_t firstoption(const std::wstring& line, bool uninstallmode) {
    std::size_t at = 0;
    if (at < line.size() && line[at] == L'"') {
        const std::size_t close = line.find(L'"', 1);
        at = close == std::wstring::npos ? line.size() : close + 1;
    }
    while (at < line.size() && !blank(line[at])) ++at;
    tword skipped;
    if (uninstallmode && nextword(line, at, skipped)) nextword(line, at, skipped);
    return at;
}

// The folder of /D=: the rest of the line without the blanks around it and
// without quotes, which no path holds (so "/D=C:\A B", /D="C:\A B" and
// /D=C:\A B all name C:\A B).
std::wstring restofline(const std::wstring& line, std::size_t from) {
    std::size_t i = from;
    while (i < line.size() && (blank(line[i]) || line[i] == L'"')) ++i;
    std::wstring rest;
    for (; i < line.size(); ++i)
        if (line[i] != L'"') rest += line[i];
    while (!rest.empty() && blank(rest.back())) rest.pop_back();
    return rest;
}

}  // namespace

bool parseoptions(const std::wstring& commandline, bool uninstallmode, toptions& options, std::wstring& error) {
    // /S keeps even the message of a bad command line off the screen.
    tword word;
    for (std::size_t at = firstoption(commandline, uninstallmode); nextword(commandline, at, word);) {
        const std::wstring name = upper(word.text);
        if (name.rfind(L"/D=", 0) == 0) break;
        if (name == L"/S") options.silent = true;
    }
    for (std::size_t at = firstoption(commandline, uninstallmode); nextword(commandline, at, word);) {
        if (word.text.empty() || word.text[0] != L'/') continue;  // no option: passed over, as always
        const std::wstring name = upper(word.text);
        const bool install = !uninstallmode;
        if (name == L"/S") {
            options.silent = true;
        } else if (name == L"/?") {
            options.help = true;
        } else if (name == L"/BUNDLE" && install) {
            options.bundle = true;
        } else if (name == L"/PURGE" && uninstallmode) {
            options.purge = true;
        } else if (name == L"/LOG") {
            options.log = true;
        } else if (name.rfind(L"/LOG=", 0) == 0 && word.text.size() > 5) {
            options.log = true;
            options.logfile = word.text.c_str() + 5;  // a word of the line holds no zero
        } else if (name.rfind(L"/D=", 0) == 0 && install) {
            // The last option: the folder is the rest of the line.
            const std::size_t start = commandline.find(L'=', word.start) + 1;
            const std::wstring folder = restofline(commandline, start);
            if (folder.empty()) {
                error = fromansi("The option /D= needs a folder: /D=C:\\Program Files\\Product");
                return false;
            }
            options.destination = folder;
            return true;
        } else {
            error = L"The option ";
            error += word.text;
            error += uninstallmode ? L" is not known to the uninstaller." : L" is not known to the installer.";
            return false;
        }
    }
    return true;
}

bool uninstallrequested() { return getparam(1) == L"-ui"; }

// ASCII only: the same characters in every code page, in half the bytes of a
// wide text.
std::wstring usagetext() {
    return fromansi("Installer:   setup.exe [/S] [/BUNDLE] [/LOG[=FILE]] [/D=FOLDER]\n"
                   "Uninstaller: wrenui.exe -ui PROGRAM [/S] [/PURGE] [/LOG[=FILE]]\n"
                   "\n"
                   "/S\tSilent: no window and no question. The license counts as accepted, the main product "
                   "is installed, the settings are kept at uninstall.\n"
                   "/D=FOLDER\tInstall into FOLDER. It must be the last option; quotes are optional.\n"
                   "/BUNDLE\tInstall the bundle product instead of the main product.\n"
                   "/LOG\tWrite a log into the temporary folder; /LOG=FILE writes it to FILE.\n"
                   "/PURGE\tUninstall: also delete the user's settings folder, without asking.\n"
                   "/?\tShow this help.\n"
                   "\n"
                   "Exit codes: 0 success; 1602 cancelled by the user; 1603 the installation or uninstallation "
                   "failed; 1618 another installation of this product is running; 1620 the setup file cannot be "
                   "read or is damaged; 1639 a bad command line.");
}

}  // namespace wren
