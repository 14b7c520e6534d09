/*
 * Tests the layer's GDI emulation directly: device-independent bitmaps in several pixel formats,
 * blits between them, shapes, pens, brushes and fill rules, coordinate mapping and palettes.
 * Through the WindowTest fixture it also checks how drawing into child windows lands in the
 * top-level window's backing bitmap and what is presented to the SDL window. Most tests build a
 * Dib, draw through its memory DC with the Win32 call under test, then read the result back as raw
 * bytes through its bits pointer or as colours through GetPixel. A Dib made with a negative height
 * is top-down, so memory row y is picture row y, which keeps the expected coordinates simple.
 */
#include "recorder.h"

#include <cstring>

using namespace windows_test;

namespace {

// Owns a DIB section and a memory DC with that bitmap selected, so a test can draw with GDI calls
// and also inspect the pixel memory directly through bits and stride.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    BYTE* bits = nullptr;
    int stride = 0;
    // A negative height asks for a top-down bitmap. Compression BI_BITFIELDS needs masks; palette
    // fills the colour table for 8-bit bitmaps.
    Dib(int width, int height, int bpp, DWORD compression = BI_RGB, const DWORD* masks = nullptr,
        const RGBQUAD* palette = nullptr) {
        // The header is followed by room for 256 colour slots because a BITMAPINFO carries its
        // bit-field masks or its colour table directly after the header.
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD colors[256];
        } info{};
        info.h.biSize = sizeof(BITMAPINFOHEADER);
        info.h.biWidth = width;
        info.h.biHeight = height;
        info.h.biPlanes = 1;
        info.h.biBitCount = static_cast<WORD>(bpp);
        info.h.biCompression = compression;
        // With BI_BITFIELDS the three masks occupy the first three colour slots. A palette copied
        // afterwards would overwrite them, so a caller passes one or the other.
        if (masks) std::memcpy(info.colors, masks, 3 * sizeof(DWORD));
        if (palette) std::memcpy(info.colors, palette, 256 * sizeof(RGBQUAD));
        void* p = nullptr;
        bitmap =
            CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
        // Stays null when CreateDIBSection refuses the header, which the format test checks before
        // touching the memory.
        bits = static_cast<BYTE*>(p);
        // Each DIB row is padded to a whole number of 32-bit words. For example, width 3 at 24 bpp
        // gives (72 + 31) / 32 = 3 words, 12 bytes; width 3 at 16 bpp gives 2 words, 8 bytes.
        stride = ((width * bpp + 31) / 32) * 4;
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
    }
    // The DC goes first because the bitmap is still selected into it.
    ~Dib() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

// One pixel format under test: bpp, compression and masks describe the bitmap, topDown picks its
// row order, and bytes is what colour must look like in memory at that format.
struct FormatCase {
    int bpp;
    DWORD compression;
    DWORD masks[3];
    bool topDown;
    COLORREF colour;
    std::vector<BYTE> bytes; // how the colour is stored
};

class DibFormat : public ::testing::TestWithParam<FormatCase> {};

// Writes one pixel at (1, 0) and checks both the raw bytes at the computed address and that
// GetPixel maps them back to the same colour.
TEST_P(DibFormat, PixelLandsInTheRightRowWithTheFormatsBytes) {
    const FormatCase& c = GetParam();
    // A bottom-up bitmap is stored with its last row first.
    Dib target(3, c.topDown ? -2 : 2, c.bpp, c.compression,
               c.compression == BI_BITFIELDS ? c.masks : nullptr);
    ASSERT_NE(target.bits, nullptr);
    SetPixel(target.dc, 1, 0, c.colour);
    // Picture row 0 of a 2-row bottom-up bitmap is memory row 1.
    const int row = c.topDown ? 0 : 1;
    // bpp / 8 is both the byte width of one pixel and, since x is 1, the byte offset of that pixel
    // within its row.
    const BYTE* p = target.bits + row * target.stride + (c.bpp / 8);
    EXPECT_EQ(std::vector<BYTE>(p, p + c.bpp / 8), c.bytes);
    EXPECT_EQ(GetPixel(target.dc, 1, 0), c.colour);
}

// The 16-bit BI_RGB case uses the 5-5-5 layout: pure red is 0x1F << 10 = 0x7C00, stored
// little-endian as 00 7C. With 5-6-5 masks pure green is 0x3F << 5 = 0x07E0, stored as E0 07; with
// 5-5-5 masks pure blue is 0x001F. 32- and 24-bit pixels are stored blue, green, red.
INSTANTIATE_TEST_SUITE_P(
    Formats, DibFormat,
    ::testing::Values(
        FormatCase{32, BI_RGB, {}, true, RGB(0x12, 0x34, 0x56), {0x56, 0x34, 0x12, 0x00}},
        FormatCase{32, BI_RGB, {}, false, RGB(0x12, 0x34, 0x56), {0x56, 0x34, 0x12, 0x00}},
        FormatCase{24, BI_RGB, {}, false, RGB(0xAA, 0xBB, 0xCC), {0xCC, 0xBB, 0xAA}},
        FormatCase{16, BI_RGB, {}, true, RGB(0xFF, 0x00, 0x00), {0x00, 0x7C}},
        FormatCase{16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, false, RGB(0x00, 0xFF, 0x00), {0xE0, 0x07}},
        FormatCase{16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, true, RGB(0x00, 0x00, 0xFF), {0x1F, 0x00}}));

// Proves 8-bit pixels hold table indexes rather than colours: changing a table entry changes what
// GetPixel reports without touching the pixel bytes.
TEST(Dib, EightBitPixelsAreIndexesIntoTheColourTable) {
    RGBQUAD palette[256]{};
    // RGBQUAD is blue, green, red, reserved, so entry 7 is RGB(0x10, 0x20, 0x30), the brush colour
    // below. All other entries are black.
    palette[7] = RGBQUAD{0x30, 0x20, 0x10, 0};
    Dib dib(4, -4, 8, BI_RGB, nullptr, palette);
    RECT r{0, 0, 2, 2};
    HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
    FillRect(dib.dc, &r, brush);
    DeleteObject(brush);
    // Width 4 at 8 bpp gives a 4-byte stride, so bits[stride + 1] is pixel (1, 1). bits[2] is (2,
    // 0), just outside the exclusive right edge of r.
    EXPECT_EQ(dib.bits[0], 7);
    EXPECT_EQ(dib.bits[dib.stride + 1], 7);
    EXPECT_EQ(dib.bits[2], 0);
    RGBQUAD grey{0x80, 0x80, 0x80, 0};
    EXPECT_EQ(SetDIBColorTable(dib.dc, 7, 1, &grey), 1u);
    EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(0x80, 0x80, 0x80));
}

// Each refused header must return a null bitmap.
TEST(Dib, MalformedHeadersAreRefused) {
    BITMAPINFO info{};
    // A 12-bit depth is not a DIB format.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 12, BI_RGB, 0, 0, 0, 0, 0};
    // bits is primed with a non-null value so the check below proves the call wrote null on
    // failure.
    void* bits = &info;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // 100000 x 100000 pixels at 4 bytes each would need about 40 GB.
    info.bmiHeader.biWidth = 100000;
    info.bmiHeader.biHeight = 100000;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << "too large";
}

// The source is a 2 x 2 bottom-up 5-6-5 bitmap and the destination a 4 x 4 top-down 32-bit one.
// The 3 x 3 copy asks for more than the source holds, so only the 2 x 2 overlap lands at (1,
// 1)..(2, 2).
TEST(Blit, CopyConvertsBetweenFormatsAndClipsToTheSource) {
    const DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
    Dib src(2, 2, 16, BI_BITFIELDS, masks565);
    Dib dst(4, -4, 32);
    SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(src.dc, 1, 1, RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 3, 3, src.dc, 0, 0, SRCCOPY));
    // Full red survives the 5-bit round trip only if the 5-bit value is widened back to 255, not
    // to 248.
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dst.dc, 2, 2), RGB(0, 0, 255));
    // Destination (3, 3) maps to source (2, 2), past the 2 x 2 source.
    EXPECT_EQ(GetPixel(dst.dc, 3, 3), RGB(0, 0, 0)) << "outside the source nothing is copied";
}

// A 2 x 1 source stretched to 4 x 2 doubles every pixel in both directions. Destination (1, 1)
// maps to source (0, 0) and destination (2, 0) to source (1, 0).
TEST(Blit, StretchScalesByWholePixelsAndMirrorsOnANegativeExtent) {
    Dib src(2, -1, 32);
    Dib dst(4, -2, 32);
    SetPixel(src.dc, 0, 0, RGB(10, 0, 0));
    SetPixel(src.dc, 1, 0, RGB(20, 0, 0));
    StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(10, 0, 0));
    EXPECT_EQ(GetPixel(dst.dc, 2, 0), RGB(20, 0, 0));
    // Starting at x 3 with width -4 runs the destination leftwards over x 3..0. Source pixel 0
    // lands on x 3 and source pixel 1 on x 0, a mirror image.
    StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(20, 0, 0));
    EXPECT_EQ(GetPixel(dst.dc, 3, 0), RGB(10, 0, 0));
}

// The rectangle (1, 1)-(5, 5) has its outline at columns and rows 1 and 4 and its brush fill at
// 2..3.
TEST(Shapes, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    Dib dib(6, -6, 32);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ oldPen = SelectObject(dib.dc, pen);
    HGDIOBJ oldBrush = SelectObject(dib.dc, brush);
    Rectangle(dib.dc, 1, 1, 5, 5);
    EXPECT_EQ(GetPixel(dib.dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dib.dc, 2, 2), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dib.dc, 5, 5), RGB(0, 0, 0)) << "right and bottom are exclusive";
    // A pen selected into a DC cannot be deleted; once the old objects are selected back, both
    // deletions succeed.
    EXPECT_FALSE(DeleteObject(pen)) << "still selected";
    SelectObject(dib.dc, oldPen);
    SelectObject(dib.dc, oldBrush);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
}

// Fills with a known colour, so a second focus rectangle must leave every pixel exactly as it was,
// which only holds if the focus rectangle is drawn in an invertible way.
TEST(Shapes, FocusRectangleDrawnTwiceRestoresThePicture) {
    Dib dib(8, -8, 32);
    RECT all{0, 0, 8, 8};
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(dib.dc, &all, brush);
    RECT r{1, 1, 7, 7};
    DrawFocusRect(dib.dc, &r);
    EXPECT_NE(GetPixel(dib.dc, 1, 1), RGB(1, 2, 3));
    DrawFocusRect(dib.dc, &r);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(GetPixel(dib.dc, x, y), RGB(1, 2, 3));
    DeleteObject(brush);
}

// The polyline covers (0, 0)..(3, 0) and (4, 0)..(4, 2) but not its final point (4, 3).
TEST(Shapes, PolylineAndLineToLeaveTheEndPointOut) {
    Dib dib(8, -8, 32);
    SelectObject(dib.dc, GetStockObject(WHITE_PEN));
    POINT points[] = {{0, 0}, {4, 0}, {4, 3}};
    Polyline(dib.dc, points, 3);
    EXPECT_EQ(GetPixel(dib.dc, 3, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dib.dc, 4, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dib.dc, 4, 3), RGB(0, 0, 0));
    // The XOR line runs over pixels the white polyline already drew, so the result shows the
    // raster operation is applied, not a plain overwrite.
    SetROP2(dib.dc, R2_XORPEN);
    MoveToEx(dib.dc, 0, 0, nullptr);
    LineTo(dib.dc, 2, 0);
    EXPECT_EQ(GetPixel(dib.dc, 1, 0), RGB(0, 0, 0)) << "XOR with white on white gives black";
}

// A polygon that goes round its middle twice: the alternate rule leaves the middle out, winding fills it.
TEST(Shapes, WindingFillsWhatTheAlternateRuleLeavesOut) {
    Dib dib(12, -12, 32);
    SelectObject(dib.dc, GetStockObject(NULL_PEN));
    SelectObject(dib.dc, GetStockObject(WHITE_BRUSH));
    // A square traced round twice, the second time inside the first, both the same way round.
    const POINT points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                            {3, 3}, {7, 3},  {7, 7},   {3, 7},  {3, 3}};
    // A new DC starts with the alternate rule.
    EXPECT_EQ(GetPolyFillMode(dib.dc), ALTERNATE);
    Polygon(dib.dc, points, 10);
    // (1, 5) lies inside the outer square only, so it is filled under either rule.
    EXPECT_EQ(GetPixel(dib.dc, 1, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dib.dc, 5, 5), RGB(0, 0, 0)) << "inside both: crossed twice";
    // SetPolyFillMode returns the previous mode.
    EXPECT_EQ(SetPolyFillMode(dib.dc, WINDING), ALTERNATE);
    Polygon(dib.dc, points, 10);
    EXPECT_EQ(GetPixel(dib.dc, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dib.dc, 10, 5), RGB(0, 0, 0)) << "right edge exclusive";
    // 7 is no fill mode, so the call returns 0 and leaves WINDING in place.
    EXPECT_EQ(SetPolyFillMode(dib.dc, 7), 0);
    EXPECT_EQ(GetPolyFillMode(dib.dc), WINDING);
}

// Backward-diagonal hatching: lines rising to the right, 8 pixels apart, the gaps in the background colour
// or left alone when the background is transparent.
TEST(Shapes, HatchedBrushDrawsRisingLinesOverTheBackground) {
    // Hatch style 0 is refused; only HS_BDIAGONAL creates a brush here.
    EXPECT_EQ(CreateHatchBrush(0, RGB(1, 2, 3)), nullptr) << "only the backward diagonal";
    Dib dib(16, -16, 32);
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(255, 0, 0));
    ASSERT_NE(hatch, nullptr);
    SetBkColor(dib.dc, RGB(0, 0, 255));
    const RECT all{0, 0, 16, 16};
    FillRect(dib.dc, &all, hatch);
    // Each of the 16 rows must hold exactly two red pixels, 8 apart, giving 32 in all; every other
    // pixel must be the blue background.
    int lines = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const COLORREF c = GetPixel(dib.dc, x, y);
            ASSERT_TRUE(c == RGB(255, 0, 0) || c == RGB(0, 0, 255));
            if (c == RGB(255, 0, 0)) {
                ++lines;
                // The upper-right neighbour of a line pixel is on the same line, so the lines rise
                // to the right.
                if (x + 1 < 16 && y > 0) {
                    ASSERT_EQ(GetPixel(dib.dc, x + 1, y - 1), c) << "rises to the right";
                }
                if (x + 8 < 16) {
                    ASSERT_EQ(GetPixel(dib.dc, x + 8, y), c) << "8 apart";
                }
                // The column test wraps with % 16 so the last column is checked against column 0
                // too.
                ASSERT_NE(GetPixel(dib.dc, (x + 1) % 16, y), c) << "one pixel wide";
            }
        }
    EXPECT_EQ(lines, 16 * 2);
    // A rectangle without a pen, over green, on a transparent background: the gaps stay green.
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dib.dc, &all, green);
    SetBkMode(dib.dc, TRANSPARENT);
    SelectObject(dib.dc, GetStockObject(NULL_PEN));
    HGDIOBJ old = SelectObject(dib.dc, hatch);
    // With no pen a Rectangle fills one pixel short of its right and bottom edges, so 17 is needed
    // to cover all 16 columns and rows.
    Rectangle(dib.dc, 0, 0, 17, 17);
    int red = 0, kept = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            (GetPixel(dib.dc, x, y) == RGB(255, 0, 0) ? red : kept) += 1;
    // Only the 32 line pixels change; with TRANSPARENT the 224 gap pixels keep the green fill.
    EXPECT_EQ(red, 32);
    EXPECT_EQ(kept, 256 - 32);
    SelectObject(dib.dc, old);
    DeleteObject(hatch);
    DeleteObject(green);
}

// Each channel becomes 255 minus itself: 0x12, 0x34, 0x56 turn into 0xED, 0xCB, 0xA9, and black
// turns white.
TEST(Shapes, InvertRectInvertsEachPixelOnceAndTwiceRestores) {
    Dib dib(6, -6, 32);
    SetPixel(dib.dc, 2, 2, RGB(0x12, 0x34, 0x56));
    const RECT r{1, 1, 4, 4};
    EXPECT_TRUE(InvertRect(dib.dc, &r));
    EXPECT_EQ(GetPixel(dib.dc, 2, 2), RGB(0xED, 0xCB, 0xA9));
    EXPECT_EQ(GetPixel(dib.dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dib.dc, 4, 4), RGB(0, 0, 0)) << "right and bottom are exclusive";
    InvertRect(dib.dc, &r);
    EXPECT_EQ(GetPixel(dib.dc, 2, 2), RGB(0x12, 0x34, 0x56));
}

TEST(Shapes, DottedPenDrawsThreeAndSkipsThree) {
    Dib dib(16, -2, 32);
    HPEN dots = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dib.dc, dots);
    MoveToEx(dib.dc, 0, 0, nullptr);
    LineTo(dib.dc, 14, 0);
    std::string seen;
    for (int x = 0; x < 15; ++x)
        seen += GetPixel(dib.dc, x, 0) ? '#' : '.';
    EXPECT_EQ(seen, "###...###...##.");
    SelectObject(dib.dc, old);
    DeleteObject(dots);
}

// LPtoDP subtracts the window origin: (10, -5) becomes (0, 0) and (12, 0) becomes (2, 5). With a
// null DC it fails.
TEST(Shapes, LogicalPointsMoveByTheWindowOrigin) {
    Dib dib(4, -4, 32);
    SetWindowOrgEx(dib.dc, 10, -5, nullptr);
    POINT points[] = {{10, -5}, {12, 0}};
    EXPECT_TRUE(LPtoDP(dib.dc, points, 2));
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[0].y, 0);
    EXPECT_EQ(points[1].x, 2);
    EXPECT_EQ(points[1].y, 5);
    EXPECT_FALSE(LPtoDP(nullptr, points, 2));
}

// The child sits at (30, 40), 52 x 22 with a one-pixel border, so its client area runs from (31,
// 41) to (80, 60) in the top-level bitmap. The oversized fill must clip to exactly that area.
TEST_F(WindowTest, ChildDrawingLandsInsideTheChildOfTheTopLevelBitmap) {
    HWND child = Child(30, 40, 52, 22, WS_BORDER);
    Pump();
    HDC dc = GetDC(child);
    RECT big{-10, -10, 500, 500};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &big, red);
    ReleaseDC(child, dc);
    DeleteObject(red);
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 31, 41), RGB(255, 0, 0));
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 80, 60), RGB(255, 0, 0));
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 30, 40), RGB(0, 0, 0)) << "the border is not client";
    // (81, 61) is the border's bottom-right corner: 30 + 52 - 1 and 40 + 22 - 1.
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 81, 61), RGB(0, 0, 0));
    EXPECT_EQ(win32::testing::ReadWindowPixel(child, 0, 0), RGB(255, 0, 0));
    // Drawing lands in the backing bitmap at once but reaches the SDL window only after the
    // message pump presents it.
    Pump();
    EXPECT_EQ(win32::testing::ReadPresentedPixel(top, 31, 41), RGB(255, 0, 0))
        << "presented to the SDL window";
    EXPECT_EQ(win32::testing::ReadPresentedPixel(top, 10, 10), RGB(0, 0, 0));
}

// The parent clips out its child, so the gray fill stops at the child's 20 x 20 rectangle and the
// white the child drew first stays.
TEST_F(WindowTest, ParentThatClipsChildrenDoesNotDrawOverThem) {
    HWND parent = Child(0, 0, 100, 100, WS_CLIPCHILDREN);
    HWND child = CreateWindowExW(0, u"Recorder", nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent,
                                 nullptr, nullptr, nullptr);
    HDC childDc = GetDC(child);
    RECT all{0, 0, 100, 100};
    FillRect(childDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(child, childDc);
    HDC dc = GetDC(parent);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    RECT box;
    // The parent's visible area is its client rectangle minus the child, which no single rectangle
    // describes.
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    ReleaseDC(parent, dc);
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 15, 15), RGB(255, 255, 255));
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 5, 15), RGB(128, 128, 128));
}

// A window moved in its top-level window carries its children with it: each paints again where it now shows,
// however deep, though the windows above it clip their children out of their own paint. The windows paint
// only their class brush, so the pixels say who painted.
TEST_F(WindowTest, AMovedWindowsChildrenPaintAgainWhereTheyNowShow) {
    // Registers a class that paints nothing but its background brush, so the pixel colour tells
    // which window painted.
    const auto brushClass = [](const char16_t* name, int stockBrush) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(stockBrush));
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
    };
    brushClass(u"WhiteBack", WHITE_BRUSH);
    brushClass(u"GreyBack", GRAY_BRUSH);
    // Before the move the white middle window covers (10, 10)..(49, 49) and its gray child (15,
    // 15)..(24, 24) in top-level coordinates.
    HWND carrier = Child(0, 0, 100, 100, WS_CLIPCHILDREN, u"PlainRecorder");
    HWND middle = CreateWindowExW(0, u"WhiteBack", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10,
                                  40, 40, carrier, nullptr, nullptr, nullptr);
    CreateWindowExW(0, u"GreyBack", nullptr, WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, middle, nullptr, nullptr,
                    nullptr);
    Pump();
    ASSERT_EQ(win32::testing::ReadWindowPixel(top, 12, 12), RGB(255, 255, 255));
    ASSERT_EQ(win32::testing::ReadWindowPixel(top, 17, 17), RGB(128, 128, 128));
    // Moving the carrier to (60, 50) moves the middle window to (70, 60) and the gray window to
    // (75, 65). The checks sample just inside each at the new place.
    SetWindowPos(carrier, nullptr, 60, 50, 100, 100, SWP_NOZORDER | SWP_NOSIZE);
    Pump();
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 72, 62), RGB(255, 255, 255)) << "the child";
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 77, 67), RGB(128, 128, 128)) << "the child's child";
}

// The child lacks WS_VISIBLE, so its fill must not reach the top-level bitmap.
TEST_F(WindowTest, HiddenChildDrawsNothing) {
    HWND child =
        CreateWindowExW(0, u"Recorder", nullptr, WS_CHILD, 0, 0, 20, 20, top, nullptr, nullptr, nullptr);
    HDC dc = GetDC(child);
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(child, dc);
    EXPECT_EQ(win32::testing::ReadWindowPixel(top, 5, 5), RGB(0, 0, 0));
}

TEST_F(WindowTest, PaintDrawsOnlyInsideTheUpdateRectangleAndEraseUsesTheClassBrush) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"WhiteBack";
    RegisterClassExW(&wc);
    HWND child =
        CreateWindowExW(0, u"WhiteBack", nullptr, WS_CHILD, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
    // Showing the window queues a paint of all of it; ValidateRect clears that, so only part stays
    // to be erased and painted.
    ShowWindow(child, SW_SHOW);
    ValidateRect(child, nullptr);
    RECT part{10, 10, 20, 20};
    InvalidateRect(child, &part, TRUE);
    Pump();
    EXPECT_EQ(win32::testing::ReadWindowPixel(child, 15, 15), RGB(255, 255, 255));
    // (5, 5) lies outside the invalidated part, so the white class brush never reached it.
    EXPECT_EQ(win32::testing::ReadWindowPixel(child, 5, 5), RGB(0, 0, 0));
}

} // namespace

namespace {

// StretchDIBits returns the number of source scan lines copied: 2 for the whole picture, 1 for a
// single row, and 0 without a BITMAPINFO.
TEST(Blit, StretchDIBitsReadsBottomUpSourcesFromTheirLowerLeftCorner) {
    // A 2 x 2 bottom-up 32-bit bitmap: the first row in memory is the bottom row.
    const DWORD pixels[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}; // bottom: blue, green; top: red, white
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    Dib dst(4, -4, 32);
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    // Destination row 0 gets the top row of the picture, which is the second row in memory.
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dst.dc, 0, 1), RGB(0, 0, 255));
    // The bottom row alone: source y 0 is the bottom of a bottom-up bitmap.
    EXPECT_EQ(StretchDIBits(dst.dc, 2, 2, 2, 1, 0, 0, 2, 1, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(GetPixel(dst.dc, 3, 2), RGB(0, 255, 0));
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, pixels, nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
}

} // namespace

namespace {

// The layer is a true-colour display: palettes hold their entries and select into DCs, and nothing more.
TEST(Palettes, HoldTheirEntriesAndSelectIntoDeviceContexts) {
    // A LOGPALETTE is two 16-bit fields followed by its entries, so three 4-byte entries need 4 +
    // 12 bytes. The zeroed vector leaves entry 1 all zero.
    std::vector<BYTE> block(4 + 4 * 3);
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = 3;
    PALETTEENTRY* entries = log->palPalEntry;
    entries[0] = {1, 2, 3, 0};
    entries[2] = {7, 8, 9, 4};
    HPALETTE palette = CreatePalette(log);
    ASSERT_NE(palette, nullptr);
    // A null buffer asks only for the entry count.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    PALETTEENTRY read[4] = {};
    // Starting at 1, only entries 1 and 2 exist, so 2 are copied and read[1] holds entry 2.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, read), 2u);
    EXPECT_EQ(read[1].peBlue, 9);
    EXPECT_EQ(read[1].peFlags, 4);
    EXPECT_EQ(GetPaletteEntries(palette, 3, 1, read), 0u);
    // Only version 0x300 is accepted.
    log->palVersion = 0x200;
    EXPECT_EQ(CreatePalette(log), nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    // SelectPalette returns the palette it replaced; the fresh DC reports none.
    EXPECT_EQ(SelectPalette(dc, palette, FALSE), nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette);
    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_EQ(DeleteObject(palette), FALSE) << "still selected";
    const auto stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(SelectPalette(dc, stock, FALSE), palette);
    EXPECT_EQ(DeleteObject(palette), TRUE) << "the default palette took its place";
    // Deleting a stock object reports success but leaves it usable, as the reads of its entries
    // below show.
    EXPECT_EQ(DeleteObject(stock), TRUE) << "a stock object stays all the same";
    PALETTEENTRY statics[20]{};
    // The default palette answers with 20 entries.
    EXPECT_EQ(GetPaletteEntries(stock, 0, 20, statics), 20u);
    EXPECT_EQ(statics[1].peRed, 128);
    EXPECT_EQ(statics[19].peBlue, 255);
    log->palVersion = 0x300;
    palette = CreatePalette(log);
    SelectPalette(dc, palette, FALSE);
    // No palette capability is reported and the system palette gives no entries, so palettes never
    // affect drawing.
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    // Fonts are laid out at 96 logical pixels per inch, the point sizes of the events with them.
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    PALETTEENTRY system[16];
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 16, system), 0u);
    DeleteDC(dc);
    EXPECT_EQ(DeleteObject(palette), TRUE);
    // A deleted palette reports no entries, even for a count query.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u) << "a deleted palette answers nothing";
}

} // namespace
