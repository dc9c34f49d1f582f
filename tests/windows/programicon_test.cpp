// The installer's icon as Windows loads it from the built program: both
// sizes, drawn with their soft edges over any background.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "support/engine_probe.h"

namespace {

// The icon drawn over one background colour, pixel by pixel (0x00RRGGBB).
struct tdrawing {
    int size = 0;
    std::uint32_t pixels[32 * 32] = {};
    std::uint32_t at(int x, int y) const { return pixels[y * size + x]; }
};

bool draw(HICON icon, int size, std::uint32_t background, tdrawing& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    bool drawn = false;
    if (dc && bitmap && bits) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        auto* pixels = static_cast<std::uint32_t*>(bits);
        for (int i = 0; i < size * size; ++i) pixels[i] = background;
        drawn = DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL) != FALSE;
        GdiFlush();
        out.size = size;
        for (int i = 0; i < size * size; ++i) out.pixels[i] = pixels[i] & 0xFFFFFF;
        SelectObject(dc, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return drawn;
}

class ProgramIcon : public testing::TestWithParam<int> {};

TEST_P(ProgramIcon, LoadsAndDrawsWithSoftEdges) {
    const int size = GetParam();
    const std::wstring program = enginetest::builtfile("setup/wrenlow.exe");
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "the built installer is missing (WREN_BUILD_DIR)";
    auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << "the program's icon does not load at " << size << " pixels";

    ICONINFO parts{};
    ASSERT_TRUE(GetIconInfo(icon, &parts));
    BITMAP colour{};
    ASSERT_NE(parts.hbmColor, nullptr);
    GetObjectW(parts.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);

    tdrawing onwhite, onblack;
    ASSERT_TRUE(draw(icon, size, 0xFFFFFF, onwhite));
    ASSERT_TRUE(draw(icon, size, 0x000000, onblack));
    DestroyIcon(icon);
    FreeLibrary(module);

    // The tile's rounded corners let the background through (all of it at
    // 32 pixels, most of it at 16); its inside is the same on both; its
    // edges blend (an icon without its alpha channel would have none).
    for (int corner : {0, size - 1}) {
        EXPECT_GE(onwhite.at(corner, corner) & 0xFF, 0xF0u) << "corner " << corner;
        EXPECT_LE(onblack.at(corner, corner) & 0xFF, 0x10u) << "corner " << corner;
    }
    EXPECT_EQ(onwhite.at(size / 2, size / 2), onblack.at(size / 2, size / 2));
    int opaque = 0, blended = 0;
    for (int i = 0; i < size * size; ++i) {
        const std::uint32_t white = onwhite.pixels[i], black = onblack.pixels[i];
        if (white == black && white != 0xFFFFFF && white != 0) ++opaque;
        if (white != black && white != 0xFFFFFF && black != 0) ++blended;
    }
    EXPECT_GT(opaque, size * size * 3 / 4);
    EXPECT_GT(blended, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgramIcon, testing::Values(32, 16));

}  // namespace
