// The last failure of a system helper on the calling thread: which Windows
// call failed and the error code it gave. The file, registry, service,
// account, shell-link and process helpers keep reporting success as a
// Boolean (or a count), and when they fail they also leave the reason here,
// so that a caller can explain it (callname and failuretext). A success
// leaves the record as it was: a caller that must know whether one
// particular call failed clears the record first.
#pragma once

#include <cstdint>
#include <string>

namespace wren {

// The Windows calls whose failures the helpers record, named after them.
enum class tcall : std::uint8_t {
    none,
    // Files.
    createfile, readfile, writefile, closehandle, setfilepointer, setfilepointerex, getfilesize, getfilesizeex,
    createdirectory, removedirectory, deletefile, setfileattributes, movefile, flushfilebuffers,
    // Registry.
    regopenkeyex, regqueryvalueex, regdeletekey, regcreatekeyex, regsetvalueex,
    // Services.
    openscmanager, openservice, queryservicestatus, startservice, controlservice, createservice, deleteservice,
    queryserviceconfig,
    // The service account.
    netuseradd, netusersetinfo, netlocalgroupaddmembers, netuserdel, lsaopenpolicy, lookupaccountname,
    lsaaddaccountrights, systemfunction036,
    // Shell links and the shell.
    cocreateinstance, queryinterface, persistfilesave, shellexecute, shfileoperation,
};

struct tfailure {
    // The Windows error code; for a COM call its HRESULT. 0: nothing failed.
    std::uint32_t code = 0;
    tcall call = tcall::none;
};

tfailure lastfailure();
void clearlastfailure();

// For the helpers: record the failure of call with GetLastError(), or with
// the code given (calls that return their error), and return false.
bool failedcall(tcall call);
bool failedcall(tcall call, std::uint32_t code);
// result != 0; a zero result (a failed BOOL call) is recorded as above.
bool checkcall(int result, tcall call);

// The call's name as Windows documents it, without its A or W ending:
// "CreateFile"; "" for none.
const char* callname(tcall call);
// The system's text for code, without the line break it ends with; empty
// when the system has none.
std::wstring failuretext(std::uint32_t code);
// failuretext, or "error " and the code when the system has no text.
std::wstring failurereason(std::uint32_t code);

}  // namespace wren
