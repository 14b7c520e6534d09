// The movement framework: choosing a movement, the move step's limits and what events do inside it, the
// action table, and movements made by movement modules.
#include "movement_fixture.h"

#include "objects/object_moved.h"
#include "startup/event_program.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"

#include <cmath>

using namespace movementtest;

namespace {

// A wall that covers the whole frame: every sub-step of a move is reported.
Stage Covered(appwriter::MovementDesc movement) {
    // The wall spans the whole 640 by 240 frame and the object starts at 20,100 inside it. Every
    // sub-step therefore overlaps the wall and raises MeetsBackdrop, and the event has no actions
    // that could move the object.
    Stage stage;
    stage.width = 640;
    stage.movers = {{1, std::move(movement)}};
    AddWall(stage, 0, 0, 640, 240);
    stage.placed.push_back({1, 20, 100});
    stage.events = {When(MeetsBackdrop, 1, {})};
    return stage;
}

// There are 32 directions of 11.25 degrees each, scaled by 256. Y is negated because screen Y
// grows downward. For example, d = 4 gives 256 x 0.7071 = 181.02, truncated to 181 for X and -181
// for Y; d = 8 gives 0 for X and -256 for Y.
TEST_F(MovementTest, DirectionUnitsAreTheTruncatedCosinesAndSines) {
    const double pi = std::acos(-1.0);
    for (int d = 0; d < 32; ++d) {
        EXPECT_EQ(DirectionUnitX(d),
                  static_cast<std::int32_t>(std::trunc(256 * std::cos(d * 11.25 * pi / 180))));
        EXPECT_EQ(DirectionUnitY(d),
                  -static_cast<std::int32_t>(std::trunc(256 * std::sin(d * 11.25 * pi / 180))));
    }
}

TEST_F(MovementTest, ADirectionBeyond31MovesAsItsLowFiveBits) {
    StartStage(Covered(Ball(0, 0, 0, 2, 0)));
    RunObject* o = Slot(0);
    // The arguments are speed 64 and direction 40, whose low five bits are 8 (up), so the object
    // rises by 8 pixels with X unchanged.
    EXPECT_EQ(MoveObjectStep(o, 64, 40), 0);
    EXPECT_EQ(o->x, 20);
    EXPECT_EQ(o->y, 92);
    // -8 in two's complement keeps 24 in its low five bits, which points down, so the object goes
    // back to 100.
    MoveObjectStep(o, 64, -8);
    EXPECT_EQ(o->y, 100);
}

TEST_F(MovementTest, TheSubStepsOfOneMoveAreBoundedWhateverTheSpeedFactor) {
    StartStage(Covered(Ball(0, 0, 0, 2, 0)));
    RunObject* o = Slot(0);
    FrameRunState& s = *CurrentRunState();
    s.runFlags |= RunMachineIndependent;
    // In machine-independent mode a huge factor would ask for billions of pixels. The move stops
    // at 64 sub-steps of 8 pixels each, and each sub-step is reported because the wall covers
    // everything.
    s.timeFactor = 1e12;
    Raises().clear();
    MoveObjectStep(o, 100, 0);
    EXPECT_EQ(Raises().size(), 64u);
    EXPECT_EQ(o->x, 20 + 64 * 8);
    // A NaN factor gives a single report and leaves X where it was.
    s.timeFactor = std::nan("");
    Raises().clear();
    MoveObjectStep(o, 100, 0);
    EXPECT_EQ(Raises().size(), 1u);
    EXPECT_EQ(o->x, 20 + 64 * 8);
    // At half the frame's rate a loop moves twice as far.
    s.timeFactor = 2.0;
    MoveObjectStep(o, 100, 16);
    // Speed 100 at factor 2 moves 100 x 2 / 8 = 25 pixels leftward, direction 16. This fits speed
    // 64 moving 8 pixels at factor 1 above.
    EXPECT_EQ(o->x, 20 + 64 * 8 - 25);
    s.runFlags &= static_cast<std::uint16_t>(~RunMachineIndependent);
}

TEST_F(MovementTest, SpeedZeroReportsOnceWithoutMovingOrChanging) {
    StartStage(Covered(Ball(0, 0, 0, 2, 0)));
    RunObject* o = Slot(0);
    // Cleared first, so the check below shows that speed zero leaves the flag alone while speed 8
    // sets it.
    Mover()->changed = 0;
    Raises().clear();
    EXPECT_EQ(MoveObjectStep(o, 0, 0), 0);
    EXPECT_EQ(Raises().size(), 1u);
    EXPECT_EQ(o->x, 20);
    EXPECT_EQ(Mover()->changed, 0);
    MoveObjectStep(o, 8, 0);
    EXPECT_EQ(Mover()->changed, 1);
}

// An event inside the move puts the object elsewhere without stopping it: the rest of the move goes on
// from where the event put it.
constexpr std::int16_t PushAction = 70;

void PushRight(std::uint8_t* record) {
    // ActionObjectOf can give no object, and then nothing moves.
    if (RunObject* o = ActionObjectOf(record)) o->x += 100;
}

TEST_F(MovementTest, TheMoveGoesOnFromWhereAnEventPutTheObject) {
    Stage stage;
    stage.movers = {{1, Ball(0, 80, 0, 2, 0)}};
    AddWall(stage, 20, 0, 12, 240);
    stage.placed.push_back({1, 0, 100});
    stage.events = {When(MeetsBackdrop, 1, {PushAction})};
    SetCommonActionRoutine(PushAction, PushRight);
    StartStage(stage);
    // Set on both sides of StartStage, which loads the application and runs its first loop.
    SetCommonActionRoutine(PushAction, PushRight);
    // The first loop: 8 and 2 pixels, clear of the wall. The second: into it after 8, out by 100, then 2.
    EXPECT_EQ(Slot(0)->x, 10);
    Ticks(1);
    EXPECT_EQ(RaisesOf(MeetsBackdrop).size(), 1u);
    EXPECT_EQ(Slot(0)->x, 10 + 8 + 100 + 2);
    // The action routine table is not reset by the fixture, so the routine is removed here.
    SetCommonActionRoutine(PushAction, nullptr);
}

TEST_F(MovementTest, APositionSetByAnActionEndsTheMoveAndIsReportedByTheStaticMovement) {
    Stage stage;
    stage.movers = {{1, Movement(MovementStatic, 0, {})}};
    AddWall(stage, 200, 0, 20, 240);
    stage.placed.push_back({1, 20, 100});
    stage.events = {When(MeetsBackdrop, 1, {})};
    StartStage(stage);
    // The new position lies inside the wall's 200 to 220 span, and setting it leaves stopRequest
    // at -1. On the next loop the static movement reports the overlap at the X that was set, 205.
    SetObjectPosition(Slot(0), 205, 100);
    EXPECT_EQ(Block().stopRequest, -1);
    Ticks(1);
    ASSERT_FALSE(RaisesOf(MeetsBackdrop).empty());
    EXPECT_EQ(RaisesOf(MeetsBackdrop)[0].x, 205);
}

TEST_F(MovementTest, AStopAtThePlayAreasBorderPutsTheObjectBackInside) {
    Stage stage;
    stage.movers = {{1, EightDirections(40, 100, 100)}};
    stage.placed = {{1, 10, 100}};
    stage.events = {When(LeavesPlayArea, 1, {StopAction}, {appwriter::ShortParameter(44, 0xF)})};
    StartStage(stage);
    Hold(SDL_SCANCODE_LEFT);
    // Holding left for three loops carries the object from x 10 past x 0. The stop run by the
    // event puts it back at 0 with speed 0, and the condition is raised only once.
    Ticks(3);
    EXPECT_EQ(RaisesOf(LeavesPlayArea).size(), 1u);
    EXPECT_EQ(Slot(0)->x, 0);
    EXPECT_EQ(Mover()->speed, 0);
}

TEST_F(MovementTest, SelectingAMovementOutsideTheListLeavesTheObjectStillAndItsIndex) {
    Stage stage;
    appwriter::MovementDesc second = EightDirections(30, 10, 10);
    stage.movers = {{1, Ball(0, 40, 0, 2, 0)}};
    stage.placed = {{1, 20, 100}};
    StartStage(stage);
    RunObject* o = Slot(0);
    EXPECT_EQ(Mover()->movementType, MovementBall);
    EXPECT_EQ(CurrentMovementIndex(o), 0);
    // The stage's object has only one movement, so index 3 is outside the list. The object becomes
    // a still MovementNone with the static handler, while the stored index stays at 0.
    InitObjectMovement(3, o, o->definition, nullptr);
    EXPECT_EQ(Mover()->movementType, MovementNone);
    EXPECT_EQ(Mover()->movementRoutine, &StaticMovementHandler);
    EXPECT_EQ(Mover()->speed, 0);
    EXPECT_EQ(Mover()->direction, 0);
    EXPECT_EQ(CurrentMovementIndex(o), 0);
    // Index 0 rebuilds the ball from its definition, speed 40 included.
    InitObjectMovement(0, o, o->definition, nullptr);
    EXPECT_EQ(Mover()->movementType, MovementBall);
    EXPECT_EQ(Mover()->speed, 40);
}

TEST_F(MovementTest, AMovementThatDoesNotMoveAtStartIsStoppedByItsOwnStop) {
    Stage stage;
    appwriter::MovementDesc ball = Ball(0, 40, 0, 2, 0);
    ball.movingAtStart = 0;
    stage.movers = {{1, ball}};
    stage.placed = {{1, 20, 100}};
    StartStage(stage);
    EXPECT_EQ(Slot(0)->x, 20);
    // The stop keeps the speed of 40 with the 0x8000 bit set on top.
    EXPECT_EQ(Block().stopped, 40 | 0x8000);
    CallMovementAction(MovementRow::Start, Slot(0), 0);
    Ticks(1);
    // After the start, one loop at speed 40 moves 40 / 8 = 5 pixels.
    EXPECT_EQ(Slot(0)->x, 25);
}

TEST_F(MovementTest, ARandomDirectionComesFromTheMasksBitsAndTheSeed) {
    Stage stage;
    stage.movers = {{1, Ball(0, 0, 0, 2, 0)}};
    stage.placed = {{1, 20, 100}};
    StartStage(stage);
    FrameRunState& s = *CurrentRunState();
    // An empty mask gives direction 0, and a one-bit mask always gives that bit, whatever the
    // seed.
    EXPECT_EQ(RandomDirectionInMask(0), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RandomDirectionInMask(1u << 13), 13);
    s.randomSeed = 1000;
    const std::uint16_t next = static_cast<std::uint16_t>(1000 * 31415u + 1u);
    // Three bits: the n-th set bit, n = seed x 3 >> 16.
    const std::int32_t wanted = std::array{2, 9, 30}[(next * 3u) >> 16];
    EXPECT_EQ(RandomDirectionInMask((1u << 2) | (1u << 9) | (1u << 30)), wanted);
}

TEST_F(MovementTest, TheActionTableReachesEachMovementByItsType) {
    Stage stage;
    stage.movers = {{1, RaceCar(50, 20, 20, 10, 1)}};
    stage.placed = {{1, 20, 100}};
    StartStage(stage);
    RunObject* o = Slot(0);
    // 37 keeps its low five bits, 5, as the turning direction. With eight directions the facing
    // shown is 4.
    CallMovementAction(MovementRow::SetDirection, o, 37);
    EXPECT_EQ(Block().turningDirection, 5);
    EXPECT_EQ(Mover()->direction, 4) << "eight directions";
    // speed256 holds the speed times 256. The request of 80 is capped at the maximum of 50.
    CallMovementAction(MovementRow::SetSpeed, o, 80);
    EXPECT_EQ(Block().speed256, 50 * 256) << "no more than the maximum";
    // Lowering the maximum to 20 brings the current speed down with it.
    CallMovementAction(MovementRow::SetMaxSpeed, o, 20);
    EXPECT_EQ(Block().speed256, 20 * 256);
    // Rows without a routine for the type, and rows or types out of range, do nothing.
    CallMovementAction(MovementRow::Reverse, o, 0);
    CallMovementAction(static_cast<MovementRow>(MovementActionRows), o, 0);
    CallMovementAction(static_cast<MovementRow>(-1), o, 0);
    // A type outside the table makes even Stop do nothing, so speed256 stays at 20 x 256.
    Mover()->movementType = 99;
    CallMovementAction(MovementRow::Stop, o, 0);
    EXPECT_EQ(Block().speed256, 20 * 256);
}

// A movement module of the test: counts its calls.
struct FakeModule {
    static inline int handled = 0, stopped = 0, freed = 0, released = 0, started = 0;
    static inline std::int32_t stopDuringOwnMove = -1, direction = 0, version = 2;
    static inline std::int32_t acceleration = 0, gravity = 0, x = 0, y = 0;
    static inline RunObject* initialisedWith = nullptr;
    // Reset leaves version and direction alone, so tests that change version put 2 back
    // themselves.
    static void Reset() {
        handled = stopped = freed = released = started = 0;
        stopDuringOwnMove = -1;
        acceleration = gravity = x = y = 0;
        initialisedWith = nullptr;
    }
};

// Fills every operation and sets slots to the full count. Tests lower slots to hide the later
// operations. handle moves the object 3 pixels per call and returns 1, and getSpeed always answers
// 42.
movement::InstanceOperations FakeInstanceOperations() {
    movement::InstanceOperations ops{};
    ops.size = sizeof(ops);
    ops.slots = movement::InstanceOperationSlots;
    ops.initialise = [](movement::Instance*, movement::Plugin*, RunObject* o) {
        FakeModule::initialisedWith = o;
    };
    ops.free = [](movement::Instance*) { ++FakeModule::freed; };
    ops.interfaceVersion = [](movement::Instance*) { return FakeModule::version; };
    ops.handle = [](movement::Instance*, RunObject* o) {
        ++FakeModule::handled;
        o->x += 3;
        return 1;
    };
    ops.stop = [](movement::Instance*, RunObject*, std::int32_t during) {
        ++FakeModule::stopped;
        FakeModule::stopDuringOwnMove = during;
    };
    ops.start = [](movement::Instance*, RunObject*) { ++FakeModule::started; };
    ops.setDirection = [](movement::Instance*, RunObject*, std::int32_t d) { FakeModule::direction = d; };
    ops.getDirection = [](movement::Instance*, RunObject*) { return FakeModule::direction; };
    ops.setAcceleration = [](movement::Instance*, RunObject*, std::int32_t a) {
        FakeModule::acceleration = a;
    };
    ops.getAcceleration = [](movement::Instance*, RunObject*) { return FakeModule::acceleration; };
    ops.getSpeed = [](movement::Instance*, RunObject*) { return 42; };
    ops.setGravity = [](movement::Instance*, RunObject*, std::int32_t g) { FakeModule::gravity = g; };
    ops.getGravity = [](movement::Instance*, RunObject*) { return FakeModule::gravity; };
    ops.setX = [](movement::Instance*, RunObject*, std::int32_t x) { FakeModule::x = x; };
    ops.setY = [](movement::Instance*, RunObject*, std::int32_t y) { FakeModule::y = y; };
    return ops;
}

class ExtensionMovements : public MovementTest {
protected:
    // StartStage makes the movement before any plugin is registered. So the plugin is registered
    // under the address of the movement's stored data, and the movement is then made again with
    // index 0 so that it comes from the plugin.
    void SetUp() override {
        FakeModule::Reset();
        instanceOps_ = FakeInstanceOperations();
        instance_.operations = &instanceOps_;
        pluginOps_.size = sizeof(pluginOps_);
        pluginOps_.slots = movement::PluginOperationSlots;
        pluginOps_.release = [](movement::Plugin*) { ++FakeModule::released; };
        // Valid only because the plugin handed over is plugin_, a Module, whose instance field
        // points at instance_.
        pluginOps_.createInstance = [](movement::Plugin* p) { return static_cast<Module*>(p)->instance; };
        plugin_.operations = &pluginOps_;
        plugin_.instance = &instance_;
        Stage stage;
        stage.movers = {{1, Movement(MovementExtension, 0, appwriter::Bytes(20, 0))}};
        stage.placed = {{1, 20, 100}};
        StartStage(stage);
        o_ = Slot(0);
        // The module's plugin for the stored movement, as the extension host registers it when it reads
        // the definition.
        ObjectInfo* info = GetObjectInfoByHandle(1);
        const std::span<const std::uint8_t> def(info->definition);
        const std::size_t list = DefU16(def, DefMovements);
        // The movement list's offset is read at DefMovements. The 32-bit value at list + 12 is
        // taken as the offset, from the list, of the movement's data, and that data's address is
        // the key the plugin is registered under.
        data_ = info->definition.data() + list + DefU32(def, list + 4 + 8);
        RegisterMovementPlugin(data_, &plugin_);
        InitObjectMovement(0, o_, o_->definition, nullptr);
    }
    // Releases the plugins registered for this definition before the base fixture tears down.
    void TearDown() override {
        ObjectInfo* info = GetObjectInfoByHandle(1);
        ReleaseMovementPlugins(info->definition.data(), info->definition.size());
        MovementTest::TearDown();
    }
    struct Module : movement::Plugin {
        movement::Instance* instance;
    };
    movement::InstanceOperations instanceOps_{};
    movement::Instance instance_{};
    movement::PluginOperations pluginOps_{};
    Module plugin_{};
    const std::uint8_t* data_ = nullptr;
    RunObject* o_ = nullptr;
};

TEST_F(ExtensionMovements, AreMadeByTheirPluginAndDrivenThroughTheirInstance) {
    EXPECT_EQ(MovementInstanceOf(o_), &instance_);
    EXPECT_EQ(FakeModule::initialisedWith, o_);
    EXPECT_EQ(Mover()->movementRoutine, &ExtensionMovementHandler);
    const std::int32_t x = o_->x;
    Ticks(2);
    EXPECT_EQ(FakeModule::handled, 2);
    // Two loops call the module's handle twice, at 3 pixels each.
    EXPECT_EQ(o_->x, x + 6);
    CallMovementAction(MovementRow::Stop, o_, 0);
    EXPECT_EQ(FakeModule::stopped, 1);
    // A stop from an action outside the module's own move is handed over with 0.
    EXPECT_EQ(FakeModule::stopDuringOwnMove, 0);
    CallMovementAction(MovementRow::SetDirection, o_, 11);
    EXPECT_EQ(GetObjectDirection(o_), 11) << "asked of an instance of version 2";
    FakeModule::version = 1;
    // A version 1 instance is not asked for its direction, so the reading falls back to 0.
    EXPECT_EQ(GetObjectDirection(o_), 0) << "a version 1 instance is not asked";
    FakeModule::version = 2;
}

// The module keeps its own settings and position: actions hand them over and expressions ask it back.
TEST_F(ExtensionMovements, KeepTheirOwnSettingsAndCoordinates) {
    const std::int32_t x = o_->x, y = o_->y;
    SetMovementAcceleration(o_, 70);
    EXPECT_EQ(MovementAcceleration(o_), 70);
    EXPECT_EQ(MovementSpeed(o_), 42);
    // Deceleration comes from the movement block, since the module provides no reader for it.
    EXPECT_EQ(MovementDeceleration(o_), 0) << "the block's, without the module's reader";
    SetMovementGravity(o_, 300);
    EXPECT_EQ(MovementGravity(o_), 300) << "the module keeps its own gravity and its own limits";
    SetObjectX(o_, 300);
    SetObjectY(o_, 200);
    EXPECT_EQ(FakeModule::x, 300);
    EXPECT_EQ(FakeModule::y, 200);
    // The coordinates go to the module, and the object's own X and Y are left as they were.
    EXPECT_EQ(o_->x, x);
    EXPECT_EQ(o_->y, y);
    instanceOps_.slots = 6; // up to setX
    SetObjectY(o_, 210);
    // With setY outside the table, the module does not see the new Y, and the object is moved
    // directly instead.
    EXPECT_EQ(FakeModule::y, 200);
    EXPECT_EQ(o_->y, 210) << "a module without the operation has the object placed as any other";
    instanceOps_.slots = movement::InstanceOperationSlots;
}

// A wrap across the play area's left border hands the module the new X; the object's own stays as the
// module left it.
TEST_F(ExtensionMovements, AreHandedTheWrappedCoordinate) {
    RunObjectExtended* x = ExtendedOf(o_);
    // The box at the object's place before the move. The jump to x -100 is then seen as a move
    // across the left border.
    x->boxBeforeMove[0] = o_->x - o_->hotSpotX;
    x->boxBeforeMove[1] = o_->y - o_->hotSpotY;
    x->boxBeforeMove[2] = x->boxBeforeMove[0] + o_->width;
    x->boxBeforeMove[3] = x->boxBeforeMove[1] + o_->height;
    SetMovementField(o_, MovementBlockWrapMask, BorderLeft);
    o_->collisionFlags |= CollisionBorder;
    const std::int32_t y = o_->y, out = -100;
    o_->x = out;
    HandleObjectMoved(o_);
    // Wrapping adds the frame's width to -100, and the module is handed that result. Y is never
    // handed over, so the module's Y keeps its reset value of 0.
    EXPECT_EQ(FakeModule::x, out + Services().frame->width);
    EXPECT_EQ(FakeModule::y, 0) << "no wrap along Y";
    // The object's own X stays at -100, because the module's setX only records the value.
    EXPECT_EQ(o_->x, out);
    EXPECT_EQ(o_->y, y);
}

// A module that places the object where it will and tells of the move (as the patrol does) may leave it
// outside the border it wraps at: the wrap is handed over once, not again and again until the stack ends.
TEST_F(ExtensionMovements, AWrapTheModuleDoesNotFollowIsHandedOverOnce) {
    RunObjectExtended* x = ExtendedOf(o_);
    SetMovementField(o_, MovementBlockWrapMask, BorderLeft);
    o_->collisionFlags |= CollisionBorder;
    // Static, so the captureless lambda, which must convert to the operation's function pointer,
    // can count into it.
    static int handed = 0;
    handed = 0;
    instanceOps_.setX = [](movement::Instance*, RunObject* o, std::int32_t) {
        ++handed;
        // Puts the object back outside and reports the move again, which would hand over the wrap
        // once more if nothing stopped it.
        o->x = -100;
        NotifyObjectMoved(o);
    };
    o_->x = -100;
    x->boxBeforeMove[0] = o_->x - o_->hotSpotX;
    HandleObjectMoved(o_);
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(o_->x, -100);
    // Puts the counting setX back for the following checks.
    instanceOps_.setX = FakeInstanceOperations().setX;
}

TEST_F(ExtensionMovements, OperationsBeyondTheModulesTableAreNotCalled) {
    instanceOps_.slots = 9; // up to stop
    CallMovementAction(MovementRow::Stop, o_, 0);
    CallMovementAction(MovementRow::Start, o_, 0);
    // With the table cut after stop, the stop is forwarded but the start is not.
    EXPECT_EQ(FakeModule::stopped, 1);
    EXPECT_EQ(FakeModule::started, 0);
    FakeModule::gravity = 5;
    // getGravity lies beyond the table, so the module's 5 is not read and the answer is 0.
    EXPECT_EQ(MovementGravity(o_), 0);
    instanceOps_.slots = movement::InstanceOperationSlots;
}

TEST_F(ExtensionMovements, AreFreedWithTheObjectsMovementAndReleasedWithTheDefinition) {
    FreeObjectMovement(o_);
    EXPECT_EQ(FakeModule::freed, 1);
    // Freeing the movement frees the instance and clears it from the object, so the later stop
    // reaches no module.
    EXPECT_EQ(MovementInstanceOf(o_), nullptr);
    CallMovementAction(MovementRow::Stop, o_, 0);
    EXPECT_EQ(FakeModule::stopped, 0);
    ObjectInfo* info = GetObjectInfoByHandle(1);
    ReleaseMovementPlugins(info->definition.data(), info->definition.size());
    // Releasing the definition's plugins calls the plugin's release once.
    EXPECT_EQ(FakeModule::released, 1);
    // Without its plugin the movement stands still as a static object of its type.
    InitObjectMovement(0, o_, o_->definition, nullptr);
    // With no registered plugin, the movement keeps its extension type but is driven by the static
    // handler.
    EXPECT_EQ(Mover()->movementType, MovementExtension);
    EXPECT_EQ(Mover()->movementRoutine, &StaticMovementHandler);
}

} // namespace
