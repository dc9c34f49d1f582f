// The command line's options, read from whole command lines as Windows hands
// them to the installer and the uninstaller.
#include <gtest/gtest.h>

#include "mainunit/options.h"

namespace {

// One row per command line: the first word is the program, uninstall selects the uninstaller's
// rules, ok is parseoptions' expected result, and the remaining fields are the expected option
// values; an empty logfile means none was given.
struct toptioncase {
    const char* name;
    const wchar_t* line;
    bool uninstall;
    bool ok;
    bool silent, bundle, purge, help, log;
    const wchar_t* logfile;
    const wchar_t* destination;  // nullptr: none
};

// "folder_takes_the_rest" shows /D= consuming the rest of the line, so "/S" becomes part of the
// folder and silent stays false, while "folder_with_blanks" shows trailing blanks trimmed. The
// failing rows still fix silent: in "unknown_option_silent" /S after the rejected /X is still
// read, and in "folder_missing" /S before the empty /D= is kept.
const toptioncase optioncases[] = {
    {"none", L"\"C:\\x\\setup.exe\"", false, true, false, false, false, false, false, L"", nullptr},
    {"silent", L"setup.exe /S", false, true, true, false, false, false, false, L"", nullptr},
    {"letter_case_ignored", L"setup.exe /s /bundle /Log", false, true, true, true, false, false, true, L"", nullptr},
    {"log_file", L"setup.exe /LOG=C:\\logs\\a.log /S", false, true, true, false, false, false, true,
     L"C:\\logs\\a.log", nullptr},
    {"log_file_quoted", L"setup.exe \"/LOG=C:\\my logs\\a.log\"", false, true, false, false, false, false, true,
     L"C:\\my logs\\a.log", nullptr},
    {"folder_with_blanks", L"\"C:\\a b\\setup.exe\" /S /D=C:\\Program Files\\My Product  ", false, true, true,
     false, false, false, false, L"", L"C:\\Program Files\\My Product"},
    {"folder_quoted", L"setup.exe /S /D=\"C:\\My Product\"", false, true, true, false, false, false, false, L"",
     L"C:\\My Product"},
    {"folder_word_quoted", L"setup.exe /S \"/D=C:\\My Product\"", false, true, true, false, false, false, false,
     L"", L"C:\\My Product"},
    {"folder_takes_the_rest", L"setup.exe /D=C:\\A /S", false, true, false, false, false, false, false, L"",
     L"C:\\A /S"},
    {"help", L"setup.exe /?", false, true, false, false, false, true, false, L"", nullptr},
    {"words_that_are_no_options_are_passed_over", L"setup.exe -UI x.exe", false, true, false, false, false, false,
     false, L"", nullptr},
    {"uninstall_silent_purge", L"C:\\windows\\wrenui.exe -ui wren.exe /S /PURGE", true, true, true, false, true,
     false, false, L"", nullptr},
    {"uninstall_quoted_program", L"wrenui.exe -ui \"My Product.exe\" /s", true, true, true, false, false, false,
     false, L"", nullptr},
    {"unknown_option", L"setup.exe /X", false, false, false, false, false, false, false, L"", nullptr},
    {"unknown_option_silent", L"setup.exe /X /S", false, false, true, false, false, false, false, L"", nullptr},
    {"malformed_silent", L"setup.exe /S=1", false, false, false, false, false, false, false, L"", nullptr},
    {"folder_missing", L"setup.exe /S /D=", false, false, true, false, false, false, false, L"", nullptr},
    {"folder_without_equals", L"setup.exe /D C:\\x", false, false, false, false, false, false, false, L"", nullptr},
    {"log_without_file", L"setup.exe /LOG=", false, false, false, false, false, false, false, L"", nullptr},
    {"purge_to_the_installer", L"setup.exe /PURGE", false, false, false, false, false, false, false, L"", nullptr},
    {"bundle_to_the_uninstaller", L"wrenui.exe -ui a.exe /BUNDLE", true, false, false, false, false, false, false,
     L"", nullptr},
    {"folder_to_the_uninstaller", L"wrenui.exe -ui a.exe /D=C:\\x", true, false, false, false, false, false, false,
     L"", nullptr},
};

class Options : public testing::TestWithParam<toptioncase> {};

TEST_P(Options, AreReadFromTheWholeLine) {
    const toptioncase& c = GetParam();
    wren::toptions options;
    std::wstring error;
    // parseoptions takes the whole line including the program word, together with the uninstaller
    // flag, and fills options; error must be non-empty exactly when it returns false.
    EXPECT_EQ(wren::parseoptions(c.line, c.uninstall, options, error), c.ok);
    EXPECT_EQ(error.empty(), c.ok);
    // silent is compared even when parsing fails, because the rows fix its value in both cases.
    EXPECT_EQ(options.silent, c.silent);
    // When parsing fails, no field other than silent is compared.
    if (!c.ok) return;
    EXPECT_EQ(options.bundle, c.bundle);
    EXPECT_EQ(options.purge, c.purge);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.log, c.log);
    EXPECT_EQ(options.logfile, c.logfile);
    // ASSERT, so the dereference below only runs when both sides agree that a destination is
    // present.
    ASSERT_EQ(options.destination.has_value(), c.destination != nullptr);
    if (c.destination) {
        EXPECT_EQ(*options.destination, c.destination);
    }
}

// The name generator names each instance after the row's name field, so those names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, Options, testing::ValuesIn(optioncases),
                         [](const testing::TestParamInfo<toptioncase>& param) { return std::string(param.param.name); });

TEST(Options, TheUnknownOptionIsNamed) {
    wren::toptions options;
    std::wstring error;
    // The message must quote the rejected word as written, "/Quiet" with its letter case.
    EXPECT_FALSE(wren::parseoptions(L"setup.exe /Quiet", false, options, error));
    EXPECT_NE(error.find(L"/Quiet"), std::wstring::npos);
    const std::wstring usage = wren::usagetext();
    // The usage text only has to contain each option and each listed number somewhere; their
    // meaning is not checked here.
    for (const wchar_t* word : {L"/S", L"/D=FOLDER", L"/BUNDLE", L"/LOG", L"/PURGE", L"/?", L"1602", L"1603",
                                L"1618", L"1620", L"1639"})
        EXPECT_NE(usage.find(word), std::wstring::npos) << "usage lacks " << testing::PrintToString(std::wstring(word));
}

}  // namespace
