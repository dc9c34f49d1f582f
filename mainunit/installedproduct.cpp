#include "mainunit/installedproduct.h"

#include "cmfunit/registry.h"
#include "cmfunit/strings.h"
#include "installengine/product.h"

namespace wren {

bool readinstalledproduct(const std::wstring& program, tsetupconfig& config, std::wstring& installfolder) {
    config.exename.assign(toansi(program));
    const std::string key = apppathskey(config.exename.str());
    config.productname.assign(readhklm(key, "Displayname", ""));
    installfolder = decodewide(readhklm(key, "Path", ""));
    std::wstring startpath = decodewide(readhklm(key, "Startpath", ""));
    widetoarray(config.startmenufolder, startpath);
    config.settingsfolder.assign(readhklm(key, "AppData", ""));
    return !installfolder.empty() && config.productname.length != 0;
}

}  // namespace wren
