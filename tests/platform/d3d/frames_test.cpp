// A device keeps the back buffer's frame until the present and draws it again only where it differs from the
// frame before. The rectangles that differ are those of the commands that changed; the pictures are those a
// whole redraw gives, worked out here pixel by pixel; a texture written after a draw read it, and a window
// drawn into by others between presents, each still show what they should.
#include "device_fixture.h"

#include "platform/src/d3d/frame_commands.h"
#include "win32/gdi.h"
#include "win32/window_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d_test;

namespace {

using win32::d3d::FrameCommand;

FrameCommand Clear() {
    FrameCommand c;
    c.kind = FrameCommand::Kind::Clear;
    c.bounds = RECT{0, 0, 100, 100};
    c.flags = D3DCLEAR_TARGET;
    return c;
}

FrameCommand Quad(const RECT& bounds, BYTE shade = 1) {
    FrameCommand c;
    c.kind = FrameCommand::Kind::Draw;
    c.bounds = bounds;
    c.vertices = {shade};
    return c;
}

struct DamageCase {
    const char* name;
    std::vector<FrameCommand> before, now;
    std::vector<RECT> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<DamageCase> DamageCases() {
    const RECT a{10, 10, 20, 20}, b{50, 50, 60, 60}, moved{54, 50, 64, 60};
    FrameCommand readsVersion2 = Quad(a);
    readsVersion2.serial = 7;
    readsVersion2.version = 2;
    FrameCommand readsVersion3 = readsVersion2;
    readsVersion3.version = 3;
    return {
        {"TheSameFrameDiffersNowhere", {Clear(), Quad(a), Quad(b)}, {Clear(), Quad(a), Quad(b)}, {}},
        {"AMovedDrawGivesWhereItWasAndIsJoined",
         {Clear(), Quad(a), Quad(b)},
         {Clear(), Quad(a), Quad(moved)},
         {RECT{50, 50, 64, 60}}},
        {"ADrawOfAnotherColourGivesItsBounds",
         {Clear(), Quad(a), Quad(b)},
         {Clear(), Quad(a, 2), Quad(b)},
         {a}},
        {"ADrawAddedAtTheEndGivesItsBounds", {Clear(), Quad(a)}, {Clear(), Quad(a), Quad(b)}, {b}},
        {"ADrawGoneGivesItsBounds", {Clear(), Quad(a), Quad(b)}, {Clear(), Quad(a)}, {b}},
        {"ATextureWrittenSinceGivesTheBoundsOfItsDraw",
         {Clear(), readsVersion2, Quad(b)},
         {Clear(), readsVersion3, Quad(b)},
         {a}},
    };
}

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsWhereTheCommandsDiffer) {
    const DamageCase& c = GetParam();
    const std::vector<RECT> got =
        win32::d3d::FrameDamage(c.before.data(), c.before.size(), c.now.data(), c.now.size(), 4);
    ASSERT_EQ(got.size(), c.damage.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(EqualRect(&got[i], &c.damage[i]))
            << i << ": " << got[i].left << "," << got[i].top << " - " << got[i].right << "," << got[i].bottom;
}

INSTANTIATE_TEST_SUITE_P(Frames, Damage, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Rectangles that meet become one; beyond the most asked for, the two whose join adds the least area are
// joined, and every rectangle given stays inside one that is kept.
TEST(JoinRects, JoinsWhatMeetsThenTheClosestUntilFewEnoughAreLeft) {
    std::vector<RECT> touching{RECT{0, 0, 10, 10}, RECT{10, 0, 20, 10}};
    win32::d3d::JoinRects(touching, 4);
    ASSERT_EQ(touching.size(), 1u);
    const RECT both{0, 0, 20, 10};
    EXPECT_TRUE(EqualRect(&touching[0], &both));

    const std::vector<RECT> given{RECT{0, 0, 4, 4}, RECT{100, 0, 104, 4}, RECT{0, 100, 4, 104},
                                  RECT{100, 100, 104, 104}, RECT{8, 0, 12, 4}};
    std::vector<RECT> joined = given;
    win32::d3d::JoinRects(joined, 4);
    ASSERT_EQ(joined.size(), 4u);
    // The two near the origin were the closest pair.
    EXPECT_TRUE(std::any_of(joined.begin(), joined.end(),
                            [](const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 12; }));
    for (const RECT& r : given)
        EXPECT_TRUE(std::any_of(joined.begin(), joined.end(), [&](const RECT& j) {
            RECT both{};
            return IntersectRect(&both, &r, &j) && EqualRect(&both, &r);
        }));
}

struct ColourVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
};

constexpr D3DCOLOR Ground = 0xFF204060;
constexpr D3DCOLOR Opaque = 0xFFE0A020;
constexpr D3DCOLOR HalfBlue = 0x802040F0;
constexpr UINT W = 64, H = 48; // the child's client area

int Ch(D3DCOLOR c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

D3DCOLOR Blend(D3DCOLOR s, D3DCOLOR d) {
    const int a = Ch(s, 24);
    const auto mix = [&](int shift) {
        return static_cast<D3DCOLOR>((Ch(s, shift) * a + Ch(d, shift) * (255 - a) + 127) / 255) << shift;
    };
    return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

class Frames : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(Create(Windowed(child)), D3D_OK);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    void Fill(const RECT& r, D3DCOLOR colour) {
        const auto l = static_cast<float>(r.left), t = static_cast<float>(r.top),
                   rr = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
        const ColourVertex quad[4] = {
            {l, t, 0, 1, colour}, {rr, t, 0, 1, colour}, {rr, b, 0, 1, colour}, {l, b, 0, 1, colour}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ColourVertex)), D3D_OK);
    }
    // A frame of the ground, an opaque rectangle and a half-transparent one at `x`, presented.
    void Present(LONG x) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, Ground, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        Fill(RECT{4, 4, 20, 16}, Opaque);
        Fill(RECT{x, 20, x + 10, 30}, HalfBlue);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // The same frame worked out pixel by pixel, against the back buffer and what the window shows.
    void ExpectPicture(LONG x, const char* when) {
        const std::vector<D3DCOLOR> got = BackBuffer();
        ASSERT_EQ(got.size(), W * H);
        for (UINT py = 0; py < H; ++py)
            for (UINT px = 0; px < W; ++px) {
                const auto in = [&](LONG l, LONG t, LONG r, LONG b) {
                    return static_cast<LONG>(px) >= l && static_cast<LONG>(px) < r &&
                           static_cast<LONG>(py) >= t && static_cast<LONG>(py) < b;
                };
                D3DCOLOR want = in(4, 4, 20, 16) ? Opaque : Ground;
                if (in(x, 20, x + 10, 30)) want = Blend(HalfBlue, want);
                const D3DCOLOR pixel = got[py * W + px];
                for (int shift : {0, 8, 16})
                    ASSERT_LE(std::abs(Ch(pixel, shift) - Ch(want, shift)), 1)
                        << when << " at (" << px << ", " << py << ")";
                const COLORREF shown =
                    win32::testing::ReadWindowPixel(child, static_cast<int>(px), static_cast<int>(py));
                ASSERT_EQ(shown, RGB(Ch(pixel, 16), Ch(pixel, 8), Ch(pixel, 0)))
                    << when << ": the window at (" << px << ", " << py << ")";
            }
    }
    std::size_t Redrawn() { return win32::testing::LastRedrawnPixelCount(device); }
};

TEST_F(Frames, AFrameIsDrawnAgainOnlyWhereItChanged) {
    ASSERT_NO_FATAL_FAILURE(Present(30));
    EXPECT_EQ(Redrawn(), W * H) << "a first frame has none to compare with";
    ASSERT_NO_FATAL_FAILURE(ExpectPicture(30, "first"));
    ASSERT_NO_FATAL_FAILURE(Present(30));
    EXPECT_EQ(Redrawn(), 0u) << "the same frame again";
    ASSERT_NO_FATAL_FAILURE(ExpectPicture(30, "the same"));
    ASSERT_NO_FATAL_FAILURE(Present(34));
    // Where the rectangle was and is, and a pixel around for the rasteriser's rounding.
    EXPECT_GT(Redrawn(), 0u);
    EXPECT_LE(Redrawn(), 16u * 12u);
    ASSERT_NO_FATAL_FAILURE(ExpectPicture(34, "moved"));
}

// What the window's other users draw into it between presents is covered again by the next, though the frame
// did not change.
TEST_F(Frames, AWindowDrawnIntoByOthersIsShownWholeAgain) {
    ASSERT_NO_FATAL_FAILURE(Present(30));
    ASSERT_NO_FATAL_FAILURE(Present(30));
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    const RECT scribble{40, 2, 60, 12};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &scribble, brush);
    DeleteObject(brush);
    ReleaseDC(child, dc);
    ASSERT_EQ(win32::testing::ReadWindowPixel(child, 50, 5), RGB(255, 0, 255));
    ASSERT_NO_FATAL_FAILURE(Present(30));
    EXPECT_EQ(Redrawn(), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectPicture(30, "after the window was drawn into"));
}

// A texture written between two draws that read it: the first shows what it held, the second what it holds;
// the frame is drawn whole, and the next two as they compare.
TEST_F(Frames, ATextureWrittenBetweenTwoDrawsShowsToEachAsItWas) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    const auto paint = [&](D3DCOLOR colour) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = colour;
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    };
    struct TexturedVertex {
        float x, y, z, rhw, u, v;
    };
    const auto draw = [&](float x) {
        const TexturedVertex quad[4] = {
            {x, 0, 0, 1, 0, 0}, {x + 4, 0, 0, 1, 1, 0}, {x + 4, 4, 0, 1, 1, 1}, {x, 4, 0, 1, 0, 1}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TexturedVertex)), D3D_OK);
    };
    const auto frame = [&] {
        paint(0xFFFF0000);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, Ground, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        draw(0);
        paint(0xFF00FF00);
        draw(10);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTexture(0, texture);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(frame());
        EXPECT_EQ(Redrawn(), W * H);
        const std::vector<D3DCOLOR> got = BackBuffer();
        ASSERT_EQ(got.size(), W * H);
        EXPECT_EQ(got[1 * W + 1] & 0xFFFFFF, 0xFF0000u) << "frame " << i << ": the first draw";
        EXPECT_EQ(got[1 * W + 11] & 0xFFFFFF, 0x00FF00u) << "frame " << i << ": the second draw";
        EXPECT_EQ(got[1 * W + 30] & 0xFFFFFF, Ground & 0xFFFFFF) << "frame " << i;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

} // namespace
