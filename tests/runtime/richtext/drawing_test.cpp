// Drawing documents into a DC: what is filled and what is not, hidden text, outlines, highlighter shapes,
// hatches, the selection and the word cursor, the DC left as it was, one reference picture; and hit tests.
#include "rtf_test_support.h"
#include "support/section_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace richtexttest;
using vtrtest::SectionDc;

namespace {

// Tests that render rich-text documents into a memory DC and read its 32-bit pixels back to check
// what the renderer painted and what it left alone. Drawn sets the view, view size, document flags
// and a white background before drawing, so each test starts from a known canvas: white, or Fill's
// sentinel colour where unpainted pixels must be told apart. Whole pictures are compared through
// Pixels, or against a reference BMP that WriteBmp and ReadBmp convert to and from the section's
// top-down pixels. The hit tests check that RtfHitTest, RtfGetRect and RtfFindWord agree on where
// words, lines and paragraphs are.
constexpr std::uint32_t Sentinel = 0x123456;
// The default draw flags for Drawn; DrawFillView is what lets an opaque document paint the whole
// view, as the first test checks.
constexpr std::uint32_t Flags = DrawPage | DrawClipToView | DrawFillView;

// The DC's pixels as COLORREFs.
COLORREF At(const SectionDc& s, int x, int y) {
    // The section is top-down and row-major with no padding, so pixel (x, y) sits at y * width +
    // x; each holds 0x00RRGGBB, and RGB reorders it, e.g. 0x123456 reads back as RGB(0x12, 0x34,
    // 0x56).
    const std::uint32_t v = s.bits[static_cast<std::size_t>(y) * s.width + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void Fill(SectionDc& s, std::uint32_t rgb) {
    // Writes the raw 0xRRGGBB value into every pixel with no conversion, so At later returns it as
    // the matching COLORREF.
    std::fill(s.bits, s.bits + s.width * s.height, rgb);
}

std::unique_ptr<RtfDocument> Drawn(std::string_view rtf, SectionDc& s, std::uint32_t flags = 0,
                                   std::uint32_t drawFlags = Flags, RECT view = RECT{0, 0, 0, 0}) {
    // The default {0, 0, 0, 0} is empty, so an omitted view becomes the whole section.
    if (IsRectEmpty(&view)) view = RECT{0, 0, s.width, s.height};
    // The document is laid out at the view's width, so wrapping follows the view the test asks
    // for.
    auto d = Read(rtf, view.right - view.left);
    RtfSetProperty(*d, view.left, view.top, PropertyMoveView);
    RtfSetProperty(*d, view.right - view.left, view.bottom - view.top, PropertyViewSize);
    RtfSetProperty(*d, flags, 0, PropertyFlags);
    RtfSetProperty(*d, RGB(255, 255, 255), 0, PropertyBackground);
    // The document is returned so callers can query its paragraphs and line rectangles after
    // drawing.
    RtfDrawDocument(*d, s.dc, drawFlags);
    return d;
}

std::vector<std::uint32_t> Pixels(const SectionDc& s) {
    // A flat copy of every pixel, so two renderings can be compared with one equality.
    return {s.bits, s.bits + s.width * s.height};
}

TEST(Drawing, ATransparentDocumentFillsNothing) {
    SectionDc s(200, 60);
    Fill(s, Sentinel);
    const auto d = Drawn("{\\rtf1 Some text}", s, RtfTransparent);
    const RECT words = Paragraph(*d, 0).rect;
    int touched = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Pixels still holding the sentinel were never painted; every other pixel counts as
            // touched and must lie inside the paragraph's rectangle.
            if (At(s, x, y) == RGB(0x12, 0x34, 0x56)) continue;
            ++touched;
            ASSERT_TRUE(x >= words.left && x < words.right && y >= words.top && y < words.bottom)
                << "drawn at " << x << "," << y << " outside the text";
        }
    // Without this, a renderer that drew nothing at all would pass the loop above.
    EXPECT_GT(touched, 0) << "the text itself is drawn";
    // The same document opaque fills the whole view.
    Fill(s, Sentinel);
    Drawn("{\\rtf1 Some text}", s);
    // The bottom-right pixel lies past the text, so white there means the background filled the
    // view.
    EXPECT_EQ(At(s, s.width - 1, s.height - 1), RGB(255, 255, 255));
}

TEST(Drawing, HiddenTextShowsOnlyWithSymbolsAndThenDottedUnderline) {
    SectionDc hidden(160, 30), plain(160, 30);
    Drawn("{\\rtf1 a{\\v hid}b}", hidden);
    Drawn("{\\rtf1 ab}", plain);
    EXPECT_EQ(Pixels(hidden), Pixels(plain)) << "hidden text takes no room and leaves no ink";

    SectionDc shown(160, 30);
    const auto d = Drawn("{\\rtf1 a{\\v hid}b}", shown, RtfShowSymbols);
    const MeasuredFont font;
    // left is where the hidden run begins, just past "a"; bottom is the last pixel row of the
    // first line, where an underline is drawn.
    const int left = font.Width("a"),
              bottom = RtfLineRect(*d, Paragraph(*d, 0), Paragraph(*d, 0).lines[0]).bottom - 1;
    std::string row;
    // Twelve pixels of that row become '#' for ink and '.' for white; the expected pattern, three
    // on and three off, is the dotted underline.
    for (int x = left; x < left + 12; ++x)
        row += At(shown, x, bottom) == RGB(255, 255, 255) ? '.' : '#';
    EXPECT_EQ(row, "###...###...");
    // The paragraph's mark shows too, past the last letter.
    const int mark = font.Width("ahidb");
    bool inked = false;
    // Scans one default-width cell above the underline row for any non-white pixel.
    for (int y = 0; y < bottom; ++y)
        for (int x = mark; x < mark + font.DefaultWidth(); ++x)
            inked |= At(shown, x, y) != RGB(255, 255, 255);
    EXPECT_TRUE(inked);
}

TEST(Drawing, AnOutlineThickerThan255IsDrawnAs255) {
    // One full stop outlined, far enough from the edges for its widest outline.
    const auto outlined = [](std::int16_t thickness, SectionDc& s) {
        // Colour 1 is pure red, so the outline copies can be found by exact colour.
        auto d = Read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 .}", 40);
        // The view is moved so the stop lands about 280 pixels from the left, leaving room for a
        // 255-pixel outline, as the bounds checked below rely on.
        RtfSetProperty(*d, 280, 280, PropertyMoveView);
        RtfFormatChange outline;
        // Setting the bit in both mask and flags turns the outline on.
        outline.mask = outline.flags = RtfOutline;
        outline.values.outlineThickness = thickness;
        // The range runs from the document's start to offset 1 of word 0, covering exactly the one
        // full stop.
        RtfApplyFormat(*d, RtfRange{RtfPosition{}, RtfPosition{0, 0, 0, 0, 1}}, outline);
        RtfDrawDocument(*d, s.dc, DrawPage);
    };
    SectionDc at255(600, 600), at300(600, 600);
    outlined(255, at255);
    outlined(300, at300);
    // Identical pictures at 300 and 255 show the thickness is capped at 255.
    EXPECT_EQ(Pixels(at300), Pixels(at255));
    // The copies reach 255 pixels left of the stop, in the text colour.
    int leftmost = 600;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            if (At(at255, x, y) == RGB(255, 0, 0)) leftmost = std::min(leftmost, x);
    // 280 - 255 = 25 and 280 - 250 = 30; the five-pixel slack allows for where the stop's ink sits
    // within its box.
    EXPECT_GE(leftmost, 280 - 255);
    EXPECT_LE(leftmost, 280 - 250);
}

TEST(Drawing, TheHighlighterShapeReachesPastItsBox) {
    SectionDc s(200, 40);
    // Colour 1 is yellow; \li600 indents the line so there is white to its left for the shape to
    // reach into.
    const auto d = Drawn("{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}\\li600\\cb1\\marker hi}", s);
    const RECT line = RtfLineRect(*d, Paragraph(*d, 0), Paragraph(*d, 0).lines[0]);
    EXPECT_EQ(line.left, 40);
    // Three pixels left of the box is yellow while fourteen is still white, so the shape sticks
    // out past the box by at least 3 but fewer than 14 pixels on that row.
    EXPECT_EQ(At(s, line.left - 3, line.top + 1), RGB(255, 255, 0)) << "the upper left point of the shape";
    EXPECT_EQ(At(s, line.left - 14, line.top + 1), RGB(255, 255, 255));
}

TEST(Drawing, AHatchDrawsRisingLinesOverTheBackgroundColour) {
    SectionDc s(200, 40);
    // The background is colour 2 (green) and the hatch lines colour 1 (blue); the leading spaces
    // put background under the sampled pixels.
    Drawn("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;\\red0\\green255\\blue0;}\\cb2\\hatch\\hatchcolor1     "
          "x}",
          s);
    int blue = 0, green = 0;
    // Samples fifteen pixels, x = 1 to 15, on row 3.
    for (int x = 1; x < 16; ++x) {
        blue += At(s, x, 3) == RGB(0, 0, 255);
        green += At(s, x, 3) == RGB(0, 255, 0);
    }
    EXPECT_EQ(blue, 2) << "one line every 8 pixels";
    // 2 + 13 = 15, so every sampled pixel is either hatch or background, with nothing blended
    // between them.
    EXPECT_EQ(green, 13);
}

// As the draw flags ask: the selection is inverted only when the caller gives DrawSelection (the object never
// does) and the document does not say no.
TEST(Drawing, TheSelectionIsInvertedOnlyWhenTheCallerAsksAndTheDocumentAllows) {
    // drawFlags go to RtfDrawDocument, documentFlags to the document itself, and inverted is the
    // expected outcome.
    struct Case {
        std::uint32_t drawFlags, documentFlags;
        bool inverted;
    };
    for (const Case c : {Case{Flags | DrawSelection, 0, true},
                         Case{Flags | DrawSelection, RtfNoInversion, false}, Case{Flags, 0, false}}) {
        SectionDc s(200, 30);
        auto d = Read("{\\rtf1 first second}", 200);
        RtfSetProperty(*d, RGB(255, 255, 255), 0, PropertyBackground);
        RtfSetProperty(*d, c.documentFlags, 0, PropertyFlags);
        RtfPosition word;
        // Word 2 is "second", the word the selection starts at.
        ASSERT_TRUE(RtfFindWord(*d, 2, word));
        d->selection.push_back({word, RtfPosition{0, 0, 0, 1, 12}});
        RtfDrawDocument(*d, s.dc, c.drawFlags);
        RECT box{};
        ASSERT_TRUE(RtfGetRect(*d, box, word, UnitWord));
        // Inverting the white background gives black, so the bottom-left pixel of the word's box
        // tells the two outcomes apart.
        EXPECT_EQ(At(s, box.left, box.bottom - 1), c.inverted ? RGB(0, 0, 0) : RGB(255, 255, 255))
            << std::hex << c.drawFlags << " " << c.documentFlags;
        // The pixel just left of the box is outside the selection and must stay white in every
        // case.
        EXPECT_EQ(At(s, box.left - 1, box.bottom - 1), RGB(255, 255, 255)) << "the first word stays";
    }
}

// Scroll positions are kept as events give them: a negative one moves the text into the view from above or
// the left, and one at either end of its range leaves the view its background (and nothing out of range).
TEST(Drawing, ScrollPositionsOfAnySizeMoveTheText) {
    const MeasuredFont font;
    // Marks each row that holds any non-white pixel.
    const auto inkedRows = [](const SectionDc& s) {
        std::vector<bool> rows(static_cast<std::size_t>(s.height));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (At(s, x, y) != RGB(255, 255, 255)) rows[static_cast<std::size_t>(y)] = true;
        return rows;
    };
    const auto drawn = [](SectionDc& s, std::int64_t x, std::int64_t y, std::uint32_t flags) {
        auto d = Read("{\\rtf1 Scrolled text}", s.width);
        RtfSetProperty(*d, RGB(255, 255, 255), 0, PropertyBackground);
        // The view is moved to (-5, 7) before scrolling, so both offsets add up in the checks
        // below.
        RtfSetProperty(*d, -5, 7, PropertyMoveView);
        RtfSetProperty(*d, x, y, PropertyScroll);
        // A cursor and a selection are set so the far scroll positions also exercise their
        // drawing.
        d->cursor = RtfWordCursor{true, 1};
        d->selection.push_back({RtfPosition{}, RtfPosition{0, 0, 0, 1, 8}});
        // Refilled with white before each draw, so ink found afterwards comes only from this draw.
        Fill(s, 0xFFFFFF);
        RtfDrawDocument(*d, s.dc, flags);
    };
    SectionDc s(120, 80);
    drawn(s, -20, -30, Flags);
    const std::vector<bool> rows = inkedRows(s);
    // 7 from the view plus 30 from the scroll gives 37 blank rows above the text.
    for (int y = 0; y < 7 + 30; ++y)
        EXPECT_FALSE(rows[static_cast<std::size_t>(y)]) << "row " << y << " is above the moved text";
    EXPECT_TRUE(std::any_of(rows.begin() + 37, rows.begin() + 37 + font.Height(), [](bool b) { return b; }))
        << "the text's first line starts 30 rows down";
    int left = s.width;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (At(s, x, y) != RGB(255, 255, 255)) left = std::min(left, x);
    // -5 from the view plus 20 from the -20 scroll means no ink left of x = 15.
    EXPECT_GE(left, -5 + 20);
    // The 32-bit extremes, passed as 64-bit, are tried with both flag sets; neither text,
    // selection nor cursor may show.
    for (const std::int64_t far : {std::int64_t{INT32_MIN}, std::int64_t{INT32_MAX}})
        for (const std::uint32_t flags : {Flags | DrawSelection, DrawPage | DrawFillGaps}) {
            drawn(s, far, far, flags);
            const std::vector<bool> none = inkedRows(s);
            EXPECT_EQ(std::count(none.begin(), none.end(), true), 0) << far;
        }
}

TEST(Drawing, TheWordCursorIsAFocusRectangle) {
    SectionDc s(200, 30);
    auto d = Read("{\\rtf1 first second}", 200);
    // A cursor on word 2, the same word whose box is measured below.
    d->cursor = RtfWordCursor{true, 2};
    RtfDrawDocument(*d, s.dc, Flags);
    RtfPosition word;
    RECT box{};
    ASSERT_TRUE(RtfFindWord(*d, 2, word));
    ASSERT_TRUE(RtfGetRect(*d, box, word, UnitWord));
    // No background property is set here, so the test expects the window colour behind the word.
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    // Counts how many of the two adjacent top-left pixels of the box differ from the background; a
    // dotted outline inks exactly one.
    const int dotted =
        (At(s, box.left, box.top) != background) + (At(s, box.left + 1, box.top) != background);
    EXPECT_EQ(dotted, 1) << "every other pixel of the outline";
}

TEST(Drawing, TheDcIsLeftAsItWas) {
    SectionDc s(100, 30);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    SelectObject(s.dc, pen);
    SelectObject(s.dc, brush);
    // Each setting gets an unusual value, so any drawing step that resets it would be noticed.
    SetROP2(s.dc, R2_XORPEN);
    SetBkMode(s.dc, OPAQUE);
    SetBkColor(s.dc, RGB(7, 8, 9));
    SetTextColor(s.dc, RGB(10, 11, 12));
    SetTextAlign(s.dc, TA_RIGHT);
    const MeasuredFont font;
    SelectFont(s.dc, font.Handle());
    IntersectClipRect(s.dc, 0, 0, 90, 20);
    // The document uses text colour, hatch, marker, outline and symbols, so each of those drawing
    // paths runs against this DC.
    Drawn("{\\rtf1{\\colortbl;\\red9\\green9\\blue9;}\\cf1\\hatch\\marker\\outl text}", s, RtfShowSymbols);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetROP2(s.dc), R2_XORPEN);
    // SetBkMode, SetBkColor and SetTextColor return the previous value, so each doubles as a
    // getter here.
    EXPECT_EQ(SetBkMode(s.dc, OPAQUE), OPAQUE);
    EXPECT_EQ(SetBkColor(s.dc, 0), RGB(7, 8, 9));
    EXPECT_EQ(SetTextColor(s.dc, 0), RGB(10, 11, 12));
    EXPECT_EQ(GetTextAlign(s.dc), TA_RIGHT);
    // SelectFont returns the font it replaces, which must still be the test's own font.
    EXPECT_EQ(SelectFont(s.dc, GetStockFont(SYSTEM_FONT)), font.Handle());
    RECT clip{};
    GetClipBox(s.dc, &clip);
    // The clip box must still end at 90 by 20 after drawing.
    EXPECT_EQ(clip.right, 90);
    EXPECT_EQ(clip.bottom, 20);
    // Stock objects are selected first so the pen and brush are no longer in the DC when they are
    // deleted.
    SelectObject(s.dc, GetStockObject(BLACK_PEN));
    SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

// A 32-bit top-down picture as a bottom-up 24-bit BMP file, and back.
void WriteBmp(const std::string& path, const SectionDc& s) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
    const int row = (s.width * 3 + 3) & ~3;
    // 54 bytes of header (a 14-byte file header and a 40-byte info header), then the padded rows.
    std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(row) * s.height);
    // Stores v little-endian, as BMP headers require.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(s.width));
    // A positive height marks the rows as bottom-up.
    put32(22, static_cast<std::uint32_t>(s.height));
    // One plane at offset 26 and 24 bits per pixel at offset 28; the remaining fields stay zero,
    // meaning uncompressed.
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // File row y holds picture row height - 1 - y, turning top-down into bottom-up.
            const std::uint32_t v = s.bits[static_cast<std::size_t>(s.height - 1 - y) * s.width + x];
            std::uint8_t* p = &file[54 + static_cast<std::size_t>(y) * row + 3 * x];
            // Bytes are written blue, green, red, the low byte of 0x00RRGGBB first.
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

std::vector<std::uint32_t> ReadBmp(const std::string& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int row = (width * 3 + 3) & ~3;
    // A missing file or one of the wrong size yields an empty vector, which the reference test
    // reports as no reference.
    if (file.size() != 54 + static_cast<std::size_t>(row) * height) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &file[54 + static_cast<std::size_t>(height - 1 - y) * row + 3 * x];
            // Rebuilt as 0x00RRGGBB, to compare with the section's pixels once their top byte is
            // masked off.
            pixels[static_cast<std::size_t>(y) * width + x] = p[0] | (p[1] << 8) | (p[2] << 16);
        }
    return pixels;
}

// A document of every effect, drawn once and checked by eye; if a font upgrade changes it, draw it again
// (the picture drawn is named in the failure) and look at it before it replaces the reference.
TEST(Drawing, TheReferenceDocumentLooksAsItDid) {
    constexpr int Width = 320, Height = 200;
    SectionDc s(Width, Height);
    auto d = Read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
        "{\\colortbl;\\red200\\green0\\blue0;\\red0\\green120\\blue0;\\red255\\green240\\blue0;"
        "\\red0\\green0\\blue200;\\red180\\green180\\blue255;}"
        "\\pard\\qc\\b\\fs32 How to play\\b0\\fs24\\par"
        "\\pard\\sb120 Walk with the \\b arrow keys\\b0 , jump with \\cf1 space\\cf0 .\\par"
        "\\pard\\li300 {\\cb3\\marker Gems} give {\\i ten} points;\\tab {\\ul doors} end levels.\\par"
        "\\pard\\qr {\\f1 Serif on the right} {\\strike struck}\\par"
        "\\pard {\\cb5\\hatch\\hatchcolor4 hatched} {\\outl\\outlcolor2\\cf4 outlined} {\\v hidden}\\par}",
        Width - 20);
    RtfSetProperty(*d, 10, 10, PropertyMoveView);
    RtfSetProperty(*d, RGB(250, 250, 245), 0, PropertyBackground);
    RtfSetProperty(*d, RtfShowSymbols, 0, PropertyFlags);
    RtfPosition word;
    ASSERT_TRUE(RtfFindWord(*d, 8, word));
    // Selects five characters from the start of word 8.
    d->selection.push_back(
        {word, RtfPosition{word.page, word.paragraph, word.line, word.word, word.offset + 5}});
    d->cursor = RtfWordCursor{true, 6};
    // Grey shows through wherever the drawing leaves the canvas untouched.
    Fill(s, 0x808080);
    RtfDrawDocument(*d, s.dc, Flags | DrawSelection);
    const std::string reference = VTR_FIXTURES_DIR "/richtext_reference.bmp";
    // The process id keeps concurrent runs from writing the same file.
    const std::string written = ::testing::TempDir() + std::to_string(getpid()) + "_richtext_reference.bmp";
    WriteBmp(written, s);
    const std::vector<std::uint32_t> expected = ReadBmp(reference, Width, Height);
    ASSERT_FALSE(expected.empty()) << "no reference picture; the one just drawn is " << written;
    int differences = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        differences += (s.bits[i] & 0xFFFFFF) != expected[i];
    EXPECT_EQ(differences, 0) << "the picture drawn now is " << written;
    // The drawn picture is kept when the test fails so it can be looked at.
    if (!::testing::Test::HasFailure()) std::remove(written.c_str());
}

TEST(HitTest, PointsFindTheirWordLineAndParagraph) {
    // A width of 100 makes the centred first paragraph wrap onto several lines.
    auto d = Read("{\\rtf1\\qc one two three four five six seven eight nine\\par last}", 100);
    const RtfParagraph& p = Paragraph(*d, 0);
    ASSERT_GE(p.lines.size(), 2u);
    const RtfLine& line = p.lines.back();
    const RECT r = RtfLineRect(*d, p, line);
    RtfPosition at;
    // The top-left corner of the last line falls inside both its paragraph and that line.
    ASSERT_TRUE(RtfHitTest(*d, at, UnitParagraph, r.left, r.top));
    EXPECT_EQ(at.paragraph, 0);
    ASSERT_TRUE(RtfHitTest(*d, at, UnitLine, r.left, r.top));
    EXPECT_EQ(at.line, static_cast<std::int32_t>(p.lines.size()) - 1);
    // The last line is centred and shorter than the widest: left of it its first word, past it its last.
    const RECT& page = d->Page().extent;
    // Both asserts make sure the centred line has room on each side, so the next two hits really
    // fall outside it.
    ASSERT_GT(r.left, 2);
    ASSERT_LT(r.right, page.right);
    // A point left of the line still hits a word, the first one; a point at r.right, just past the
    // line, hits the last.
    ASSERT_TRUE(RtfHitTest(*d, at, UnitWord, r.left - 2, r.top));
    EXPECT_EQ(at.word, line.firstWord);
    ASSERT_TRUE(RtfHitTest(*d, at, UnitWord, r.right, r.top));
    EXPECT_EQ(at.word, line.firstWord + line.wordCount - 1);
    // Inside: the word whose box holds the point.
    RtfPosition third;
    ASSERT_TRUE(RtfFindWord(*d, 3, third));
    RECT box{};
    ASSERT_TRUE(RtfGetRect(*d, box, third, UnitWord));
    ASSERT_TRUE(RtfHitTest(*d, at, UnitWord, box.left, box.top));
    EXPECT_EQ(RtfWordNumber(*d, at), 3);
    // box.right - 1 and box.bottom - 1 are the box's last pixel, so both inner corners belong to
    // word 3.
    ASSERT_TRUE(RtfHitTest(*d, at, UnitWord, box.right - 1, box.bottom - 1));
    EXPECT_EQ(RtfWordNumber(*d, at), 3);
    // Nothing outside the page.
    EXPECT_FALSE(RtfHitTest(*d, at, UnitWord, 0, page.bottom));
    EXPECT_FALSE(RtfHitTest(*d, at, UnitParagraph, -1, 0));
    EXPECT_FALSE(RtfGetRect(*d, box, RtfPosition{0, 5, 0, 0, 0}, UnitParagraph));
    EXPECT_FALSE(RtfGetRect(*d, box, RtfPosition{0, 0, 9, 0, 0}, UnitLine));
}

// Hits land on what is drawn at every zoom: the word under a word's drawn box is that word.
TEST(HitTest, WordsAreFoundWhereTheyAreDrawnAtAnyZoom) {
    for (const std::int32_t zoom : {50, 100, 150, 300}) {
        auto d = Read("{\\rtf1 alpha beta gamma\\par delta {\\b epsilon} zeta}", 400);
        // Each zoom gets a fresh document so layouts from earlier zooms cannot carry over.
        RtfSetProperty(*d, zoom, 0, PropertyZoom);
        // Word numbers run from 1 to RtfCountWords.
        for (std::int32_t n = 1; n <= RtfCountWords(*d); ++n) {
            RtfPosition word, hit;
            RECT box{};
            ASSERT_TRUE(RtfFindWord(*d, n, word));
            ASSERT_TRUE(RtfGetRect(*d, box, word, UnitWord));
            // A box with no width has no centre to hit, so that word is skipped.
            if (box.right <= box.left) continue;
            ASSERT_TRUE(RtfHitTest(*d, hit, UnitWord, (box.left + box.right) / 2, (box.top + box.bottom) / 2))
                << "zoom " << zoom << " word " << n;
            EXPECT_EQ(RtfWordNumber(*d, hit), n) << "zoom " << zoom;
        }
    }
}

} // namespace
