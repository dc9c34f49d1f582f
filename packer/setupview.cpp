/*
 * Opens a setup file for inspection. opensetupview finds the records from the certificate-table
 * offset, picks the record that governs the chosen product, and reads that product's archive
 * directory, turning each failure into one line that names the path. notasetupfile explains a
 * failed record search by checking, in order, the file size, whether a certificate offset was
 * found, whether it lies inside the file, and the search result, so the first matching reason
 * wins.
 */
#include "packer/setupview.h"

#include "setupdata/archive.h"
#include "setupdata/peheader.h"

namespace wren {

std::string notasetupfile(tbytesource& file, tloadresult result, std::int64_t certoffset) {
    const std::int64_t size = file.size();
    if (size < static_cast<std::int64_t>(configsize))
        return "not a setup file: " + std::to_string(size) + " bytes, shorter than one setup record";
    if (certoffset < 0) return "not a setup file: not a Windows program, and no setup records at its end";
    if (certoffset > size) return "not a setup file: its signature entry points behind its end";
    if (result == tloadresult::incomplete)
        return "not a setup file: a Windows program without setup records at its end (or a setup file cut off "
               "before its end)";
    return "not a setup file: no setup records at its end";
}

bool opensetupview(tbytesource& file, const std::string& path, tproductchoice choice, tsetupview& view,
                   std::string& error, std::string& installersays) {
    installersays.clear();
    // The offset is kept in the view because both the record search and the failure message in
    // notasetupfile depend on it.
    view.certoffset = certtableoffset(file);
    tloadresult result = findsetupdata(file, view.certoffset, view.data);
    if (result != tloadresult::ok) {
        error = path + ": " + notasetupfile(file, result, view.certoffset);
        // Only a failed record search sets installersays; a directory that cannot be read leaves
        // it as cleared above.
        installersays = loadmessage(result, path);
        return false;
    }
    view.record = view.data.config;
    if (choice == tproductchoice::bundle) {
        if (view.data.config.hasbundle == 0) {
            error = path + ": this setup file has no bundle product";
            return false;
        }
        // Installing the bundle copies its whole record over the main one.
        view.record = view.data.bundleconfig;
    } else if (choice == tproductchoice::main) {
        // Zeroing hasbundle in the copy, not in data, gives readarchive the main product's
        // selector; the bundle case passes its own record's value instead.
        view.record.hasbundle = 0;
    }
    bool ok = choice == tproductchoice::all
                  ? readdirectory(file, view.record.archiveoffset, view.record.licenseoffset, view.header,
                                  view.trailer, view.entries)
                  : readarchive(file, view.record.archiveoffset, view.record.licenseoffset,
                                view.record.hasbundle, view.header, view.trailer, view.entries);
    if (!ok) {
        error = path + ": the archive directory cannot be read (header at " +
                std::to_string(view.record.archiveoffset) + ", directory ending at " +
                std::to_string(static_cast<std::int64_t>(view.record.licenseoffset) - 8) + ")";
        return false;
    }
    return true;
}

}  // namespace wren
