#include "wrenpack/description.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <toml++/toml.h>

#include "packer/safepath.h"
#include "packer/textcodec.h"
#include "wrenpack/sourcefiles.h"

namespace fs = std::filesystem;

namespace wren {
namespace {

constexpr std::size_t maxservices = 5;
constexpr std::size_t maxshortcuts = 6;

struct tdescriptionerror : std::runtime_error {
    using std::runtime_error::runtime_error;
};

char asciiupper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
std::string upper(std::string s) {
    for (auto& c : s) c = asciiupper(c);
    return s;
}

class tparser {
public:
    tparser(std::string file, fs::path base) : file_(std::move(file)), base_(std::move(base)) {}

    [[noreturn]] void fail(const toml::source_region& where, const std::string& key, const std::string& what) const {
        throw tdescriptionerror(file_ + ":" + std::to_string(where.begin.line) + ":" +
                                std::to_string(where.begin.column) + ": " + key + ": " + what);
    }

    void allowonly(const toml::table& t, const std::string& prefix, std::initializer_list<const char*> keys) const {
        for (auto&& [k, v] : t) {
            bool known = false;
            for (const char* allowed : keys) known = known || k.str() == allowed;
            if (!known) fail(k.source(), prefix + std::string(k.str()), "unknown key");
        }
    }

    // The UTF-8 text of t[key]; nullopt when absent and not required.
    std::optional<std::string> text(const toml::table& t, const std::string& prefix, const char* key,
                                    bool required) const {
        const toml::node* n = t.get(key);
        if (!n) {
            if (required) fail(t.source(), prefix + key, "missing");
            return std::nullopt;
        }
        if (!n->is_string()) fail(n->source(), prefix + key, "must be a string");
        return n->as_string()->get();
    }

    // An 8-bit record field: Windows-1252, at most capacity bytes.
    std::string shorttext(const toml::table& t, const std::string& prefix, const char* key, std::size_t capacity,
                          bool required, bool nonempty = false) const {
        auto value = text(t, prefix, key, required);
        if (!value) return {};
        const toml::source_region& where = t.get(key)->source();
        std::string out;
        if (!cp1252fromutf8(*value, out))
            fail(where, prefix + key, "\"" + *value + "\" holds a character that Windows-1252 cannot represent");
        if (out.size() > capacity)
            fail(where, prefix + key,
                 std::to_string(out.size()) + " bytes, at most " + std::to_string(capacity) + " fit");
        if ((required || nonempty) && out.empty()) fail(where, prefix + key, "must not be empty");
        return out;
    }

    // A UTF-16 array field: at most 1023 units.
    std::u16string widetext(const toml::table& t, const std::string& prefix, const char* key, bool required,
                            bool backslash) const {
        auto value = text(t, prefix, key, required);
        if (!value) return {};
        const toml::source_region& where = t.get(key)->source();
        std::u16string out;
        if (!utf16fromutf8(*value, out)) fail(where, prefix + key, "not valid UTF-8");
        if (out.size() > utf16arraylength - 1)
            fail(where, prefix + key, std::to_string(out.size()) + " UTF-16 units, at most 1023 fit");
        if (backslash && (out.empty() || out[0] != u'\\'))
            fail(where, prefix + key, "must begin with a backslash, as in \"\\\\" + *value + "\"");
        return out;
    }

    fs::path resolve(const std::string& p) const {
        fs::path path(p);
        return path.is_absolute() ? path : base_ / path;
    }

    // An existing regular file named by t[key].
    std::optional<fs::path> existingfile(const toml::table& t, const std::string& prefix, const char* key) const {
        auto value = text(t, prefix, key, false);
        if (!value) return std::nullopt;
        fs::path path = resolve(*value);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) fail(t.get(key)->source(), prefix + key, path.string() + ": no such file");
        return path;
    }

    const toml::table* subtable(const toml::table& t, const std::string& prefix, const char* key) const {
        const toml::node* n = t.get(key);
        if (!n) return nullptr;
        if (!n->is_table()) fail(n->source(), prefix + key, "must be a table");
        return n->as_table();
    }

    // An array of tables, with at most limit members when limit > 0.
    std::vector<const toml::table*> tables(const toml::table& t, const std::string& prefix, const char* key,
                                           std::size_t limit, const char* what) const {
        std::vector<const toml::table*> out;
        const toml::node* n = t.get(key);
        if (!n) return out;
        if (!n->is_array_of_tables()) fail(n->source(), prefix + key, "must be an array of tables ([[...]])");
        for (const auto& member : *n->as_array()) out.push_back(member.as_table());
        if (limit > 0 && out.size() > limit) {
            const toml::source_region& where = out[limit]->source();
            fail(where, prefix + key,
                 std::to_string(out.size()) + " " + what + ", at most " + std::to_string(limit) + " are allowed");
        }
        return out;
    }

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

    void product(const toml::table& t, const std::string& name, bool isbundle, tsetupconfig& c,
                 std::uint8_t selector, std::vector<tpackentry>& entries) const {
        const std::string p = name + ".";
        if (isbundle)
            allowonly(t, p, {"exename", "productname", "version", "price", "startmenufolder", "defaultfolder",
                             "settingsfolder", "webpage", "services", "shortcuts", "association", "files",
                             "selector"});
        else
            allowonly(t, p, {"exename", "productname", "version", "price", "startmenufolder", "defaultfolder",
                             "settingsfolder", "webpage", "services", "shortcuts", "association", "files"});
        initconfig(c);
        c.exename.assign(shorttext(t, p, "exename", 255, true));
        c.productname.assign(shorttext(t, p, "productname", 255, true));
        c.version.assign(shorttext(t, p, "version", 64, false));
        c.price.assign(shorttext(t, p, "price", 255, false));
        c.webpage.assign(shorttext(t, p, "webpage", 255, false));
        c.settingsfolder.assign(shorttext(t, p, "settingsfolder", 255, false));
        setarraytext(c.startmenufolder, widetext(t, p, "startmenufolder", true, true));
        setarraytext(c.defaultfolder, widetext(t, p, "defaultfolder", true, true));

        auto services = tables(t, p, "services", maxservices, "services");
        for (std::size_t i = 0; i < services.size(); ++i) {
            const std::string q = p + "services[" + std::to_string(i) + "].";
            allowonly(*services[i], q, {"file", "name"});
            c.services[i].assign(shorttext(*services[i], q, "file", 255, true));
            c.servicenames[i].assign(shorttext(*services[i], q, "name", 255, true));
        }
        auto shortcuts = tables(t, p, "shortcuts", maxshortcuts, "shortcuts");
        for (std::size_t i = 0; i < shortcuts.size(); ++i) {
            const std::string q = p + "shortcuts[" + std::to_string(i) + "].";
            allowonly(*shortcuts[i], q, {"file", "caption"});
            c.shortcutfiles[i].assign(shorttext(*shortcuts[i], q, "file", 255, true));
            c.shortcutcaptions[i].assign(shorttext(*shortcuts[i], q, "caption", 255, true));
        }
        if (const toml::table* a = subtable(t, p, "association")) {
            const std::string q = p + "association.";
            allowonly(*a, q, {"ext", "progid", "desc", "exe"});
            c.assocext.assign(shorttext(*a, q, "ext", 255, true));
            c.assocprogid.assign(shorttext(*a, q, "progid", 255, true));
            c.assocdesc.assign(shorttext(*a, q, "desc", 255, false));
            std::string exe = a->get("exe") ? shorttext(*a, q, "exe", 255, false, true) : c.exename.str();
            bool known = upper(exe) == upper(c.exename.str());
            for (const auto& s : c.shortcutfiles) known = known || (s.length > 0 && upper(exe) == upper(s.str()));
            if (!known)
                fail(a->get("exe")->source(), q + "exe", "must be the exename or one of the shortcut files");
            c.assocexe.assign(exe);
        }

        auto sources = tables(t, p, "files", 0, "sources");
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const toml::table* f = sources[i];
            const std::string q = p + "files[" + std::to_string(i) + "].";
            allowonly(*f, q, {"source", "folder", "name", "attributes", "absfolder"});
            tsourcespec spec;
            spec.source = resolve(*text(*f, q, "source", true));
            std::u16string folder = widetext(*f, q, "folder", false, false);
            std::string why = splitrelfolder(folder, tnamerules::windows, spec.folder);
            if (!why.empty()) fail(f->get("folder")->source(), q + "folder", why);
            if (f->get("name")) {
                spec.name = widetext(*f, q, "name", false, false);
                why = checkfilename(*spec.name, tnamerules::windows);
                if (!why.empty()) fail(f->get("name")->source(), q + "name", why);
            }
            if (const toml::node* n = f->get("attributes")) spec.attributes = attributes(*n, q + "attributes");
            spec.absfolder = widetext(*f, q, "absfolder", false, false);
            if (!spec.absfolder.empty()) {
                why = checkabsolutefolder(spec.absfolder, tnamerules::windows);
                if (!why.empty()) fail(f->get("absfolder")->source(), q + "absfolder", why);
            }
            try {
                addsourcefiles(spec, selector, entries);
            } catch (const std::runtime_error& e) {
                fail(f->get("source")->source(), q + "source", e.what());
            }
        }
    }

    std::string license(const toml::table& t) const {
        auto path = existingfile(t, "", "license");
        std::ifstream in(*path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const toml::source_region& where = t.get("license")->source();
        if (!in.eof() && in.fail()) fail(where, "license", path->string() + ": cannot read");
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        if (bytes.find('\0') != std::string::npos)
            fail(where, "license", path->string() + ": holds a zero byte, where the installer would cut the text");
        std::string text;
        if (!cp1252fromutf8(bytes, text))
            fail(where, "license", path->string() + ": not UTF-8 text that Windows-1252 can represent");
        std::string crlf;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
            crlf += text[i];
        }
        return crlf;
    }

    void parse(const toml::table& root, tdescription& out) const {
        allowonly(root, "", {"stub", "output", "license", "title", "compress", "product", "bundle"});
        // The stub is checked when it is used: --stub may replace it.
        if (auto stub = text(root, "", "stub", false)) {
            const toml::source_region& where = root.get("stub")->source();
            out.stub = resolve(*stub).string();
            out.stubwhere = file_ + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
        }
        if (auto o = text(root, "", "output", false)) out.output = resolve(*o).string();
        if (root.get("license")) out.image.license = license(root);
        out.image.options.title = widetext(root, "", "title", false, false);
        if (const toml::node* n = root.get("compress")) {
            if (!n->is_boolean()) fail(n->source(), "compress", "must be true or false");
            out.image.options.compress = n->as_boolean()->get();
        }

        const toml::table* main = subtable(root, "", "product");
        if (!main) fail(root.source(), "product", "missing: a description needs a [product] table");
        const toml::table* bundle = subtable(root, "", "bundle");
        std::uint8_t selector = 0;
        if (bundle) {
            selector = 1;
            if (const toml::node* n = bundle->get("selector")) {
                if (!n->is_integer() || n->as_integer()->get() < 1 || n->as_integer()->get() > 255)
                    fail(n->source(), "bundle.selector", "must be a number from 1 to 255");
                selector = static_cast<std::uint8_t>(n->as_integer()->get());
            }
        }
        product(*main, "product", false, out.image.config, 0, out.image.entries);
        out.image.config.hasbundle = selector;
        if (bundle) {
            tsetupconfig b;
            product(*bundle, "bundle", true, b, selector, out.image.entries);
            b.hasbundle = selector;
            out.image.bundleconfig = b;
        }
        checkentries(out);
    }

    // Two files on one install path (Windows compares without case) would
    // overwrite each other; a program named in the record that is not among
    // the files is most likely a typing error.
    void checkentries(tdescription& out) const {
        for (std::uint8_t selector : {std::uint8_t{0}, out.image.config.hasbundle}) {
            std::set<std::string> seen;
            for (const auto& e : out.image.entries) {
                if (e.selector != selector) continue;
                std::string path = upper(utf8fromutf16(e.relfolder + u"\\" + e.filename));
                if (!seen.insert(path).second)
                    throw tdescriptionerror(file_ + ": " + e.sourcepath + ": a second file for install path " +
                                            utf8fromutf16(e.relfolder + u"\\" + e.filename));
            }
            const tsetupconfig& c = selector == 0 ? out.image.config : *out.image.bundleconfig;
            auto warnmissing = [&](const std::string& what, const std::string& name) {
                std::string wanted = upper("\\" + name);
                for (auto& ch : wanted)
                    if (ch == '/') ch = '\\';
                if (!seen.count(upper(utf8fromcp1252(wanted))))
                    out.warnings.push_back(what + " \"" + utf8fromcp1252(name) + "\" is not among the files of " +
                                           (selector == 0 ? "product" : "bundle"));
            };
            warnmissing("exename", c.exename.str());
            for (const auto& s : c.services)
                if (s.length > 0) warnmissing("service", s.str());
            if (selector == 0 && !out.image.bundleconfig) break;
        }
    }

private:
    std::string file_;
    fs::path base_;
};

}  // namespace

bool loaddescription(const std::string& path, tdescription& out, std::string& error) {
    out = tdescription{};
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = path + ": no such description file";
        return false;
    }
    fs::path base = fs::absolute(path, ec).parent_path();
    try {
        toml::table root = toml::parse_file(path);
        tparser(path, base).parse(root, out);
    } catch (const toml::parse_error& e) {
        error = path + ":" + std::to_string(e.source().begin.line) + ":" + std::to_string(e.source().begin.column) +
                ": " + std::string(e.description());
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace wren
