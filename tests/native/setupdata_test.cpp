// Finding the configuration records from the end of a setup file.
#include <gtest/gtest.h>

#include <cstring>

#include "packer/setupwriter.h"
#include "setupdata/peheader.h"
#include "setupdata/setupdata.h"
#include "testutil.h"

namespace {

using namespace wren;

tsetupimage sampleimage() {
    tsetupimage image;
    image.stub = wrentest::minimalpe(1000);
    initconfig(image.config);
    image.config.exename.assign("Sample.exe");
    image.config.productname.assign("Sample");
    image.entries.push_back({u"", u"a.txt", u"", 0x20, 0, 0, "", {'h', 'i'}});
    return image;
}

std::vector<std::uint8_t> build(const tsetupimage& image) {
    std::string dir = wrentest::tempdir("setupdata");
    std::string error;
    EXPECT_TRUE(writesetupfile(image, dir + "/setup.exe", error)) << error;
    return wrentest::readbytes(dir + "/setup.exe");
}

tloadresult load(const std::vector<std::uint8_t>& bytes, tsetupdata& data) {
    tmemorysource source(bytes.data(), bytes.size());
    return findsetupdata(source, certtableoffset(source), data);
}

TEST(SetupData, UnsignedFileIsFoundAtShiftZero) {
    auto bytes = build(sampleimage());
    tsetupdata data;
    ASSERT_EQ(load(bytes, data), tloadresult::ok);
    EXPECT_EQ(data.shift, 0);
    EXPECT_EQ(data.config.productname.str(), "Sample");
    EXPECT_EQ(data.config.archiveoffset, 1000);
}

TEST(SetupData, ShortFileIsUnreadable) {
    std::vector<std::uint8_t> bytes(12919, 0);
    tsetupdata data;
    EXPECT_EQ(load(bytes, data), tloadresult::unreadable);
    EXPECT_EQ(loadmessage(tloadresult::unreadable, ""), "Unable to read from setup file!");
}

}  // namespace
