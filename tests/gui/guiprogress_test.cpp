// The progress bar during an installation through the wizard: sampled from
// outside while a product of many chunks is extracted, it never goes back,
// moves during the extraction and reads 100 once the finish page is shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "guisupport.h"

using namespace guitest;
using guidriver::twizard;

namespace {

constexpr int filecount = 12;
constexpr std::size_t filesize = 2 << 20;  // 32 chunks each

}  // namespace

TEST(GuiProgress, TheBarRisesDuringTheExtractionAndReads100AtTheFinish) {
    std::wstring work = workdir(L"progress");
    std::wstring destination = L"C:\\wrengui\\progress";
    removetree(destination);
    std::wstring setup = buildsetup(work, bulkimage(product("Wrenlow Progress", "1.0", "guiprogress.exe", u"\\Wrenlow Progress"), filecount, filesize));
    ASSERT_FALSE(setup.empty());

    twizard wizard;
    ASSERT_TRUE(opendestination(wizard, setup));
    ASSERT_TRUE(wizard.type(formid::installpath, destination));
    ASSERT_TRUE(wizard.click(formid::next));

    // Every position read until the finish page is on screen.
    std::vector<int> positions;
    std::string page;
    const DWORD start = GetTickCount();
    do {
        positions.push_back(wizard.progress(formid::installprogress));
        page = activepage(wizard);
    } while (page != "finish" && wizard.running() && GetTickCount() - start < 120000);
    ASSERT_EQ(page, "finish");
    EXPECT_EQ(wizard.progress(formid::installprogress), 100);

    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "the bar went back";
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](int p) { return p > 0 && p < 90; }))
        << "the bar never moved during the extraction (" << positions.size() << " readings)";
    EXPECT_LE(positions.back(), 100);

    ASSERT_TRUE(wizard.click(formid::launch));
    ASSERT_TRUE(wizard.waitfor([&] { return !wizard.checked(formid::launch); }));
    ASSERT_TRUE(wizard.click(formid::finish));
    EXPECT_TRUE(wizard.waitexit());
    removetree(destination);
}
