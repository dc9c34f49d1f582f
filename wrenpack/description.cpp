/*
 * Reads a TOML product description into a tdescription: loaddescription parses the file, then
 * tparser::parse reads the top-level keys, the [product] table and an optional [bundle] table,
 * filling the setup records and the list of packed entries. Each check runs inside guard, so a
 * mistake becomes a tmistake with file, line and column, and the parse goes on to collect as many
 * mistakes as it can in one run. product reads every record field, then expands the files sources
 * into entries and a folded install-path index. Only when the files raised no mistake does it
 * check that each started program is among them. Finally the mistakes are sorted by position and
 * returned as text lines.
 */
#include "wrenpack/description.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <toml++/toml.h>

#include "packer/safepath.h"
#include "packer/textcodec.h"
#include "setupdata/valuerules.h"
#include "wrenpack/hostfiles.h"
#include "wrenpack/sourcefiles.h"

namespace fs = std::filesystem;

namespace wren {
namespace {

// Limits on the [[services]] and [[shortcuts]] arrays; tables() notes a mistake for extra members
// and drops them, so product can index c.services and c.shortcutfiles by the kept positions.
constexpr std::size_t maxservices = 5;
constexpr std::size_t maxshortcuts = 6;

// One mistake, where it is in the description.
struct tmistake {
    std::size_t line = 0;  // 0: the description as a whole
    std::size_t column = 0;
    std::string text;      // "FILE[:LINE:COLUMN]: KEY: what"
};

// Thrown by tparser::fail to abandon the current check; guard catches it and keeps the mistake it
// carries.
struct tdescriptionerror : std::runtime_error {
    tdescriptionerror(tmistake m) : std::runtime_error(m.text), mistake(std::move(m)) {}
    tmistake mistake;
};

std::string inquotes(const std::string& utf8) { return "\"" + utf8 + "\""; }

// Upper case for comparing names as Windows does: ASCII and Latin-1 letters.
std::u16string foldname(std::u16string s) {
    // Lower-case ASCII letters and Latin-1 letters 0xE0 to 0xFE lie 32 above their capitals; 0xF7
    // (the division sign) is no letter and stays, and 0xFF has its capital at U+0178, outside
    // Latin-1. Example: u"\\bin\\é.exe" becomes u"\\BIN\\É.EXE".
    for (auto& c : s) {
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<char16_t>(c - 32);
        else if (c == 0xFF) c = 0x178;
    }
    return s;
}

// Upper-cases ASCII letters only; it is used to test web address schemes and to compare service
// names without regard to case.
std::string foldascii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Windows separators in a relative path, whichever the maker typed.
std::string backslashes(std::string s) {
    // Every slash becomes a backslash and existing backslashes stay, so "bin/x.exe" and
    // "bin\\x.exe" come out the same.
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}
std::u16string backslashes(std::u16string s) {
    std::replace(s.begin(), s.end(), u'/', u'\\');
    return s;
}

// A shortcut entry with Windows separators in its program part only: the
// arguments behind the first "-" are the program's business.
std::string shortcutbackslashes(const std::string& entry) {
    // The program part and the argument part are converted separately and rejoined, so slashes
    // inside the arguments are kept as typed.
    return backslashes(shortcutprogram(entry)) + shortcutarguments(entry);
}

// The install path a program value names, folded for comparison with the
// product's files ("\BIN\X.EXE"); empty when it cannot name one of them.
std::u16string programkey(const std::string& cp1252) {
    std::u16string path;
    // The stored value is Windows-1252; it goes through UTF-8 to UTF-16 to compare with the index
    // keys, and a value that cannot be converted gets the empty key, which no file path in the
    // index equals.
    if (!utf16fromutf8(utf8fromcp1252(cp1252), path)) return {};
    std::u16string key, part;
    // A trailing separator makes the loop flush the last part the same way as every other part.
    path += u'\\';
    for (char16_t c : path) {
        if (c != u'\\') {
            part += c;
            continue;
        }
        while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();  // as Windows does
        // A part left empty by the trimming was all dots or blanks, or lay between two separators.
        // Before the first name it is skipped; after one the value gets no key. Example:
        // "bin\\..\\x.exe" gives the empty key, "\\bin\\x.exe." gives "\\BIN\\X.EXE".
        if (part.empty() && !key.empty() && key.back() != u'\\') return {};  // "." or ".." climbs
        if (!part.empty()) key += u'\\' + part;
        part.clear();
    }
    // Folding makes the key match however the maker cased the path; example: "bin\\x.exe" gives
    // "\\BIN\\X.EXE".
    return foldname(key);
}

// Checks a parsed description and fills a tdescription, keeping every mistake instead of stopping
// at the first; file_ names the description in messages, and base_ is the folder that relative
// paths are taken from.
class tparser {
public:
    tparser(std::string file, fs::path base) : file_(std::move(file)), base_(std::move(base)) {}

    // Filled in the order the checks run; loaddescription sorts them by position afterwards.
    std::vector<tmistake> mistakes;

    // Builds "FILE:LINE:COLUMN: KEY: what" from the start of where; example: "setup.toml:12:1:
    // product.version: 70 bytes, at most 64 fit".
    tmistake at(const toml::source_region& where, const std::string& key, const std::string& what) const {
        return {where.begin.line, where.begin.column,
                file_ + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) + ": " +
                    key + ": " + what};
    }
    // Throws to end the current check; guard catches it and keeps the mistake, so the rest of the
    // description is still read.
    [[noreturn]] void fail(const toml::source_region& where, const std::string& key, const std::string& what) const {
        throw tdescriptionerror(at(where, key, what));
    }
    // Keeps a mistake without interrupting, for cases where reading can go on, such as an unknown
    // key or an extra array member.
    void note(const toml::source_region& where, const std::string& key, const std::string& what) {
        mistakes.push_back(at(where, key, what));
    }
    // Runs one check; a mistake it finds is noted and the parse goes on.
    void guard(const std::function<void()>& check) {
        try {
            check();
        } catch (const tdescriptionerror& e) {
            // Only tdescriptionerror is caught; any other exception leaves the parse.
            mistakes.push_back(e.mistake);
        }
    }

    // Notes each key of t that is not in keys, one mistake per key, named by its full dotted path
    // such as "product.files[0].sorce".
    void allowonly(const toml::table& t, const std::string& prefix, std::initializer_list<const char*> keys) {
        for (auto&& [k, v] : t) {
            bool known = false;
            for (const char* allowed : keys) known = known || k.str() == allowed;
            if (!known) note(k.source(), prefix + std::string(k.str()), "unknown key");
        }
    }

    // The UTF-8 text of t[key]; nullopt when absent and not required.
    std::optional<std::string> text(const toml::table& t, const std::string& prefix, const char* key,
                                    bool required) const {
        const toml::node* n = t.get(key);
        if (!n) {
            // A missing key has no position of its own, so the mistake points at the table that
            // should hold it.
            if (required) fail(t.source(), prefix + key, "missing");
            return std::nullopt;
        }
        // Any other TOML type, such as a number or an array, is a mistake even when the key is
        // optional.
        if (!n->is_string()) fail(n->source(), prefix + key, "must be a string");
        return n->as_string()->get();
    }

    // An 8-bit record field: Windows-1252, at most capacity bytes.
    std::string shorttext(const toml::table& t, const std::string& prefix, const char* key, std::size_t capacity,
                          bool required, bool nonempty = false) const {
        auto value = text(t, prefix, key, required);
        if (!value) return {};
        // text returned a value, so the key exists and get is not null here.
        const toml::source_region& where = t.get(key)->source();
        std::string out;
        // Conversion fails on characters that Windows-1252 lacks; the byte limit is checked on the
        // converted text, so an accented letter taking two UTF-8 bytes counts as one.
        if (!cp1252fromutf8(*value, out))
            fail(where, prefix + key, inquotes(*value) + " holds a character that Windows-1252 cannot represent");
        if (out.size() > capacity)
            fail(where, prefix + key,
                 std::to_string(out.size()) + " bytes, at most " + std::to_string(capacity) + " fit");
        // An absent optional key already returned empty above; a present but empty value is
        // refused only when required or nonempty is set.
        if ((required || nonempty) && out.empty()) fail(where, prefix + key, "must not be empty");
        return out;
    }

    // A web address for the list of installed programs: http://, https://
    // or mailto:, no blank or control character, at most 255 bytes.
    std::string weblink(const toml::table& t, const std::string& prefix, const char* key) const {
        // Empty means absent or given as ""; either way no link is checked or stored.
        const std::string link = shorttext(t, prefix, key, 255, false);
        if (link.empty()) return link;
        const std::string folded = foldascii(link);
        const bool scheme = folded.rfind("HTTP://", 0) == 0 || folded.rfind("HTTPS://", 0) == 0 ||
                            folded.rfind("MAILTO:", 0) == 0;
        // Every byte from 0 through the space character counts as blank or control; bytes above
        // 0x7F pass.
        const bool clean = std::none_of(link.begin(), link.end(),
                                        [](char c) { return static_cast<unsigned char>(c) <= ' '; });
        if (!scheme || !clean)
            fail(t.get(key)->source(), prefix + key,
                 inquotes(utf8fromcp1252(link)) +
                     " must be a web address beginning with http://, https:// or mailto:, without blanks");
        return link;
    }

    // A UTF-16 array field: at most 1023 units. A path gets Windows
    // separators.
    std::u16string widetext(const toml::table& t, const std::string& prefix, const char* key, bool required,
                            bool path = true) const {
        auto value = text(t, prefix, key, required);
        if (!value) return {};
        const toml::source_region& where = t.get(key)->source();
        std::u16string out;
        if (!utf16fromutf8(*value, out)) fail(where, prefix + key, "not valid UTF-8");
        // The limit is one unit below utf16arraylength; the message's 1023 agrees with the code
        // only while that constant is 1024.
        if (out.size() > utf16arraylength - 1)
            fail(where, prefix + key, std::to_string(out.size()) + " UTF-16 units, at most 1023 fit");
        // path is false for names and titles, whose slashes are kept as typed.
        return path ? backslashes(out) : out;
    }

    // A folder below a system folder: "\\Maker\\Product". what names the
    // system folder for the messages.
    void checkfolder(const std::u16string& folder, const toml::source_region& where, const std::string& key,
                     bool safe, const char* what) const {
        const std::string shown = inquotes(utf8fromutf16(folder));
        // The message shows the value with its leading backslash doubled, as it must be written
        // inside a TOML string.
        if (folder.empty() || folder[0] != u'\\')
            fail(where, key, "must begin with a backslash, as in \"\\\\" + utf8fromutf16(folder) + "\"");
        std::vector<std::u16string> parts;
        std::string why = splitrelfolder(folder, tnamerules::windows, parts);
        // safe is the caller's own test of the folder. When it refuses, the message names the
        // likeliest cause: ".." anywhere, a folder naming the system folder itself, or else a
        // general refusal with splitrelfolder's reason when it gave one.
        if (!safe) {
            if (folder.find(u"..") != std::u16string::npos)
                fail(where, key, shown + " holds \"..\", which climbs out of " + what);
            if (parts.empty() && why.empty())
                fail(where, key,
                     shown + " names " + what + " itself; give a folder below it, as in \"\\\\Maker\\\\Product\"");
            fail(where, key, shown + " is not a folder below " + what + (why.empty() ? "" : ": " + why));
        }
        // Reached only when safe is true; a folder the caller accepts can still be refused by
        // splitrelfolder.
        if (!why.empty()) fail(where, key, why);
    }

    // Relative paths are taken from the description's own folder, not the working directory;
    // example: "bin/app.exe" in /work/setup.toml becomes /work/bin/app.exe.
    fs::path resolve(const std::string& p) const {
        fs::path path(p);
        return path.is_absolute() ? path : base_ / path;
    }

    const toml::table* subtable(const toml::table& t, const std::string& prefix, const char* key) {
        const toml::node* n = t.get(key);
        // Absent gives nullptr without a mistake; a non-table is noted and also gives nullptr, so
        // callers treat both the same.
        if (!n) return nullptr;
        if (!n->is_table()) {
            note(n->source(), prefix + key, "must be a table");
            return nullptr;
        }
        return n->as_table();
    }

    // An array of tables; members past limit (when limit > 0) are a mistake
    // and are left out.
    std::vector<const toml::table*> tables(const toml::table& t, const std::string& prefix, const char* key,
                                           std::size_t limit, const char* what) {
        std::vector<const toml::table*> out;
        const toml::node* n = t.get(key);
        if (!n) return out;
        if (!n->is_array_of_tables()) {
            note(n->source(), prefix + key, "must be an array of tables ([[...]])");
            return out;
        }
        // is_array_of_tables holds only when every member is a table, so as_table never returns
        // null here.
        for (const auto& member : *n->as_array()) out.push_back(member.as_table());
        // Example: with limit 5 and seven [[services]], the mistake points at the sixth table and
        // only the first five are kept.
        if (limit > 0 && out.size() > limit) {
            note(out[limit]->source(), prefix + key,
                 std::to_string(out.size()) + " " + what + ", at most " + std::to_string(limit) + " are allowed");
            out.resize(limit);
        }
        return out;
    }

    // A plain integer from 0 to 255 is taken as it is, 0 included; a list of names ORs their bits.
    // An empty list, or one holding only "normal", gives 0x80. Example: ["hidden", "readonly"]
    // gives 0x03. A non-string item is an unknown attribute.
    std::uint8_t attributes(const toml::node& n, const std::string& key) const {
        if (n.is_integer()) {
            std::int64_t v = n.as_integer()->get();
            if (v < 0 || v > 255) fail(n.source(), key, "must be a byte (0 to 255)");
            return static_cast<std::uint8_t>(v);
        }
        if (!n.is_array()) fail(n.source(), key, "must be a byte or a list of attribute names");
        std::uint8_t bits = 0;
        for (const auto& item : *n.as_array()) {
            static const std::pair<const char*, std::uint8_t> names[] = {
                {"readonly", 0x01}, {"hidden", 0x02}, {"system", 0x04}, {"archive", 0x20}, {"normal", 0x80}};
            const std::string* name = item.is_string() ? &item.as_string()->get() : nullptr;
            bool found = false;
            for (const auto& [word, bit] : names) {
                if (name && *name == word) bits |= bit, found = true;
            }
            if (!found)
                fail(item.source(), key, "unknown attribute (readonly, hidden, system, archive, normal)");
        }
        return bits == 0 ? 0x80 : bits;
    }

    // The product's files, by folded install path ("\DOCS\README.TXT").
    using tfileindex = std::map<std::u16string, std::string>;  // -> the source path

    // Each [[files]] table becomes a tsourcespec whose fields are checked one at a time, so one
    // bad field does not hide another. Only a spec without mistakes is expanded by addsourcefiles,
    // and each new entry's folded install path goes into index.
    void files(const toml::table& t, const std::string& p, std::uint8_t selector, std::vector<tpackentry>& entries,
               tfileindex& index) {
        // Limit 0 means any number of sources.
        auto sources = tables(t, p, "files", 0, "sources");
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const toml::table& f = *sources[i];
            const std::string q = p + "files[" + std::to_string(i) + "].";
            allowonly(f, q, {"source", "folder", "name", "attributes", "absfolder"});
            tsourcespec spec;
            bool usable = true;
            // guard returns nothing, so a mistake is detected by the mistake count growing; usable
            // then stays false for the rest of this table.
            auto check = [&](const std::function<void()>& fn) {
                std::size_t before = mistakes.size();
                guard(fn);
                usable = usable && mistakes.size() == before;
            };
            // The key is required, so text throws when it is missing or not a string, and the
            // dereference is reached only with a value.
            check([&] { spec.source = resolve(*text(f, q, "source", true)); });
            check([&] {
                std::u16string folder = widetext(f, q, "folder", false);
                std::string why = splitrelfolder(folder, tnamerules::windows, spec.folder);
                if (!why.empty()) fail(f.get("folder")->source(), q + "folder", why);
            });
            check([&] {
                // Without a name key spec.name keeps its default; with one, path is false, so
                // slashes reach checkfilename as typed and are judged there.
                if (!f.get("name")) return;
                spec.name = widetext(f, q, "name", false, false);
                std::string why = checkfilename(*spec.name, tnamerules::windows);
                if (!why.empty()) fail(f.get("name")->source(), q + "name", why);
            });
            check([&] {
                // Without the key spec.attributes keeps its default.
                if (const toml::node* n = f.get("attributes")) spec.attributes = attributes(*n, q + "attributes");
            });
            check([&] {
                spec.absfolder = widetext(f, q, "absfolder", false);
                if (spec.absfolder.empty()) return;
                std::string why = checkabsolutefolder(spec.absfolder, tnamerules::windows);
                if (!why.empty()) fail(f.get("absfolder")->source(), q + "absfolder", why);
            });
            // A spec with any mistake is not expanded, which also keeps its install paths out of
            // the index.
            if (!usable) continue;
            // first marks where this source's entries begin, so only they are indexed below.
            std::size_t first = entries.size();
            try {
                addsourcefiles(spec, selector, entries);
            } catch (const std::runtime_error& e) {
                // The source key exists here, because its required check passed.
                note(f.get("source")->source(), q + "source", e.what());
                continue;
            }
            for (std::size_t k = first; k < entries.size(); ++k) {
                const tpackentry& e = entries[k];
                const std::u16string path = e.relfolder + u"\\" + e.filename;
                // Paths that differ only in case collide, as they would on Windows; the first
                // source keeps the path and the message names both. The second entry stays in
                // entries; only a mistake is noted.
                auto [it, added] = index.emplace(foldname(path), e.sourcepath);
                if (!added)
                    note(f.get("source")->source(), q + "source",
                         "a second file for install path " + utf8fromutf16(path) + " (" + e.sourcepath + ", after " +
                             it->second + ")");
            }
        }
    }

    // A program the installer starts from the install folder must be one of
    // the product's files.
    void checkprogram(const std::string& program, const tfileindex& index, const toml::source_region& where,
                      const std::string& key, const std::string& entry = {}) {
        const std::u16string k = programkey(program);
        // The empty key from programkey is never in the index, so such a program is always
        // reported.
        if (!k.empty() && index.count(k)) return;
        std::string what = inquotes(utf8fromcp1252(program)) + " is not among the files of the product";
        // For a shortcut, entry is the whole line and program its part before the first "-"; the
        // longer message is used only when the two differ, that is when the shortcut has
        // arguments.
        if (!entry.empty() && entry != program)
            what = inquotes(utf8fromcp1252(entry)) + " starts " + inquotes(utf8fromcp1252(program)) +
                   " (the text before its first \"-\"), which is not among the files of the product";
        note(where, key, what);
    }

    // Fills c for one product. isbundle only widens the accepted keys with selector, which parse
    // reads itself, and selector is passed on to addsourcefiles for this product's entries.
    void product(const toml::table& t, const std::string& name, bool isbundle, tsetupconfig& c,
                 std::uint8_t selector, std::vector<tpackentry>& entries) {
        const std::string p = name + ".";
        if (isbundle)
            allowonly(t, p, {"exename", "productname", "version", "price", "startmenufolder", "defaultfolder",
                             "settingsfolder", "webpage", "publisher", "aboutlink", "helplink", "services",
                             "shortcuts", "association", "files", "selector"});
        else
            allowonly(t, p, {"exename", "productname", "version", "price", "startmenufolder", "defaultfolder",
                             "settingsfolder", "webpage", "publisher", "aboutlink", "helplink", "services",
                             "shortcuts", "association", "files"});
        // initconfig runs before any field is read, so a field whose check throws before its
        // assign keeps its initial value.
        initconfig(c);
        // Called only for keys already read without mistake or tested to exist, where get is not
        // null.
        auto region = [&](const toml::table& table, const char* key) { return table.get(key)->source(); };
        guard([&] {
            c.exename.assign(backslashes(shorttext(t, p, "exename", 255, true)));
            // When keynamesafe refuses the name, exename is emptied before failing, so the later
            // checks that test exename.length skip it.
            if (keynamesafe(c.exename.str())) return;
            c.exename.assign("");  // no program to look for among the files
            fail(region(t, "exename"), p + "exename", "names no program, so no App Paths key of its own");
        });
        guard([&] {
            c.productname.assign(shorttext(t, p, "productname", 255, true));
            if (!keynamesafe(c.productname.str()))
                fail(region(t, "productname"), p + "productname", "names no uninstall entry of its own");
        });
        // Byte limits differ by field: version holds 64, publisher 127, the others 255.
        guard([&] { c.version.assign(shorttext(t, p, "version", 64, false)); });
        guard([&] { c.price.assign(shorttext(t, p, "price", 255, false)); });
        guard([&] { c.webpage.assign(shorttext(t, p, "webpage", 255, false)); });
        guard([&] { c.publisher.assign(shorttext(t, p, "publisher", 127, false)); });
        guard([&] { c.aboutlink.assign(weblink(t, p, "aboutlink")); });
        guard([&] { c.helplink.assign(weblink(t, p, "helplink")); });
        guard([&] {
            c.settingsfolder.assign(shorttext(t, p, "settingsfolder", 255, false));
            // Checked only when given; an absent or empty settingsfolder is allowed.
            if (c.settingsfolder.length > 0 && !settingsnamesafe(c.settingsfolder.str()))
                fail(region(t, "settingsfolder"), p + "settingsfolder",
                     inquotes(utf8fromcp1252(c.settingsfolder.str())) +
                         " must be one folder name below the user's application data: no \"\\\", \"/\" or \"..\", "
                         "no character Windows refuses in a name");
        });
        guard([&] {
            std::u16string folder = widetext(t, p, "startmenufolder", true);
            // startpathsafe decides acceptance; checkfolder turns a refusal into the most telling
            // message.
            checkfolder(folder, region(t, "startmenufolder"), p + "startmenufolder", startpathsafe(folder),
                        "the Start Menu");
            // Stored only when no check above threw; otherwise c keeps its initial folder.
            setarraytext(c.startmenufolder, folder);
        });
        guard([&] {
            std::u16string folder = widetext(t, p, "defaultfolder", true);
            checkfolder(folder, region(t, "defaultfolder"), p + "defaultfolder", defaultfoldersafe(folder),
                        "Program Files");
            setarraytext(c.defaultfolder, folder);
        });

        // services[i] and servicenames[i] share an index, keeping both arrays in the description's
        // order.
        auto services = tables(t, p, "services", maxservices, "services");
        std::map<std::string, std::size_t> servicenames;
        for (std::size_t i = 0; i < services.size(); ++i) {
            const toml::table& s = *services[i];
            const std::string q = p + "services[" + std::to_string(i) + "].";
            allowonly(s, q, {"file", "name"});
            guard([&] { c.services[i].assign(backslashes(shorttext(s, q, "file", 255, true))); });
            guard([&] {
                c.servicenames[i].assign(shorttext(s, q, "name", 255, true));
                const std::string servicename = c.servicenames[i].str();
                if (!servicenamesafe(servicename))
                    fail(region(s, "name"), q + "name",
                         inquotes(utf8fromcp1252(servicename)) +
                             " holds \"/\" or \"\\\", which Windows refuses in a service name");
                // Folding with foldascii makes "MySvc" and "MYSVC" one name; the map keeps which
                // index took it first, for the message.
                auto [it, added] = servicenames.emplace(foldascii(servicename), i);
                if (!added)
                    fail(region(s, "name"), q + "name",
                         inquotes(utf8fromcp1252(servicename)) + " is already the name of services[" +
                             std::to_string(it->second) + "]; Windows registers a name once");
            });
        }
        auto shortcuts = tables(t, p, "shortcuts", maxshortcuts, "shortcuts");
        for (std::size_t i = 0; i < shortcuts.size(); ++i) {
            const toml::table& s = *shortcuts[i];
            const std::string q = p + "shortcuts[" + std::to_string(i) + "].";
            allowonly(s, q, {"file", "caption"});
            // Only the program part of the line gets backslashes; the caption is stored as typed.
            guard([&] { c.shortcutfiles[i].assign(shortcutbackslashes(shorttext(s, q, "file", 255, true))); });
            guard([&] { c.shortcutcaptions[i].assign(shorttext(s, q, "caption", 255, true)); });
        }
        const toml::table* association = subtable(t, p, "association");
        const std::string a = p + "association.";
        if (association) {
            const toml::table& s = *association;
            allowonly(s, a, {"ext", "progid", "desc", "exe"});
            guard([&] {
                c.assocext.assign(shorttext(s, a, "ext", 255, true));
                if (!extensionsafe(c.assocext.str()))
                    fail(region(s, "ext"), a + "ext",
                         inquotes(utf8fromcp1252(c.assocext.str())) +
                             " must be an extension with its dot and without a backslash, as in \".wrn\"");
            });
            guard([&] {
                c.assocprogid.assign(shorttext(s, a, "progid", 255, true));
                if (!progidnamesassociationclass(c.assocprogid.str()))
                    fail(region(s, "progid"), a + "progid",
                         "the installer writes the file-type class " + inquotes(associationclass) +
                             ", so the extension opens with the product only when progid names it, not " +
                             inquotes(utf8fromcp1252(c.assocprogid.str())));
            });
            guard([&] { c.assocdesc.assign(shorttext(s, a, "desc", 255, false)); });
            guard([&] {
                // Must run after exename and the shortcut files are stored, since
                // associationprogram compares against them. Without an exe key the association
                // uses exename, emptied above if it was refused; a given exe must not be empty.
                std::string exe = s.get("exe") ? backslashes(shorttext(s, a, "exe", 255, false, true)) : c.exename.str();
                c.assocexe.assign(exe);
                // With no usable exename this test is skipped.
                if (c.exename.length > 0 && !associationprogram(c))
                    fail(region(s, "exe"), a + "exe",
                         "must be the exename or one of the shortcut files, exactly as written there");
            });
        }

        tfileindex index;
        // Counting from here makes only the files' own mistakes stop the program checks; mistakes
        // in the fields above do not.
        const std::size_t before = mistakes.size();
        files(t, p, selector, entries, index);
        // Without all of its files, a product's programs cannot be looked up.
        if (mistakes.size() != before) return;

        // Programs the installer starts, registers or links to.
        if (c.exename.length > 0) checkprogram(c.exename.str(), index, region(t, "exename"), p + "exename");
        // Each check notes instead of throwing, so every missing program is reported in one run.
        for (std::size_t i = 0; i < services.size(); ++i)
            if (c.services[i].length > 0)
                checkprogram(c.services[i].str(), index, region(*services[i], "file"),
                             p + "services[" + std::to_string(i) + "].file");
        for (std::size_t i = 0; i < shortcuts.size(); ++i)
            if (c.shortcutfiles[i].length > 0)
                checkprogram(shortcutprogram(c.shortcutfiles[i].str()), index, region(*shortcuts[i], "file"),
                             p + "shortcuts[" + std::to_string(i) + "].file", c.shortcutfiles[i].str());
        // Only an explicit exe is looked up: without one assocexe equals exename, already checked
        // above, and an exe that associationprogram refused was already reported.
        if (association && association->get("exe") && c.assocexe.length > 0 && associationprogram(c))
            checkprogram(c.assocexe.str(), index, region(*association, "exe"), a + "exe");
    }

    // The license text in Windows-1252 with CR LF line ends.
    std::string license(const toml::table& t, std::string& path) {
        // Called only when the key exists, so get is not null; a non-string fails inside text
        // before the dereference.
        auto value = text(t, "", "license", false);
        const toml::source_region& where = t.get("license")->source();
        // licensepath is set before any reading, so it holds the resolved path even when the
        // license fails.
        path = resolve(*value).string();
        std::string why = unreadablereason(path);
        if (!why.empty()) fail(where, "license", path + ": " + why);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A stream that failed without reaching the end of the file could not be read.
        if (!in.eof() && in.fail()) fail(where, "license", path + ": cannot read");
        // A UTF-8 byte order mark is dropped so it does not reach the installer's text.
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        if (bytes.find('\0') != std::string::npos)
            fail(where, "license", path + ": holds a zero byte, where the installer would cut the text");
        std::size_t bad = firstnoncp1252(bytes);
        if (bad != std::string::npos) {
            // Line and column (in characters) of the first character the
            // installer could not show.
            std::size_t line = 1, column = 1;
            for (std::size_t i = 0; i < bad; ++i) {
                const unsigned char b = static_cast<unsigned char>(bytes[i]);
                if (b == '\n') ++line, column = 1;
                else if ((b & 0xC0) != 0x80) ++column;
            }
            // end takes in the continuation bytes that follow, so the whole character can be
            // quoted.
            std::size_t end = bad + 1;
            while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) ++end;
            std::u16string character;
            // When those bytes are not valid UTF-8 the message says so instead of quoting them.
            const bool utf8 = utf16fromutf8(bytes.substr(bad, end - bad), character);
            fail(where, "license",
                 path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                     (utf8 ? inquotes(bytes.substr(bad, end - bad)) +
                                 " is not in Windows-1252, the code page of the license page"
                           : "not valid UTF-8"));
        }
        std::string text;
        cp1252fromutf8(bytes, text);
        std::string crlf;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A bare LF gets a CR before it and an existing CR LF is kept, so a file with Windows
            // line ends comes out unchanged. Example: "a\nb\r\nc" gives "a\r\nb\r\nc".
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
            crlf += text[i];
        }
        return crlf;
    }

    void parse(const toml::table& root, tdescription& out) {
        allowonly(root, "", {"stub", "output", "license", "title", "compress", "product", "bundle"});
        // The stub is checked when it is used: --stub may replace it.
        guard([&] {
            if (auto stub = text(root, "", "stub", false)) {
                const toml::source_region& where = root.get("stub")->source();
                out.stub = resolve(*stub).string();
                // The position is kept as text so a later stub error can point at this key.
                out.stubwhere =
                    file_ + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
            }
        });
        guard([&] {
            if (auto o = text(root, "", "output", false)) out.output = resolve(*o).string();
        });
        guard([&] {
            if (root.get("license")) out.image.license = license(root, out.licensepath);
        });
        // The title is not a path, so its slashes stay.
        guard([&] { out.image.options.title = widetext(root, "", "title", false, false); });
        guard([&] {
            if (const toml::node* n = root.get("compress")) {
                if (!n->is_boolean()) fail(n->source(), "compress", "must be true or false");
                out.image.options.compress = n->as_boolean()->get();
            }
        });

        const toml::table* main = subtable(root, "", "product");
        const toml::table* bundle = subtable(root, "", "bundle");
        // 0 without a bundle; with one it is 1 unless set from 1 to 255, so a nonzero hasbundle
        // always means there is a bundle.
        std::uint8_t selector = 0;
        if (bundle) {
            selector = 1;
            guard([&] {
                if (const toml::node* n = bundle->get("selector")) {
                    // A value out of range is refused and selector keeps 1.
                    if (!n->is_integer() || n->as_integer()->get() < 1 || n->as_integer()->get() > 255)
                        fail(n->source(), "bundle.selector", "must be a number from 1 to 255");
                    selector = static_cast<std::uint8_t>(n->as_integer()->get());
                }
            });
        }
        if (main) {
            // The main product's entries get selector 0 and the bundle's its own selector, both
            // appended to the same out.image.entries.
            product(*main, "product", false, out.image.config, 0, out.image.entries);
        } else if (!root.get("product")) {
            note(root.source(), "product", "missing: a description needs a [product] table");
        }
        // Both configs carry the same selector.
        out.image.config.hasbundle = selector;
        if (bundle) {
            tsetupconfig b;
            // Bundle files are read after the main product's, so their entries follow; each
            // product has its own file index, so the same install path in both is no clash.
            product(*bundle, "bundle", true, b, selector, out.image.entries);
            b.hasbundle = selector;
            out.image.bundleconfig = b;
        }
    }

private:
    std::string file_;
    fs::path base_;
};

}  // namespace

// Returns true only when the TOML parsed and no mistake was found; out is reset first and may be
// partly filled on failure.
bool loaddescription(const std::string& path, tdescription& out, std::vector<std::string>& errors) {
    out = tdescription{};
    errors.clear();
    std::string why = unreadablereason(path);
    if (!why.empty()) {
        errors.push_back(path + ": " + why);
        return false;
    }
    std::error_code ec;
    // With ec, a failure gives an empty path instead of throwing, and base is then empty, so
    // relative paths stay relative to the working directory.
    fs::path base = fs::absolute(path, ec).parent_path();
    tparser parser(path, base);
    try {
        toml::table root = toml::parse_file(path);
        parser.parse(root, out);
    } catch (const toml::parse_error& e) {
        errors.push_back(path + ":" + std::to_string(e.source().begin.line) + ":" +
                         std::to_string(e.source().begin.column) + ": " + std::string(e.description()));
        return false;
    }
    // Stable sorting keeps mistakes at the same position in the order they were found.
    std::stable_sort(parser.mistakes.begin(), parser.mistakes.end(), [](const tmistake& a, const tmistake& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (const auto& m : parser.mistakes) errors.push_back(m.text);
    return errors.empty();
}

}  // namespace wren
