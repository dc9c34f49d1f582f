/*
 * Makes a random password, creates a local user account with it (or only resets the password of
 * one that exists), adds the account to the local Administrators group and grants it its rights in
 * the security policy, then creates a service running under it. Each system routine is looked up
 * in optionalfunctions first, and a missing one makes the step return false or an empty password.
 * Wide copies of the password are zeroed with SecureZeroMemory once the call that needs them is
 * done.
 */
#include "installengine/serviceaccount.h"

#include <windows.h>
#include <lm.h>
#include <ntsecapi.h>

#include <cstdint>

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/log.h"
#include "cmfunit/optional.h"
#include "cmfunit/strings.h"
#include "installengine/product.h"

namespace wren {
namespace {

// Zeroing before clear matters: clear only resets the size, so the password's bytes would stay in
// the string's buffer.
void wipewide(std::wstring& text) {
    if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

bool setaccountpassword(const std::wstring& user, std::wstring& password) {
    if (!optionalfunctions.NetUserSetInfo) return false;
    USER_INFO_1003 info{};
    // Level 1003 changes only the password, and the buffer points into the caller's string, which
    // is why password is taken by non-const reference.
    info.usri1003_password = &password[0];
    DWORD parameter = 0;
    const DWORD status =
        optionalfunctions.NetUserSetInfo(nullptr, user.c_str(), 1003, reinterpret_cast<LPBYTE>(&info), &parameter);
    return status == 0 || failedcall(tcall::netusersetinfo, status);
}

// Logs what became of the account user: done when ok, else notdone with the
// failure on record; passes ok on. The texts are plain ASCII, kept in 8 bits.
bool logaccount(bool ok, const char* done, const char* notdone, const std::string& user) {
    const std::wstring name = fromansi(user);
    if (ok)
        logevent(done, name);
    else
        logfailure(notdone, name);
    return ok;
}

// Length is in bytes, not characters: 14 characters give 28. The buffer is not copied, so text
// must outlive the result; the callers pass static arrays.
LSA_UNICODE_STRING lsatext(const wchar_t* text, std::size_t length) {
    LSA_UNICODE_STRING s;
    s.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    s.MaximumLength = 256;
    s.Buffer = const_cast<wchar_t*>(text);
    return s;
}

}  // namespace

void wipetext(std::string& text) {
    if (!text.empty()) SecureZeroMemory(&text[0], text.size());
    text.clear();
}

std::string makeaccountpassword() {
    const auto genrandom = optionalfunctions.SystemFunction036;
    if (!genrandom) return {};

    // Four classes of characters one after another, and where each ends.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ"    // upper case
                                   "abcdefghijkmnopqrstuvwxyz"   // lower case
                                   "23456789"                    // digits
                                   "!#$%&()*+-.:;<=>?@[]^_{}~";  // symbols
    // Running totals of the four classes: 24 upper case letters, then 25 lower case (49), 8 digits
    // (57) and 25 symbols (82).
    static constexpr unsigned classends[4] = {24, 49, 57, 82};
    constexpr unsigned size = sizeof alphabet - 1;
    static_assert(size == classends[3], "every character in a class");
    const std::size_t length = 24;
    // 256 - 256 % 82 = 246. Bytes from 246 to 255 are dropped, so each of the 82 indices comes
    // from exactly three byte values.
    const unsigned limit = 256 - 256 % size;  // no modulo bias

    // A 24-character draw that lacks some class is wiped and drawn again. After 100 such draws the
    // result is empty.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string password;
        bool classes[4] = {false, false, false, false};
        std::uint8_t pool[64];
        while (password.size() < length) {
            if (!genrandom(pool, sizeof pool)) {
                failedcall(tcall::systemfunction036);
                SecureZeroMemory(pool, sizeof pool);
                wipetext(password);
                return {};
            }
            for (std::uint8_t b : pool) {
                // Once the password is full, the rest of the pool is skipped; it is zeroed after
                // the loop.
                if (b >= limit || password.size() >= length) continue;
                const unsigned index = b % size;
                password += alphabet[index];
                int kind = 0;
                while (index >= classends[kind]) ++kind;
                classes[kind] = true;
            }
        }
        SecureZeroMemory(pool, sizeof pool);
        if (classes[0] && classes[1] && classes[2] && classes[3]) return password;
        wipetext(password);
    }
    return {};
}

bool createserviceaccount(const std::string& user, const std::string& password) {
    if (!optionalfunctions.NetUserAdd || !optionalfunctions.NetLocalGroupAddMembers) return false;
    std::wstring name = fromansi(user);
    std::wstring secret = fromansi(password);

    USER_INFO_2 info{};
    // The USER_INFO_2 fields are non-const pointers, so the empty texts need a writable buffer.
    wchar_t empty[] = L"";
    info.usri2_name = &name[0];
    info.usri2_password = &secret[0];
    info.usri2_priv = USER_PRIV_USER;
    info.usri2_home_dir = empty;
    info.usri2_comment = const_cast<wchar_t*>(serviceaccountcomment);  // only read
    info.usri2_flags = UF_SCRIPT | UF_DONT_EXPIRE_PASSWD;
    info.usri2_script_path = empty;
    info.usri2_full_name = &name[0];
    info.usri2_acct_expires = TIMEQ_FOREVER;
    DWORD parameter = 0;
    DWORD status = optionalfunctions.NetUserAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&info), &parameter);
    // An existing account only gets its password renewed. The result is false either way, so the
    // group and the rights are left as they are.
    if (status == NERR_UserExists) {
        failedcall(tcall::netuseradd, status);
        // The password is new with every installation: the existing account
        // must take it, or the service could not log on (a refusal is then
        // the failure on record).
        logaccount(setaccountpassword(name, secret), "Account exists, its password was renewed: ",
                   "Account exists, its password could not be renewed: ", user);
        wipewide(secret);
        return false;
    }
    // The secret is wiped here, right after NetUserAdd. Only name is needed for the steps that
    // follow.
    wipewide(secret);
    if (!logaccount(status == 0 || failedcall(tcall::netuseradd, status), "Account created: ",
                    "Account not created: ", user))
        return false;

    LOCALGROUP_MEMBERS_INFO_3 member{};
    member.lgrmi3_domainandname = &name[0];
    status = optionalfunctions.NetLocalGroupAddMembers(nullptr, L"Administrators", 3,
                                                       reinterpret_cast<LPBYTE>(&member), 1);
    if (!logaccount(status == 0 || failedcall(tcall::netlocalgroupaddmembers, status),
                    "Account added to the group Administrators: ", "Account not added to the group Administrators: ",
                    user))
        return false;
    return logaccount(grantlogonrights(user), "Account rights granted: ", "Account rights not granted: ", user);
}

bool createaccountservice(const std::string& name, const tserviceconfig& config, const std::string& password) {
    if (password.empty()) {
        logfailure("No password could be made for the service account; service not created: ", fromansi(name));
        return false;
    }
    // The result is not checked: an existing account returns false but has just taken this
    // password, so the service can still log on with it.
    createserviceaccount(serviceaccountname, password);
    std::wstring secret = fromansi(password);
    const bool created = servicecreateas(name, config, secret);
    wipewide(secret);
    return created;
}

bool grantlogonrights(const std::string& user) {
    const toptionalfunctions& f = optionalfunctions;
    if (!f.LsaOpenPolicy || !f.LsaAddAccountRights) return false;

    // A null buffer in the system name opens the policy of the local machine.
    LSA_UNICODE_STRING system{0, 256, nullptr};
    LSA_OBJECT_ATTRIBUTES attributes{};
    townedpolicy policy;
    NTSTATUS status = f.LsaOpenPolicy(&system, &attributes, POLICY_ALL_ACCESS, policy.receive());
    tcall call = tcall::lsaopenpolicy;
    if (status != 0) {
        // After a refused open, the handle is released from policy unclosed, and the failure is
        // recorded below under lsaopenpolicy.
        policy.detach();  // a refused open leaves nothing to close
    } else {
        BYTE sid[128];
        DWORD sidsize = sizeof sid;
        char domain[16];
        DWORD domainsize = sizeof domain;
        SID_NAME_USE use;
        // The SID must fit in 128 bytes and the domain in 16 characters; a failed lookup is
        // recorded and ends the call.
        if (!LookupAccountNameA(nullptr, user.c_str(), sid, &sidsize, domain, &domainsize, &use))
            return failedcall(tcall::lookupaccountname);
        static const wchar_t tcb[] = L"SeTcbPrivilege";
        static const wchar_t service[] = L"SeServiceLogonRight";
        static const wchar_t denyinteractive[] = L"SeDenyInteractiveLogonRight";
        // The lengths are the names' character counts without the terminator: "SeTcbPrivilege" has
        // 14.
        LSA_UNICODE_STRING rights[3] = {lsatext(tcb, 14), lsatext(service, 19), lsatext(denyinteractive, 27)};
        status = f.LsaAddAccountRights(policy.get(), sid, rights, 3);
        if (status == 0) return true;
        // The status is now that of LsaAddAccountRights, and it is recorded under that call.
        call = tcall::lsaaddaccountrights;
    }
    // A refused policy call is recorded with the Windows error its NTSTATUS
    // stands for.
    return failedcall(call, f.LsaNtStatusToWinError ? f.LsaNtStatusToWinError(status) : static_cast<ULONG>(status));
}

}  // namespace wren
