// The rich text object in a running frame: made from its written data, its actions and expressions through
// the frame's events, its scroll bars and the hook that moves them, the search, and its saved state.
#include "rtf_test_support.h"
#include "runtime/builtin/counters/counters_fixture.h"

#include "core/header_flags.h"
#include "events/event_evaluation.h"
#include "persist/position_file.h"
#include "richtext/rich_text_object.h"
#include "shell/window_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace vtrformat;

using namespace counterstest;
using appwriter::ExpressionBuilder;
using richtexttest::BytesOf;
using richtexttest::Read;
using namespace win32;

namespace {

// The object's top-left corner in the frame and its size in frame pixels. Expressions that answer
// in frame coordinates add Left and Top to document coordinates, and the pixel checks sample the
// frame relative to them.
constexpr std::int32_t Left = 10, Top = 12;
constexpr std::int16_t Width = 120, Height = 60;

// Words that need more than the object's height.
const std::string Long = "{\\rtf1 " + [] {
    // Built by a lambda called on the spot: twelve paragraphs "Line number N of the long text",
    // each ended by \par. That is far taller than Height, so a vertical bar is needed and the text
    // has room to scroll.
    std::string s;
    for (int i = 1; i <= 12; ++i)
        s += "Line number " + std::to_string(i) + " of the long text\\par ";
    return s;
}() + "}";

// Three paragraphs. Words are numbered across the document from 1: "one ", "two", mark, "three ",
// "four ", "five", mark, "six", mark. So word 2 is "two" at offsets 4 to 7, and word 3 is the
// first paragraph's mark at offset 7.
const std::string Short = "{\\rtf1 one two\\par three four five\\par six}";

// An event record on the rich text object (object info 1) with the given number and parameters. It
// serves as an action in Start's groups, with the number picking which one.
appwriter::EventRecordDesc Rich(std::int16_t number, std::vector<appwriter::EventParameterDesc> params = {}) {
    appwriter::EventRecordDesc r;
    r.type = TypeRichText;
    r.number = number;
    r.objectInfo = 1;
    r.parameters = std::move(params);
    return r;
}

// Integer and string expression parameters for Rich, each built as a single-value expression.
appwriter::EventParameterDesc Int(std::int32_t v) {
    return appwriter::ExpressionParameter(22, ExpressionBuilder().Integer(v));
}

appwriter::EventParameterDesc Text(std::u16string s) {
    return appwriter::ExpressionParameter(45, ExpressionBuilder().String(std::move(s)));
}

// The counter (object 2) takes an expression's value every loop.
appwriter::EventRecordDesc CounterTakes(ExpressionBuilder e) {
    appwriter::EventRecordDesc r;
    r.type = TypeCounter;
    r.number = 80;
    r.objectInfo = 2;
    r.parameters.push_back(appwriter::ExpressionParameter(22, std::move(e)));
    return r;
}

// Runs a whole application of two objects through the counter fixture. Helpers give access to the
// live RichTextPart, its document and the view's scroll metrics.
class RichTextFrame : public CounterTest {
protected:
    // The rich text (object 1, slot 0) at (Left, Top), and a counter (object 2, slot 1); the groups run once
    // each at the first loop, in order, then `everyLoop` on every loop.
    void Start(const appwriter::RichTextDesc& text,
               const std::vector<std::vector<appwriter::EventRecordDesc>>& once = {},
               std::vector<appwriter::EventRecordDesc> everyLoop = {}) {
        appwriter::EventProgramBuilder b = Program(2);
        // Adds the first-loop groups and the every-loop group before the object descriptions, so
        // the event program exists when the application is assembled.
        AddFirstLoopGroups(b, once, std::move(everyLoop));
        appwriter::ObjectInfoDesc rich;
        rich.handle = 1;
        rich.type = TypeRichText;
        rich.name = u"Rich";
        rich.definition = appwriter::RichTextDefinition(text);
        // The ink fields are copied from the fixture members, so a test sets ink_ and
        // inkParameter_ before calling Start.
        rich.inkEffect = ink_;
        rich.inkParameter = inkParameter_;
        appwriter::CounterDesc shown;
        shown.displayType = CounterText;
        shown.width = 30;
        shown.height = 10;
        appwriter::ApplicationDescription d =
            Application({rich, CounterObject(2, TypeCounter, shown, {0, -999999999, 999999999})},
                        {{1, 1, Left, Top, 0, 0, 0}, {2, 2, 150, 110, 0, 0, 0}}, b.ChunkPayload());
        // Runs after the description is complete and before the application starts, so it can
        // change the header or the frame's palette. It stays set for later Starts in the same
        // test.
        if (adjust_) adjust_(d);
        StartDescribed(d);
        // One loop runs here, so the first-loop actions have already acted when Start returns.
        // Tests that read a counter or the screen tick again.
        Tick();
    }
    // Options become the document's flags, as IsMadeFromItsDataWithTheHookFirst checks. Width and
    // Height are the object's size, from which a vertical bar's 12 pixels are taken for the view.
    static appwriter::RichTextDesc Desc(std::string rtf, std::uint32_t options = 0) {
        appwriter::RichTextDesc d;
        d.options = options;
        d.width = Width;
        d.height = Height;
        d.text = std::move(rtf);
        return d;
    }
    // The rich text part of slot 0, where Start places the object.
    RichTextPart& Part() {
        RichTextPart* r = RichTextOf(Slot(0));
        EXPECT_NE(r, nullptr);
        return *r;
    }
    RtfDocument& Document() { return *Part().document; }
    // The long text with its vertical bar, which shows once the first display has placed it.
    void StartWithVerticalBar() {
        Start(Desc(Long, RtfVerticalBar));
        Tick();
        ASSERT_NE(Part().verticalBar, nullptr);
    }
    // The view's height, and how far the text scrolls.
    std::int32_t Page() { return Document().view.bottom - Document().view.top; }
    // The largest scroll position the bar and hook allow: the page's extent less one view. For
    // example, an extent of 400 and a view of 60 give 340.
    std::int32_t Range() { return Document().Page().extent.bottom - Page(); }
    // Slot 1's counter, which CounterTakes fills every loop.
    std::int32_t Counted() { return Value(1).integer; }
    // The object's ink, and a change to the application before it is written, for the next Start.
    std::uint32_t ink_ = 0, inkParameter_ = 0;
    std::function<void(appwriter::ApplicationDescription&)> adjust_;
    // Each paragraph's text ends with its mark "\n", so an empty document reads as {"\n"}.
    std::vector<std::string> Paragraphs() {
        std::vector<std::string> texts;
        for (const RtfParagraph& p : Document().Page().paragraphs)
            texts.push_back(p.text);
        return texts;
    }
};

// A bar asked for costs 12 pixels of view width, and the view starts at the object's left edge.
// The object's scroll hook is the first hook the frame holds, at the rich text priority.
TEST_F(RichTextFrame, IsMadeFromItsDataWithTheHookFirst) {
    Start(Desc(Short, RtfVerticalBar | RtfShowSymbols));
    RichTextPart& r = Part();
    EXPECT_EQ(Slot(0)->identifier, RichTextIdentifier);
    EXPECT_EQ(r.viewWidth, Width);
    EXPECT_EQ(r.viewHeight, Height);
    EXPECT_EQ(r.barWidth, 12);
    EXPECT_EQ(Document().flags, RtfVerticalBar | RtfShowSymbols);
    EXPECT_EQ(Document().view.right - Document().view.left, Width - 12) << "room for the bar asked for";
    EXPECT_EQ(Document().view.left, Left);
    EXPECT_EQ(Paragraphs(), (std::vector<std::string>{"one two\n", "three four five\n", "six\n"}));
    const FrameRunState& s = *CurrentRunState();
    ASSERT_GE(s.windowHookCount, 1);
    EXPECT_EQ(s.windowHooks[0].routine, &RtfObjectScrollHook);
    EXPECT_EQ(s.windowHooks[0].priority, RichTextHookPriority);
}

// Text that does not parse as RTF leaves one empty paragraph and a default font table whose first
// font is Arial.
TEST_F(RichTextFrame, StoredTextThatIsNotRtfGivesTheEmptyDocument) {
    Start(Desc("Not RTF at all"));
    EXPECT_EQ(Paragraphs(), std::vector<std::string>{"\n"});
    EXPECT_EQ(Document().fonts.at(0).name, "Arial");
}

TEST_F(RichTextFrame, TheDocumentIsDrawnInTheObjectsPlaceOnItsBackground) {
    Start(Desc("{\\rtf1\\sb300 x}"));
    Tick();
    EXPECT_EQ(Shown(Left + 1, Top + 1), RGB(255, 255, 255)) << "the view on the object's background";
    EXPECT_EQ(Shown(Left + Width - 1, Top + Height - 1), RGB(255, 255, 255));
    EXPECT_EQ(Shown(Left - 1, Top), Background);
    EXPECT_EQ(Shown(Left + Width, Top), Background);
}

// A scroll position below 0 moves the text down into the view: nothing is drawn above it, and the words
// are where the expressions say.
TEST_F(RichTextFrame, ANegativeScrollPositionMovesTheTextDown) {
    // The action scrolls to -30. The counter then takes word 1's y in the frame less the scroll,
    // which is Top + 0 - (-30) = Top + 30.
    Start(Desc(Short), {{Rich(81, {Int(-30)})}},
          {CounterTakes(ExpressionBuilder().Object(TypeRichText, 89, 1).Integer(1).Close())});
    Tick();
    EXPECT_EQ(Counted(), Top + 30) << "the first word's y in the frame";
    bool above = false, below = false;
    // Every pixel of the object is scanned. Non-white pixels may appear only from row 30 down,
    // where the moved text begins.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (Shown(Left + x, Top + y) != RGB(255, 255, 255)) (y < 30 ? above : below) = true;
    EXPECT_FALSE(above);
    EXPECT_TRUE(below);
}

// As the object's draw flags ask: a selection serves the formatting actions and is never drawn inverted.
TEST_F(RichTextFrame, ItsSelectionIsNeverShownInverted) {
    // Selects word 1. The bottom row of that word's box must stay the background white, which an
    // inverted selection would turn dark.
    Start(Desc(Short), {{Rich(87, {Int(1)})}});
    Tick();
    ASSERT_EQ(Document().selection.size(), 1u);
    RtfPosition word;
    RECT box{};
    // The word's box comes from the document's own geometry, in view coordinates, so Left and Top
    // map it into the frame.
    ASSERT_TRUE(RtfFindWord(Document(), 1, word));
    ASSERT_TRUE(RtfGetRect(Document(), box, word, UnitWord));
    for (int x = box.left; x < box.right; ++x)
        EXPECT_EQ(Shown(Left + x, Top + box.bottom - 1), RGB(255, 255, 255)) << x;
}

// Through a surface: with an ink, the view's picture goes onto the frame through the ink, keyed on the
// background colour when that is transparent; in a 256-colour application each colour, handed to the drawing
// palette-relative, is first its nearest palette entry. Every loop draws over what lay under the object,
// never over its own last picture. The reference puts the document's two colours (a coloured run of four
// spaces and the object's background) where the font's measures put them, and works each ink out per channel.
struct InkCase {
    // The ink number and parameter go to the object. Transparent adds the document option that
    // keys out the background. Palette starts the application in 256-colour mode through
    // UseAPalette.
    const char* name;
    std::uint32_t ink, parameter;
    bool transparent, palette;
};

// The display mode is chosen once a process: each case's application chooses its own, and leaves the next
// test to choose again.
class RichTextInks : public RichTextFrame, public ::testing::WithParamInterface<InkCase> {
protected:
    // Display flags are cleared before the fixture starts, so each case's application chooses its
    // own mode.
    void SetUp() override { Services().displayFlags = 0; }
    // The flags are cleared again after the frame is torn down, so the next test does not inherit
    // this case's mode.
    void TearDown() override {
        RichTextFrame::TearDown();
        Services().displayFlags = 0;
    }
};

// A reference for one ink, worked per byte of the COLORREF (red, green, blue). Ink 1 blends by the
// parameter out of 128, ink 3 takes XOR, and any other ink adds with a cap of 255. For example,
// s=200, d=100 with parameter 64 gives (200*64 + 100*64) >> 7 = 150.
COLORREF Inked(std::uint32_t ink, std::uint32_t parameter, COLORREF source, COLORREF under) {
    COLORREF out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int s = (source >> shift) & 0xFF, d = (under >> shift) & 0xFF;
        const int p = static_cast<int>(parameter);
        const int v = ink == 1 ? (s * (128 - p) + d * p) >> 7 : ink == 3 ? s ^ d : std::min(255, s + d);
        out |= static_cast<COLORREF>(v) << shift;
    }
    return out;
}

// A palette whose free entries hold the run's colour rounded, the frame's background and the half-and-half
// blend of the two; the rest of them a colour far from all three.
void UseAPalette(appwriter::ApplicationDescription& d) {
    // The case expects an 8-bit surface after this setting, which it checks through surfaceDepth.
    d.header->graphicMode = 3;
    // The palette's four header bytes precede 256 four-byte entries, each red, green, blue and a
    // flags byte, as PALETTEENTRY lays them out.
    appwriter::Bytes palette = {0, 3, 0, 1}; // version 0x300, 256 entries
    for (int i = 0; i < 256; ++i) {
        std::array<std::uint8_t, 4> entry = {0, 128, 128, 0};
        if (i == 10) entry = {180, 60, 60, 0};
        if (i == 11) entry = {0x10, 0x20, 0x30, 0};
        // Entry 12 is the per-channel mean of entries 10 and 11, for example (180 + 16) / 2 = 98.
        // That is what Inked gives at parameter 64, so the blend has an exact entry to land on.
        if (i == 12) entry = {98, 46, 54, 0};
        palette.insert(palette.end(), entry.begin(), entry.end());
    }
    d.frames[0].palette = palette;
}

TEST_P(RichTextInks, DrawTheViewOverWhatLiesUnderIt) {
    const InkCase& c = GetParam();
    constexpr COLORREF Run = RGB(200, 40, 40), White = RGB(255, 255, 255);
    ink_ = c.ink;
    inkParameter_ = c.parameter;
    if (c.palette) adjust_ = UseAPalette;
    // Four spaces with \cb1 fill a rectangle in colour 1 (Run), and the rest of the view is the
    // object's white background. With the transparent case, white is keyed out.
    Start(Desc("{\\rtf1{\\colortbl;\\red200\\green40\\blue40;}\\cb1     }",
               c.transparent ? RtfTransparent : 0));
    std::vector<PALETTEENTRY> entries;
    if (c.palette) {
        // In the palette cases, the palette the application realised is read back, so the expected
        // colours are mapped through the same entries the drawing used.
        ASSERT_EQ(CurrentApplication()->surfaceDepth, 8);
        entries.resize(256);
        ASSERT_EQ(GetPaletteEntries(Services().palette, 0, 256, entries.data()), 256u);
    }
    // The nearest entry of the palette, when there is one.
    const auto shown = [&](COLORREF colour) {
        if (entries.empty()) return colour;
        long best = LONG_MAX;
        COLORREF nearest = 0;
        for (const PALETTEENTRY& e : entries) {
            const long dr = e.peRed - GetRValue(colour), dg = e.peGreen - GetGValue(colour),
                       db = e.peBlue - GetBValue(colour);
            if (dr * dr + dg * dg + db * db < best) {
                best = dr * dr + dg * dg + db * db;
                nearest = RGB(e.peRed, e.peGreen, e.peBlue);
            }
        }
        return nearest;
    };
    const richtexttest::MeasuredFont font;
    // The run occupies the view's top-left corner, as wide as four measured spaces and one font
    // high.
    const int runWidth = font.Width("    "), runHeight = font.Height();
    // What lies under the object is the frame's background, mapped to its palette entry when there
    // is one.
    const COLORREF under = shown(Background);
    // The second loop would differ if the object drew over its own previous picture. XOR applied
    // twice, for instance, would bring the background back.
    for (int loop = 0; loop < 2; ++loop) {
        Tick();
        int wrong = 0;
        // Scans a two-pixel margin around the object as well, which must show only what lies under
        // it.
        for (int y = -2; y < Height + 2; ++y)
            for (int x = -2; x < Width + 2; ++x) {
                COLORREF expected = under;
                if (x >= 0 && y >= 0 && x < Width && y < Height) {
                    const COLORREF source = shown(x < runWidth && y < runHeight ? Run : White);
                    // When keyed, pixels whose source is the background white show what is under
                    // them. The source is compared after palette mapping, so a run colour mapped
                    // to white would also be keyed.
                    if (!c.transparent || source != shown(White))
                        expected = shown(Inked(c.ink, c.parameter, source, under));
                }
                const COLORREF seen = Shown(Left + x, Top + y);
                // Every mismatch is counted, but only the first three are reported, to keep
                // failure output short.
                if (seen != expected && wrong++ < 3)
                    ADD_FAILURE() << "loop " << loop << " at " << x << "," << y << " shown " << std::hex
                                  << seen << " expected " << expected;
            }
        EXPECT_EQ(wrong, 0) << "loop " << loop;
    }
}

// A parameter of 64 is an even blend. XOR and add ignore the parameter, so 0 is given.
INSTANTIATE_TEST_SUITE_P(Inks, RichTextInks,
                         ::testing::Values(InkCase{"BlendOverTheFrame", 1, 64, false, false},
                                           InkCase{"XorOverTheFrame", 3, 0, false, false},
                                           InkCase{"BlendKeyedOnTheBackground", 1, 96, true, false},
                                           InkCase{"AddKeyedOnTheBackground", 9, 0, true, false},
                                           InkCase{"BlendInAPaletteByTheNearestEntries", 1, 64, false, true},
                                           InkCase{"BlendKeyedInAPalette", 1, 64, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The groups of actions run at the first loop through Start. The check then inspects the part
// directly, with no further Tick.
struct ActionCase {
    const char* name;
    std::string rtf;
    std::uint32_t options;
    std::vector<std::vector<appwriter::EventRecordDesc>> actions;
    std::function<void(RichTextPart&)> check;
};

class RichTextActions : public RichTextFrame, public ::testing::WithParamInterface<ActionCase> {};

// Start runs the actions during its single Tick, so the check sees the document after them.
TEST_P(RichTextActions, ChangeTheDocument) {
    const ActionCase& c = GetParam();
    Start(Desc(c.rtf, c.options), c.actions);
    c.check(Part());
}

// The run that contains the given byte offset of the paragraph. at() throws if the paragraph or
// run index is out of range.
const RtfRun& RunAt(const RtfDocument& d, std::size_t paragraph, std::int32_t offset) {
    const RtfParagraph& p = d.Page().paragraphs.at(paragraph);
    return p.runs.at(static_cast<std::size_t>(RtfRunAt(p, offset)));
}

// The selection must hold exactly one range. Only its start and end offsets are returned, not
// their paragraphs. An empty selection yields {-1, -1}, so the comparison fails without indexing.
std::pair<std::int32_t, std::int32_t> OnlyRange(const RtfDocument& d) {
    EXPECT_EQ(d.selection.size(), 1u);
    if (d.selection.empty()) return {-1, -1};
    return {d.selection[0].start.offset, d.selection[0].end.offset};
}

INSTANTIATE_TEST_SUITE_P(
    Actions, RichTextActions,
    ::testing::
        Values(
            ActionCase{"ScrollingMovesTheThumbWithinItsRange",
                       Long,
                       RtfVerticalBar,
                       {{Rich(81, {Int(30)})}},
                       [](RichTextPart& r) {
                           // Within the range, the thumb sits at exactly the scroll position.
                           EXPECT_EQ(r.document->scrollY, 30);
                           EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL), 30);
                       }},
            ActionCase{"ScrollingPastTheEndKeepsTheValueAndPutsTheThumbAtTheEnd",
                       Long,
                       RtfVerticalBar,
                       {{Rich(81, {Int(100000)}), Rich(80, {Int(7)})}},
                       [](RichTextPart& r) {
                           // The document keeps the requested 100000, but the thumb is clamped to
                           // the last position, the extent less one view height.
                           const RtfDocument& d = *r.document;
                           EXPECT_EQ(d.scrollY, 100000);
                           EXPECT_EQ(d.scrollX, 7);
                           EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL),
                                     d.Page().extent.bottom - (d.view.bottom - d.view.top));
                       }},
            // As the actions ask: a position below 0 is kept (the text moves into the view from above or
            // the left) and only the thumb stays within its bar.
            ActionCase{"ScrollingBelowZeroKeepsTheValueAndPutsTheThumbAtTheTop",
                       Long,
                       RtfVerticalBar,
                       {{Rich(81, {Int(-30)}), Rich(80, {Int(-5)})}},
                       [](RichTextPart& r) {
                           // The thumb is clamped at 0, while the document keeps -30 and -5.
                           EXPECT_EQ(r.document->scrollY, -30);
                           EXPECT_EQ(r.document->scrollX, -5);
                           EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL), 0);
                       }},
            ActionCase{"ZoomScalesTheScrollPositions",
                       Long,
                       0,
                       {{Rich(81, {Int(10)}), Rich(82, {Int(200)})}},
                       [](RichTextPart& r) {
                           // Zooming from 100 to 200 doubles the earlier scroll position, 10
                           // becoming 20.
                           EXPECT_EQ(r.document->zoom, 200);
                           EXPECT_EQ(r.document->scrollY, 20);
                       }},
            ActionCase{"ZoomOutsideItsRangeDoesNothing",
                       Short,
                       0,
                       {{Rich(82, {Int(0)}), Rich(82, {Int(1001)})}},
                       [](RichTextPart& r) { EXPECT_EQ(r.document->zoom, 100); }},
            ActionCase{"SelectingAWordLeavesItsSpacesOut",
                       Short,
                       0,
                       {{Rich(87, {Int(2)})}},
                       [](RichTextPart& r) { EXPECT_EQ(OnlyRange(*r.document), std::make_pair(4, 7)); }},
            ActionCase{"NumbersOfZeroOrBackwardsSelectNothing",
                       Short,
                       0,
                       {{Rich(88, {Int(0)}), Rich(87, {Int(-1)}), Rich(92, {Int(3), Int(2)}),
                         Rich(89, {Int(9)}), Rich(90, {Int(2)})}},
                       [](RichTextPart& r) { EXPECT_TRUE(r.document->selection.empty()); }},
            ActionCase{"SelectingWordsRunsFromTheFirstToTheEndOfTheLast",
                       Short,
                       0,
                       {{Rich(92, {Int(3), Int(5)})}},
                       [](RichTextPart& r) {
                           // Words 3 to 5 run from the mark at paragraph 0, offset 7, to "four "
                           // in paragraph 1. "three " takes 0 to 6 and "four " 6 to 11, whose
                           // trailing space is left out, giving 10.
                           const RtfRange& range = r.document->selection.at(0);
                           EXPECT_EQ(range.start.paragraph, 0);
                           EXPECT_EQ(range.start.offset, 7) << "word 3 is the first paragraph's mark";
                           EXPECT_EQ(range.end.paragraph, 1);
                           EXPECT_EQ(range.end.offset, 10);
                       }},
            // Kept: the paragraph's mark is its one byte after the text, and a second byte left out would
            // keep its last character out of every format given to the selection.
            ActionCase{"SelectingAParagraphLeavesOnlyItsMarkOut",
                       Short,
                       0,
                       {{Rich(89, {Int(2)}), Rich(97)}},
                       [](RichTextPart& r) {
                           // "three four five" is 15 bytes, so the range is 0 to 15. Bold reaches
                           // offset 14 (the final "e") but not 15, the mark.
                           EXPECT_EQ(OnlyRange(*r.document), std::make_pair(0, 15));
                           EXPECT_EQ(RunAt(*r.document, 1, 14).flags & RtfBold, RtfBold) << "its last letter";
                           EXPECT_EQ(RunAt(*r.document, 1, 15).flags & RtfBold, 0u) << "its mark";
                       }},
            ActionCase{"TheFirstPageIsTheWholeDocument",
                       Short,
                       0,
                       {{Rich(90, {Int(1)}), Rich(91)}},
                       [](RichTextPart& r) {
                           // Two ranges result, and the second ends in paragraph 2, the document's
                           // last.
                           ASSERT_EQ(r.document->selection.size(), 2u);
                           EXPECT_EQ(r.document->selection[1].end.paragraph, 2);
                       }},
            ActionCase{"ClearingForgetsTheSelection",
                       Short,
                       0,
                       {{Rich(91), Rich(83)}},
                       [](RichTextPart& r) { EXPECT_TRUE(r.document->selection.empty()); }},
            ActionCase{
                "FormatsApplyToTheSelectedWordsOnly",
                Short,
                0,
                {{Rich(87, {Int(2)}), Rich(97), Rich(99), Rich(96, {Int(0x0000FF)}),
                  Rich(104, {Int(0x00FF00)}), Rich(103), Rich(105), Rich(100, {Int(0xFF0000), Int(0)})}},
                [](RichTextPart& r) {
                    // Only the run under "two" (offset 5) carries every flag. The stored colours
                    // have 0x02 in their high byte, the palette-relative form, above the given
                    // RGB.
                    const RtfDocument& d = *r.document;
                    const RtfRun& two = RunAt(d, 0, 5);
                    EXPECT_EQ(two.flags, RtfBold | RtfUnderline | RtfTextColour | RtfHatch | RtfMarker |
                                             RtfShading | RtfOutline);
                    EXPECT_EQ(d.colors.at(static_cast<std::size_t>(two.textColour)).value, 0x020000FFu);
                    EXPECT_EQ(d.colors.at(static_cast<std::size_t>(two.hatchColour)).value, 0x0200FF00u);
                    EXPECT_EQ(d.colors.at(static_cast<std::size_t>(two.outlineColour)).value, 0x02FF0000u);
                    // The outline action was given a thickness of 0, stored as 1.
                    EXPECT_EQ(two.outlineThickness, 1) << "at least one pixel";
                    EXPECT_EQ(RunAt(d, 0, 0).flags, 0u);
                    // Offset 3 is the space after "one". It belongs to word 1 and is not selected,
                    // so it stays plain.
                    EXPECT_EQ(RunAt(d, 0, 3).flags, 0u) << "the space after the first word";
                }},
            ActionCase{"ResetKeepsBoldAndTakesTheRestOff",
                       "{\\rtf1\\qr one two}",
                       0,
                       {{Rich(91), Rich(97), Rich(98), Rich(101, {Int(0xFFFF00)}), Rich(95)}},
                       [](RichTextPart& r) {
                           // After the actions, the run at offset 0 keeps only bold, its back
                           // colour index is 0, and the \qr paragraph is left-aligned again.
                           const RtfDocument& d = *r.document;
                           EXPECT_EQ(RunAt(d, 0, 0).flags, RtfBold);
                           EXPECT_EQ(RunAt(d, 0, 0).backColour, 0);
                           EXPECT_EQ(d.Page().paragraphs[0].format.alignment, AlignLeft);
                       }},
            ActionCase{"TheWordCursorStepsAndHides",
                       Short,
                       0,
                       {{Rich(94, {Int(2)}), Rich(108), Rich(108), Rich(107)}},
                       [](RichTextPart& r) {
                           // After placing the cursor on word 2 and the two following actions, the
                           // cursor is visible on word 3.
                           EXPECT_TRUE(r.document->cursor.visible);
                           EXPECT_EQ(r.document->cursor.word, 3);
                       }},
            ActionCase{"HidingTheWordCursor",
                       Short,
                       0,
                       {{Rich(94, {Int(2)}), Rich(109)}},
                       [](RichTextPart& r) {
                           // Hiding the cursor also sets its word to 0.
                           EXPECT_FALSE(r.document->cursor.visible);
                           EXPECT_EQ(r.document->cursor.word, 0);
                       }},
            ActionCase{"RtfGivenAsAStringGoesInAtTheSelection",
                       Short,
                       0,
                       {{Rich(87, {Int(2)}),
                         Rich(112, {Text(u"{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf1 NEW }")})}},
                       [](RichTextPart& r) {
                           // The inserted document goes in at the start of the selected "two" and
                           // ends in its own mark. The paragraph is split there, so "two" moves to
                           // the next paragraph and is not replaced.
                           std::vector<std::string> texts;
                           for (const RtfParagraph& p : r.document->Page().paragraphs)
                               texts.push_back(p.text);
                           EXPECT_EQ(texts.at(0), "one NEW \n");
                           EXPECT_EQ(texts.at(1), "two\n");
                       }},
            ActionCase{"InsertingWithoutASelectionDoesNothing",
                       Short,
                       0,
                       {{Rich(112, {Text(u"{\\rtf1 NEW}")})}},
                       [](RichTextPart& r) { EXPECT_EQ(r.document->Page().paragraphs.size(), 3u); }},
            ActionCase{"ARedrawChangesNothing",
                       Short,
                       0,
                       {{Rich(106), Rich(93), Rich(110), Rich(111)}},
                       [](RichTextPart& r) { EXPECT_EQ(r.document->Page().paragraphs.size(), 3u); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Files come through the embedded-file service: RTF, plain text, and what cannot be read or is too large,
// which leaves the document as it was.
class RichTextFiles : public RichTextFrame {
protected:
    // Writes the bytes to a temporary file named with the process id, so concurrent test processes
    // do not collide. The path is kept for removal, and its bytes are widened one by one into the
    // UTF-16 path the action takes.
    std::u16string File(const std::string& name, const std::string& bytes) {
        const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        written_.push_back(path);
        return std::u16string(path.begin(), path.end());
    }
    // Files are removed only after the frame is torn down.
    void TearDown() override {
        RichTextFrame::TearDown();
        for (const std::string& path : written_)
            std::remove(path.c_str());
    }
    std::vector<std::string> written_;
};

// A file with a control byte, one over 16 MiB of text, a missing path and an empty name must each
// leave Short's three paragraphs. Plain text is split at its CR LF.
TEST_F(RichTextFiles, LoadingReplacesTheDocumentOnlyWhenTheFileReads) {
    const std::u16string rtf = File("doc.rtf", "{\\rtf1 From a file\\par}");
    const std::u16string plain = File("doc.txt", "plain one\r\nplain two");
    const std::u16string control = File("bad.txt", std::string("bell\x07", 5));
    const std::u16string big = File("big.rtf", "{\\rtf1 " + std::string((16u << 20) + 1, 'x') + "}");
    Start(Desc(Short), {{Rich(113, {Text(rtf)})}});
    EXPECT_EQ(Paragraphs(), std::vector<std::string>{"From a file\n"});
    // Each Start builds a new application, so the previous one is torn down first and every
    // refused case begins from Short.
    RichTextFrame::TearDown();
    for (const std::u16string& refused :
         {control, big, std::u16string(u"/no/such/file.rtf"), std::u16string()}) {
        Start(Desc(Short), {{Rich(113, {Text(refused)})}});
        EXPECT_EQ(Paragraphs().size(), 3u) << "unchanged";
        RichTextFrame::TearDown();
    }
    Start(Desc(Short), {{Rich(113, {Text(plain)})}});
    EXPECT_EQ(Paragraphs(), (std::vector<std::string>{"plain one\n", "plain two\n"}));
}

// Selecting paragraph 2 and loading a one-paragraph file puts "middle" in before "three", at the
// selection's start. The selected text stays.
TEST_F(RichTextFiles, AFileGoesInAtTheStartOfTheFirstSelection) {
    const std::u16string rtf = File("part.rtf", "{\\rtf1 middle\\par}");
    Start(Desc(Short), {{Rich(89, {Int(2)}), Rich(114, {Text(rtf)})}});
    EXPECT_EQ(Paragraphs(),
              (std::vector<std::string>{"one two\n", "middle\n", "three four five\n", "six\n"}));
}

struct ExpressionCase {
    const char* name;
    ExpressionBuilder expression;
    std::function<std::int32_t(RtfDocument&)> expected;
};

class RichTextExpressions : public RichTextFrame, public ::testing::WithParamInterface<ExpressionCase> {};

// An expression on the rich text object with the given number. Integer arguments are separated by
// commas, and the closing bracket is added only when there are arguments.
ExpressionBuilder Of(std::int16_t number, std::vector<std::int32_t> args = {}) {
    ExpressionBuilder e;
    e.Object(TypeRichText, number, 1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) e.Comma();
        e.Integer(args[i]);
    }
    if (!args.empty()) e.Close();
    return e;
}

// The reference rectangle for the n-th word, line or paragraph, counted from 1. Paragraph n is
// index n - 1. When the word or line is not found, the default position is measured.
RECT RectOf(const RtfDocument& d, int kind, std::int32_t n) {
    RtfPosition at;
    RECT r{};
    if (kind == UnitWord) RtfFindWord(d, n, at);
    if (kind == UnitLine) RtfFindLine(d, n, at);
    if (kind == UnitParagraph) at.paragraph = n - 1;
    RtfGetRect(d, r, at, kind);
    return r;
}

TEST_P(RichTextExpressions, AnswerFromTheDocument) {
    const ExpressionCase& c = GetParam();
    // Every case runs with the view scrolled down 3 and the cursor on word 4. That is why frame y
    // values subtract 3, hit points add 3, and the cursor case expects 4.
    Start(Desc(Short, RtfVerticalBar), {{Rich(81, {Int(3)}), Rich(94, {Int(4)})}},
          {CounterTakes(c.expression)});
    // The counter takes the expression's value on the loop after the first-loop actions, so one
    // more loop is needed before reading it.
    Tick();
    EXPECT_EQ(Counted(), c.expected(Document()));
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, RichTextExpressions,
    ::testing::Values(
        ExpressionCase{"ScrollY", Of(81), [](RtfDocument&) { return 3; }},
        ExpressionCase{"PageHeight", Of(83), [](RtfDocument& d) { return d.Page().extent.bottom; }},
        ExpressionCase{"PageWidth", Of(82), [](RtfDocument& d) { return d.Page().extent.right; }},
        ExpressionCase{"Zoom", Of(84), [](RtfDocument&) { return 100; }},
        ExpressionCase{"WordAtAFramePoint", Of(86, {Left + 2, Top + 2 + 3}), [](RtfDocument&) { return 1; }},
        ExpressionCase{"NothingAtAPointOutside", Of(86, {0, 0}), [](RtfDocument&) { return 0; }},
        ExpressionCase{"LineAtAFramePoint", Of(93, {Left + 2, Top + 30}),
                       [](RtfDocument& d) {
                           RtfPosition at;
                           // The frame point (Left + 2, Top + 30) becomes the document point (2,
                           // 33) once the object's corner is removed and the scroll of 3 added.
                           RtfHitTest(d, at, UnitLine, 2, 30 + 3);
                           return RtfLineNumber(d, at);
                       }},
        ExpressionCase{"ParagraphAtAFramePoint", Of(99, {Left + 2, Top + 30}),
                       [](RtfDocument& d) {
                           RtfPosition at;
                           RtfHitTest(d, at, UnitParagraph, 2, 30 + 3);
                           return at.paragraph + 1;
                       }},
        ExpressionCase{"WordXInTheFrame", Of(88, {3}),
                       [](RtfDocument& d) { return Left + RectOf(d, UnitWord, 3).left; }},
        ExpressionCase{"WordYInTheFrameLessTheScroll", Of(89, {3}),
                       [](RtfDocument& d) { return Top + RectOf(d, UnitWord, 3).top - 3; }},
        ExpressionCase{"WordWidth", Of(90, {2}),
                       [](RtfDocument& d) {
                           const RECT r = RectOf(d, UnitWord, 2);
                           return r.right - r.left;
                       }},
        ExpressionCase{"NumbersBelowOneCountAsOne", Of(91, {-5}),
                       [](RtfDocument& d) {
                           const RECT r = RectOf(d, UnitWord, 1);
                           return r.bottom - r.top;
                       }},
        ExpressionCase{"AWordPastTheEndIsZero", Of(90, {99}), [](RtfDocument&) { return 0; }},
        ExpressionCase{"LineYInTheFrame", Of(95, {2}),
                       [](RtfDocument& d) { return Top + RectOf(d, UnitLine, 2).top - 3; }},
        ExpressionCase{"LineWidth", Of(96, {2}),
                       [](RtfDocument& d) {
                           const RECT r = RectOf(d, UnitLine, 2);
                           return r.right - r.left;
                       }},
        ExpressionCase{"ParagraphHeight", Of(103, {2}),
                       [](RtfDocument& d) {
                           const RECT r = RectOf(d, UnitParagraph, 2);
                           return r.bottom - r.top;
                       }},
        ExpressionCase{"ParagraphYInTheDocument", Of(109, {3}),
                       [](RtfDocument& d) { return RectOf(d, UnitParagraph, 3).top; }},
        ExpressionCase{"WordXInTheDocument", Of(104, {2}),
                       [](RtfDocument& d) { return RectOf(d, UnitWord, 2).left; }},
        ExpressionCase{"LineYInTheDocument", Of(107, {3}),
                       [](RtfDocument& d) { return RectOf(d, UnitLine, 3).top; }},
        ExpressionCase{"Memory", Of(110),
                       [](RtfDocument& d) { return static_cast<std::int32_t>(RtfMemoryUsed(d)); }},
        ExpressionCase{"CursorWord", Of(111), [](RtfDocument&) { return 4; }},
        // The length of word 2's text ("two"), its trailing space left out.
        ExpressionCase{"WordText",
                       ExpressionBuilder()
                           .Raw(EventCodeOf(TypeSpecial, 22), {})
                           .Object(TypeRichText, 87, 1)
                           .Integer(2)
                           .Close()
                           .Close(),
                       [](RtfDocument&) { return 3; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BarCase {
    const char* name;
    std::string rtf;
    std::uint32_t options;
    bool vertical, horizontal;
};

class RichTextBars : public RichTextFrame, public ::testing::WithParamInterface<BarCase> {};

// A bar exists only when its option is set and the text overflows the view. A vertical bar is a
// visible 12-pixel child of the frame window. Its largest thumb position, nMax - nPage + 1, equals
// the extent less one view.
TEST_P(RichTextBars, ExistOnlyWhenAskedForAndNeeded) {
    const BarCase& c = GetParam();
    Start(Desc(c.rtf, c.options));
    Tick();
    RichTextPart& r = Part();
    EXPECT_EQ(r.verticalBar != nullptr, c.vertical);
    EXPECT_EQ(r.horizontalBar != nullptr, c.horizontal);
    if (r.verticalBar) {
        EXPECT_EQ(GetParent(r.verticalBar), Services().frameWindow);
        EXPECT_TRUE(IsWindowVisible(r.verticalBar));
        SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(r.verticalBar, SB_CTL, &info));
        const RtfDocument& d = *r.document;
        // The scroll info's largest position is compared with the same figure that Range()
        // computes from the document.
        EXPECT_EQ(info.nMax - static_cast<int>(info.nPage) + 1,
                  d.Page().extent.bottom - (d.view.bottom - d.view.top));
        RECT placed{};
        GetWindowRect(r.verticalBar, &placed);
        EXPECT_EQ(placed.right - placed.left, 12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, RichTextBars,
    ::testing::Values(BarCase{"NotAskedFor", Long, 0, false, false},
                      BarCase{"NotNeeded", "{\\rtf1 short}", RtfVerticalBar | RtfHorizontalBar, false, false},
                      BarCase{"Vertical", Long, RtfVerticalBar, true, false},
                      BarCase{"Horizontal", "{\\rtf1 Averyveryverylongwordwithoutanybreak}", RtfHorizontalBar,
                              false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The main window changes size (the play area centred elsewhere in it, or stretched over it) and perhaps
// back: the vertical bar shows where the object's right edge now is and looks like a bar by the system's
// colours, rather than black or what was drawn there before. With the text at its top, the bar shows two
// raised arrow buttons with their glyphs at their centres, and its track bare above the lower one.
struct WindowChangeCase {
    const char* name;
    std::uint16_t headerFlags; // the frame stretched over the client area, keeping its ratio
    std::vector<std::function<void(HWND)>> changes;
};

class RichTextBarInAChangedWindow : public RichTextFrame,
                                    public ::testing::WithParamInterface<WindowChangeCase> {};

TEST_P(RichTextBarInAChangedWindow, ShowsWhereTheObjectNowIs) {
    const WindowChangeCase& c = GetParam();
    // The lambda captures the case by reference and runs during StartWithVerticalBar, while the
    // case is still alive.
    adjust_ = [&](appwriter::ApplicationDescription& d) { d.header->flags1 |= c.headerFlags; };
    ASSERT_NO_FATAL_FAILURE(StartWithVerticalBar());
    const HWND main = Services().mainWindow, frame = Services().frameWindow;
    for (const auto& change : c.changes) {
        change(main);
        Tick();
        // Two loops run after each window change before the bar is measured or sampled.
        Tick();
    }
    // Where the frame's pixels show in the frame window: stretched by the window's client size.
    RECT client{};
    GetClientRect(frame, &client);
    // The frame's pixels scale to the frame window's client size, with truncating division. For
    // example, a client twice FrameWidth wide puts frame x 130 at 260.
    const auto across = [&](int x) { return x * client.right / FrameWidth; };
    const auto down = [&](int y) { return y * client.bottom / FrameHeight; };
    // The bar takes the object's rightmost 12 frame pixels over its full height, scaled like the
    // rest of the frame.
    const RECT bar{across(Left + Width - 12), down(Top), across(Left + Width), down(Top + Height)};
    RECT placed{};
    GetWindowRect(Part().verticalBar, &placed);
    // The window rectangle is on the screen. Its two corners are mapped as POINTs into the frame
    // window's client coordinates to compare with the scaled rectangle.
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&placed), 2);
    ASSERT_TRUE(EqualRect(&placed, &bar))
        << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
    const int width = bar.right - bar.left, length = bar.bottom - bar.top;
    // Each arrow button is square at the bar's width, unless the bar is shorter than two widths,
    // when each takes half its length. Glyphs are sampled at the middle column.
    const int arrow = std::min(width, length / 2), middle = bar.left + width / 2;
    const auto expect = [&](int x, int y, int colour, const char* what) {
        EXPECT_EQ(Shown(x, y), GetSysColor(colour)) << what << " at " << x << "," << y;
    };
    expect(bar.left + 2, bar.top + 2, COLOR_BTNFACE, "the upper arrow's face");
    expect(middle, bar.top + arrow / 2, COLOR_BTNTEXT, "the upper arrow's glyph");
    // With the text at the top, the thumb is at the top, so the track just above the lower arrow
    // is bare.
    expect(middle, bar.bottom - arrow - 1, COLOR_SCROLLBAR, "the track");
    expect(bar.left + 2, bar.bottom - arrow + 2, COLOR_BTNFACE, "the lower arrow's face");
    expect(middle, bar.bottom - (arrow + 1) / 2, COLOR_BTNTEXT, "the lower arrow's glyph");
}

void Larger(HWND main) {
    SetWindowPos(main, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
}
// As tall, wider: a frame stretched keeping its ratio keeps its scale and moves.
void Wider(HWND main) {
    // A 1000 by 600 window, as tall as Larger's 800 by 600 but wider.
    SetWindowPos(main, nullptr, 0, 0, 1000, 600, SWP_NOZORDER | SWP_NOACTIVATE);
}
void Maximize(HWND main) {
    ShowWindow(main, SW_MAXIMIZE);
}
void Restore(HWND main) {
    ShowWindow(main, SW_RESTORE);
}

// The stretched case changes size twice, so the bar is checked after a move that keeps the scale.
INSTANTIATE_TEST_SUITE_P(Changes, RichTextBarInAChangedWindow,
                         ::testing::Values(WindowChangeCase{"Larger", 0, {Larger}},
                                           WindowChangeCase{"Maximized", 0, {Maximize}},
                                           WindowChangeCase{"MaximizedAndRestored", 0, {Maximize, Restore}},
                                           WindowChangeCase{"StretchedThenWider",
                                                            HeaderFitFrame | HeaderKeepRatio,
                                                            {Larger, Wider}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RichTextFrame, TheHookScrollsByTheBarsCodes) {
    ASSERT_NO_FATAL_FAILURE(StartWithVerticalBar());
    RichTextPart& r = Part();
    const std::int32_t page = Page(), range = Range();
    const auto send = [&](int code, HWND from) {
        SendMessageW(Services().frameWindow, WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(from));
        return Document().scrollY;
    };
    // A line is 12 pixels and a page is one view height. SB_BOTTOM is among the codes the hook
    // ignores, so the position stays at 12 + page.
    EXPECT_EQ(send(SB_LINEDOWN, r.verticalBar), 12);
    EXPECT_EQ(send(SB_PAGEDOWN, r.verticalBar), 12 + page);
    EXPECT_EQ(send(SB_BOTTOM, r.verticalBar), 12 + page) << "other codes change nothing";
    EXPECT_EQ(send(SB_PAGEUP, r.verticalBar), 12);
    EXPECT_EQ(send(SB_LINEUP, r.verticalBar), 0);
    EXPECT_EQ(send(SB_LINEUP, r.verticalBar), 0) << "not above the top";
    EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL), 0);
    // A hundred pages is far past the end, and the position stops at the range.
    for (int i = 0; i < 100; ++i)
        send(SB_PAGEDOWN, r.verticalBar);
    EXPECT_EQ(Document().scrollY, range) << "not below the end";
    EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL), range);
    // A bar that is not the object's is not heard.
    HWND stranger = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_VERT, 0, 0, 12, 50,
                                    Services().frameWindow, nullptr, nullptr, nullptr);
    // Its message comes from a bar the object does not own, so the hook leaves the position at the
    // range.
    EXPECT_EQ(send(SB_LINEUP, stranger), range);
    DestroyWindow(stranger);
    // Dragging the thumb to the top scrolls there.
    SendMessageW(r.verticalBar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, Height - 14));
    SendMessageW(r.verticalBar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(6, -200));
    EXPECT_EQ(Document().scrollY, 0);
    SendMessageW(r.verticalBar, WM_LBUTTONUP, 0, MAKELPARAM(6, -200));
    EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL), 0);
}

// A frame window's point as the wheel's message carries it: on the screen.
LPARAM OnScreen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(Services().frameWindow, &p);
    return MAKELPARAM(p.x, p.y);
}

// The wheel over the object scrolls three lines a notch; Page Down and Page Up a view's height, End and Home
// to the ends; the thumb follows. The wheel elsewhere leaves the text where it is.
TEST_F(RichTextFrame, TheWheelAndThePagingKeysScrollTheObjectWithABar) {
    ASSERT_NO_FATAL_FAILURE(StartWithVerticalBar());
    RichTextPart& r = Part();
    const std::int32_t page = Page(), range = Range();
    // The range must exceed two pages, so the two Page Downs below are not clamped.
    ASSERT_GT(range, 2 * page);
    const HWND frame = Services().frameWindow;
    const auto wheel = [&](int notches, LPARAM at) {
        // A positive notch count sends a negative delta, which scrolls down. One notch moves three
        // 12-pixel lines, which gives 36.
        SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-notches * WHEEL_DELTA)), at);
        return Document().scrollY;
    };
    const auto key = [&](WPARAM k) {
        SendMessageW(frame, WM_KEYDOWN, k, 0);
        return Document().scrollY;
    };
    const LPARAM over = OnScreen(Left + 10, Top + 10);
    EXPECT_EQ(wheel(1, over), 36);
    EXPECT_EQ(wheel(-2, over), 0) << "not above the top";
    // The point is 20 pixels right of the object, so the wheel is not over it.
    EXPECT_EQ(wheel(1, OnScreen(Left + Width + 20, Top + 10)), 0) << "the pointer is not over it";
    EXPECT_EQ(key(VK_NEXT), page);
    EXPECT_EQ(key(VK_NEXT), 2 * page);
    EXPECT_EQ(key(VK_PRIOR), page);
    EXPECT_EQ(key(VK_END), range);
    EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL), range);
    EXPECT_EQ(key(VK_HOME), 0);
    // The Down arrow is left for the game and does not scroll.
    EXPECT_EQ(key(VK_DOWN), 0) << "the arrows are the game's";
    EXPECT_EQ(GetScrollPos(r.verticalBar, SB_CTL), 0);
}

// Without a bar the text does not scroll by the wheel or the keys, which are then the game's alone.
TEST_F(RichTextFrame, WithoutABarTheWheelAndTheKeysLeaveTheTextWhereItIs) {
    // Long text with no bar options: the wheel over the object and Page Down both leave the scroll
    // at 0.
    Start(Desc(Long, 0));
    Tick();
    SendMessageW(Services().frameWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                 OnScreen(Left + 10, Top + 10));
    SendMessageW(Services().frameWindow, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(Document().scrollY, 0);
}

struct FindCase {
    const char* name;
    const char* needle;
    bool wholeWord;
    std::vector<std::pair<std::int32_t, std::int32_t>> hits; // offsets in the first paragraph
};

class Find : public ::testing::TestWithParam<FindCase> {};

// "All" mode selects every match at once. The checks show matching ignores case and "whole word"
// ignores the trailing comma. Offsets: "Cat" 0 to 3, inside "concatenate" 8 to 11, "CATHEDRAL" 17
// to 20, the last "cat" 27 to 30.
TEST_P(Find, SelectsEveryHit) {
    const FindCase& c = GetParam();
    auto d = Read("{\\rtf1 Cat, concatenate CATHEDRAL cat}");
    RtfFind(*d, c.needle, c.wholeWord, RtfFindMode::All);
    std::vector<std::pair<std::int32_t, std::int32_t>> hits;
    for (const RtfRange& r : d->selection)
        hits.emplace_back(r.start.offset, r.end.offset);
    EXPECT_EQ(hits, c.hits);
}

// "cats" matches no word, and an empty needle selects nothing.
INSTANTIATE_TEST_SUITE_P(Texts, Find,
                         ::testing::Values(FindCase{"WholeWordCat", "cat", true, {{0, 3}, {27, 30}}},
                                           FindCase{
                                               "AnyCat", "cat", false, {{0, 3}, {8, 11}, {17, 20}, {27, 30}}},
                                           FindCase{"WholeWordLongerThanTheWord", "cats", true, {}},
                                           FindCase{"Nothing", "", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first search selects "dog" at 4. Next reuses the stored search and adds the hit at 12 as a
// second range. A further Next finds nothing and leaves both ranges.
TEST(FindNext, GoesOnFromTheWordAfterTheLastHit) {
    auto d = Read("{\\rtf1 cat dog cat dog}");
    RtfFind(*d, "dog", true, RtfFindMode::First);
    ASSERT_EQ(d->selection.size(), 1u);
    EXPECT_EQ(d->selection[0].start.offset, 4);
    RtfFind(*d, d->search.text, d->search.wholeWord, RtfFindMode::Next);
    ASSERT_EQ(d->selection.size(), 2u);
    EXPECT_EQ(d->selection[1].start.offset, 12);
    RtfFind(*d, d->search.text, d->search.wholeWord, RtfFindMode::Next);
    EXPECT_EQ(d->selection.size(), 2u) << "no more";
}

TEST_F(RichTextFrame, ASavedStateRestoresScrollAndZoomTogether) {
    // Zoom is applied before scrolling, so the 30 is not doubled, and the state holds zoom 200
    // with scroll 30.
    Start(Desc(Long, RtfVerticalBar), {{Rich(82, {Int(200)}), Rich(81, {Int(30)})}});
    RunObject* o = Slot(0);
    std::vector<std::uint8_t> state;
    // The state has a fixed size. Restoring it sets zoom and scroll together, so the scroll comes
    // back as 30 and is not rescaled by the zoom change.
    WriteRichTextState(o, state);
    ASSERT_EQ(state.size(), RichTextStateBytes);
    // Back to zoom 100 at the top, then restored.
    RtfSetProperty(Document(), 100, 0, PropertyZoom);
    RtfSetProperty(Document(), 0, 0, PropertyScroll);
    // Eight bytes are fewer than the state needs, so reading fails and the zoom stays at 100.
    EXPECT_FALSE(ReadRichTextState(o, std::span(state).first(8))) << "short";
    EXPECT_EQ(Document().zoom, 100);
    ASSERT_TRUE(ReadRichTextState(o, state));
    EXPECT_EQ(Document().zoom, 200);
    EXPECT_EQ(Document().scrollY, 30);
    // Through the position file's routines of the kind: a u32 length, then the state.
    const KindPositionRoutines* kind = KindPositionRoutinesOf(TypeRichText);
    ASSERT_NE(kind, nullptr);
    PositionWriter w;
    ASSERT_TRUE(kind->write(w, o));
    // The position file's form is a four-byte length followed by the same state bytes.
    ASSERT_EQ(w.bytes.size(), 4 + RichTextStateBytes);
    SavedObject saved;
    ByteReader r(w.bytes);
    std::u16string why;
    const PositionExpectation expect;
    const KindReading reading{PositionVersion, expect};
    ASSERT_EQ(kind->read(r, saved, reading, why), PositionValid);
    RtfSetProperty(Document(), 100, 0, PropertyZoom);
    ASSERT_TRUE(kind->apply(o, saved));
    EXPECT_EQ(Document().zoom, 200);
    std::vector<std::uint8_t> damaged = w.bytes;
    // Overwriting the length prefix's first byte with 5 makes the kind's reader refuse the record.
    damaged[0] = 5;
    ByteReader bad(damaged);
    SavedObject refused;
    EXPECT_EQ(kind->read(bad, refused, reading, why), PositionReadError);
}

} // namespace
