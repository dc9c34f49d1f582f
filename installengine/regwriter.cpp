#include "installengine/regwriter.h"

#include "cmfunit/failure.h"
#include "cmfunit/handles.h"

namespace wren {

bool tregwriter::writestring(const std::string& key, const char* name, const std::string& value) {
    townedkey handle;
    LONG status = RegCreateKeyExA(root_, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  handle.receive(), nullptr);
    if (status != ERROR_SUCCESS) {
        handle.detach();  // a refused open leaves nothing to close
        return failedcall(tcall::regcreatekeyex, status);
    }
    status = RegSetValueExA(handle.get(), *name ? name : nullptr, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    return status == ERROR_SUCCESS || failedcall(tcall::regsetvalueex, status);
}

}  // namespace wren
