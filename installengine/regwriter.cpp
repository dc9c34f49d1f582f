#include "installengine/regwriter.h"

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"
#include "cmfunit/log.h"
#include "cmfunit/shell.h"
#include "cmfunit/strings.h"

namespace wren {

bool tregwriter::writevalue(const std::string& key, const char* name, DWORD type, const void* data, DWORD size,
                           const std::string& shown) {
    townedkey handle;
    LONG status = RegCreateKeyExA(root_, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  handle.receive(), nullptr);
    bool written = false;
    if (status != ERROR_SUCCESS) {
        handle.detach();  // a refused open leaves nothing to close
        failedcall(tcall::regcreatekeyex, status);
    } else {
        status = RegSetValueExA(handle.get(), *name ? name : nullptr, 0, type, static_cast<const BYTE*>(data), size);
        written = status == ERROR_SUCCESS || failedcall(tcall::regsetvalueex, status);
    }
    if (logging()) {
        std::string value = ansivaluename(root_, key, name);
        if (written)
            logevent("Registry value written: ", fromansi(value.append(" = ").append(shown)));
        else
            logfailure("Registry value not written: ", fromansi(value));
    }
    return written;
}

bool tregwriter::writestring(const std::string& key, const char* name, const std::string& value) {
    return writevalue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1), value);
}

bool tregwriter::writedword(const std::string& key, const char* name, std::uint32_t value) {
    const DWORD data = value;
    return writevalue(key, name, REG_DWORD, &data, sizeof data, inttotext(value));
}

}  // namespace wren
