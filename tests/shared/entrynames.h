// One table of stored names for every test of the name rules: the tool's
// checks, wrenpack build and verify (native), and the installer's target
// folders and extraction (under Wine) all read these same rows.
#pragma once

namespace entrynames {

struct trow {
    const char16_t* name;
    bool installs;  // the installer writes it, extract and verify accept it
    bool builds;    // wrenpack build stores it (nothing Windows refuses)
};

inline constexpr trow rows[] = {
    {u"a.txt", true, true},
    {u"\u00e9\U0001F426.txt", true, true},
    {u".hidden", true, true},
    {u"name..txt", true, true},
    {u"CONSOLE", true, true},
    {u"COM10", true, true},
    {u"LPT", true, true},
    {u"COM\u2074", true, true},  // superscript four: not a port
    {u"xcon.txt", true, true},
    {u"", false, false},
    {u".", false, false},
    {u"..", false, false},
    {u"...", false, false},
    {u". .", false, false},
    {u" ", false, false},
    {u"a\\b", false, false},
    {u"a/b", false, false},
    {u"..\\up", false, false},
    {u"c:", false, false},
    {u"stream:x", false, false},
    {u"tab\t", false, false},
    {u"CON", false, false},
    {u"con.txt", false, false},
    {u"Nul ", false, false},
    {u"aux .log", false, false},
    {u"prn.x.y", false, false},
    {u"CONIN$", false, false},
    {u"conout$.txt", false, false},
    {u"COM0", false, false},
    {u"com9.txt", false, false},
    {u"LPT0", false, false},
    {u"Lpt9.x.y", false, false},
    {u"COM\u00b9", false, false},
    {u"lpt\u00b2.txt", false, false},
    {u"LPT\u00b3", false, false},
    {u"a<b", true, false},
    {u"a>b", true, false},
    {u"a?", true, false},
    {u"a*", true, false},
    {u"a|b", true, false},
    {u"a\"b", true, false},
    {u"trailing.", true, false},
    {u"trailing ", true, false},
};

// Whether the row's name can stand as one part of a folder ("\sub\NAME"):
// a separator would make it two parts, and an empty part is skipped.
inline bool folderpart(const trow& row) {
    for (const char16_t* c = row.name; *c; ++c)
        if (*c == u'\\' || *c == u'/') return false;
    return row.name[0] != 0;
}

}  // namespace entrynames
