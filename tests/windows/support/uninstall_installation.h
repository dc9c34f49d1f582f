// A planted installation for the uninstall tests: the records and files an
// installation of one product leaves, under names of its own so that tests
// do not meet each other's records, plus neighbours of every kind (another
// product's keys, folders, group, settings and shortcut) that the uninstall
// must leave alone. Also real services and the local account.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "setupdata/records.h"
#include "support/uninstall_support.h"

namespace uninstalltest {

extern const std::string apppaths;       // "SOFTWARE\...\App Paths\"
extern const std::string uninstallkeys;  // "software\...\uninstall\"
extern const std::string runkeys;        // "software\...\run\"

std::wstring widen(const std::string& text);

struct tinstallation {
    explicit tinstallation(const std::string& id);
    ~tinstallation();  // removes whatever of it is left, neighbours included
    tinstallation(const tinstallation&) = delete;
    tinstallation& operator=(const tinstallation&) = delete;

    static std::wstring programs();
    static std::wstring appdata();
    std::wstring settingspath() const;
    std::wstring startmenulink() const;
    std::string apppathskey() const { return apppaths + exename; }

    std::vector<std::string> ownkeys(HKEY root) const;
    std::vector<std::string> neighbourkeys(HKEY root) const;
    std::vector<std::wstring> ownpaths() const;
    std::vector<std::wstring> neighbourpaths() const;

    // Writes the App Paths values (services from the services field), the
    // association, the uninstall entry, the product's HKEY_CURRENT_USER keys,
    // its files, and the neighbours.
    void plant();
    wren::tsetupconfig config() const;
    bool run(ttestform& form) const;

    void expectremoved() const;
    void expectneighbours() const;

    std::string id, exename, productname;
    std::wstring installfolder, startmenufolder;
    std::string settingsfolder, extension, classname;
    std::wstring sandbox, desktoplink;
    std::vector<std::string> services;
};

// A service of this test program, registered and optionally started; the
// program serves as the service when the manager starts it. With a folder,
// a copy of the program in that folder is the service's program (the
// uninstall removes only services whose program lies in the install folder).
bool createservice(const std::string& name, bool start, const std::wstring& folder = L"");
// How long a service whose name holds "SlowStop" takes to stop.
constexpr unsigned slowstopms = 2500;
// 0 when the service does not open, otherwise its state.
DWORD servicestate(const std::string& name);
// True when the service is gone or goes within the given time.
bool servicegone(const std::string& name, DWORD milliseconds = 2000);
void removeservice(const std::string& name);

// Local accounts through the network user functions (bound by name).
bool accountexists(const wchar_t* name);
bool addaccount(const wchar_t* name);

}  // namespace uninstalltest
