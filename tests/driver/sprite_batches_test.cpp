// The sprite list drawn through the built driver module, as a program draws it (the library binds the
// module for a Direct3D 8 display mode): sprites that share an image one after the other in display order go
// to the device as one draw, and show as each drawn in turn; a scaled sprite's image is sent to the device
// once, not at every frame it is drawn unchanged.
#include "plugin/display_driver.h"
#include "support/app_window_scene.h"
#include "vtrs2/app_context.h"
#include "vtrs2/app_window.h"
#include "vtrs2/banks.h"
#include "vtrs2/driver_testing.h"
#include "vtrs2/sprite_drawing.h"
#include "vtrs2/sprite_window.h"
#include "vtrs2/sprites.h"
#include "vtrs2/surface.h"
#include "vtrs2/surface_prototypes.h"
#include "win32/d3d8_testing.h"
#include "win32/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace win32;

constexpr int Width = 160, Height = 120;
constexpr int Side = 8;
constexpr int ImageCount = 4;
constexpr COLORREF Ground = RGB(20, 90, 160);
// The display-mode code that binds the Direct3D 8 driver, at 32 bits.
constexpr int Direct3D8Mode = 0x98;

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return AppWindowProcW(w, m, wp, lp);
}

// Image i: a diagonal of the transparent colour (black) over a colour of its own, so that both what a sprite
// covers and what it leaves show.
std::vector<BYTE> ImagePixels(int i) {
    std::vector<BYTE> pixels(Side * Side * 4, 0);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            if (x == y) continue;
            BYTE* p = &pixels[static_cast<std::size_t>((y * Side + x) * 4)];
            p[0] = static_cast<BYTE>(40 + 50 * i), p[1] = static_cast<BYTE>(x * 30),
            p[2] = static_cast<BYTE>(200 - y * 20);
        }
    return pixels;
}

// A window of the library whose work surface is a screen of the driver module, and images in its banks.
class DriverSprites : public ::testing::Test {
protected:
    void SetUp() override {
        SetDisplayDriverFolder(u"" VTR_BIN_DIR);
        context = CreateAppContext(nullptr, nullptr);
        SetAppDisplayMode(context, Direct3D8Mode);
        window =
            test_support::CreateMainAppWindow(context, u"DriverSprites", Proc, Width, Height, u"sprites");
        ASSERT_NE(window, nullptr);
        cSurface* prototype = nullptr;
        GetSurfacePrototype(&prototype, 32, PublicTypeScreen, DriverKindDirect3D8);
        ASSERT_NE(prototype, nullptr) << "the driver module did not bind";
        surface = NewSurface();
        ASSERT_TRUE(surface->Create(Width, Height, prototype));
        ASSERT_TRUE(AttachWindowSurface(window, surface));
        ControlAppWindow(window, 1, 0, 200);
        for (int i = 0; i < ImageCount; ++i) {
            const std::vector<BYTE> pixels = ImagePixels(i);
            images.push_back(AddImage(context->banks, 8, Side, Side, 0, 0, 0, 0, 0, 0, pixels.data(),
                                      pixels.size(), nullptr));
            ASSERT_NE(images.back(), 0u);
        }
        display_driver::DriverInfo info{};
        info.size = display_driver::DriverInfoSize;
        Work().GetDriverInfo(&info);
        device = static_cast<IDirect3DDevice8*>(info.device);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        DestroyAppContext(context);
        SetDisplayDriverFolder(nullptr);
    }

    cSurfaceImplementation& Work() { return *GetWindowSurface(window, 0)->GetImplementation(); }
    SpriteWindow* Sprites() { return window->sprites; }
    // One displayed frame, as the program's loop draws it; the draws and uploads it took.
    struct Counts {
        unsigned draws, uploads;
    };
    Counts Frame() {
        const unsigned draws = win32::testing::DrawCallCount(device);
        const unsigned uploads = win32::testing::TextureUploadCount(device);
        Work().BeginDraw(1, Ground);
        EraseSprites(Sprites());
        CommitSpriteChanges(Sprites());
        DrawSprites(Sprites());
        Work().EndDraw();
        return {win32::testing::DrawCallCount(device) - draws,
                win32::testing::TextureUploadCount(device) - uploads};
    }
    std::vector<D3DCOLOR> Shown() { return win32::testing::ReadBackBuffer(device, nullptr, nullptr); }

    AppContext* context = nullptr;
    AppWindow* window = nullptr;
    cSurface* surface = nullptr;
    IDirect3DDevice8* device = nullptr;
    std::vector<DWORD> images;
};

TEST_F(DriverSprites, HundredSpritesOverFourImagesAreFourDrawsAndShowAsDrawnOneByOne) {
    struct Placed {
        int x, y, image;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < 100; ++i) // runs of 25 sprites of one image, overlapping their neighbours
        placed.push_back({(i * 13) % (Width - 4) - 2, (i * 7) % (Height - 4) - 2, i / 25});
    for (const Placed& p : placed)
        ASSERT_NE(CreateSprite(Sprites(), p.x, p.y, images[static_cast<std::size_t>(p.image)], 0, 0, 0,
                               SpriteShown, 0),
                  nullptr);
    // Display order is the order they were made in: four runs, four texture changes.
    int changes = 0, index = 0;
    DWORD last = 0;
    for (Sprite* s = Sprites()->sprites->first; s; s = s->next, ++index) {
        ASSERT_EQ(s->image, images[static_cast<std::size_t>(placed[static_cast<std::size_t>(index)].image)]);
        changes += index == 0 || s->image != last;
        last = s->image;
    }
    ASSERT_EQ(changes, ImageCount);

    const Counts counts = Frame();
    EXPECT_LE(counts.draws, static_cast<unsigned>(ImageCount + 2));

    // The naive reference: the ground, then each sprite's non-transparent pixels in display order.
    std::vector<D3DCOLOR> expected(Width * Height, 0xFF000000u | (GetRValue(Ground) << 16) |
                                                       (GetGValue(Ground) << 8) | GetBValue(Ground));
    for (const Placed& p : placed) {
        const std::vector<BYTE> pixels = ImagePixels(p.image);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const int tx = p.x + x, ty = p.y + y;
                const BYTE* s = &pixels[static_cast<std::size_t>((y * Side + x) * 4)];
                if (tx < 0 || ty < 0 || tx >= Width || ty >= Height || (s[0] == 0 && s[1] == 0 && s[2] == 0))
                    continue;
                expected[static_cast<std::size_t>(ty * Width + tx)] =
                    0xFF000000u | (DWORD{s[2]} << 16) | (DWORD{s[1]} << 8) | s[0];
            }
    }
    const std::vector<D3DCOLOR> shown = Shown();
    ASSERT_EQ(shown.size(), expected.size());
    int wrong = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if ((shown[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF) && ++wrong <= 5)
            ADD_FAILURE() << "pixel (" << i % Width << ", " << i / Width << "): 0x" << std::hex << shown[i]
                          << ", expected 0x" << expected[i];
    EXPECT_EQ(wrong, 0);
}

// Through a driver the device scales a sprite from its image's texture, sent once.
TEST_F(DriverSprites, AScaledSpriteIsSentOnceAndScaledByTheDevice) {
    Sprite* sprite = CreateSprite(Sprites(), 30, 20, images[1], 0, 0, 0, SpriteShown, 0);
    ASSERT_NE(sprite, nullptr);
    SetSpriteScale(Sprites(), sprite, 3.0f, 2.0f, 0);
    EXPECT_GT(Frame().uploads, 0u);
    // Moved, not changed: nothing is sent again.
    ModifySprite(Sprites(), sprite, 34, 22, images[1]);
    const Counts second = Frame();
    EXPECT_EQ(second.uploads, 0u);
    EXPECT_GE(second.draws, 1u);
    // Its pixel (2, 1) covers 3 x 2 pixels from (40, 24).
    const std::vector<BYTE> pixels = ImagePixels(1);
    const BYTE* s = &pixels[static_cast<std::size_t>((1 * Side + 2) * 4)];
    const D3DCOLOR colour = (DWORD{s[2]} << 16) | (DWORD{s[1]} << 8) | s[0];
    std::vector<D3DCOLOR> shown = Shown();
    for (int y = 24; y < 26; ++y)
        for (int x = 40; x < 43; ++x)
            EXPECT_EQ(shown[static_cast<std::size_t>(y * Width + x)] & 0xFFFFFF, colour) << x << ", " << y;
    // Another scale is the device's work too.
    SetSpriteScale(Sprites(), sprite, 2.0f, 2.0f, 0);
    EXPECT_EQ(Frame().uploads, 0u);
    shown = Shown();
    for (int y = 24; y < 26; ++y)
        for (int x = 38; x < 40; ++x)
            EXPECT_EQ(shown[static_cast<std::size_t>(y * Width + x)] & 0xFFFFFF, colour) << x << ", " << y;
}

} // namespace
