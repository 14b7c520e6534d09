// A small game recorded while scripted key presses drive it, then run again with no real input, playing the
// recording back from its start-of-frame event: on the last recorded loop every object and every pixel of
// the play area are as they were. Player 1 steers an object with inertia through the eight-direction
// movement, and the events put a second object at random places each loop, so the seed matters too.
#include "core/frame_clock.h"
#include "persist/input_recording.h"
#include "runtime/app/wiring/application_run.h"
#include "runtime/objects/movements/movement_fixture.h"
#include "runtime/waited_clock.h"
#include "startup/event_program.h"
#include "support/key_events.h"

#include "vtrformat/codes.h"
#include "win32/window_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace vtrformat;

namespace {

using namespace movementtest;
using appwriter::EventGroupDesc;
using appwriter::EventParameterDesc;
using appwriter::EventRecordDesc;
using appwriter::ExpressionBuilder;

// The two runs start from different seeds, so the played-back run matches the recorded one only if
// playback also restores the seed the recording began with.
constexpr std::uint16_t RecordedSeed = 0x2468;
constexpr std::uint16_t OtherSeed = 0x1357;
// Take stores the objects in this order, so objects[0] is always the player.
constexpr std::uint16_t Player = 1, Wanderer = 2;
// Take reads each of these 160 × 120 = 19,200 pixels in turn, and the wanderer's random places are
// bounded 8 short of each edge.
constexpr int Width = 160, Height = 120;
constexpr std::int16_t SetXAction = vtrformat::ActionSetX, SetYAction = vtrformat::ActionSetY;
constexpr std::int16_t PlayBackAction = vtrformat::ActionPlayBackRecording;
constexpr std::int16_t RandomExpression = vtrformat::ExpressionRandom;

// runFlags defaults to 0; only the wander condition passes RecordEveryLoop.
EventRecordDesc Record(std::int16_t type, std::int16_t number, std::uint16_t info,
                       std::vector<EventParameterDesc> parameters = {}, std::uint8_t runFlags = 0) {
    EventRecordDesc r;
    r.type = type;
    r.number = number;
    r.objectInfo = info;
    r.runFlags = runFlags;
    r.parameters = std::move(parameters);
    return r;
}
// The 22 and the expression are passed through as they stand; with Width 160, for example, n is
// 152 for the wanderer's X.
EventParameterDesc RandomBelow(std::int32_t n) {
    return appwriter::ExpressionParameter(
        22, ExpressionBuilder().Object(TypeSpecial, RandomExpression, 0).Integer(n).Close());
}

// The game; with `recordTo` its frame records its input there. Either way its first event plays back the
// recording, which a frame that records refuses.
appwriter::ApplicationDescription Game(const std::u16string& file, bool record, std::uint16_t seed) {
    Stage stage;
    stage.width = Width;
    stage.height = Height;
    // The wanderer is static, so only the wander events move it, while the player's movement takes
    // the keys.
    stage.movers = {{Player, EightDirections(60, 20, 15)}, {Wanderer, Movement(MovementStatic, 0, {})}};
    stage.placed = {{Player, 70, 50}, {Wanderer, 10, 10}};
    stage.randomSeed = seed;
    // Only the recording run sets recordTo, so the second run's frame accepts the playback action.
    if (record) stage.recordTo = file;
    EventGroupDesc play;
    play.conditions = {Record(TypeStoryboard, ConditionStartOfFrame, 0)};
    play.actions = {Record(TypeStoryboard, PlayBackAction, 0, {appwriter::StringParameter(file)})};
    EventGroupDesc wander;
    wander.conditions = {Record(TypeSpecial, ConditionAlways, 0, {}, RecordEveryLoop)};
    wander.actions = {Record(2, SetXAction, Wanderer, {RandomBelow(Width - 8)}),
                      Record(2, SetYAction, Wanderer, {RandomBelow(Height - 8)})};
    // The play group comes first, so the playback starts on the start-of-frame event before any
    // wander action runs.
    stage.events = {play, wander};
    stage.conditionCounts[TypeStoryboard + 7] = 10;
    stage.conditionCounts[TypeSpecial + 7] = 110;
    return DescribeStage(stage);
}

// What a loop leaves of an object that the runs must agree on.
struct ObjectState {
    std::int32_t x, xFraction, y, yFraction;
    std::int32_t direction, speed, image;
    std::vector<std::uint8_t> movement;
    bool operator==(const ObjectState&) const = default;
};
void PrintTo(const ObjectState& s, std::ostream* os) {
    *os << "(" << s.x << ", " << s.y << ") direction " << s.direction << " speed " << s.speed;
}

struct Snapshot {
    std::uint16_t seed;
    std::vector<ObjectState> objects;
    std::vector<win32::COLORREF> pixels;
};

class RecordedGame : public ::testing::Test {
protected:
    void SetUp() override {
        // The test clock stays installed until TearDown puts the previous one back.
        previousClock_ = SetFrameClock(&clock_);
        win32::testing::ResetInputState();
        // The process id keeps concurrent test processes apart, and removing the file first stops
        // a stale recording from being played back.
        file_ = std::filesystem::temp_directory_path() / ("vtr_game_" + std::to_string(getpid()) + ".vrc");
        std::filesystem::remove(file_);
    }
    void TearDown() override {
        // The run is stopped before the clock is restored and the file is deleted.
        wiringtest::StopApplicationRun(app_);
        win32::testing::ResetInputState();
        SetFrameClock(previousClock_);
        std::filesystem::remove(file_);
    }
    void Start(bool record, std::uint16_t seed) {
        bytes_ = appwriter::WriteApplication(Game(file_.u16string(), record, seed));
        ASSERT_NO_FATAL_FAILURE(wiringtest::StartApplicationRun(bytes_, app_));
        win32::SetActiveWindow(Services().mainWindow); // only the active application reads its controls
        // Starting runs the first loop, so every later Loop call counts from 1.
        ASSERT_EQ(CurrentRunState()->loopCount, 1);
    }
    void Loop() {
        const std::int64_t loops = CurrentRunState()->loopCount;
        // A step may not complete a loop, so stepping repeats until the count moves, giving up
        // after 20 steps; each step must return 1.
        for (int i = 0; i < 20 && CurrentRunState()->loopCount == loops; ++i)
            ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
        // Exactly one loop must have passed, so two test runs stay in step loop by loop.
        ASSERT_EQ(CurrentRunState()->loopCount, loops + 1);
    }
    static void Key(SDL_Scancode scancode, bool down) {
        // Pending messages are pumped at once so the key's state is set before the next loop reads
        // it.
        ASSERT_TRUE(test_support::PushKey(Services().mainWindow, scancode, down));
        win32::MSG msg;
        while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
            win32::TranslateMessage(&msg);
            win32::DispatchMessageW(&msg);
        }
    }
    static RunObject* ObjectOfInfo(std::uint16_t info) {
        FrameRunState* s = CurrentRunState();
        for (int slot = 0; slot < s->maxObjects; ++slot)
            if (RunObject* o = s->objects[slot].object; o && o->objectInfo == info) return o;
        return nullptr;
    }
    static Snapshot Take() {
        // The seed is taken as it stands after the last loop, not as it was set at start.
        Snapshot shot{CurrentRunState()->randomSeed, {}, {}};
        for (std::uint16_t info : {Player, Wanderer}) {
            RunObject* o = ObjectOfInfo(info);
            RunObjectExtended* x = ExtendedOf(o);
            const std::uint8_t* block = MovementBlockOf(o);
            // The whole movement block is copied, so any hidden movement state (inertia, for
            // example) must match as well.
            shot.objects.push_back({o->x, o->xFraction, o->y, o->yFraction, x->direction, x->speed, x->image,
                                    std::vector<std::uint8_t>(block, block + ObjectMovementBlockBytes)});
        }
        // Pixels are pushed in rows, so pixel (x, y) is at index y × Width + x, which the check on
        // the player's square relies on.
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                shot.pixels.push_back(win32::testing::ReadWindowPixel(Services().frameWindow, x, y));
        return shot;
    }

    runtime_test::WaitedClock clock_;
    FrameClock* previousClock_ = nullptr;
    std::filesystem::path file_;
    std::vector<std::uint8_t> bytes_;
    loadertest::LibraryContextScope context_;
    loadertest::RecordPtr app_;
};

// Loop by loop: the keys that go down and up before it.
struct Press {
    int loop;
    SDL_Scancode key;
    bool down;
};
const Press Script[] = {
    {3, SDL_SCANCODE_RIGHT, true},  {9, SDL_SCANCODE_DOWN, true},   {14, SDL_SCANCODE_RIGHT, false},
    {18, SDL_SCANCODE_DOWN, false}, {24, SDL_SCANCODE_LEFT, true},  {24, SDL_SCANCODE_UP, true},
    {31, SDL_SCANCODE_UP, false},   {33, SDL_SCANCODE_LEFT, false},
};
constexpr int LastLoop = 40;

TEST_F(RecordedGame, PlaysBackToTheSameObjectsAndPixelsOnTheLastLoop) {
    ASSERT_NO_FATAL_FAILURE(Start(true, RecordedSeed));
    ASSERT_EQ(CurrentRunState()->recorderMode, RecorderRecording);
    const ObjectState start = Take().objects[0];
    // Loop 1 ran inside Start, so loops 2 to 40 make 40 in all, and each press happens before the
    // loop it names; for example, RIGHT goes down just before loop 3.
    for (int loop = 2; loop <= LastLoop; ++loop) {
        for (const Press& p : Script)
            if (p.loop == loop) {
                ASSERT_NO_FATAL_FAILURE(Key(p.key, p.down));
            }
        ASSERT_NO_FATAL_FAILURE(Loop());
    }
    const Snapshot recorded = Take();
    // Without movement the final comparison could pass even if no input were played back.
    ASSERT_NE(recorded.objects[0].x, start.x) << "the keys moved the player";
    ASSERT_NE(recorded.objects[0].y, start.y);
    // The first run is stopped before its file is checked, and the file must exist by then.
    wiringtest::StopApplicationRun(app_);
    ASSERT_TRUE(std::filesystem::exists(file_));

    ASSERT_NO_FATAL_FAILURE(Start(false, OtherSeed));
    ASSERT_EQ(CurrentRunState()->recorderMode, RecorderPlaying) << "the first event started the playback";
    // No keys are pressed here, so only the recording can drive the player.
    for (int loop = 2; loop <= LastLoop; ++loop)
        ASSERT_NO_FATAL_FAILURE(Loop());
    const Snapshot played = Take();
    EXPECT_EQ(played.seed, recorded.seed);
    EXPECT_EQ(played.objects, recorded.objects);
    EXPECT_TRUE(played.pixels == recorded.pixels) << "the play area differs";
    // The player's square, drawn in its image's colour where the object stands.
    const ObjectState& p = played.objects[0];
    // The player at its start of (70, 50), for example, would be read at index 54 × 160 + 74 =
    // 8714.
    EXPECT_EQ(played.pixels[static_cast<std::size_t>((p.y + 4) * Width + p.x + 4)], 0x0000FFu);
    // One loop beyond the recorded ones ends the playback.
    ASSERT_NO_FATAL_FAILURE(Loop());
    EXPECT_EQ(CurrentRunState()->recorderMode, RecorderNone) << "the recording has ended";
}

} // namespace
