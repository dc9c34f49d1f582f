// Extraction of one archive entry: chunks are read front to back through the
// engine's chunk reader, deciphered and decoded when the archive says so
// (a few chunks ahead, on the read-ahead's thread), and written to the
// target file.

#include <cstring>

#include "cmfunit/files.h"
#include "cmfunit/strings.h"
#include "cmfunit/testseams.h"
#include "codec/crc32.h"
#include "installengine/chunkreader.h"
#include "installengine/readahead.h"
#include "installengine/entrypath.h"
#include "installengine/installengine.h"
#include "setupdata/archive.h"
#include "setupdata/integrity.h"

namespace wren {
namespace {

const wchar_t* const seekfailed = L"Could not read from QPK file. Perhaps another file is writing to it?";
const wchar_t* const readfailed = L"Could not read from QPK file.  Perhaps another file is writing to it.";
const wchar_t* const writefailed = L"Error writing to file.  File may be in use by another program.";
const wchar_t* const corrupt = L"File corrupt";
const wchar_t* const nokey = L"This setup file is encrypted; the installer holds no key to decipher it.";

}  // namespace

bool tinstallengine::extractentry(std::size_t index) {
    const tfileentry& e = entries[index];
    outputpath.clear();

    std::wstring folder;
    if (!entrytargetfolder(destfolder, e, folder)) {
        message = unsafeentrymessage(e);
        return false;
    }
    // Writing undeciphered payloads would install garbage under the right
    // names; refuse before anything exists on disk.
    if (header.encrypted == 1 && !cipher) {
        message = nokey;
        return false;
    }
    // A checksum of a kind this installer does not know cannot vouch for the
    // file: a damaged entry, refused before anything exists on disk.
    tfilechecksum checksum(e, crc32update);
    if (!checksum.usable()) {
        message = corrupt;
        return false;
    }
    if (!reader.ready() || !readahead.ready()) {
        message = L"Not enough memory to install (" + entryfile(index) + L")";
        return false;
    }
    // Called on its own (by a test host), outside a run, there is no journal.
    if (!(journal_ ? journal_->createfolders(folder) : forcedirs(folder))) {
        message = L"Unable to create destination directory for file!";
        return false;
    }
    std::wstring path = folder + arraywide(e.filename);
    outputpath = path;
    outputsize = e.originalsize;
    outputwritten = 0;
    if (!overwrite && fileexists(path)) {
        message = L"File already exists";
        return false;
    }

    tfilehandle output;  // closed at every exit
    // An earlier file is set aside, not overwritten, until the installation
    // has succeeded.
    if ((journal_ && !journal_->preparefile(path)) || !createwrite(output, path)) {
        message = L"Unable to create file (" + path + L")";
        return false;
    }
    const std::int64_t archiveoffset = config().archiveoffset;
    std::int64_t position = 0;
    if (!entrystart(config().archiveoffset, e.dataoffset, position) || !reader.start(archivefile, position)) {
        message = seekfailed;
        Terminate();
        return false;
    }

    // The chunks are read, deciphered and decoded a few ahead on the
    // read-ahead's thread, while this one checks and writes them
    // (readahead.h).
    readingentry_ = &e;
    readahead.begin(&tinstallengine::readchunkof, this);
    const treadahead::tfileguard reading{readahead};  // stopped at every exit
    const std::int64_t size = filesize(archivefile) - archiveoffset;
    for (;;) {
        if (testseams.chunkstarting) testseams.chunkstarting();
        pausepoint();
        if (Terminated()) return abandonfile(output, path);
        const treadahead::tchunk& chunk = readahead.take();
        if (chunk.step == tchunkreader::tstep::end) break;
        if (chunk.step == tchunkreader::tstep::corrupt) {
            message = corrupt;
            return false;
        }
        if (chunk.step == tchunkreader::tstep::readfailed) {
            message = readfailed;
            Terminate();
            return false;
        }
        checksum.update(chunk.bytes, chunk.count);
        if (!filewrite(output, chunk.bytes, chunk.count)) {
            message = writefailed;
            return false;
        }
        outputwritten += chunk.count;
        const bool last = chunk.last;
        const std::int64_t behind = chunk.position;
        readahead.release();
        if (last) break;

        // 90 * done / size, rounded down. In floating point, because a 64-bit
        // division would bring the compiler's helper for it; for any size
        // below 2^45 the result is the same, since a quotient that is not a
        // whole number is then too far from the next one to round up to it.
        if (size > 0) {
            const double done = static_cast<double>(behind - archiveoffset);
            reportprogress(static_cast<std::int32_t>(90.0 * done / static_cast<double>(size)));
        }
    }

    fileclose(output);  // before its attributes may make it read-only
    // Bytes that differ from those packed are not left behind as the
    // product's file.
    if (!checksum.matches()) {
        removefile(path);
        message = corrupt;
        return false;
    }
    setattributes(path, e.attributes);
    message = L"Extracted";
    return true;
}

void tinstallengine::readchunkof(void* engine, treadahead::tchunk& chunk) {
    static_cast<tinstallengine*>(engine)->readchunk(chunk);
}

void tinstallengine::readchunk(treadahead::tchunk& chunk) {
    std::uint8_t* payload = nullptr;
    std::uint32_t count = 0;
    chunk.step = reader.next(chunkheader, payload, count);
    if (chunk.step != tchunkreader::tstep::chunk) return;
    if (header.encrypted == 1) decryptchunk(*cipher, readingentry_->iv, payload, count);
    if (chunkheader.compressed == 1) {
        count = chunkheader.bitlength;
        decodechunk(smufflz.get(), payload, chunk.bytes, count);
    } else {
        // Out of the reader's buffer, which the next chunks may move.
        std::memcpy(chunk.bytes, payload, count);
    }
    chunk.count = count;
    chunk.last = chunkheader.last == 1;
    chunk.position = reader.position();
}

bool tinstallengine::abandonfile(tfilehandle& output, const std::wstring& path) {
    fileclose(output);
    removefile(path);
    record_.stopped = true;
    message = L"Cancelled";
    return false;
}

}  // namespace wren
