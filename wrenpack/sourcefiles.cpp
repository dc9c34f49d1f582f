/*
 * Turns one source spec, either a single file or a folder walked recursively, into pack entries
 * appended to the caller's vector. addsourcefiles decides which case applies. addfolder lists each
 * directory, sorts the children by name and recurses, pushing and popping names on a shared folder
 * stack. addfile checks the name, builds the entry and takes attributes and time from the file on
 * disk unless the spec overrides the attributes. Every failure is thrown as std::runtime_error
 * with the offending path at the front of the message.
 */
#include "wrenpack/sourcefiles.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

#include "packer/safepath.h"
#include "packer/textcodec.h"

namespace fs = std::filesystem;

namespace wren {
namespace {

// Converts the on-disk name to UTF-16 for the entry; a name that fails UTF-8 decoding stops the
// whole source rather than being skipped.
std::u16string u16name(const fs::path& file, const std::string& bytes) {
    std::u16string out;
    if (!utf16fromutf8(bytes, out))
        throw std::runtime_error(file.string() + ": the name is not valid UTF-8");
    return out;
}

// Each part is prefixed with a backslash, so {"app", "bin"} gives "\app\bin" and an empty list
// gives an empty folder.
std::u16string joinfolder(const std::vector<std::u16string>& parts) {
    std::u16string folder;
    for (const auto& p : parts) folder += u"\\" + p;
    return folder;
}

void addfile(const fs::path& file, const std::vector<std::u16string>& folder, const std::u16string& name,
             const tsourcespec& spec, std::uint8_t selector, std::vector<tpackentry>& entries) {
    std::string why = checkfilename(name, tnamerules::windows);
    if (!why.empty()) throw std::runtime_error(file.string() + ": " + why);
    tpackentry e;
    e.relfolder = joinfolder(folder);
    e.filename = name;
    e.absfolder = spec.absfolder;
    // The folder and the name are held to the limit separately, so a long folder plus a long name
    // passes as long as neither alone reaches it.
    if (e.relfolder.size() >= utf16arraylength || e.filename.size() >= utf16arraylength)
        throw std::runtime_error(file.string() + ": the install path is longer than 1023 UTF-16 units");
    e.attributes = spec.attributes ? *spec.attributes : attributesof(file);
    e.selector = selector;
    e.filetime = filetimeof(file);
    e.sourcepath = file.string();
    entries.push_back(std::move(e));
}

void addfolder(const fs::path& dir, std::vector<std::u16string>& folder, const tsourcespec& spec,
               std::uint8_t selector, std::vector<tpackentry>& entries) {
    std::vector<fs::path> children;
    std::error_code ec;
    // Iteration stops at the first error code; the loop condition and the check after it share ec,
    // so a listing failure ends the walk with a throw.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) throw std::runtime_error(dir.string() + ": cannot list the folder: " + ec.message());
    // Directory iteration order is unspecified, so children are sorted by the byte order of their
    // names to give the same archive order on every run; "B" sorts before "a".
    std::sort(children.begin(), children.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const auto& child : children) {
        std::u16string name = u16name(child, child.filename().string());
        // fs::status follows symbolic links, so a link to a folder is descended into and a link to
        // a file is added like the file itself.
        fs::file_status st = fs::status(child, ec);
        if (ec) throw std::runtime_error(child.string() + ": " + ec.message());
        if (fs::is_directory(st)) {
            // Folder names are checked here because addfile checks only the final file name, not
            // the folder parts it joins.
            std::string why = checkfilename(name, tnamerules::windows);
            if (!why.empty()) throw std::runtime_error(child.string() + ": " + why);
            // The shared folder stack gets this name for the recursive call and loses it
            // afterwards, so later siblings see the same parent path.
            folder.push_back(name);
            addfolder(child, folder, spec, selector, entries);
            folder.pop_back();
        } else if (fs::is_regular_file(st)) {
            addfile(child, folder, name, spec, selector, entries);
        } else {
            throw std::runtime_error(child.string() + ": neither a file nor a folder");
        }
    }
}

}  // namespace

std::uint8_t attributesof(const fs::path& file) {
    std::uint8_t attributes = 0x20;
    std::error_code ec;
    fs::perms p = fs::status(file, ec).permissions();
    // When status fails, the read-only bit is left off instead of an error being raised.
    if (!ec && (p & fs::perms::owner_write) == fs::perms::none) attributes |= 0x01;
    std::string name = file.filename().string();
    if (!name.empty() && name[0] == '.') attributes |= 0x02;
    return attributes;
}

double filetimeof(const fs::path& file) {
    struct stat st {};
    // A file that cannot be stat'ed gets time 0 instead of an error.
    if (::stat(file.c_str(), &st) != 0) return 0;
    // Seconds become days and are shifted by 25569 days to the origin the header names; st_mtime
    // 86400 gives 1.0 + 25569 = 25570.0.
    return static_cast<double>(st.st_mtime) / 86400.0 + 25569.0;
}

void addsourcefiles(const tsourcespec& spec, std::uint8_t selector, std::vector<tpackentry>& entries) {
    std::error_code ec;
    fs::file_status st = fs::status(spec.source, ec);
    // An error from status is reported the same way as a missing path.
    if (ec || !fs::exists(st)) throw std::runtime_error(spec.source.string() + ": no such file or folder");
    if (fs::is_directory(st)) {
        if (spec.name) throw std::runtime_error(spec.source.string() + ": name applies to a single file only");
        // A copy, since addfolder pushes and pops on the vector it is given while spec is const.
        std::vector<std::u16string> folder = spec.folder;
        addfolder(spec.source, folder, spec, selector, entries);
    } else if (fs::is_regular_file(st)) {
        // The spec's rename wins; otherwise the name comes from the source path's last component.
        std::u16string name = spec.name ? *spec.name : u16name(spec.source, spec.source.filename().string());
        addfile(spec.source, spec.folder, name, spec, selector, entries);
    } else {
        throw std::runtime_error(spec.source.string() + ": neither a file nor a folder");
    }
}

}  // namespace wren
