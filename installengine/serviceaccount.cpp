#include "installengine/serviceaccount.h"

#include <windows.h>
#include <lm.h>
#include <ntsecapi.h>

#include <cstdint>

#include "cmfunit/optional.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

void wipewide(std::wstring& text) {
    if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

// Functions the optional-function table does not carry, bound the same way:
// by name, so the program still loads where they are missing.
FARPROC bind(const char* library, const char* name) {
    HMODULE module = LoadLibraryA(library);
    return module ? GetProcAddress(module, name) : nullptr;
}

bool setaccountpassword(const std::wstring& user, std::wstring& password) {
    using tsetinfo = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE, LPDWORD);
    auto setinfo = reinterpret_cast<tsetinfo>(reinterpret_cast<void*>(bind("netapi32.dll", "NetUserSetInfo")));
    if (!setinfo) return false;
    USER_INFO_1003 info{};
    info.usri1003_password = &password[0];
    DWORD parameter = 0;
    return setinfo(nullptr, user.c_str(), 1003, reinterpret_cast<LPBYTE>(&info), &parameter) == 0;
}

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
    using tgenrandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    auto genrandom = reinterpret_cast<tgenrandom>(reinterpret_cast<void*>(bind("advapi32.dll", "SystemFunction036")));
    if (!genrandom) return {};

    static const char upper[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    static const char lower[] = "abcdefghijkmnopqrstuvwxyz";
    static const char digits[] = "23456789";
    static const char symbols[] = "!#$%&()*+-.:;<=>?@[]^_{}~";
    static const std::string alphabet = std::string(upper) + lower + digits + symbols;
    const std::size_t length = 24;
    const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());  // no modulo bias

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string password;
        std::uint8_t pool[64];
        while (password.size() < length) {
            if (!genrandom(pool, sizeof pool)) {
                SecureZeroMemory(pool, sizeof pool);
                wipetext(password);
                return {};
            }
            for (std::uint8_t b : pool)
                if (b < limit && password.size() < length) password += alphabet[b % alphabet.size()];
        }
        SecureZeroMemory(pool, sizeof pool);
        bool classes[4] = {false, false, false, false};
        for (char c : password) {
            if (std::string(upper).find(c) != std::string::npos) classes[0] = true;
            else if (std::string(lower).find(c) != std::string::npos) classes[1] = true;
            else if (std::string(digits).find(c) != std::string::npos) classes[2] = true;
            else classes[3] = true;
        }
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
    wchar_t empty[] = L"";
    wchar_t comment[] = L"Orvella Backup Service Account";
    info.usri2_name = &name[0];
    info.usri2_password = &secret[0];
    info.usri2_priv = USER_PRIV_USER;
    info.usri2_home_dir = empty;
    info.usri2_comment = comment;
    info.usri2_flags = UF_SCRIPT | UF_DONT_EXPIRE_PASSWD;
    info.usri2_script_path = empty;
    info.usri2_full_name = &name[0];
    info.usri2_acct_expires = TIMEQ_FOREVER;
    DWORD parameter = 0;
    DWORD status = optionalfunctions.NetUserAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&info), &parameter);
    if (status == NERR_UserExists) {
        // The password is new with every installation: the existing account
        // must take it, or the service could not log on.
        setaccountpassword(name, secret);
        wipewide(secret);
        return false;
    }
    wipewide(secret);
    if (status != 0) return false;

    LOCALGROUP_MEMBERS_INFO_3 member{};
    member.lgrmi3_domainandname = &name[0];
    if (optionalfunctions.NetLocalGroupAddMembers(nullptr, L"Administrators", 3, reinterpret_cast<LPBYTE>(&member),
                                                  1) != 0)
        return false;
    return grantlogonrights(user);
}

bool grantlogonrights(const std::string& user) {
    using topenpolicy = NTSTATUS(WINAPI*)(PLSA_UNICODE_STRING, PLSA_OBJECT_ATTRIBUTES, ACCESS_MASK, PLSA_HANDLE);
    using taddrights = NTSTATUS(WINAPI*)(LSA_HANDLE, PSID, PLSA_UNICODE_STRING, ULONG);
    using tclose = NTSTATUS(WINAPI*)(LSA_HANDLE);
    auto openpolicy = reinterpret_cast<topenpolicy>(reinterpret_cast<void*>(optionalfunctions.LsaOpenPolicy));
    auto addrights = reinterpret_cast<taddrights>(reinterpret_cast<void*>(optionalfunctions.LsaAddAccountRights));
    auto closepolicy = reinterpret_cast<tclose>(reinterpret_cast<void*>(bind("advapi32.dll", "LsaClose")));
    if (!openpolicy || !addrights) return false;

    LSA_UNICODE_STRING system{0, 256, nullptr};
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    if (openpolicy(&system, &attributes, POLICY_ALL_ACCESS, &policy) != 0) return false;

    bool granted = false;
    BYTE sid[128];
    DWORD sidsize = sizeof sid;
    char domain[16];
    DWORD domainsize = sizeof domain;
    SID_NAME_USE use;
    if (LookupAccountNameA(nullptr, user.c_str(), sid, &sidsize, domain, &domainsize, &use)) {
        static const wchar_t tcb[] = L"SeTcbPrivilege";
        static const wchar_t service[] = L"SeServiceLogonRight";
        static const wchar_t denyinteractive[] = L"SeDenyInteractiveLogonRight";
        LSA_UNICODE_STRING rights[3] = {lsatext(tcb, 14), lsatext(service, 19), lsatext(denyinteractive, 27)};
        granted = addrights(policy, sid, rights, 3) == 0;
    }
    if (closepolicy) closepolicy(policy);
    return granted;
}

}  // namespace wren
