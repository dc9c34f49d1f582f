// The bundle offer on the welcome page: the texts of every later page follow
// the chosen product, and only the chosen product's entries are installed.
#include <gtest/gtest.h>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

// One row per instantiation; name becomes the test's name and part of its work and destination
// folders, so each name must be unique and usable as a gtest name.
struct tbundlecase {
    const char* name;
    const char* mainproduct;
    const char* bundleproduct;
    bool choosebundle;
    bool glent;  // the Plenwick note shows and the link moves below it
    bool split;  // the welcome title is too wide for one line
};

// The first case pairs a long product name, which splits the welcome title and shows the note,
// with choosing the bundle; the second pairs a short name with keeping the main product.
const tbundlecase bundlecases[] = {
    {"glent_long_name_bundle_chosen", "Glentmoor Professional Backup Suite", "Quill Bundle", true, true, true},
    {"main_product_chosen", "Harbor Notes", "Harbor Notes Plus", false, false, false},
};

// Copies the string's characters as they are into file content, without a terminating zero.
std::vector<std::uint8_t> bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

class GuiBundle : public testing::TestWithParam<tbundlecase> {};

TEST_P(GuiBundle, LaterTextsAndFilesFollowTheChoice) {
    const tbundlecase& c = GetParam();
    std::wstring work = workdir(L"bundle_" + widen(c.name));
    std::wstring destination = L"C:\\wrengui\\bundle_" + widen(c.name);
    // Clears leftovers of an earlier run so the file checks at the end see only this run's
    // install.
    removetree(destination);
    const std::wstring mainname = widen(c.mainproduct);
    const std::wstring bundlename = widen(c.bundleproduct);
    const std::wstring chosen = c.choosebundle ? bundlename : mainname;

    wren::tsetupimage image;
    image.config = product(c.mainproduct, "3.0", "guimain.exe", u"\\Main Product Folder");
    // Setting hasbundle on the main config makes the welcome page offer the bundle.
    image.config.hasbundle = 1;
    wren::tsetupconfig bundle = product(c.bundleproduct, "1.2", "guibundle.exe", u"\\Bundle Product Folder");
    bundle.hasbundle = 2;  // the selector of the bundle's entries
    bundle.webpage.assign("bundle.html");
    image.bundleconfig = bundle;
    // Entries with selector 0 belong to the main product and those with 2 to the bundle; the final
    // checks expect exactly one of the two groups installed.
    image.entries.push_back(entry(u"", u"guimain.exe", bytes("main program"), 0));
    image.entries.push_back(entry(u"", u"main.txt", bytes("main text"), 0));
    image.entries.push_back(entry(u"", u"guibundle.exe", bytes("bundle program"), 2));
    image.entries.push_back(entry(u"\\extra", u"bundle.txt", bytes("bundle text"), 2));
    std::wstring setup = buildsetup(work, image);
    ASSERT_FALSE(setup.empty());

    twizard wizard;
    ASSERT_TRUE(wizard.start(setup, L""));
    ASSERT_TRUE(wizard.waitform());
    // The window can appear before its texts are set, so the checks wait for the product caption.
    ASSERT_TRUE(wizard.waitfor([&] { return wizard.caption() == mainname + L" Installer - Wrenlow"; }));
    // When the title is split, the first label ends in an ellipsis and the second carries the
    // rest.
    if (c.split) {
        EXPECT_EQ(wizard.text(formid::welcometitle), L"Welcome to the...");
        EXPECT_EQ(wizard.text(formid::welcometitle2), mainname + L" installer!");
    } else {
        EXPECT_EQ(wizard.text(formid::welcometitle), L"Welcome to the " + mainname + L" installer!");
        EXPECT_EQ(wizard.text(formid::welcometitle2), L"");
    }
    EXPECT_TRUE(wizard.visible(formid::installnormalradio));
    EXPECT_TRUE(wizard.visible(formid::installbundleradio));
    EXPECT_EQ(wizard.text(formid::installnormalradio), L"Install " + mainname);
    EXPECT_EQ(wizard.text(formid::installbundleradio), L"Install " + bundlename);
    EXPECT_TRUE(wizard.checked(formid::installnormalradio));
    EXPECT_FALSE(wizard.checked(formid::installbundleradio));
    EXPECT_TRUE(wizard.visible(formid::bundlelink));
    EXPECT_EQ(wizard.text(formid::bundlelink), L"For more information about " + bundlename + L" click here");
    EXPECT_EQ(wizard.visible(formid::glentorbundle), c.glent);
    // Read even when the note is hidden; it is only used when glent is set.
    RECT note = wizard.bounds(formid::glentorbundle);
    // Bounds are relative to the parent: with the note shown the link starts at the note's bottom,
    // otherwise at 192.
    EXPECT_EQ(wizard.bounds(formid::bundlelink).top, c.glent ? note.bottom : 192);
    wizard.snapshot(c.glent ? L"install-1-welcome-bundle-glent" : L"install-1-welcome-bundle");

    // Choose one product, look at the destination page, come back and
    // choose the other, then settle on the product of this case.
    auto choose = [&](bool takebundle) {
        // Waits for the radio to show checked before the next step reads the later pages.
        ASSERT_TRUE(wizard.click(takebundle ? formid::installbundleradio : formid::installnormalradio));
        ASSERT_TRUE(wizard.waitfor([&] { return wizard.checked(takebundle ? formid::installbundleradio
                                                                          : formid::installnormalradio); }));
    };
    // Goes to the destination page and checks that its label, default path and hint name the
    // product, the path being the Program Files folder plus the product's folder.
    auto forward = [&](const std::wstring& name, const std::wstring& folder) {
        ASSERT_TRUE(wizard.click(formid::next));
        ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "destination"; }));
        EXPECT_EQ(wizard.text(formid::installpathlabel), L"Install " + name + L" to:");
        EXPECT_EQ(wizard.text(formid::installpath), L"C:\\Program Files" + folder);
        EXPECT_EQ(wizard.text(formid::clicknext2), L"Click 'Next' to begin installing " + name + L".");
    };
    // Takes the other product first, so the second pass proves the texts changed after Back; with
    // choosebundle false, the bundle's name and folder show first.
    choose(!c.choosebundle);
    forward(c.choosebundle ? mainname : bundlename,
            c.choosebundle ? L"\\Main Product Folder" : L"\\Bundle Product Folder");
    ASSERT_TRUE(wizard.click(formid::back));
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "welcome"; }));
    EXPECT_EQ(buttons(wizard), "DEEH");
    choose(c.choosebundle);
    forward(chosen, c.choosebundle ? L"\\Bundle Product Folder" : L"\\Main Product Folder");

    // Replaces the default path so the files land in the folder removed at the end.
    ASSERT_TRUE(wizard.type(formid::installpath, destination));
    ASSERT_TRUE(wizard.click(formid::next));
    // Installing can take long, so this wait allows two minutes.
    ASSERT_TRUE(wizard.waitfor([&] { return activepage(wizard) == "finish"; }, 120000));
    EXPECT_EQ(buttons(wizard), "DHDE");
    EXPECT_EQ(wizard.text(formid::installinglabel), L"Installing " + chosen + L"...");
    EXPECT_EQ(wizard.text(formid::finishlabel), chosen + L" was successfully installed on your computer.");
    EXPECT_EQ(wizard.text(formid::launch), L"Run " + chosen + L".");
    ASSERT_TRUE(wizard.click(formid::launch));
    // The launch box starts checked; it must read unchecked before Finish is clicked.
    ASSERT_TRUE(wizard.waitfor([&] { return !wizard.checked(formid::launch); }));
    ASSERT_TRUE(wizard.click(formid::finish));
    ASSERT_TRUE(wizard.waitexit());

    // Choosing the bundle installs guibundle.exe and extra\bundle.txt and neither main file;
    // keeping the main product gives the reverse.
    EXPECT_EQ(fileexists(destination + L"\\guibundle.exe"), c.choosebundle);
    EXPECT_EQ(fileexists(destination + L"\\extra\\bundle.txt"), c.choosebundle);
    EXPECT_EQ(fileexists(destination + L"\\guimain.exe"), !c.choosebundle);
    EXPECT_EQ(fileexists(destination + L"\\main.txt"), !c.choosebundle);
    removetree(destination);
}

// The generator names each test by its case's name field.
INSTANTIATE_TEST_SUITE_P(Choices, GuiBundle, testing::ValuesIn(bundlecases),
                         [](const testing::TestParamInfo<tbundlecase>& param) { return std::string(param.param.name); });

}  // namespace
