// Extraction of one archive entry: chunks are read front to back through the
// engine's chunk reader, deciphered and decoded when the archive says so,
// and written to the target file.

#include "cmfunit/files.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"
#include "codec/crc32.h"
#include "installengine/chunkreader.h"
#include "installengine/entrypath.h"
#include "installengine/installengine.h"
#include "setupdata/archive.h"
#include "setupdata/integrity.h"

namespace wren {
namespace {

const char* const seekfailed = "Could not read from QPK file. Perhaps another file is writing to it?";
const char* const readfailed = "Could not read from QPK file.  Perhaps another file is writing to it.";
const char* const writefailed = "Error writing to file.  File may be in use by another program.";
const char* const corrupt = "File corrupt";
const char* const nokey = "This setup file is encrypted; the installer holds no key to decipher it.";

}  // namespace

bool tinstallengine::extractentry(std::size_t index) {
    const tfileentry& e = entries[index];
    outputpath.clear();

    std::wstring folder;
    if (!entrytargetfolder(destfolder, e, folder)) {
        setmessage("Refused a file whose name leads outside the install folder (", refusedentryname(e));
        return false;
    }
    // Writing undeciphered payloads would install garbage under the right
    // names; refuse before anything exists on disk.
    if (header.encrypted == 1 && !cipher) {
        setmessage(nokey);
        return false;
    }
    // A checksum of a kind this installer does not know cannot vouch for the
    // file: a damaged entry, refused before anything exists on disk.
    tfilechecksum checksum(e, crc32update);
    if (!checksum.usable()) {
        setmessage(corrupt);
        return false;
    }
    if (!reader.ready()) {
        setmessage("Not enough memory to install (", entryfile(index));
        return false;
    }
    // Called on its own (by a test host), outside a run, there is no journal.
    if (!(journal_ ? journal_->createfolders(folder) : forcedirs(folder))) {
        setmessage("Unable to create destination directory for file!");
        return false;
    }
    std::wstring path = folder + arraywide(e.filename);
    outputpath = path;
    outputsize = e.originalsize;
    outputwritten = 0;
    if (!overwrite && fileexists(path)) {
        setmessage("File already exists");
        return false;
    }

    tfilehandle output;  // closed at every exit
    // An earlier file is set aside, not overwritten, until the installation
    // has succeeded. The folder was made above.
    if (!(journal_ ? journal_->createfile(output, path) : createwritefile(output, path))) {
        setmessage("Unable to create file (", path);
        return false;
    }
    const std::int64_t archiveoffset = config().archiveoffset;
    std::int64_t position = 0;
    if (!entrystart(config().archiveoffset, e.dataoffset, position) || !reader.start(archivefile, position)) {
        setmessage(seekfailed);
        Terminate();
        return false;
    }

    const std::int64_t size = filesize(archivefile) - archiveoffset;
    for (;;) {
        if (testseams.chunkstarting) testseams.chunkstarting();
        pausepoint();
        if (Terminated()) return abandonfile(output, path);
        std::uint8_t* payload = nullptr;
        std::uint32_t count = 0;
        const tchunkreader::tstep step = reader.next(chunkheader, payload, count);
        if (step == tchunkreader::tstep::end) break;
        if (step == tchunkreader::tstep::corrupt) {
            setmessage(corrupt);
            return false;
        }
        if (step == tchunkreader::tstep::readfailed) {
            setmessage(readfailed);
            Terminate();
            return false;
        }
        if (header.encrypted == 1) decryptchunk(*cipher, e.iv, payload, count);
        const std::uint8_t* bytes = payload;
        if (chunkheader.compressed == 1) {
            std::uint32_t length = chunkheader.bitlength;
            decodechunk(smufflz.get(), payload, buffer2, length);
            bytes = buffer2;
            count = length;
        }
        checksum.update(bytes, count);
        if (!filewrite(output, bytes, count)) {
            setmessage(writefailed);
            return false;
        }
        outputwritten += count;
        if (chunkheader.last == 1) break;

        // 90 * done / size, rounded down. In floating point, because a 64-bit
        // division would bring the compiler's helper for it; for any size
        // below 2^45 the result is the same, since a quotient that is not a
        // whole number is then too far from the next one to round up to it.
        if (size > 0) {
            const double done = static_cast<double>(reader.position() - archiveoffset);
            reportprogress(static_cast<std::int32_t>(90.0 * done / static_cast<double>(size)));
        }
    }

    // A new file mostly has the packed attributes already (archive): then
    // they are not set again through its path.
    const bool attributesset = fileattributes(output) == e.attributes;
    fileclose(output);  // before its attributes may make it read-only
    // Bytes that differ from those packed are not left behind as the
    // product's file.
    if (!checksum.matches()) {
        removefile(path);
        setmessage(corrupt);
        return false;
    }
    if (!attributesset) setattributes(path, e.attributes);
    setmessage("Extracted");
    return true;
}

bool tinstallengine::abandonfile(tfilehandle& output, const std::wstring& path) {
    fileclose(output);
    removefile(path);
    record_.stopped = true;
    setmessage("Cancelled");
    return false;
}

}  // namespace wren
