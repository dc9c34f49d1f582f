// Text, path and letter-encoding helpers of the utility unit.
#include <gtest/gtest.h>

#include <windows.h>

#include "cmfunit/strings.h"
#include "support/cmfunit_support.h"

namespace {

using namespace wren;

// True when the system 8-bit code page has one byte per character, so that a
// Chinese character has no representation and becomes its replacement.
bool singlebytecodepage() {
    // A failing GetCPInfo also yields false, so the tests that depend on this skip rather than
    // guess.
    CPINFO info{};
    return GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
}

// One table row: a label printed on failure, the value obtained and the value expected.
template <typename T>
struct tcase {
    const char* what;
    T got;
    T want;
};

TEST(StringHelpers, CopiesFollowOneRule) {
    // Positions are one-based and clamp. wtailfrom(L"abcdef", 3) starts at the third letter and
    // gives "cdef". A count of zero or less gives "". A start below one gives the whole text. A
    // range past the end stops at the end. wmiddle includes both ends (2..4 of "abcdef" is "bcd").
    const tcase<std::wstring> cases[] = {
        {"wleftpart 3", wleftpart(L"abcdef", 3), L"abc"},
        {"wleftpart past end", wleftpart(L"abc", 5), L"abc"},
        {"wleftpart 0", wleftpart(L"abc", 0), L""},
        {"wleftpart negative", wleftpart(L"abc", -1), L""},
        {"wtailfrom 3", wtailfrom(L"abcdef", 3), L"cdef"},
        {"wtailfrom 0", wtailfrom(L"abc", 0), L"abc"},
        {"wtailfrom -5", wtailfrom(L"abc", -5), L"abc"},
        {"wtailfrom past end", wtailfrom(L"abc", 4), L""},
        {"wtailfrom at end", wtailfrom(L"abc", 3), L"c"},
        {"wmiddle 2..4", wmiddle(L"abcdef", 2, 4), L"bcd"},
        {"wmiddle last < first", wmiddle(L"abcdef", 4, 2), L""},
        {"wmiddle single", wmiddle(L"abcdef", 3, 3), L"c"},
        {"wmiddle past end", wmiddle(L"abcdef", 5, 99), L"ef"},
        {"zero units count", wtailfrom(std::wstring(L"a\0b", 3), 2), std::wstring(L"\0b", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // The 8-bit versions follow the same rules as the wide ones.
    const tcase<std::string> narrow[] = {
        {"leftpart past end", leftpart("abc", 5), "abc"},
        {"leftpart 2", leftpart("abc", 2), "ab"},
        {"leftpart negative", leftpart("abc", -2), ""},
        {"tailfrom 0", tailfrom("abc", 0), "abc"},
        {"tailfrom 2", tailfrom("abc", 2), "bc"},
        {"tailfrom past end", tailfrom("abc", 9), ""},
    };
    for (const auto& c : narrow) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringHelpers, PositionsAreOneBased) {
    // A result of 0 means not found, and so does an empty or longer needle. The search is
    // case-sensitive. wposfrom starts at its one-based position: "b" in "abcb" from 3 gives 4,
    // from 1 gives 2. wlastpos counts overlapping hits, so "aa" in "aaa" gives 2.
    const tcase<long long> cases[] = {
        {"wpos hit", wpos(L"cd", L"abcdcd"), 3},
        {"wpos none", wpos(L"x", L"abc"), 0},
        {"wpos empty sub", wpos(L"", L"abc"), 0},
        {"wpos case-sensitive", wpos(L"B", L"abc"), 0},
        {"wpos longer sub", wpos(L"abcd", L"abc"), 0},
        {"wposfrom b in abcb from 3", wposfrom(L"b", L"abcb", 3), 4},
        {"wposfrom from 1", wposfrom(L"b", L"abcb", 1), 2},
        {"wposfrom none behind start", wposfrom(L"a", L"abcb", 2), 0},
        {"wposfrom past end", wposfrom(L"b", L"abcb", 9), 0},
        {"wlastpos aa in aaa", wlastpos(L"aa", L"aaa"), 2},
        {"wlastpos backslash", wlastpos(L"\\", L"C:\\a\\b.txt"), 5},
        {"wlastpos none", wlastpos(L"x", L"abc"), 0},
        {"wlastpos empty sub", wlastpos(L"", L"abc"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringHelpers, PositionSearchSeesTheReplacementCharacter) {
    // On a multibyte code page the Chinese character survives conversion and no "?" appears.
    if (!singlebytecodepage()) GTEST_SKIP() << "the system code page is multibyte";
    // The tail travels through the 8-bit code page: the Chinese character
    // becomes "?" there and is found as one.
    EXPECT_EQ(wposfrom(L"?", L"a\u4E2Db", 1), 2);
    // wpos finds no "?", so only wposfrom and wlastpos search text that has been through the code
    // page.
    EXPECT_EQ(wpos(L"?", L"a\u4E2Db"), 0);
    // Both Chinese characters become "?"; the last one is at position 3.
    EXPECT_EQ(wlastpos(L"?", L"\u4E2Dx\u4E2D"), 3);
}

TEST(StringHelpers, TrimRemovesSpacesThenCarriageReturns) {
    // Spaces go first, then carriage returns. " \r x \r " loses its outer spaces to become "\r x
    // \r", then its returns to become " x ". Line feeds and tabs stay. " \r \r" ends as " ".
    const tcase<std::wstring> cases[] = {
        {"spaces outside returns", trimtext(L" \r x \r "), L" x "},
        {"plain", trimtext(L"  Product  "), L"Product"},
        {"returns only", trimtext(L"\r\rab\r"), L"ab"},
        {"line feed stays", trimtext(L"\nab\t"), L"\nab\t"},
        {"all blank", trimtext(L" \r \r"), L" "},
        {"empty", trimtext(L""), L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringHelpers, LetterEncodingRoundTrips) {
    // Each UTF-16 unit becomes four letters, one per 4-bit digit, high digit first, A meaning 0.
    // 'A' is 0x0041, giving A,A,E,B. The backslash is 0x005C, giving A,A,F,M.
    const tcase<std::string> encoded[] = {
        {"A", encodewide(L"A"), "AAEB"},
        {"backslash", encodewide(L"\\"), "AAFM"},
        {"empty", encodewide(L""), ""},
        {"high unit", encodewide(L"\uFFFF\u1234"), "PPPPBCDE"},
    };
    for (const auto& c : encoded) EXPECT_EQ(c.got, c.want) << c.what;

    // Decoding drops an incomplete group ("AAE" gives ""). It adds each letter's distance from 'A'
    // without masking, so "AAA[" gives 26 = 0x1A and "AAAa" gives 0x20. '@' is -1 and wraps to
    // 0xFFFF.
    const tcase<std::wstring> decoded[] = {
        {"AAEB", decodewide("AAEB"), L"A"},
        {"AAE", decodewide("AAE"), L""},
        {"empty", decodewide(""), L""},
        {"zero unit kept", decodewide("AAAAAAEB"), std::wstring(L"\0A", 2)},
        {"letter outside A..P spills", decodewide("AAA["), std::wstring(1, wchar_t(0x1A))},
        {"lower case spills", decodewide("AAAa"), std::wstring(1, wchar_t(0x20))},
        {"below A wraps", decodewide("AAA@"), std::wstring(1, wchar_t(0xFFFF))},
    };
    for (const auto& c : decoded) EXPECT_EQ(c.got, c.want) << c.what;

    const std::wstring path = L"C:\\Program Files\\\u00c9t\u00e9 \u4E2D\\x.exe";
    // A path with accented and Chinese characters must come back unchanged.
    EXPECT_EQ(decodewide(encodewide(path)), path);
}

TEST(StringHelpers, PathHelpers) {
    const tcase<std::wstring> cases[] = {
        {"addbackslash empty", addbackslash(L""), L""},
        {"addbackslash C:", addbackslash(L"C:"), L"C:\\"},
        {"addbackslash present", addbackslash(L"C:\\"), L"C:\\"},
        {"removebackslash C:\\", removebackslash(L"C:\\"), L"C:"},
        {"removebackslash C:\\\\", removebackslash(L"C:\\\\"), L"C:\\"},
        {"removebackslash empty", removebackslash(L""), L""},
        {"removebackslash none", removebackslash(L"C:\\a"), L"C:\\a"},
        {"extractfolder", extractfolder(L"C:\\a\\b.txt"), L"C:\\a\\"},
        {"extractfolder bare name", extractfolder(L"b.txt"), L""},
        {"extractfolder folder", extractfolder(L"C:\\a\\"), L"C:\\a\\"},
        {"cleanfilename", cleanfilename(L"a/b:c?d"), L"abcd"},
        {"cleanfilename all", cleanfilename(L"\\/:*?\"<>|x"), L"x"},
        {"cleanfilename keeps blanks", cleanfilename(L" My App "), L" My App "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringHelpers, CleanFileNameGoesThroughTheCodePage) {
    if (!singlebytecodepage()) GTEST_SKIP() << "the system code page is multibyte";
    // In "a?b" the "?" stands for the converted Chinese character, while the typed "?" is removed.
    EXPECT_EQ(cleanfilename(L"a\u4E2D?b"), L"a?b");
}

TEST(StringHelpers, WideToArrayStoresAtMost520Units) {
    char16_t array[1024];
    // The '#' fill shows any unit written past the terminator.
    std::fill(std::begin(array), std::end(array), u'#');
    widetoarray(array, std::wstring(600, L'x'));
    // 600 units are cut to 520, and the terminator lands at index 520, so a target needs room for
    // 521 units.
    EXPECT_EQ(array[519], u'x');
    EXPECT_EQ(array[520], 0);
    EXPECT_EQ(array[521], u'#');

    widetoarray(array, L"\\Group");
    EXPECT_EQ(std::u16string(array), u"\\Group");
}

TEST(StringHelpers, CodePageConversions) {
    EXPECT_EQ(toansi(L"abc"), "abc");
    EXPECT_EQ(fromansi("abc"), L"abc");
    // The embedded zero survives, so the conversion goes by length and not by terminator.
    EXPECT_EQ(toansi(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
    if (singlebytecodepage()) {
        EXPECT_EQ(toansi(L"\u4E2D"), "?");
    }
}

// Upper-casing and the wildcard match run on the wide and the 8-bit path.
class CaseHelpers : public ::testing::TestWithParam<bool> {
protected:
    // Both version flags follow the parameter: true takes the wide path, false the 8-bit one.
    cmfunittest::tforcedversion version{GetParam(), GetParam()};
};

TEST_P(CaseHelpers, UpperText) {
    EXPECT_EQ(uppertext(L"abc Def 1"), L"ABC DEF 1");
    EXPECT_EQ(uppertext(L""), L"");
    // The wide run keeps the Chinese character; the 8-bit run turns it into "?".
    if (singlebytecodepage()) {
        // The 8-bit path loses what the code page cannot hold.
        EXPECT_EQ(uppertext(L"a\u4E2D"), GetParam() ? L"A\u4E2D" : L"A?");
    }
}

TEST_P(CaseHelpers, MatchWildcard) {
    // The table pins matchwildcard's exact answers. Case is ignored (*.exe matches setup.EXE), and
    // the match must cover the whole text (abc rejects abcd). It also records edge cases: "*"
    // rejects empty text, while "a*" accepts "a" and "ab*b" accepts "ab".
    struct {
        const wchar_t* pattern;
        const wchar_t* text;
        bool want;
    } const cases[] = {
        {L"Name (*", L"name (2)", true},
        {L"Name (*", L"the name (2)", false},
        {L"abc", L"ABC", true},
        {L"abc", L"abcd", false},
        {L"", L"", true},
        {L"", L"x", false},
        {L"*", L"", false},
        {L"*", L"x", true},
        {L"a*", L"a", true},
        {L"*a*a*", L"xa", false},
        {L"*a*a*", L"xaya", true},
        {L"ab*b", L"ab", true},
        {L"ab*cd", L"abXcd", true},
        {L"ab*cd", L"abXce", false},
        {L"**x", L"yyx", true},
        {L"a*b*c", L"aXbYc", true},
        {L"a*b*c", L"aXcYb", false},
        {L"*.exe", L"setup.EXE", true},
        {L"x*", L"yx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchwildcard(c.pattern, c.text), c.want) << "pattern '" << toansi(c.pattern) << "' text '"
                                                             << toansi(c.text) << "'";
}

// The suffix names each run "wide" or "ansi".
INSTANTIATE_TEST_SUITE_P(Paths, CaseHelpers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "wide" : "ansi"; });

}  // namespace
