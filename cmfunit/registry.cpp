#include "cmfunit/registry.h"

#include <vector>

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/log.h"
#include "cmfunit/strings.h"

namespace wren {
namespace {

bool openkey(townedkey& k, HKEY root, const std::string& key, REGSAM access) {
    const LONG status = RegOpenKeyExA(root, key.c_str(), 0, access, k.receive());
    if (status == ERROR_SUCCESS) return true;
    k.detach();  // a refused open leaves nothing to close
    return failedcall(tcall::regopenkeyex, status);
}

bool istext(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A string value up to its first zero character; the fallback when the key
// or the value is missing or the value holds something other than text.
std::string readstring(HKEY root, const std::string& key, const char* name, const char* fallback) {
    townedkey k;
    if (!openkey(k, root, key, KEY_QUERY_VALUE)) return fallback;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        LONG status = RegQueryValueExA(k.get(), name, nullptr, &type, nullptr, &size);
        if (status == ERROR_SUCCESS && istext(type)) {
            std::vector<char> data(size + 1, '\0');
            status = RegQueryValueExA(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                      &size);
            if (status == ERROR_MORE_DATA) continue;  // the value grew meanwhile
            if (status == ERROR_SUCCESS && istext(type)) {
                data[size < data.size() ? size : data.size() - 1] = '\0';
                return std::string(data.data());
            }
        }
        if (status == ERROR_SUCCESS) status = ERROR_UNSUPPORTED_TYPE;  // not text
        failedcall(tcall::regqueryvalueex, status);
        return fallback;
    }
    return fallback;
}

// Deletes key with its subkeys, deepest first; false when key itself stays.
// A subkey that stays is stepped over, so the others still go.
bool removekey(HKEY root, const std::string& key) {
    const std::string prefix = key.empty() || key.back() == '\\' ? key : key + '\\';
    // A key that does not open has no subkeys to delete; its own delete
    // below records why.
    townedkey k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, k.receive()) != ERROR_SUCCESS)
        k.detach();
    DWORD kept = 0;  // subkeys that could not be deleted come first
    while (k) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(k.get(), kept, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!removekey(root, prefix + std::string(name, length))) ++kept;
    }
    k.close();  // before the key itself goes
    const LONG status = RegDeleteKeyA(root, key.c_str());
    if (status == ERROR_SUCCESS) return true;
    failedcall(tcall::regdeletekey, status);
    // Not found counts as kept too: a name the 8-bit calls cannot spell is
    // listed but never found, and would otherwise be listed again forever.
    return false;
}

}  // namespace

std::string readhkcu(const std::string& key, const char* name, const char* fallback) {
    return readstring(HKEY_CURRENT_USER, key, name, fallback);
}

std::string readhkcr(const std::string& key, const char* name, const char* fallback) {
    return readstring(HKEY_CLASSES_ROOT, key, name, fallback);
}

std::string readhklm(const std::string& key, const char* name, const char* fallback) {
    return readstring(HKEY_LOCAL_MACHINE, key, name, fallback);
}

void deletevalue(HKEY root, const std::string& key, const char* name, const std::string& top) {
    townedkey k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, k.receive()) != ERROR_SUCCESS) {
        k.detach();
        return;
    }
    if (RegDeleteValueA(k.get(), name) == ERROR_SUCCESS)
        logevent("Registry value deleted: ", fromansi(ansivaluename(root, key, name)));
    k.close();  // before the key itself may go
    deleteemptykeys(root, key, top);
}

void deleteemptykeys(HKEY root, std::string key, const std::string& top) {
    while (key.size() > top.size() && key.compare(0, top.size(), top) == 0) {
        townedkey k;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, k.receive()) == ERROR_SUCCESS) {
            DWORD subkeys = 0;
            DWORD values = 0;
            if (RegQueryInfoKeyA(k.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                subkeys != 0 || values != 0)
                return;
            k.close();
            if (RegDeleteKeyA(root, key.c_str()) != ERROR_SUCCESS) return;
            logevent("Registry key deleted: ", keyname(root, key));
        } else {
            k.detach();  // gone already: the key above may be empty now
        }
        const std::size_t above = key.rfind('\\');
        if (above == std::string::npos) return;
        key.erase(above);
    }
}

void deletekeytree(HKEY root, const std::string& key) {
    // An empty key would name the root itself: never remove a whole root.
    if (key.empty() || key.find_first_not_of('\\') == std::string::npos) return;
    const tfailure before = lastfailure();
    clearlastfailure();
    removekey(root, key);
    const tfailure after = lastfailure();
    const std::wstring shown = keyname(root, key);
    if (after.code == 0) {
        logevent("Registry key deleted: ", shown);
        // A success leaves the record as it was.
        if (before.call != tcall::none) failedcall(before.call, before.code);
    } else if (after.code != ERROR_FILE_NOT_FOUND) {
        logfailure("Registry key not deleted: ", shown);
    }
}

}  // namespace wren
