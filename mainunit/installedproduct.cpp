#include "mainunit/installedproduct.h"

#include <memory>

#include "cmfunit/cmdline.h"
#include "cmfunit/registry.h"
#include "cmfunit/strings.h"
#include "installengine/product.h"
#include "installengine/productvalues.h"

namespace wren {
namespace {

std::string readvalue(const std::string& key, const char* name) { return readhklm(key, name, ""); }

}  // namespace

bool readinstalledproduct(const std::wstring& program, tsetupconfig& config, std::wstring& installfolder) {
    config.exename.assign(toansi(program));
    const std::string key = apppathskey(config.exename.str());
    config.productname.assign(readvalue(key, productnamevalue));
    installfolder = decodewide(readvalue(key, installfoldervalue));
    std::wstring startpath = decodewide(readvalue(key, startmenufoldervalue));
    widetoarray(config.startmenufolder, startpath);
    config.settingsfolder.assign(readvalue(key, settingsfoldervalue));
    return !installfolder.empty() && config.productname.length != 0;
}

std::wstring uninstallprogram() {
    std::wstring program = getparam(2);
    std::wstring more = getparam(3);
    if (more.empty() || more[0] == L'/') return program;
    const auto config = std::make_unique<tsetupconfig>();  // larger than a page
    std::wstring installfolder;
    if (readinstalledproduct(program, *config, installfolder)) return program;
    for (int n = 4; !more.empty() && more[0] != L'/'; ++n) {
        program += L' ';
        program += more;
        more = getparam(n);
    }
    return program;
}

}  // namespace wren
