// Placed backdrops drawn and written into the collision mask against per-pixel references, scrolling by
// strips against full redraws, run-time backdrops and background collisions.
#include "backgrounds_fixture.h"

#include "objects/display_list.h"

#include "vtrs2/effect.h"
#include "vtrs2/memory.h"
#include "vtrs2/sprite_drawing.h"
#include "vtrs2/sprites.h"

#include <random>

using namespace vtrformat;

namespace {

using namespace backgroundstest;

// 12 x 10, solid but for a see-through hole.
Picture Holed() {
    Picture p;
    p.width = 12;
    p.height = 10;
    // Transparent colour 0 equals the hole's colour, so under a keyed ink the 4 by 4 block at x
    // 3..6, y 2..5 shows what lies beneath; every other pixel is 0x40C040.
    p.transparent = 0;
    p.colour = [](int x, int y) {
        return (x >= 3 && x < 7 && y >= 2 && y < 6) ? COLORREF{0} : COLORREF{0x40C040};
    };
    return p;
}

// True outside Holed's hole: (4,3) gives false, (0,0) and (11,9) give true. It must keep the same
// bounds as Holed's colour function, or the reference and the drawn images disagree.
bool HoledSolid(int x, int y) {
    return !(x >= 3 && x < 7 && y >= 2 && y < 6);
}

// The mask as the stack writes it, pixel by pixel: obstacles set both planes, any other backdrop clears
// both under it once something was written, platforms then set their top six rows, type 4 writes nothing.
class ReferenceMask {
public:
    // Points outside the tracked area read as 0, so anything beyond the margins compares as empty.
    int At(int x, int y) const {
        const int i = Index(x, y);
        return i < 0 ? 0 : bits_[static_cast<std::size_t>(i)];
    }
    // Backdrops must be added in the order the scene places them, since each one may overwrite or
    // clear what earlier ones wrote.
    void Add(const BackdropDesc& b, int left, int top) {
        if (b.obstacle == 4) return;
        // Only an image backdrop that is not box-only and whose obstacle is not 3 follows its
        // picture's hole; every other one covers its whole width by height box.
        const bool fine = b.type == 1 && !b.boxOnly && b.obstacle != 3;
        // Visits every covered pixel in frame coordinates and also passes the row within the
        // backdrop, which the platform rule needs.
        const auto each = [&](auto&& f) {
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x)
                    if (!fine || HoledSolid(x, y)) f(left + x, top + y, y);
        };
        // Obstacle 1 writes 3, both planes, over its whole coverage and marks the mask as written.
        if (b.obstacle == 1) {
            each([&](int x, int y, int) { Set(x, y, 3); });
            clean_ = false;
            return;
        }
        // clean_ turns false only after an obstacle, so backdrops added before the first obstacle
        // clear nothing; after it, any backdrop with an obstacle other than 1 or 4 zeroes its
        // coverage first.
        if (!clean_) each([&](int x, int y, int) { Set(x, y, 0); });
        // A platform then writes 2 on its own rows 0 to 5 only: a box 10 high gets rows 0..5, one
        // 4 high all four rows, and a holed image skips the hole's columns in rows 2..5.
        if (b.obstacle == 2)
            each([&](int x, int y, int row) {
                if (row < 6) Set(x, y, 2);
            });
    }

private:
    // The area reaches 56 pixels left and right of the frame and 16 above and below, in rows
    // FrameWidth + 112 wide: (-56,-16) maps to 0 and (0,0) to 16 * (FrameWidth + 112) + 56.
    static int Index(int x, int y) {
        if (x < -56 || x >= FrameWidth + 56 || y < -16 || y >= FrameHeight + 16) return -1;
        return (y + 16) * (FrameWidth + 112) + x + 56;
    }
    // Writes past the margins are dropped, so Add can take backdrops that overhang them.
    void Set(int x, int y, int v) {
        if (const int i = Index(x, y); i >= 0) bits_[static_cast<std::size_t>(i)] = v;
    }
    std::vector<int> bits_ =
        std::vector<int>(static_cast<std::size_t>((FrameWidth + 112) * (FrameHeight + 32)), 0);
    bool clean_ = true;
};

// The parameter is the random seed of one stack.
class MaskStacks : public BackgroundsTest, public ::testing::WithParamInterface<int> {};

TEST_P(MaskStacks, TheMaskAfterAStackOfBackdropsMatchesThePixelReference) {
    // Seeding from the parameter makes each instance build the same stack on every run.
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    Scene scene;
    scene.pictures = {Holed()};
    const int count = 14;
    std::vector<int> lefts, tops;
    for (int i = 0; i < count; ++i) {
        BackdropDesc b;
        b.handle = static_cast<std::uint16_t>(10 + i);
        // Type 1 uses picture 1 at its 12 by 10 size; type 0 is a box of 4..43 by 4..33.
        b.type = static_cast<std::int16_t>(random() % 2);
        // An obstacle and a platform in every stack, so that both planes exist.
        b.obstacle = i == 0 ? 2 : i == 1 ? 1 : static_cast<std::uint16_t>(random() % 5);
        if (b.type == 1) {
            b.image = 1;
            b.width = 12, b.height = 10;
            // About one image in three is box-only, which the reference treats as a full box.
            b.boxOnly = static_cast<std::uint16_t>(random() % 3 == 0);
        } else {
            b.width = 4 + static_cast<int>(random() % 40);
            b.height = 4 + static_cast<int>(random() % 30);
        }
        scene.backdrops.push_back(b);
        // Left runs from -20 to FrameWidth - 1 and top from -14 to FrameHeight - 1, so every
        // backdrop starts inside the mask's margins and some cross the frame's left and top edges.
        const int left = static_cast<int>(random() % (FrameWidth + 20)) - 20;
        const int top = static_cast<int>(random() % (FrameHeight + 14)) - 14;
        // Every backdrop goes on layer 0.
        scene.placed.push_back({b.handle, left, top, 0});
        lefts.push_back(left), tops.push_back(top);
    }
    // The reference replays the same positions in the same order as scene.placed.
    StartScene(scene);
    ReferenceMask reference;
    for (int i = 0; i < count; ++i)
        reference.Add(scene.backdrops[static_cast<std::size_t>(i)], lefts[static_cast<std::size_t>(i)],
                      tops[static_cast<std::size_t>(i)]);
    // Every pixel of the margined area is compared; wrong counts all mismatches, but since it is
    // incremented only on a mismatch, only the first five are reported.
    int wrong = 0;
    for (int y = -16; y < FrameHeight + 16; ++y)
        for (int x = -56; x < FrameWidth + 56; ++x)
            if (MaskAt(x, y) != reference.At(x, y) && wrong++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << " mask " << MaskAt(x, y) << " expected "
                              << reference.At(x, y);
    EXPECT_EQ(wrong, 0);
}

// Six seeds give six different stacks.
INSTANTIATE_TEST_SUITE_P(Seeds, MaskStacks, ::testing::Values(1, 2, 3, 4, 5, 6));

// A quick rectangle and an image on layer 0 are in the window from the frame's first display, the image
// keyed over the rectangle; an ellipse's corners stay the background's.
TEST_F(BackgroundsTest, PlacedBackdropsAreDrawnFromTheFirstDisplay) {
    Scene scene;
    scene.pictures = {Holed()};
    BackdropDesc box;
    box.handle = 10, box.width = 40, box.height = 20, box.colour1 = 0x2020C0;
    BackdropDesc picture;
    picture.handle = 11, picture.type = 1, picture.image = 1, picture.ink = KeyedInk;
    BackdropDesc round;
    round.handle = 12, round.shape = ShapeEllipse, round.width = 30, round.height = 30,
    round.colour1 = 0x00FFFF;
    scene.backdrops = {box, picture, round};
    // Drawn in order box, picture, ellipse: the box covers x 10..49 and y 10..29, the 12 by 10
    // picture x 20..31 and y 12..21, and the 30 by 30 ellipse starts at 100,60.
    scene.placed = {{10, 10, 10}, {11, 20, 12}, {12, 100, 60}};
    StartScene(scene);
    // One loop gives the frame's first display.
    Tick();
    EXPECT_EQ(Shown(12, 12), COLORREF{0x2020C0});
    // 24,15 is the picture's local 4,3, inside its hole, so the keyed ink lets the box's colour
    // through.
    EXPECT_EQ(Shown(24, 15), COLORREF{0x2020C0}) << "the image's hole shows the rectangle";
    // 21,13 is the picture's local 1,1, a solid pixel.
    EXPECT_EQ(Shown(21, 13), COLORREF{0x40C040});
    // 115,75 is the ellipse's centre.
    EXPECT_EQ(Shown(115, 75), COLORREF{0x00FFFF});
    EXPECT_EQ(Shown(100, 60), Background) << "an ellipse leaves its box's corners";
    EXPECT_EQ(Shown(5, 5), Background);
}

// A backdrop of ink 13 draws with its object's effect object, whose coefficient is the stored ink parameter:
// alpha 0x80 blends it with weight 63, on layer 0 as in a layer's sprites. The effect goes with the frame.
TEST_F(BackgroundsTest, ABackdropOfInkThirteenIsDrawnByItsEffectsCoefficient) {
    Scene scene;
    Picture solid;
    solid.colour = [](int, int) { return COLORREF{0x00C0FF}; };
    scene.pictures = {solid};
    // Two layers, one backdrop on each, both with the same ink and effect.
    scene.layers = {appwriter::LayerDesc{0x10}, appwriter::LayerDesc{0x10}};
    scene.effects = std::vector<appwriter::Bytes>{appwriter::EffectEntry({"glass", "technique", {}, {}, 0})};
    BackdropDesc low;
    low.handle = 10, low.type = 1, low.image = 1, low.width = low.height = 8, low.obstacle = 0;
    // Effect index 0 is the single entry of scene.effects; the parameter's top byte 0x80 is the
    // alpha.
    low.ink = KeyedInk | 13, low.inkParameter = 0x80FFFFFF, low.effectIndex = 0;
    BackdropDesc high = low;
    high.handle = 11;
    scene.backdrops = {low, high};
    scene.placed = {{10, 10, 10, 0}, {11, 40, 10, 1}};
    StartScene(scene);
    Tick();
    NaiveCompositor expected;
    // The compositor's weight is the destination's share out of 128, so each channel becomes
    // (source * 65 + background * 63) >> 7.
    expected.Put(solid, 10, 10, KeyedInk, 63);
    expected.Put(solid, 40, 10, KeyedInk, 63);
    EXPECT_EQ(Shown(12, 12), expected.At(12, 12));
    EXPECT_EQ(Shown(42, 12), expected.At(42, 12));
    // The blend must change the picture's plain colour, so a backdrop copied without its effect
    // fails here.
    EXPECT_NE(Shown(42, 12), COLORREF{0x00C0FF});
    const ObjectInfo* info = GetObjectInfoByHandle(10);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->effect, nullptr);
    // The coefficient is the stored ink parameter unchanged.
    EXPECT_EQ(info->effect->GetRgbaCoefficient(), 0x80FFFFFFu);
    // Ending the application returns 0 here, and the object info's effect pointer is null once the
    // frame has ended.
    EXPECT_EQ(EndWith(ExitEndApplication), 0);
    EXPECT_EQ(info->effect, nullptr);
}

// Scrolling by strips leaves the window and the mask as a full redraw at the new position leaves them, on
// wrapping and non-wrapping layers, with a second layer seen through half its coefficient.
class Scrolling : public BackgroundsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Scrolling, StripsRedrawAsAFullRedrawDoesAtEachPosition) {
    const bool wraps = GetParam();
    Scene scene;
    scene.frameWidth = 400, scene.frameHeight = 300;
    scene.pictures = {Holed()};
    // Layer 0 adds 0x60 to its flags when wrapping; the second layer passes 0.5 and 0.5 after its
    // flags.
    scene.layers = {appwriter::LayerDesc{0x10u | (wraps ? 0x60u : 0u)},
                    appwriter::LayerDesc{0x13, 0.5f, 0.5f}};
    // A fixed seed per mode keeps each instance reproducible.
    std::mt19937 random(wraps ? 11u : 12u);
    std::uint16_t handle = 10;
    const std::uint16_t shapes[] = {ShapeRectangle, ShapeEllipse, ShapeLine};
    for (int i = 0; i < 40; ++i) {
        BackdropDesc b;
        b.handle = handle++;
        // Every third backdrop is a keyed 12 by 10 image; the rest are shapes with fill 1 or 2,
        // border width 0..2 and colours masked by 0xF0F0F0.
        b.type = static_cast<std::int16_t>(i % 3 == 0 ? 1 : 0);
        b.obstacle = static_cast<std::uint16_t>(random() % 4);
        if (b.type == 1) {
            b.image = 1, b.width = 12, b.height = 10, b.ink = KeyedInk;
        } else {
            b.width = 8 + static_cast<int>(random() % 60), b.height = 6 + static_cast<int>(random() % 50);
            b.shape = shapes[random() % 3];
            b.fill = static_cast<std::uint16_t>(1 + random() % 2);
            b.borderWidth = static_cast<std::uint16_t>(random() % 3);
            b.colour1 = random() & 0xF0F0F0, b.colour2 = random() & 0xF0F0F0, b.borderColour = 0x10E0E0;
        }
        scene.backdrops.push_back(b);
        // Some cross the frame's edges, so that wrapped copies show.
        const int x = static_cast<int>(random() % 440) - 30, y = static_cast<int>(random() % 330) - 20;
        // Backdrops 3, 7, 11 and so on go on layer 1.
        scene.placed.push_back({b.handle, x, y, static_cast<std::int16_t>(i % 4 == 3 ? 1 : 0)});
    }
    StartScene(scene);
    Tick();
    // x and y accumulate: small steps move by -30..30 and -22..22, and step 7 jumps by 90 and 70.
    int x = 0, y = 0;
    for (int step = 0; step < 14; ++step) {
        const bool big = step == 7;
        x += big ? 90 : static_cast<int>(random() % 61) - 30;
        y += big ? 70 : static_cast<int>(random() % 45) - 22;
        // Without wrapping the position is clamped to 0..400 - FrameWidth and 0..300 -
        // FrameHeight, which keeps the window inside the frame.
        if (!wraps) x = std::clamp(x, 0, 400 - FrameWidth), y = std::clamp(y, 0, 300 - FrameHeight);
        Frame().scrollX = x, Frame().scrollY = y;
        // The scrolled request redraws by strips; its pixels and mask are captured after two
        // loops.
        Run().redrawRequest |= RedrawRequestScrolled;
        Tick();
        Tick();
        const std::vector<COLORREF> stripPixels = Pixels();
        const std::vector<int> stripMask = MaskBits();
        // A full redraw at the same position is captured after the same two loops, for comparison.
        Run().redrawRequest |= RedrawRequestFrame;
        Tick();
        Tick();
        // Confirms that the run state reached the requested x, so both captures show one position.
        ASSERT_EQ(Run().scrollX, x);
        const std::vector<COLORREF> fullPixels = Pixels();
        const std::vector<int> fullMask = MaskBits();
        int wrongPixels = 0, wrongMask = 0;
        for (std::size_t i = 0; i < fullPixels.size(); ++i)
            if (stripPixels[i] != fullPixels[i] && wrongPixels++ < 3)
                ADD_FAILURE() << "step " << step << " pixel " << i % FrameWidth << "," << i / FrameWidth
                              << " strips " << std::hex << stripPixels[i] << " full " << fullPixels[i];
        // Mask indexes decode with the stride and margins of ReferenceMask::Index: x = i %
        // (FrameWidth + 112) - 56, y = i / (FrameWidth + 112) - 16.
        for (std::size_t i = 0; i < fullMask.size(); ++i)
            if (stripMask[i] != fullMask[i] && wrongMask++ < 3)
                ADD_FAILURE() << "step " << step << " mask " << static_cast<int>(i % (FrameWidth + 112)) - 56
                              << "," << static_cast<int>(i / (FrameWidth + 112)) - 16;
        // Stops at the first position with a difference, since later positions start from it.
        ASSERT_EQ(wrongPixels + wrongMask, 0) << "at scroll " << x << "," << y;
    }
}

// Runs once with layer 0 wrapping and once without, under the names Wrapping and NotWrapping.
INSTANTIATE_TEST_SUITE_P(Layers, Scrolling, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Wrapping" : "NotWrapping"; });

class RunTimeBackdrops : public BackgroundsTest {
protected:
    // Three layers; layer 1 wraps across the frame's width; backdrop collisions are tested per layer.
    void StartLayers(std::uint32_t frameFlags = FrameCollisionsPerLayer) {
        Scene scene;
        scene.frameFlags = frameFlags;
        scene.pictures = {Holed()};
        scene.layers = {appwriter::LayerDesc{0x10}, appwriter::LayerDesc{0x30}, appwriter::LayerDesc{0x10}};
        BackdropDesc anchor;
        // The anchor uses image 1 and sits at -100,-100 on layer 2, away from the window; the
        // records below reuse image 1's handle.
        anchor.handle = 10, anchor.type = 1, anchor.image = 1, anchor.obstacle = 0;
        scene.backdrops = {anchor};
        scene.placed = {{10, -100, -100, 2}};
        StartScene(scene);
        // The handle must be non-zero, since every record stores it as its image.
        image_ = ImageHandle(1);
        ASSERT_NE(image_, 0u);
    }
    LayerBackdrop Record(int x, int y, int layer, std::uint16_t obstacle, std::uint16_t fine = 1) {
        LayerBackdrop r{};
        // image_ is narrowed to 16 bits for the record.
        r.x = x, r.y = y, r.image = static_cast<std::uint16_t>(image_), r.fine = fine;
        r.layer = static_cast<std::uint16_t>(layer), r.obstacle = obstacle;
        return r;
    }
    FrameLayer& Layer(int i) { return Frame().layers[i]; }
    // The list can move when it grows, so it is fetched again on each use rather than kept.
    LayerBackdrop* Records(int i) { return static_cast<LayerBackdrop*>(Layer(i).runtimeBackdrops); }
    std::uint32_t image_ = 0;
};

TEST_F(RunTimeBackdrops, TheSameImageTwiceKeepsOneRecordBroughtToTheEnd) {
    StartLayers();
    AddRunBackdropToLayer(Record(10, 10, 2, ObstacleSolid));
    AddRunBackdropToLayer(Record(40, 10, 2, ObstacleSolid));
    // Repeats the first record's image and position 10,10 on layer 2, now with a platform and fine
    // 0.
    AddRunBackdropToLayer(Record(10, 10, 2, ObstaclePlatform, 0));
    // The count stays 2: the repeat replaced the first record, and slot 1 now holds it, after the
    // 40,10 record, with the new obstacle and fine.
    ASSERT_EQ(Layer(2).runtimeBackdropCount, 2);
    EXPECT_EQ(Records(2)[1].x, 10);
    EXPECT_EQ(Records(2)[1].obstacle, ObstaclePlatform);
    EXPECT_EQ(Records(2)[1].fine, 0);
    ASSERT_NE(Records(2)[1].sprites[0], nullptr);
    // Its sprite is drawn in front of the sprite of the record now in slot 0.
    EXPECT_TRUE(IsSpriteInFront(Window(), Records(2)[1].sprites[0], Records(2)[0].sprites[0]));
}

TEST_F(RunTimeBackdrops, TheListGrowsBySixteenWhenTheSixteenthAndSeventeenthArrive) {
    StartLayers();
    for (int i = 0; i < 15; ++i)
        AddRunBackdropToLayer(Record(i, 0, 2, ObstacleNone));
    // After 15 records the list has room for 16.
    EXPECT_EQ(GetMemorySize(Layer(2).runtimeBackdrops), 16 * sizeof(LayerBackdrop));
    // The 16th fills that room and it doubles to 32; the 17th then fits with no change.
    AddRunBackdropToLayer(Record(15, 0, 2, ObstacleNone));
    EXPECT_EQ(GetMemorySize(Layer(2).runtimeBackdrops), 32 * sizeof(LayerBackdrop));
    AddRunBackdropToLayer(Record(16, 0, 2, ObstacleNone));
    EXPECT_EQ(Layer(2).runtimeBackdropCount, 17);
    EXPECT_EQ(GetMemorySize(Layer(2).runtimeBackdrops), 32 * sizeof(LayerBackdrop));
    // The sprites still point at their records after the list moved.
    for (int i = 0; i < 17; ++i) {
        ASSERT_NE(Records(2)[i].sprites[0], nullptr) << i;
        // Each sprite's userData holds its record's address, checked against the list where it now
        // lies.
        ASSERT_EQ(Records(2)[i].sprites[0]->userData, reinterpret_cast<win32::LONG_PTR>(&Records(2)[i])) << i;
    }
    // With the limit equal to the current count of 17, the next add is dropped.
    Frame().maxLayerBackdrops = 17;
    AddRunBackdropToLayer(Record(17, 0, 2, ObstacleNone));
    EXPECT_EQ(Layer(2).runtimeBackdropCount, 17) << "a full list drops the backdrop";
}

TEST_F(RunTimeBackdrops, DeletingAtAPointTakesEveryBackdropThereWithoutSkippingOne) {
    StartLayers();
    AddRunBackdropToLayer(Record(10, 10, 2, ObstacleSolid));
    AddRunBackdropToLayer(Record(12, 11, 2, ObstacleSolid));
    AddRunBackdropToLayer(Record(14, 12, 2, ObstacleSolid));
    AddRunBackdropToLayer(Record(60, 60, 2, ObstacleSolid));
    // Clearing the request lets the checks below see only what the deletion asked for.
    Run().redrawRequest = 0;
    // 20,15 lies inside each of the first three 12 by 10 records, which cover x 10..21, 12..23 and
    // 14..25 and y 10..19, 11..20 and 12..21, and outside the one at 60,60.
    DeleteLayerBackdropAt(20, 15, 2, false);
    ASSERT_EQ(Layer(2).runtimeBackdropCount, 1);
    EXPECT_EQ(Records(2)[0].x, 60);
    EXPECT_TRUE(Layer(2).settings.flags & LayerRedrawPartial);
    EXPECT_TRUE(Run().redrawRequest & RedrawRequestFrame);
    // With the mask asked for, the image's hole is no hit.
    AddRunBackdropToLayer(Record(100, 10, 2, ObstacleSolid));
    // 104,13 is the new record's local 4,3, in the hole, so with the mask asked for it stays;
    // 100,10 is local 0,0, a solid pixel.
    DeleteLayerBackdropAt(104, 13, 2, true);
    EXPECT_EQ(Layer(2).runtimeBackdropCount, 2);
    DeleteLayerBackdropAt(100, 10, 2, true);
    EXPECT_EQ(Layer(2).runtimeBackdropCount, 1);
    // Layer numbers the frame does not have change nothing.
    DeleteLayerBackdropAt(60, 60, 7, false);
    DeleteLayerBackdropAt(60, 60, -1, false);
    DeleteLayerBackdrops(3);
    DeleteLayerBackdrops(-2);
    EXPECT_EQ(Layer(2).runtimeBackdropCount, 1);
    // Deleting all of layer 2 leaves no records and no list.
    DeleteLayerBackdrops(2);
    EXPECT_EQ(Layer(2).runtimeBackdropCount, 0);
    EXPECT_EQ(Layer(2).runtimeBackdrops, nullptr);
}

TEST_F(RunTimeBackdrops, ABackdropCrossingAWrappingLayersRightEdgeIsHitAtItsLeftToo) {
    StartLayers();
    // On wrapping layer 1 the 12-wide image at FrameWidth - 4 passes the right edge by 8 columns,
    // which show again at x 0..7.
    AddRunBackdropToLayer(Record(FrameWidth - 4, 20, 1, ObstacleSolid, 0));
    const LayerBackdrop& r = Records(1)[0];
    EXPECT_NE(r.sprites[0], nullptr);
    EXPECT_NE(r.sprites[1], nullptr) << "a second sprite shows the part past the edge at the left";
    // FrameWidth - 2 is local 2,5; x 5 is local 9,5 through the wrapped copy; x 9 lies past the
    // copy's columns 0..7.
    EXPECT_EQ(TestLayerBackdropsAtPoint(FrameWidth - 2, 25, 1, 0), 1);
    EXPECT_EQ(TestLayerBackdropsAtPoint(5, 25, 1, 0), 1);
    EXPECT_EQ(TestLayerBackdropsAtPoint(9, 25, 1, 0), 0);
    EXPECT_EQ(TestPointAgainstBackground(5, 25, 1, 0), 1);
    // Layer -1 tests all layers; the 4 by 4 rectangle at 0,20 meets the wrapped part.
    EXPECT_EQ(TestRectAgainstBackdrops(0, 20, 4, 4, -1, 0), 1);
}

TEST_F(RunTimeBackdrops, APlatformDoesNotStopATestForObstacles) {
    StartLayers();
    AddRunBackdropToLayer(Record(30, 30, 2, ObstaclePlatform, 0));
    // With a last argument of 0 the platform is no hit, with 1 it is, in point and rectangle tests
    // alike.
    EXPECT_EQ(TestLayerBackdropsAtPoint(32, 32, 2, 0), 0);
    EXPECT_EQ(TestLayerBackdropsAtPoint(32, 32, 2, 1), 1);
    // The rectangle covers 28..31 in both directions, overlapping the backdrop's columns and rows
    // 30..31.
    EXPECT_EQ(TestLayerBackdropsInRect(28, 28, 4, 4, -1, 0), 0);
    EXPECT_EQ(TestLayerBackdropsInRect(28, 28, 4, 4, -1, 1), 1);
}

TEST_F(RunTimeBackdrops, WithoutPerLayerTestsLayersAboveZeroAreTheirBackSprites) {
    // Frame flags 0 leave out per-layer collision tests.
    StartLayers(0);
    AddRunBackdropToLayer(Record(30, 30, 2, ObstacleSolid, 0));
    Tick();
    // A test for layer 1 looks at the back sprites of every layer.
    EXPECT_EQ(TestPointAgainstBackground(31, 31, 1, 0), 1);
    // 34,33 is the record's local 4,3.
    EXPECT_EQ(TestPointAgainstBackground(34, 33, 1, 0), 0) << "the image's hole";
    EXPECT_EQ(TestPointAgainstBackground(3, 3, 1, 0), 0);
    // The 8 by 8 rectangle at 25,25 reaches 32,32, inside the backdrop that starts at 30,30.
    EXPECT_EQ(TestRectAgainstBackdrops(25, 25, 8, 8, 2, 0), 1);
}

TEST_F(BackgroundsTest, InAFrameOfOneLayerOnlyTheMaskAnswers) {
    Scene scene;
    BackdropDesc wall;
    // The wall covers x 40..59 and y 40..49.
    wall.handle = 10, wall.width = 20, wall.height = 10;
    scene.backdrops = {wall};
    scene.placed = {{10, 40, 40, 0}};
    StartScene(scene);
    EXPECT_EQ(TestPointAgainstBackground(45, 45, 0, 0), 1);
    EXPECT_EQ(TestPointAgainstBackground(45, 45, -1, 0), 1);
    EXPECT_EQ(TestPointAgainstBackground(45, 45, 1, 0), 0) << "no layer 1";
    EXPECT_EQ(TestPointAgainstBackground(10, 10, -1, 0), 0);
    // A rectangle of 11 at 30,30 reaches 40,40, the wall's corner; one of 10 ends at 39,39 and
    // misses it.
    EXPECT_EQ(TestRectAgainstBackdrops(30, 30, 11, 11, 0, 0), 1);
    EXPECT_EQ(TestRectAgainstBackdrops(30, 30, 10, 10, 0, 0), 0);
}

// With layer 0 wrapping and per-layer tests, a test over all layers looks at layer 0 alone.
TEST_F(BackgroundsTest, AWrappingLayerZeroIsTestedByItsBackdropsAlone) {
    Scene scene;
    scene.frameFlags = FrameCollisionsPerLayer;
    // Layer 0 takes the flags 0x30 that StartLayers gives its wrapping layer 1; layer 1 here does
    // not wrap.
    scene.layers = {appwriter::LayerDesc{0x30}, appwriter::LayerDesc{0x10}};
    BackdropDesc wall;
    wall.handle = 10, wall.width = 20, wall.height = 10;
    scene.backdrops = {wall};
    // The layer 0 copy at FrameWidth - 10 overhangs the right edge by 10 columns, which reach x
    // 0..9; the layer 1 copy covers 40..59 by 80..89.
    scene.placed = {{10, FrameWidth - 10, 40, 0}, {10, 40, 80, 1}};
    StartScene(scene);
    EXPECT_EQ(TestPointAgainstBackground(5, 45, -1, 0), 1) << "the wrapped part at the left";
    EXPECT_EQ(TestPointAgainstBackground(45, 85, -1, 0), 0) << "layer 1 is not looked at";
    EXPECT_EQ(TestPointAgainstBackground(45, 85, 1, 0), 1);
}

// A frame over 1023 pixels keeps a grid of its placed backdrops; after a scroll a point still finds its
// cell from frame coordinates.
TEST_F(BackgroundsTest, TheGridOfALargeFrameFindsBackdropsAfterScrolling) {
    Scene scene;
    scene.frameWidth = 2048, scene.frameHeight = 1500;
    scene.frameFlags = FrameCollisionsPerLayer;
    scene.layers = {appwriter::LayerDesc{0x10}, appwriter::LayerDesc{0x10}};
    BackdropDesc wall;
    wall.handle = 10, wall.width = 30, wall.height = 30;
    scene.backdrops = {wall};
    // Two 30 by 30 walls on layer 1, one at 1500,1100, far from the one at 100,100.
    scene.placed = {{10, 1500, 1100, 1}, {10, 100, 100, 1}};
    StartScene(scene);
    // Before scrolling, 110,110 lies inside the wall at 100,100.
    EXPECT_EQ(TestLayerBackdropsAtPoint(110, 110, 1, 0), 1);
    EXPECT_NE(Frame().layers[1].backdropGrid, nullptr);
    // After the scroll, points are in window coordinates: 110,60 becomes 1510,1110, inside the
    // wall at 1500,1100.
    Frame().scrollX = 1400, Frame().scrollY = 1050;
    Run().redrawRequest |= RedrawRequestScrolled;
    Tick();
    EXPECT_EQ(TestLayerBackdropsAtPoint(110, 60, 1, 0), 1);
    // The rectangle 95..104 by 45..54 becomes 1495..1504 by 1095..1104, overlapping that wall's
    // corner.
    EXPECT_EQ(TestLayerBackdropsInRect(95, 45, 10, 10, 1, 0), 1);
    // 110,110 now becomes 1510,1160, below the wall's rows 1100..1129.
    EXPECT_EQ(TestLayerBackdropsAtPoint(110, 110, 1, 0), 0);
}

// A sprite over a layer's backdrop, and a height limit that keeps only its lowest rows.
TEST_F(RunTimeBackdrops, ASpriteMeetsALayersBackdropsByItsMask) {
    StartLayers();
    AddRunBackdropToLayer(Record(50, 50, 2, ObstacleSolid, 0));
    // The sprite uses the record's image, so its size and hole match the backdrop's.
    Sprite* mover = CreateSprite(Window(), 0, 0, image_, 2, 1, 0, SpriteCollidable, 0);
    ASSERT_NE(mover, nullptr);
    CommitSpriteChanges(Window());
    // Moved 5 up and left of the backdrop, the two 12 by 10 images still overlap; moved 20 away,
    // they do not.
    EXPECT_EQ(TestSpriteAgainstBackdrops(mover, 0, 45, 45, 0, 1, 1, 0, 0), 1);
    EXPECT_EQ(TestSpriteAgainstBackdrops(mover, 0, 30, 30, 0, 1, 1, 0, 0), 0);
    // Below the backdrop's lower rows: with a height limit of 3 only its lowest rows count, clear of it.
    EXPECT_EQ(TestSpriteAgainstBackdrops(mover, 0, 50, 55, 0, 1, 1, 0, 0), 1);
    // The only difference from the call above is the height limit of 3, which turns the hit into
    // none.
    EXPECT_EQ(TestSpriteAgainstBackdrops(mover, 0, 50, 55, 0, 1, 1, 3, 0), 0);
    // The sprite is deleted before the fixture tears the frame down.
    DeleteSprite(Window(), mover);
}

} // namespace
