#include "mainunit/loadsetupdata.h"

#include <memory>

#include "cmfunit/certtable.h"
#include "cmfunit/filesource.h"
#include "cmfunit/strings.h"
#include "codec/crc32.h"
#include "setupdata/integrity.h"
#include "setupdata/setupdata.h"

namespace wren {

tfilehandle setupfile;

bool loadsetupdata(const std::wstring& path, tsetupconfig& config, tsetupconfig& bundleconfig,
                   std::string& licensetext, std::wstring& message, tfilehandle& file, tloadresult* why) {
    tloadresult ignored;
    tloadresult& result = why ? *why : ignored;
    result = tloadresult::cannotopen;
    if (!openread(file, path)) {
        message = L"Unable to find Setup Files in " + path;
        return false;
    }
    std::int64_t certoffset = certtableoffset(path);

    auto data = std::make_unique<tsetupdata>();
    thandlesource source(file);
    result = findsetupdata(source, certoffset, *data);
    // The structures' checksums, before anything is shown: the records,
    // license, archive header and directory are read once, never the chunk
    // data, so this takes the same time for every product size.
    if (result == tloadresult::ok && checkstructures(source, *data, crc32update) == tintegrity::damaged)
        result = tloadresult::damaged;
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
                   std::string& licensetext, std::wstring& message, tloadresult* why) {
    return loadsetupdata(path, config, bundleconfig, licensetext, message, setupfile, why);
}

}  // namespace wren
