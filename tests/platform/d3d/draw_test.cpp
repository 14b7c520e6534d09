// Drawing through the device: pre-transformed vertices, the render and stage-0 states, textures with
// locks, resets of the default pool. Every picture is checked against a reference worked out here.
#include "device_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d_test;

namespace {

// The back buffer is 16 x 12 and the quad covers columns 2 to 9 and rows 3 to 8, which is exactly
// the texture's 8 x 6. Each covered pixel therefore samples one texel whole, and the reference can
// look the texel up as Texel(x - Quad.left, y - Quad.top) with no filtering to model.
constexpr UINT W = 16, H = 12;
constexpr D3DCOLOR Ground = 0xFF204060;
constexpr RECT Quad{2, 3, 10, 9}; // 8 x 6, the texture's size
constexpr UINT TexW = 8, TexH = 6;

// The fields follow the order of the vertex format: position with rhw, then diffuse, then one pair
// of texture coordinates.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
// The draws pass sizeof(Vertex) as the stride, so this size must equal the format's 4 floats, one
// DWORD and 2 floats, which is 28 bytes.
static_assert(sizeof(Vertex) == 28);
// Pre-transformed positions (rhw) make x and y pixel coordinates of the back buffer, so no
// transform or viewport state is needed.
constexpr DWORD VertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x144

// Corners go clockwise from top-left, so a triangle fan of two primitives (0,1,2) and (0,2,3)
// covers the rectangle. The texture coordinates run from 0 to 1 across it, stretching the whole
// texture over the rectangle.
std::array<Vertex, 4> QuadVertices(const RECT& r, D3DCOLOR diffuse) {
    const auto l = static_cast<float>(r.left), t = static_cast<float>(r.top),
               rr = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    return {Vertex{l, t, 0, 1, diffuse, 0, 0}, Vertex{rr, t, 0, 1, diffuse, 1, 0},
            Vertex{rr, b, 0, 1, diffuse, 1, 1}, Vertex{l, b, 0, 1, diffuse, 0, 1}};
}

// Every channel stays within a byte for x < 8 and y < 6: red peaks at 220, green at 205, blue at
// 180 and alpha at 0xE0. Alpha is never opaque, so blended cases see translucent texels. For
// example, Texel(1, 2) has alpha 0x80, red 40, green 85 and blue 45.
D3DCOLOR Texel(UINT x, UINT y) {
    return (0x40 + y * 0x20) << 24 | (x * 30 + 10) << 16 | (y * 40 + 5) << 8 | ((x + y) * 15);
}

// The shift picks the channel: 24 is alpha, 16 red, 8 green and 0 blue.
int Ch(D3DCOLOR c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// Clamping makes sums saturate the way additive blending does. In AddOneOne, Ground's green 0x40
// plus 0xF0 is 0x130, which packs as 0xFF.
D3DCOLOR Pack(int a, int r, int g, int b) {
    auto c = [](int v) { return static_cast<D3DCOLOR>(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// What a covered pixel becomes, from the source colour the stage makes and the destination.
using Reference = std::function<D3DCOLOR(D3DCOLOR texel, D3DCOLOR destination)>;

struct StateCase {
    const char* name;
    // These are set in order before the clear and the draw.
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> renderStates;
    // These are all set on stage 0; any stage state not listed keeps the device's default.
    std::vector<std::pair<D3DTEXTURESTAGESTATETYPE, DWORD>> stageStates;
    // When true, a managed texture of the given format is filled from Texel and bound to stage 0.
    bool textured;
    // This colour is given to all four vertices, so it is constant across the quad.
    D3DCOLOR diffuse;
    Reference reference; // null: nothing is drawn
    int tolerance;       // per channel, for blends and products whose rounding is the rasteriser's
    D3DFORMAT textureFormat = D3DFMT_A8R8G8B8;
};

// gtest uses this to print a parameter in failure messages, rather than dumping the struct's
// bytes.
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr D3DCOLOR HalfRed = 0x80FF2000;
constexpr D3DCOLOR Factor = 0xFF11AA33;

// This is the reference for SRCALPHA and INVSRCALPHA in 8-bit integers, rounded with +127 before
// dividing by 255; alpha is blended with the same factors. For HalfRed over Ground, red is
// (255*128 + 32*127 + 127) / 255 = 144. The rasteriser may differ by one, hence a tolerance of 1
// in those cases.
D3DCOLOR Blend(D3DCOLOR s, D3DCOLOR d) {
    const int a = Ch(s, 24);
    auto mix = [&](int shift) { return (Ch(s, shift) * a + Ch(d, shift) * (255 - a) + 127) / 255; };
    return Pack((Ch(s, 24) * a + Ch(d, 24) * (255 - a) + 127) / 255, mix(16), mix(8), mix(0));
}

// Each channel's product is scaled back to 0..255 with rounding. For example, 0xFF times 0x80
// gives (32640 + 127) / 255 = 128.
D3DCOLOR Modulate(D3DCOLOR a, D3DCOLOR b) {
    auto m = [&](int shift) { return (Ch(a, shift) * Ch(b, shift) + 127) / 255; };
    return Pack(m(24), m(16), m(8), m(0));
}

// This returns a function-local static, so the cases are built once and outlive the parameter
// generator. The arrays above are only read while the static is built, and the references capture
// nothing, so no case points at them afterwards.
const std::vector<StateCase>& StateCases() {
    using RS = std::pair<D3DRENDERSTATETYPE, DWORD>;
    using TS = std::pair<D3DTEXTURESTAGESTATETYPE, DWORD>;
    const TS selectDiffuse[] = {{D3DTSS_COLOROP, D3DTOP_SELECTARG2}, {D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}};
    const std::vector<TS> diffuseOnly(std::begin(selectDiffuse), std::end(selectDiffuse));
    const RS blendOn[] = {{D3DRS_ALPHABLENDENABLE, TRUE},
                          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}};
    // Each reference gets the texel under the pixel and Ground as the destination. A null
    // reference means the quad must leave every pixel at Ground, as the two rejecting alpha tests
    // expect. In the texture-factor blend, colour comes from the diffuse and alpha from the
    // factor, which gives Blend(0x8010E020, d). The colour mask case writes only the diffuse's
    // green, 0x33. With an X8R8G8B8 texture, alpha reads as 0xFF even though the diffuse is 0.
    static const std::vector<StateCase> cases = {
        {"OpaqueDiffuse",
         {},
         diffuseOnly,
         false,
         0xFF10E020,
         [](D3DCOLOR, D3DCOLOR) { return 0xFF10E020u; },
         0},
        {"SourceAlphaBlend",
         {std::begin(blendOn), std::end(blendOn)},
         diffuseOnly,
         false,
         HalfRed,
         [](D3DCOLOR, D3DCOLOR d) { return Blend(HalfRed, d); },
         1},
        // An opaque source blended by its alpha replaces the destination exactly; a source whose alpha is
        // less than opaque through the texture factor or the texture is blended, and an alpha test that an
        // opaque source fails still rejects it.
        {"OpaqueSourceAlphaBlendIsACopy",
         {std::begin(blendOn), std::end(blendOn)},
         diffuseOnly,
         false,
         0xFF10E020,
         [](D3DCOLOR, D3DCOLOR) { return 0xFF10E020u; },
         0},
        {"TranslucentFactorUnderOpaqueDiffuseBlends",
         {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
          {D3DRS_TEXTUREFACTOR, 0x80112233}},
         {{D3DTSS_COLOROP, D3DTOP_SELECTARG2},
          {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
          {D3DTSS_ALPHAARG1, D3DTA_TFACTOR}},
         false,
         0xFF10E020,
         [](D3DCOLOR, D3DCOLOR d) { return Blend(0x8010E020, d); },
         1},
        {"TranslucentTextureUnderOpaqueDiffuseBlends",
         {std::begin(blendOn), std::end(blendOn)},
         {{D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE}},
         true,
         0xFFFFFFFF,
         [](D3DCOLOR t, D3DCOLOR d) { return Blend(t, d); },
         1},
        {"AlphaTestThatAnOpaqueSourceFailsRejectsIt",
         {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_LESS}, {D3DRS_ALPHAREF, 0x80}},
         diffuseOnly,
         false,
         0xFF10E020,
         nullptr,
         0},
        {"AddOneOne",
         {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}},
         diffuseOnly,
         false,
         0xFF80F010,
         [](D3DCOLOR, D3DCOLOR d) { return Pack(255, Ch(d, 16) + 0x80, Ch(d, 8) + 0xF0, Ch(d, 0) + 0x10); },
         0},
        {"AlphaTestRejectsBelowReference",
         {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHAREF, 0x81}},
         diffuseOnly,
         false,
         HalfRed,
         nullptr,
         0},
        {"AlphaTestPassesAtReference",
         {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHAREF, 0x80}},
         diffuseOnly,
         false,
         HalfRed,
         [](D3DCOLOR, D3DCOLOR) { return HalfRed; },
         0},
        {"ColourMaskKeepsAllButGreen",
         {{D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN}},
         diffuseOnly,
         false,
         0x11223344,
         [](D3DCOLOR, D3DCOLOR d) { return (d & 0xFFFF00FFu) | 0x3300u; },
         0},
        {"TextureSelectedIsAnExactCopy",
         {},
         {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}},
         true,
         0xFF000000,
         [](D3DCOLOR t, D3DCOLOR) { return t; },
         0},
        {"TextureModulatedByDiffuse",
         {},
         {{D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE}},
         true,
         0xC0806040,
         [](D3DCOLOR t, D3DCOLOR) { return Modulate(t, 0xC0806040); },
         1},
        {"TextureFactorSelected",
         {{D3DRS_TEXTUREFACTOR, Factor}},
         {{D3DTSS_COLOROP, D3DTOP_SELECTARG1},
          {D3DTSS_COLORARG1, D3DTA_TFACTOR},
          {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
          {D3DTSS_ALPHAARG1, D3DTA_TFACTOR}},
         true,
         0xFF000000,
         [](D3DCOLOR, D3DCOLOR) { return Factor; },
         0},
        {"OpaqueFormatReadsAlphaAsOne",
         {},
         {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}},
         true,
         0x00000000,
         [](D3DCOLOR t, D3DCOLOR) { return t | 0xFF000000u; },
         0,
         D3DFMT_X8R8G8B8},
        {"DisabledStageGivesDiffuse",
         {},
         {{D3DTSS_COLOROP, D3DTOP_DISABLE}},
         true,
         0xFF3366CC,
         [](D3DCOLOR, D3DCOLOR) { return 0xFF3366CCu; },
         0},
    };
    return cases;
}

// The fixture owns the texture a case creates, so it is released even when an assertion ends the
// test early.
class DrawStates : public DeviceTest, public ::testing::WithParamInterface<StateCase> {
protected:
    // Stage 0 is unbound before the test's reference to the texture is dropped, and the base
    // teardown runs last, after both.
    void TearDown() override {
        if (device) device->SetTexture(0, nullptr);
        if (texture) texture->Release();
        DeviceTest::TearDown();
    }
    IDirect3DTexture8* texture = nullptr;
};

TEST_P(DrawStates, QuadMatchesTheReference) {
    const StateCase& c = GetParam();
    ASSERT_EQ(Create(Windowed(child, W, H)), D3D_OK);
    if (c.textured) {
        // The texture has a single level in the managed pool and takes the case's format.
        ASSERT_EQ(device->CreateTexture(TexW, TexH, 1, 0, c.textureFormat, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Rows are addressed through Pitch, not TexW times 4, because the lock may give a pitch
        // wider than the row.
        for (UINT y = 0; y < TexH; ++y)
            for (UINT x = 0; x < TexW; ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                    Texel(x, y);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    }
    // States are set after the texture is bound and before the clear.
    for (const auto& [state, value] : c.renderStates)
        ASSERT_EQ(device->SetRenderState(state, value), D3D_OK);
    for (const auto& [state, value] : c.stageStates)
        ASSERT_EQ(device->SetTextureStageState(0, state, value), D3D_OK);
    // As in Direct3D 8, passing an FVF code here selects fixed-function processing of that vertex
    // layout.
    ASSERT_EQ(device->SetVertexShader(VertexFormat), D3D_OK);
    // The clear comes after the states, including a colour write mask. The reference still wants
    // Ground on every pixel outside the quad, so Clear must write all channels whatever the mask
    // says.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, Ground, 1.0f, 0), D3D_OK);
    const auto quad = QuadVertices(Quad, c.diffuse);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Two fan primitives consume the four vertices.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<D3DCOLOR> pixels = BackBuffer();
    ASSERT_EQ(pixels.size(), W * H);
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            // The bounds are half-open, matching pixel centres: the quad's right edge at 10 covers
            // columns up to 9.
            const bool inside = static_cast<LONG>(x) >= Quad.left && static_cast<LONG>(x) < Quad.right &&
                                static_cast<LONG>(y) >= Quad.top && static_cast<LONG>(y) < Quad.bottom;
            const D3DCOLOR texel = inside ? Texel(x - Quad.left, y - Quad.top) : 0;
            // Outside the quad, or where nothing is drawn, the pixel must keep the cleared Ground.
            const D3DCOLOR want = inside && c.reference ? c.reference(texel, Ground) : Ground;
            const D3DCOLOR got = pixels[y * W + x];
            // Alpha is compared too, so the blended alpha and the colour mask's untouched alpha
            // are both checked.
            for (int shift : {0, 8, 16, 24})
                ASSERT_LE(std::abs(Ch(got, shift) - Ch(want, shift)), c.tolerance)
                    << std::hex << "at (" << std::dec << x << ", " << y << ") got " << std::hex << got
                    << " want " << want;
        }
}

// The name generator uses each case's name, so names must stay unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DrawStates, ::testing::ValuesIn(StateCases()),
                         [](const ::testing::TestParamInfo<StateCase>& info) {
                             return std::string(info.param.name);
                         });

// A horizontal line runs through the centres of its row's pixels, from its first point on; a vertical one
// through its column's.
TEST_F(DeviceTest, LineListDrawsAlongPixelCentres) {
    ASSERT_EQ(Create(Windowed(child, W, H)), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(VertexFormat), D3D_OK);
    // SELECTARG2 takes the stage's second argument, which by default is the diffuse, so the lines
    // show their vertex colour.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, Ground, 1.0f, 0), D3D_OK);
    constexpr D3DCOLOR Ink = 0xFFFFFF00;
    // The first line runs along y = 5 from x = 2 to x = 12; the second runs along x = 14 from y =
    // 1 to y = 9. Integer coordinates land on pixel centres, so each line fills one row or column
    // and does not straddle two. The last point is excluded, so only columns 2 to 11 and rows 1 to
    // 8 are inked.
    const Vertex lines[] = {{2, 5, 0, 1, Ink, 0, 0},
                            {12, 5, 0, 1, Ink, 0, 0},
                            {14, 1, 0, 1, Ink, 0, 0},
                            {14, 9, 0, 1, Ink, 0, 0}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<D3DCOLOR> pixels = BackBuffer();
    auto at = [&](UINT x, UINT y) { return pixels[y * W + x] & 0xFFFFFF; };
    for (UINT x = 2; x < 12; ++x)
        EXPECT_EQ(at(x, 5), Ink & 0xFFFFFF) << x;
    for (UINT y = 1; y < 9; ++y)
        EXPECT_EQ(at(14, y), Ink & 0xFFFFFF) << y;
    for (UINT x = 0; x < 14; ++x) { // the vertical line crosses these rows at 14
        EXPECT_EQ(at(x, 4), Ground & 0xFFFFFF) << x;
        EXPECT_EQ(at(x, 6), Ground & 0xFFFFFF) << x;
    }
    // These are the pixel just before the first line's start and the two neighbours of the
    // vertical line, which must stay unpainted.
    EXPECT_EQ(at(1, 5), Ground & 0xFFFFFF);
    EXPECT_EQ(at(13, 3), Ground & 0xFFFFFF);
    EXPECT_EQ(at(15, 3), Ground & 0xFFFFFF);
    // Both lines come from one DrawPrimitiveUP, so one draw call is counted.
    EXPECT_EQ(win32::testing::DrawCallCount(device), 1u);
}

// With a depth buffer, a quad behind what is drawn stays hidden where they overlap; without depth
// testing it covers it.
TEST_F(DeviceTest, DepthTestHidesWhatIsBehind) {
    // Each pass makes a fresh device with a depth buffer, so the second pass starts from default
    // states.
    for (const bool zEnable : {true, false}) {
        ASSERT_EQ(Create(Windowed(child, W, H, true)), D3D_OK);
        ASSERT_EQ(device->SetVertexShader(VertexFormat), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, zEnable ? TRUE : FALSE), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Ground, 1.0f, 0), D3D_OK);
        // The near quad (z 0.25) is drawn first and the far one (z 0.75) second. At (5, 5) they
        // overlap: with depth testing the near red stays, and without it the later blue covers it.
        // (10, 10) is only under the far quad and (1, 1) only under the near one.
        auto near = QuadVertices(RECT{0, 0, 8, 8}, 0xFFFF0000);
        auto far = QuadVertices(RECT{4, 4, 12, 12}, 0xFF0000FF);
        for (Vertex& v : near)
            v.z = 0.25f;
        for (Vertex& v : far)
            v.z = 0.75f;
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, near.data(), sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, far.data(), sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<D3DCOLOR> pixels = BackBuffer();
        EXPECT_EQ(pixels[5 * W + 5], zEnable ? 0xFFFF0000u : 0xFF0000FFu) << zEnable;
        EXPECT_EQ(pixels[10 * W + 10], 0xFF0000FFu) << zEnable;
        EXPECT_EQ(pixels[1 * W + 1], 0xFFFF0000u) << zEnable;
        // The device is released and nulled so the next pass can create one.
        device->Release();
        device = nullptr;
    }
}

TEST_F(DeviceTest, DrawsAreRefusedOutsideASceneOrInAnotherVertexFormat) {
    ASSERT_EQ(Create(Windowed(child, W, H)), D3D_OK);
    const auto quad = QuadVertices(Quad, 0xFFFFFFFF);
    ASSERT_EQ(device->SetVertexShader(VertexFormat), D3D_OK);
    // This draw is refused because no BeginScene has been called yet.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(Vertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A stride of 20 is shorter than the 28 bytes the format needs.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), 20),
              D3DERR_INVALIDCALL); // stride short
    // A count of zero primitives is refused, as is 9, which is no primitive type.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 0, quad.data(), sizeof(Vertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(9, 2, quad.data(), sizeof(Vertex)), D3DERR_INVALIDCALL);
    // 0x002 is D3DFVF_XYZ, untransformed positions, which these draws refuse.
    constexpr DWORD Untransformed = 0x002 | D3DFVF_DIFFUSE; // x, y, z without rhw
    ASSERT_EQ(device->SetVertexShader(Untransformed), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(Vertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // None of the refused calls counts as a draw.
    EXPECT_EQ(win32::testing::DrawCallCount(device), 0u);
}

TEST_F(DeviceTest, TexturesOutsideTheCapsAreRefused) {
    ASSERT_EQ(Create(Windowed(child)), D3D_OK);
    D3DCAPS8 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    struct Case {
        UINT width, height;
        D3DFORMAT format;
    };
    // The cases are a zero width, a zero height, a width or height one past the caps, and a depth
    // format asked for as a texture.
    const Case cases[] = {{0, 16, D3DFMT_A8R8G8B8},
                          {16, 0, D3DFMT_A8R8G8B8},
                          {caps.MaxTextureWidth + 1, 16, D3DFMT_A8R8G8B8},
                          {16, caps.MaxTextureHeight + 1, D3DFMT_A8R8G8B8},
                          {16, 16, D3DFMT_D16}};
    for (const Case& c : cases) {
        // The pointer starts non-null, so the later check proves the failing call wrote null
        // rather than leaving it untouched.
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(&caps); // must come back null
        EXPECT_EQ(device->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &texture),
                  D3DERR_INVALIDCALL)
            << c.width << " x " << c.height;
        EXPECT_EQ(texture, nullptr);
    }
    // The largest allowed works, and a refused call left the context able to go on.
    IDirect3DTexture8* largest = nullptr;
    // The widest texture the caps allow must still be created; it is made one row high to keep it
    // small.
    ASSERT_EQ(
        device->CreateTexture(caps.MaxTextureWidth, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &largest),
        D3D_OK);
    largest->Release();
    // A clear read back afterwards shows the refused calls left the device working.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackBuffer()[0], 0xFF123456u);
}

// A reset empties what the default pool held; managed textures keep their pixels.
TEST_F(DeviceTest, ResetEmptiesTheDefaultPool) {
    ASSERT_EQ(Create(Windowed(child)), D3D_OK);
    IDirect3DTexture8* pooled[2] = {};
    const D3DPOOL pools[2] = {D3DPOOL_DEFAULT, D3DPOOL_MANAGED};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, pools[i], &pooled[i]), D3D_OK);
        D3DLOCKED_RECT locked{};
        // This locks only the texel at (1, 2), so pBits points straight at it.
        const RECT one{1, 2, 2, 3};
        ASSERT_EQ(pooled[i]->LockRect(0, &locked, &one, 0), D3D_OK);
        *static_cast<D3DCOLOR*>(locked.pBits) = 0xFFABCDEF;
        ASSERT_EQ(pooled[i]->UnlockRect(0), D3D_OK);
    }
    D3DPRESENT_PARAMETERS p = Windowed(child);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    for (int i = 0; i < 2; ++i) {
        D3DLOCKED_RECT locked{};
        // The whole level is locked for reading, and the written texel is found at row 2, column 1
        // through Pitch.
        ASSERT_EQ(pooled[i]->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const D3DCOLOR kept =
            reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(locked.pBits) + 2 * locked.Pitch)[1];
        // After the reset the default-pool texture can still be locked, but its contents read 0;
        // the managed one still holds 0xFFABCDEF.
        EXPECT_EQ(kept, pools[i] == D3DPOOL_DEFAULT ? 0u : 0xFFABCDEFu) << "pool " << pools[i];
        ASSERT_EQ(pooled[i]->UnlockRect(0), D3D_OK);
        pooled[i]->Release();
    }
}

TEST_F(DeviceTest, LocksAreCheckedAndSingle) {
    ASSERT_EQ(Create(Windowed(child)), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    // In the first rectangle, right 5 is past the 4-texel width; in the second, left 3 is past
    // right 1.
    const RECT outside{2, 2, 5, 4}, inverted{3, 1, 1, 3};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &locked, &inverted, 0), D3DERR_INVALIDCALL);
    // The texture has only level 0, and an unlock with no lock held is refused.
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Four A8R8G8B8 texels take 16 bytes, and the pitch shows no padding at this size.
    EXPECT_EQ(locked.Pitch, 16);
    // A second lock while the level is locked is refused; only one lock is held at a time.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    texture->Release();
}

} // namespace
