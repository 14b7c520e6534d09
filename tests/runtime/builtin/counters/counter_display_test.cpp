// Score, lives and counter objects drawn in the frame window: digit images right-aligned on the object's
// position, bars between their limits, animation frames chosen by the value and lives in rows, each against
// a picture the test composes itself.
#include "counters_fixture.h"

#include <limits>

using namespace vtrformat;

using namespace counterstest;

namespace {

// Puts the digit pictures of a text so that they end at (right, bottom), as the counter's hot spot asks.
void PutDigits(NaiveCompositor& picture, const std::string& text, int right, int bottom) {
    // The first digit starts one digit width per character to the left of `right`, so "345" ending
    // at 100 starts at 100 - 3 * 4 = 88. The top edge is bottom - DigitHeight, so the digits sit
    // above the position rather than below it.
    int x = right - DigitWidth * static_cast<int>(text.size());
    for (char c : text) {
        // The ten decimal digits use images 0 to 9. The sign, plus, point and 'e' take images 10
        // to 13, and any other character is read as a decimal digit.
        const int image = c == '-' ? 10 : c == '+' ? 11 : c == '.' ? 12 : c == 'e' ? 13 : c - '0';
        picture.Put(DigitPicture(image), x, bottom - DigitHeight, KeyedInk);
        x += DigitWidth;
    }
}

// Puts a solid box with ink effect 0. Nothing is put when either side is zero or negative, which
// is how an empty bar is expected to look.
void FillBox(NaiveCompositor& picture, int left, int top, int width, int height, COLORREF colour) {
    Picture box;
    box.width = static_cast<std::int16_t>(width);
    box.height = static_cast<std::int16_t>(height);
    box.colour = [colour](int, int) { return colour; };
    if (width > 0 && height > 0) picture.Put(box, left, top, 0);
}

class CounterDisplay : public CounterTest {};

// Counter 2 has format 3 and value -7, and it is expected to show "-007": the value is padded to
// three digits, with the sign in front of the padding.
TEST_F(CounterDisplay, DigitsEndAtTheCountersPosition) {
    StartDescribed(Application({CounterObject(1, TypeCounter, Digits(), {345, 0, 1000}),
                                CounterObject(2, TypeCounter, Digits(3), {-7, -100, 100})},
                               {{1, 1, 100, 50, 0, 0, 0}, {2, 2, 60, 90, 0, 0, 0}}));
    // A single tick is enough for both counters to be drawn.
    Tick();
    NaiveCompositor expected;
    PutDigits(expected, "345", 100, 50);
    PutDigits(expected, "-007", 60, 90);
    ExpectWindowShows(expected);
}

// The window must show only "56" after "1234" was drawn, so the two old leftmost digits have to be
// erased rather than left behind.
TEST_F(CounterDisplay, NewDigitsReplaceTheOldOnes) {
    StartDescribed(Application({CounterObject(1, TypeCounter, Digits(), {1234, 0, 100000})},
                               {{1, 1, 100, 50, 0, 0, 0}}));
    Tick();
    SetCounterValue(Object(0), TypedValue::Int(56));
    Tick();
    NaiveCompositor expected;
    PutDigits(expected, "56", 100, 50);
    ExpectWindowShows(expected);
}

// The score display takes the header's initial score at start and then follows later changes to
// the player's score.
TEST_F(CounterDisplay, AScoreDisplayShowsItsPlayersScoreAndFollowsIt) {
    appwriter::ApplicationDescription d =
        Application({CounterObject(1, TypeScoreDisplay, Digits())}, {{1, 1, 80, 40, 0, 0, 0}});
    d.header->initialScore = 120;
    StartDescribed(d);
    Tick();
    EXPECT_EQ(Value(0).integer, 120);
    // Scores are stored as their bitwise complement, as counter integers are, so ~95 stands for a
    // score of 95.
    app_->globals.scores[0] = ~95;
    Tick();
    NaiveCompositor expected;
    PutDigits(expected, "95", 80, 40);
    ExpectWindowShows(expected);
}

// Setting a double turns this into a double counter, which prints -2.5 with the minus and point
// images.
TEST_F(CounterDisplay, ADoubleCounterShowsItsFormattedValue) {
    StartDescribed(
        Application({CounterObject(1, TypeCounter, Digits(), {0, -10, 10})}, {{1, 1, 100, 50, 0, 0, 0}}));
    SetCounterValue(Object(0), TypedValue::Double(-2.5));
    Tick();
    NaiveCompositor expected;
    PutDigits(expected, "-2.5", 100, 50);
    ExpectWindowShows(expected);
}

struct BarCase {
    const char* name;
    std::int32_t value;
    std::int32_t length; // of a 200-pixel bar between 0 and 100
};

class BarLength : public CounterTest, public ::testing::WithParamInterface<BarCase> {};

// The bar is horizontal and 200 pixels long over limits 0 to 100, so every pixel stands for half a
// unit.
TEST_P(BarLength, FillsItsShareOfTheFullSize) {
    constexpr COLORREF Green = RGB(20, 180, 40);
    StartDescribed(
        Application({CounterObject(1, TypeCounter, Bar(CounterHorizontalBar, 200, 8, Green), {0, 0, 100})},
                    {{1, 1, 10, 20, 0, 0, 0}}));
    // Set past the limits, the value is held at them; the length is then checked on a value outside them.
    CounterPart& c = Counter(0);
    // Writing the complement straight into the field skips the clamping that SetCounterValue
    // applies, so 250 and -40 really lie outside the limits.
    c.value = TypedValue::Int(~GetParam().value);
    // Calling the display routine directly makes the bar length be worked out from the
    // out-of-range value before the tick draws it.
    Object(0)->displayRoutine(Object(0));
    Tick();
    // For a bar, `frame` holds its length in pixels. For example, 50 of 0..100 on 200 pixels gives
    // 100.
    EXPECT_EQ(c.frame, GetParam().length);
    NaiveCompositor expected;
    // The bar starts at x 10, so no more than FrameWidth - 10 of its pixels can appear in the
    // window.
    FillBox(expected, 10, 20, std::min(GetParam().length, FrameWidth - 10), 8, Green);
    ExpectWindowShows(expected);
}

INSTANTIATE_TEST_SUITE_P(Counters, BarLength,
                         ::testing::Values(BarCase{"AtTheMinimum", 0, 0}, BarCase{"Half", 50, 100},
                                           BarCase{"AtTheMaximum", 100, 200},
                                           BarCase{"BeyondTheMaximum", 250, 200},
                                           BarCase{"BelowTheMinimum", -40, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value of 25 in 0..100 fills a quarter of the 40-pixel height, which is 10 pixels. Filling from
// the far end puts those pixels at the bottom, from y 30 + 30 = 60 to y 70.
TEST_F(CounterDisplay, AVerticalBarFromItsFarEndGrowsUpFromTheBottom) {
    constexpr COLORREF Blue = RGB(30, 60, 220);
    StartDescribed(Application({CounterObject(1, TypeCounter,
                                              [] {
                                                  appwriter::CounterDesc c =
                                                      Bar(CounterVerticalBar, 6, 40, Blue);
                                                  c.format = FormatBarFromFarEnd;
                                                  return c;
                                              }(),
                                              {25, 0, 100})},
                               {{1, 1, 30, 30, 0, 0, 0}}));
    Tick();
    NaiveCompositor expected;
    FillBox(expected, 30, 30 + 40 - 10, 6, 10, Blue);
    ExpectWindowShows(expected);
}

struct RangeCase {
    const char* name;
    std::int32_t minimum, maximum, value, full, length;
};

// Calls CounterBarLength directly on a bare CounterPart, with no application running.
class BarRange : public ::testing::TestWithParam<RangeCase> {};

// The whole range of scores, or limits that leave no room, never overflow or divide by zero.
TEST_P(BarRange, LengthIsComputedInSixtyFourBitsAndClamped) {
    CounterPart c{};
    c.limits.minimum = GetParam().minimum;
    c.limits.maximum = GetParam().maximum;
    // As in a running counter, the integer is stored as its complement.
    c.value = TypedValue::Int(~GetParam().value);
    EXPECT_EQ(CounterBarLength(c, GetParam().full), GetParam().length);
}

constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();

// At the middle of the full score range, (0 + 999999999) * 200 / 1999999998 = 100. With the widest
// limits, the range times a full size of Max32 needs about 63 bits. Equal or crossed limits give
// an empty bar instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Counters, BarRange,
    ::testing::Values(RangeCase{"FullScoreRangeTop", -999999999, 999999999, 999999999, 200, 200},
                      RangeCase{"FullScoreRangeMiddle", -999999999, 999999999, 0, 200, 100},
                      RangeCase{"WidestLimits", Min32, Max32, Max32, Max32, Max32},
                      RangeCase{"WidestLimitsLow", Min32, Max32, Min32, Max32, 0},
                      RangeCase{"EqualLimits", 5, 5, 5, 200, 0},
                      RangeCase{"LimitsCrossed", 10, 0, 5, 200, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Over limits 0 to 10 with three frames, the ends and the midpoint choose frames 0, 2 and 1.
// Values outside the limits are held to the first or last frame.
TEST(CounterFrames, TheFrameIndexStaysAmongTheFrames) {
    CounterPart c{};
    c.limits.minimum = 0;
    c.limits.maximum = 10;
    for (auto [value, frame] : {std::pair{0, 0}, {5, 1}, {10, 2}, {99, 2}, {-5, 0}}) {
        c.value = TypedValue::Int(~value);
        EXPECT_EQ(CounterFrameIndex(c, 3), frame) << value;
    }
    // For a double value the real maximum is used, so it is set to match. 1e300 must still land on
    // the last frame.
    c.limits.maximumReal = 10;
    c.value = TypedValue::Double(1e300);
    EXPECT_EQ(CounterFrameIndex(c, 3), 2);
    // With no frames at all, -1 is returned instead of an index.
    EXPECT_EQ(CounterFrameIndex(c, 0), -1);
}

// A value of 5 in 0..10 chooses the middle frame. The frame is put at the position minus its hot
// spot, which is (3, 2).
TEST_F(CounterDisplay, AnAnimatedCounterShowsTheFrameItsValueChooses) {
    appwriter::CounterDesc frames;
    frames.displayType = CounterAnimation;
    frames.images = {FirstFrame, FirstFrame + 1, FirstFrame + 2};
    StartDescribed(
        Application({CounterObject(1, TypeCounter, frames, {5, 0, 10})}, {{1, 1, 50, 50, 0, 0, 0}}));
    Tick();
    NaiveCompositor expected;
    expected.Put(FramePicture(1), 50 - 3, 50 - 2, KeyedInk);
    ExpectWindowShows(expected);
}

// Three lives do not fit in a width of two lives. The third wraps to a second row, and the
// object's height grows to two rows.
TEST_F(CounterDisplay, ALivesDisplayThatOutgrowsItsWidthTakesTwoRows) {
    appwriter::CounterDesc lives;
    lives.displayType = CounterAnimation;
    lives.width = 2 * LifeSize;
    lives.height = LifeSize;
    lives.images = {LifeImage};
    appwriter::ApplicationDescription d =
        Application({CounterObject(1, TypeLivesDisplay, lives)}, {{1, 1, 40, 30, 0, 0, 0}});
    d.header->initialLives = 3;
    StartDescribed(d);
    Tick();
    EXPECT_EQ(Object(0)->width, 2 * LifeSize);
    EXPECT_EQ(Object(0)->height, 2 * LifeSize);
    NaiveCompositor expected;
    expected.Put(LifePicture(), 40, 30, KeyedInk);
    expected.Put(LifePicture(), 40 + LifeSize, 30, KeyedInk);
    expected.Put(LifePicture(), 40, 30 + LifeSize, KeyedInk);
    ExpectWindowShows(expected);
}

// When the row has room for four lives but only three are shown, the object's width shrinks to
// those three.
TEST_F(CounterDisplay, LivesThatFitInTheWidthStayInOneRow) {
    appwriter::CounterDesc lives;
    lives.displayType = CounterAnimation;
    lives.width = 4 * LifeSize;
    lives.height = LifeSize;
    lives.images = {LifeImage};
    appwriter::ApplicationDescription d =
        Application({CounterObject(1, TypeLivesDisplay, lives)}, {{1, 1, 10, 10, 0, 0, 0}});
    d.header->initialLives = 3;
    StartDescribed(d);
    Tick();
    EXPECT_EQ(Object(0)->width, 3 * LifeSize);
    EXPECT_EQ(Object(0)->height, LifeSize);
}

// A billion lives: the box stays within what can be drawn, and only what the window shows is drawn.
TEST_F(CounterDisplay, AHugeNumberOfLivesIsDrawnOnlyWhereItFits) {
    appwriter::CounterDesc lives;
    lives.displayType = CounterAnimation;
    lives.width = 3 * LifeSize;
    lives.height = LifeSize;
    lives.images = {LifeImage};
    appwriter::ApplicationDescription d =
        Application({CounterObject(1, TypeLivesDisplay, lives)}, {{1, 1, 0, 0, 0, 0, 0}});
    // A billion lives in rows of three would need far more rows than a 16-bit height can hold. The
    // height is expected to stay at or under 0x7FFF.
    d.header->initialLives = 999999999;
    StartDescribed(d);
    Tick();
    EXPECT_EQ(Object(0)->width, 3 * LifeSize);
    EXPECT_LE(Object(0)->height, 0x7FFF);
    NaiveCompositor expected;
    // Only the rows inside the window are expected, three lives per row from the top.
    for (int y = 0; y < FrameHeight; y += LifeSize)
        for (int x = 0; x < 3 * LifeSize; x += LifeSize)
            expected.Put(LifePicture(), x, y, KeyedInk);
    ExpectWindowShows(expected);
}

TEST_F(CounterDisplay, ATextCounterDrawsItsDigitsInItsColour) {
    constexpr COLORREF Ink = RGB(250, 250, 0);
    appwriter::CounterDesc text;
    text.displayType = CounterText;
    text.width = 60;
    text.height = 20;
    text.font = 1;
    text.colour1 = Ink;
    // The text counter uses the bank's font 1, and the font bank is passed as the fourth argument.
    StartDescribed(Application({CounterObject(1, TypeCounter, text, {88, 0, 100})}, {{1, 1, 20, 20, 0, 0, 0}},
                               {}, {appwriter::FontItemDesc{14, 700, u"DejaVu Sans"}}));
    Tick();
    int inked = 0, outside = 0;
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x) {
            // Every non-background pixel is counted either as ink inside the 60 by 20 box at (20,
            // 20) or as something drawn where nothing should be.
            if (Shown(x, y) == Background) continue;
            const bool inBox = x >= 20 && x < 80 && y >= 20 && y < 40;
            (inBox && Shown(x, y) == Ink ? inked : outside) += 1;
        }
    EXPECT_GT(inked, 10) << "the digits are drawn in the box";
    EXPECT_EQ(outside, 0);
    // Right-aligned: the text ends near the box's right edge and leaves its left half empty.
    bool leftHalfEmpty = true;
    // Checks columns 20 to 49, the left half of the box.
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 50; ++x)
            leftHalfEmpty = leftHalfEmpty && Shown(x, y) == Background;
    EXPECT_TRUE(leftHalfEmpty);
}

} // namespace
