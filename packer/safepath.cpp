/*
 * Turns the verdicts of checkentryname, checkrelfolder and checkabsfolder into messages for the
 * user, with names shown quoted in UTF-8; an empty string means the name passed. A folder verdict
 * names either the whole folder, for faults of its form, or the folder together with the offending
 * part.
 */
#include "packer/safepath.h"

#include "packer/textcodec.h"

namespace wren {
namespace {

// Converts through UTF-8 so the name can be joined with the narrow message text around it.
std::string quoted(std::u16string_view s) { return "\"" + utf8fromutf16(std::u16string(s)) + "\""; }

std::string describe(tnamefault fault, std::u16string_view name) {
    switch (fault) {
    case tnamefault::none: return {};
    case tnamefault::empty: return "empty name";
    case tnamefault::dots: return quoted(name) + " is not a file name";
    case tnamefault::separator: return quoted(name) + " holds a path separator";
    case tnamefault::colon: return quoted(name) + " holds a colon (drive or stream name)";
    case tnamefault::control: return quoted(name) + " holds a control character";
    case tnamefault::forbidden: return quoted(name) + " holds a character Windows does not allow in file names";
    case tnamefault::device: return quoted(name) + " is a Windows device name";
    case tnamefault::trailing: return quoted(name) + " ends with a dot or space, which Windows drops";
    case tnamefault::notrelative: return "folder " + quoted(name) + " does not begin with a backslash";
    case tnamefault::network: return "folder " + quoted(name) + " is a network (UNC) path";
    case tnamefault::notdrive: return "folder " + quoted(name) + " is not a drive path such as \"C:\\\"";
    }
    // Reached only for a value outside the enumeration.
    return quoted(name) + " is refused";
}

// A folder's verdict: faults of the whole folder name it, faults of one
// part name the folder and the part.
std::string describefolder(tnamefault fault, std::u16string_view folder, std::u16string_view badpart) {
    // These three judge the folder as a whole, so badpart plays no role in their message.
    if (fault == tnamefault::notrelative || fault == tnamefault::network || fault == tnamefault::notdrive)
        return describe(fault, folder);
    if (fault == tnamefault::none) return {};
    return "folder " + quoted(folder) + ": " + describe(fault, badpart);
}

}  // namespace

std::string checkfilename(const std::u16string& name, tnamerules rules) {
    return describe(checkentryname(name, rules), name);
}

std::string splitrelfolder(const std::u16string& folder, tnamerules rules, std::vector<std::u16string>& parts) {
    // Cleared first, so a refused folder leaves parts empty.
    parts.clear();
    std::u16string_view badpart;
    const tnamefault fault = checkrelfolder(folder, rules, &badpart);
    if (fault != tnamefault::none) return describefolder(fault, folder, badpart);
    std::u16string_view rest = folder;
    // Parts are taken only after the whole folder has passed, until nextfolderpart yields an empty
    // part.
    for (std::u16string_view part = nextfolderpart(rest); !part.empty(); part = nextfolderpart(rest))
        parts.emplace_back(part);
    return {};
}

std::string checkabsolutefolder(const std::u16string& folder, tnamerules rules) {
    std::u16string_view badpart;
    const tnamefault fault = checkabsfolder(folder, rules, &badpart);
    // describefolder returns an empty string for none, which callers read as accepted.
    return describefolder(fault, folder, badpart);
}

}  // namespace wren
