#include "mainunit/loadsetupdata.h"

#include <memory>

#include "cmfunit/certtable.h"
#include "cmfunit/filesource.h"
#include "cmfunit/strings.h"
#include "setupdata/setupdata.h"

namespace wren {

tfilehandle setupfile;

bool loadsetupdata(const std::wstring& path, tsetupconfig& config, tsetupconfig& bundleconfig,
                   std::string& licensetext, std::wstring& message, tfilehandle& file) {
    if (!openread(file, path)) {
        message = L"Unable to find Setup Files in " + path;
        return false;
    }
    std::int64_t certoffset = certtableoffset(path);

    auto data = std::make_unique<tsetupdata>();
    thandlesource source(file);
    tloadresult result = findsetupdata(source, certoffset, *data);
    if (result != tloadresult::ok) {
        message = fromansi(loadmessage(result, toansi(path)));
        fileclose(file);
        return false;
    }
    config = data->config;
    bundleconfig = data->bundleconfig;
    licensetext = data->licensetext;
    return true;
}

bool loadsetupdata(const std::wstring& path, tsetupconfig& config, tsetupconfig& bundleconfig,
                   std::string& licensetext, std::wstring& message) {
    return loadsetupdata(path, config, bundleconfig, licensetext, message, setupfile);
}

}  // namespace wren
