// Extension objects in a running application: the gauge and the probe created from the frame, their
// conditions, actions and expressions reached from the frame's event program (negated and not, with
// comparisons, strings in both forms and numbers past their tables), the conditions they raise and push,
// their drawing, their window-message hook and their saved state, alone and in a saved position.
#include "extension_fixture.h"

#include "builtin/object_fonts.h"
#include "core/application_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "loop/application_state_machine.h"
#include "loop/pause.h"
#include "objects/run_objects.h"
#include "persist/saved_positions.h"
#include "runtime/app/wiring/application_run.h"
#include "runtime/waited_clock.h"
#include "shell/extension_services.h"
#include "shell/window_hooks.h"
#include "startup/event_program.h"

#include "vtrformat/codes.h"
#include "vtrs2/raw_files.h"
#include "vtrs2/surface.h"
#include "win32/user.h"
#include "win32/window_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace vtrformat;

namespace {

using namespace extensiontest;
using namespace vtrrt;
using appwriter::EventGroupDesc;
using appwriter::EventParameterDesc;
using appwriter::EventRecordDesc;
using appwriter::ExpressionBuilder;
using win32::COLORREF;

// Object-info handles, used both in the frame's instance list and by Object() to find each run
// object.
constexpr std::uint16_t GaugeA = 1, GaugeB = 2, ProbeP = 3;
constexpr std::int16_t GaugeType = vtrformat::FirstExtensionType, ProbeType = GaugeType + 1;
// COLORREF values, written in the gauge's data and compared with window pixels.
constexpr COLORREF Back = 0x0000FF, Bar = 0xFF0000, Background = 0x202020;
// Gauge A's position and the size both gauges are given by default.
constexpr int AX = 10, AY = 10, GaugeWidth = 40, GaugeHeight = 8;

// Own numbers as the events store them.
constexpr std::int16_t Condition(int own) {
    // Condition(0) is -81 and Condition(7) is -88.
    return static_cast<std::int16_t>(-(81 + own));
}
constexpr std::int16_t Action(int own) {
    // Action(0) is 80; the same numbers name the gauge's expressions in an object token.
    return static_cast<std::int16_t>(80 + own);
}

// Six 32-bit fields in order: width, height, back colour, bar colour, value and maximum, handed to
// ExtensionData with 2.
appwriter::Bytes GaugeData(std::int32_t value, std::int32_t maximum = 10, std::int32_t width = GaugeWidth,
                           std::int32_t height = GaugeHeight) {
    appwriter::ByteWriter w;
    for (std::int32_t v :
         {width, height, static_cast<std::int32_t>(Back), static_cast<std::int32_t>(Bar), value, maximum})
        w.I32(v);
    return appwriter::ExtensionData(2, w.Take());
}

// Code 22 is a plain number; ValueIs uses 23 with a comparison, and string parameters use 45.
EventParameterDesc Number(ExpressionBuilder e, std::int16_t code = 22, std::uint16_t comparison = 0) {
    return appwriter::ExpressionParameter(code, std::move(e), comparison);
}
EventParameterDesc Number(std::int32_t n) {
    return Number(ExpressionBuilder().Integer(n));
}
EventRecordDesc Record(std::int16_t type, std::int16_t number, std::uint16_t info,
                       std::vector<EventParameterDesc> params = {}, bool negated = false) {
    EventRecordDesc r;
    r.type = type;
    r.number = number;
    r.objectInfo = info;
    r.negation = negated ? 1 : 0;
    r.parameters = std::move(params);
    return r;
}
// A condition tested in every loop (not one that waits to be raised).
EventRecordDesc EveryLoop(EventRecordDesc r) {
    r.runFlags |= RecordEveryLoop;
    return r;
}
// The special object's condition -1, tested every loop, so its group's actions run in each loop.
EventRecordDesc Always() {
    return EveryLoop(Record(TypeSpecial, -1, 0));
}
EventGroupDesc Group(std::vector<EventRecordDesc> conditions, std::vector<EventRecordDesc> actions) {
    EventGroupDesc g;
    g.conditions = std::move(conditions);
    g.actions = std::move(actions);
    return g;
}
// "The gauge's value compared with n".
EventRecordDesc ValueIs(std::uint16_t info, std::uint16_t comparison, std::int32_t n, bool negated = false) {
    return EveryLoop(Record(GaugeType, Condition(0), info,
                            {Number(ExpressionBuilder().Integer(n), 23, comparison)}, negated));
}

// Gauge A holds 3 of 10 and gauge B 8 of 10 unless gaugeB is given; the probe's data is 78 zero
// bytes whose first byte holds its size. The instances put A at (10, 10), B at (10, 30) and the
// probe at (100, 100) in a 160 by 120 frame.
appwriter::ApplicationDescription Describe(const std::vector<EventGroupDesc>& groups,
                                           const appwriter::Bytes& gaugeB = GaugeData(8)) {
    appwriter::ApplicationDescription d = ListingApplication({{0, u"vtrgauge", u""}, {1, u"probe", u"P"}});
    d.header->windowWidth = 160;
    d.header->windowHeight = 120;
    appwriter::Bytes probe(12 + 66, 0);
    probe[0] = static_cast<std::uint8_t>(probe.size());
    d.extra.push_back(
        {vtrformat::ChunkObjectInfos, 0,
         appwriter::WriteObjectInfos({ExtensionObjectDesc(GaugeA, GaugeType, GaugeData(3), ObjectHasSprite),
                                      ExtensionObjectDesc(GaugeB, GaugeType, gaugeB, ObjectHasSprite),
                                      ExtensionObjectDesc(ProbeP, ProbeType, probe)},
                                     appwriter::StringForm::Wide, appwriter::KeyOf(d))});
    appwriter::EventProgramBuilder b;
    b.objectInfoCount = 3;
    // The special type's condition count goes in slot TypeSpecial + 7.
    b.conditionCounts[TypeSpecial + 7] = 40;
    for (const EventGroupDesc& g : groups)
        b.AddGroup(g);
    appwriter::FrameContents contents;
    contents.instances = std::vector<appwriter::InstanceDesc>{
        {1, GaugeA, AX, AY, 0, 0, 0}, {2, GaugeB, 10, 30, 0, 0, 0}, {3, ProbeP, 100, 100, 0, 0, 0}};
    contents.events = b.ChunkPayload();
    d.frames.push_back(appwriter::DescribeFrame(160, 120, Background, contents));
    return d;
}

class ExtensionEvents : public ::testing::Test {
protected:
    // The modules are copied into the run's folder before the application is written and started.
    void Start(const std::vector<EventGroupDesc>& groups, const appwriter::Bytes& gaugeB = GaugeData(8)) {
        folder_.Copy(Gauge(), "vtrgauge.vxe");
        folder_.Copy(Probe(), "probe.vxe");
        bytes_ = appwriter::WriteApplication(Describe(groups, gaugeB));
        // Simulated time: a loop is as many steps in every build (the wait after the first loop polls).
        previousClock_ = SetFrameClock(&clock_);
        // The start runs the frame's first loop.
        ASSERT_NO_FATAL_FAILURE(wiringtest::StartApplicationRun(bytes_, app_));
        ASSERT_EQ(CurrentRunState()->loopCount, 1);
    }
    // The run is stopped before the clock it uses is restored.
    void TearDown() override {
        wiringtest::StopApplicationRun(app_);
        SetFrameClock(previousClock_);
    }
    // Steps the machine until the frame has run one more loop.
    void Tick() {
        const std::int64_t loops = CurrentRunState()->loopCount;
        // At most 1000 steps; the loop also ends if the run state goes away, and each step must
        // return 1.
        for (int i = 0; i < 1000 && CurrentRunState() && CurrentRunState()->loopCount == loops; ++i)
            ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
    }
    // Returns the first object whose objectInfo equals the handle, or null when none has it.
    RunObject* Object(std::uint16_t info) const {
        FrameRunState* s = CurrentRunState();
        for (int slot = 0; slot < s->maxObjects; ++slot)
            if (RunObject* o = s->objects[slot].object; o && o->objectInfo == info) return o;
        return nullptr;
    }
    const DecodedRoutines& GaugeRoutines() const {
        return ExtensionRoutinesOfType(app_.get(), GaugeType)->routines;
    }
    // Value and SetValue call the gauge's decoded expression 0 and action 0 directly, outside any
    // event.
    std::int32_t Value(std::uint16_t info) const {
        return static_cast<std::int32_t>(GaugeRoutines().expressions[0](Object(info), nullptr));
    }
    void SetValue(std::uint16_t info, std::int32_t v) const {
        GaugeRoutines().actions[0](Object(info), v, 0);
    }
    // The test fails if the gauge gives no text colour; 0 is returned then.
    COLORREF Colour(std::uint16_t info) const {
        COLORREF c = 0;
        EXPECT_TRUE(GetExtensionTextColour(Object(info), c));
        return c;
    }
    std::string Notes() const { return ProbeNotes(ExtensionOfType(app_.get(), ProbeType)); }
    COLORREF Pixel(int x, int y) const {
        return win32::testing::ReadWindowPixel(Services().frameWindow, x, y);
    }

    ModuleFolder folder_;
    runtime_test::WaitedClock clock_;
    FrameClock* previousClock_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    loadertest::RecordPtr app_;
};

// The probe's notes record each call it receives, in order, through start, pause and resume, and
// the end of the application.
TEST_F(ExtensionEvents, TheFrameCreatesTheObjectsAndTheProbeHearsItsLife) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NE(Object(GaugeA), nullptr);
    ASSERT_NE(Object(ProbeP), nullptr);
    EXPECT_EQ(Value(GaugeA), 3);
    EXPECT_EQ(Value(GaugeB), 8);
    // The definition, the frame's broadcast, the object, and the run information asked again.
    EXPECT_NE(Notes().find("P:StartApp P:UpdateEditStructure P:LoadObject P:UpdateFileNames P:StartFrame:0 "
                           "P:Create P:RunInfo"),
              std::string::npos)
        << Notes();
    PauseApplication();
    ResumeApplication();
    EXPECT_NE(Notes().find("P:Pause P:Continue"), std::string::npos) << Notes();
    CurrentRunState()->exitCode = ExitEndApplication;
    // Steps until RunApplicationStep returns 0, for at most 1000 steps, so the frame's end is
    // reached.
    for (int i = 0; i < 1000 && RunApplicationStep(app_.get(), 0);)
        ++i;
    EXPECT_NE(Notes().find("P:Destroy:1 P:EndFrame:0"), std::string::npos) << Notes();
}

// Expression 0 is a gauge's value, expression 1 its fraction of the maximum as a float, and
// expression 3 a function of two arguments that keeps the object's value between them. Action 0
// sets the value, 1 adds to it and 2 sets the text colour. The three actions run in order, so the
// clamp sees A's new 9.
TEST_F(ExtensionEvents, ActionsGetTheirParametersAndExpressionsGiveTheirValues) {
    ExpressionBuilder bPlusOne;
    bPlusOne.Object(GaugeType, Action(0), GaugeB).Operator(vtrformat::OperatorAddCode).Integer(1);
    ExpressionBuilder clamped;
    clamped.Object(GaugeType, Action(3), GaugeA).Integer(0).Comma().Integer(5).Close();
    ExpressionBuilder percent;
    percent.Object(GaugeType, Action(1), GaugeB).Operator(vtrformat::OperatorMultiplyCode).Integer(100);
    ASSERT_NO_FATAL_FAILURE(
        Start({Group({Always()}, {Record(GaugeType, Action(0), GaugeA, {Number(bPlusOne)}),
                                  Record(GaugeType, Action(2), GaugeA, {Number(percent)}),
                                  Record(GaugeType, Action(1), GaugeB, {Number(clamped)})})}));
    EXPECT_EQ(Value(GaugeA), 9) << "B's value 8, plus 1";
    EXPECT_EQ(Colour(GaugeA), 80u) << "B's float fraction 0.8 times 100";
    EXPECT_EQ(Value(GaugeB), 13) << "A's 9 kept between 0 and 5, added";
}

TEST_F(ExtensionEvents, ConditionsCompareAndNegateAndNumbersPastTheTablesDoNothing) {
    // Expression number 89 is past the gauge's table, so it gives 0 and the sum is 7.
    ExpressionBuilder pastTable;
    pastTable.Object(GaugeType, Action(9), GaugeA).Operator(vtrformat::OperatorAddCode).Integer(7);
    // A holds 3 and B 8; the groups run in order, so a later group sees the values an earlier one
    // set.
    ASSERT_NO_FATAL_FAILURE(Start({
        Group({ValueIs(GaugeA, CompareGreater, 5)}, {Record(GaugeType, Action(2), GaugeA, {Number(1)})}),
        Group({ValueIs(GaugeA, CompareGreater, 5, true)},
              {Record(GaugeType, Action(2), GaugeA, {Number(2)})}),
        Group({ValueIs(GaugeB, CompareGreater, 5)}, {Record(GaugeType, Action(2), GaugeB, {Number(3)})}),
        Group({EveryLoop(Record(GaugeType, Condition(1), GaugeB, {}, true))},
              {Record(GaugeType, Action(0), GaugeB, {Number(10)})}),
        Group({EveryLoop(Record(GaugeType, Condition(1), GaugeB))},
              {Record(GaugeType, Action(0), GaugeA, {Number(4)})}),
        // A condition, an action and an expression past the gauge's tables.
        Group({EveryLoop(Record(GaugeType, Condition(7), GaugeA))},
              {Record(GaugeType, Action(2), GaugeA, {Number(99)})}),
        Group({EveryLoop(Record(GaugeType, Condition(7), GaugeA, {}, true))},
              {Record(GaugeType, Action(2), GaugeA, {Number(98)})}),
        Group({Always()}, {Record(GaugeType, Action(9), GaugeA, {Number(5)}),
                           Record(GaugeType, Action(2), GaugeB, {Number(pastTable)})}),
    }));
    // Neither condition -88 nor its negation ran its action, so A's colour stays at 2, not 99 or
    // 98.
    EXPECT_EQ(Colour(GaugeA), 2u) << "only the negated comparison held for A (3)";
    EXPECT_EQ(Colour(GaugeB), 7u) << "the missing expression gave 0";
    EXPECT_EQ(Value(GaugeB), 10) << "B was not full";
    EXPECT_EQ(Value(GaugeA), 4) << "then B was full";
}

// Adding 7 to A's 3 brings it to its maximum of 10, which pushes condition 2; its group, placed
// after the first one, runs in the same loop and sets B to 55.
TEST_F(ExtensionEvents, AConditionPushedByTheGaugeRunsItsGroupLaterInTheLoop) {
    ASSERT_NO_FATAL_FAILURE(Start({Group({Always()}, {Record(GaugeType, Action(1), GaugeA, {Number(7)})}),
                                   Group({Record(GaugeType, Condition(2), GaugeA)},
                                         {Record(GaugeType, Action(0), GaugeB, {Number(55)})})}));
    EXPECT_EQ(Value(GaugeA), 10);
    EXPECT_EQ(Value(GaugeB), 55);
    SetValue(GaugeB, 0);
    ASSERT_NO_FATAL_FAILURE(Tick());
    EXPECT_EQ(Value(GaugeB), 0) << "a full gauge reaches its maximum only once";
}

// The probe receives text in the application's code page and gives it back to a string parameter;
// the notes show the bytes each action received in hex. Action 2 raises the probe's condition 1
// from inside it, and that group sets 7.
TEST_F(ExtensionEvents, AnEightBitExtensionGetsAndGivesTextInTheApplicationsCodePage) {
    ExpressionBuilder plusOne;
    plusOne.Object(ProbeType, Action(1), ProbeP).Operator(vtrformat::OperatorAddCode).Integer(1);
    ASSERT_NO_FATAL_FAILURE(Start({
        Group({Always()},
              {Record(ProbeType, Action(1), ProbeP, {Number(ExpressionBuilder().String(u"café"), 45)}),
               Record(ProbeType, Action(1), ProbeP,
                      {Number(ExpressionBuilder().Object(ProbeType, Action(0), ProbeP), 45)}),
               Record(ProbeType, Action(0), ProbeP, {Number(plusOne)}),
               Record(ProbeType, Action(2), ProbeP)}),
        // Raised now, from inside the action above.
        Group({Record(ProbeType, Condition(1), ProbeP)}, {Record(ProbeType, Action(0), ProbeP, {Number(7)})}),
    }));
    EXPECT_NE(Notes().find("P:Act1:636166e9 P:Act1:636166e9 P:Act0:43 P:Act0:7"), std::string::npos)
        << Notes();
}

TEST_F(ExtensionEvents, FontsAndTextColoursAreAskedOfTheExtensionsInTheirOwnForm) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // The probe keeps an 8-bit face name: it is handed over and given back in the application's code page.
    win32::LOGFONTW font{};
    ASSERT_TRUE(GetObjectFont(Object(ProbeP), &font));
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Arial");
    EXPECT_EQ(font.lfWeight, 700);
    const std::u16string cafe = u"Café";
    std::copy(cafe.begin(), cafe.end(), font.lfFaceName);
    font.lfFaceName[cafe.size()] = 0;
    font.lfHeight = -13;
    // The new face name holds a non-ASCII letter, so it is converted to the code page on the way
    // in and back to UTF-16 on the way out.
    SetObjectFont(Object(ProbeP), &font, nullptr);
    EXPECT_NE(Notes().find("P:Font:436166e9:-13"), std::string::npos) << Notes();
    win32::LOGFONTW back{};
    ASSERT_TRUE(GetObjectFont(Object(ProbeP), &back));
    EXPECT_EQ(std::u16string(back.lfFaceName), cafe);
    // The gauge has no font, and its text colour is its bar's.
    EXPECT_FALSE(GetObjectFont(Object(GaugeA), &back));
    EXPECT_EQ(GetObjectTextColor(Object(GaugeA)), Bar);
    SetObjectTextColor(Object(GaugeA), 0x00FF00);
    EXPECT_EQ(GetObjectTextColor(Object(GaugeA)), COLORREF{0x00FF00});
    EXPECT_EQ(GetObjectTextColor(Object(ProbeP)), COLORREF{0}) << "the probe tells no colour";
}

// A frame's loop has to run before its window shows the gauges.
TEST_F(ExtensionEvents, TheGaugeIsDrawnFromItsSurfaceAndWithoutOneByItsDisplayEntry) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Tick());
    // 3 of 10: the first 12 of its 40 pixels show the bar.
    EXPECT_EQ(Pixel(AX + 2, AY + 2), Bar);
    EXPECT_EQ(Pixel(AX + 11, AY + 2), Bar);
    EXPECT_EQ(Pixel(AX + 12, AY + 2), Back);
    EXPECT_EQ(Pixel(AX + GaugeWidth, AY + 2), Background);
    SetValue(GaugeA, 0);
    ASSERT_NO_FATAL_FAILURE(Tick());
    EXPECT_EQ(Pixel(AX + 2, AY + 2), Back) << "an empty gauge has no surface: DisplayRunObject drew it";
    EXPECT_EQ(Pixel(AX + GaugeWidth - 1, AY + GaugeHeight - 1), Back);
}

// A gauge's size comes from its data: a side past 4096 pixels is clamped, so that 36 bytes cannot ask for a
// picture of a gigabyte; the gauge still fills what it shows.
TEST_F(ExtensionEvents, TheGaugesSidesAreClampedTo4096) {
    // B is asked for 26368 by 9216 pixels, full at 10 of 10.
    ASSERT_NO_FATAL_FAILURE(Start({}, GaugeData(10, 10, 26368, 9216)));
    RunObject* b = Object(GaugeB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 4096);
    EXPECT_EQ(b->height, 4096);
    // ObjectEntry finds the extension's entry by index; the gauge must provide it.
    auto surfaceOf = ObjectEntry<extension::GetRunObjectSurfaceProc>(b, extension::EntryGetRunObjectSurface);
    ASSERT_TRUE(surfaceOf);
    const cSurface* surface = surfaceOf(b);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetWidth(), 4096);
    EXPECT_EQ(surface->GetHeight(), 4096);
    ASSERT_NO_FATAL_FAILURE(Tick());
    // (110, 80) lies inside B's clamped area, which starts at (10, 30).
    EXPECT_EQ(Pixel(10 + 100, 30 + 50), Bar) << "full: the bar where the frame shows it";
}

TEST_F(ExtensionEvents, TheGaugeSeesTheFramesKeysThroughItsWindowHook) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    FrameRunState* s = CurrentRunState();
    const ExtensionRecord* gauge = ExtensionOfType(app_.get(), GaugeType);
    // Only the gauge asks for window messages, so it holds the single hook; its routine is the
    // gauge's own window entry, with priority 50.
    ASSERT_EQ(s->windowHookCount, 1) << "the probe asks for no window messages";
    EXPECT_EQ(reinterpret_cast<void*>(s->windowHooks[0].routine), gauge->entries[extension::EntryWindowProc]);
    EXPECT_EQ(s->windowHooks[0].priority, 50);
    // Two key-downs and one key-up leave the gauge's user data at 2.
    CallWindowHooks(Services().frameWindow, win32::WM_KEYDOWN, 'A', 0);
    CallWindowHooks(Services().frameWindow, win32::WM_KEYUP, 'A', 0);
    CallWindowHooks(Services().frameWindow, win32::WM_KEYDOWN, 'B', 0);
    EXPECT_EQ(GetExtensionUserData(gauge->module), 2);
}

TEST_F(ExtensionEvents, TheGaugeSavesAndLoadsItsState) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const std::string path = (folder_.Run() / "state").string();
    // The wide path copies the narrow path's bytes one by one.
    const std::u16string wide(path.begin(), path.end());
    RunObject* a = Object(GaugeA);
    auto save = ObjectEntry<extension::SaveRunObjectProc>(a, extension::EntrySaveRunObject);
    auto load = ObjectEntry<extension::LoadRunObjectProc>(a, extension::EntryLoadRunObject);
    ASSERT_TRUE(save && load);
    // The value saved is 6; after setting it to 1, loading must bring back 6.
    SetValue(GaugeA, 6);
    win32::HANDLE file = FileCreateRaw(wide.c_str());
    EXPECT_EQ(save(a, file), 1);
    FileCloseRaw(file);
    SetValue(GaugeA, 1);
    file = FileOpenRaw(wide.c_str(), 0);
    EXPECT_EQ(load(a, file), 1);
    FileCloseRaw(file);
    EXPECT_EQ(Value(GaugeA), 6);
}

} // namespace

namespace {

class ExtensionPositions : public ExtensionEvents {
protected:
    std::u16string Path() const {
        const std::string path = (folder_.Parent() / "saved.vpp").string();
        return std::u16string(path.begin(), path.end());
    }
    // All 160 by 120 pixels of the frame window, row by row.
    std::vector<COLORREF> Picture() const {
        std::vector<COLORREF> p;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                p.push_back(Pixel(x, y));
        return p;
    }
    // Where gauge A's part starts in a written position: data version 2, a state of 12 bytes holding its
    // value, its maximum and its bar colour.
    static std::size_t GaugePartAt(const std::vector<std::uint8_t>& b, std::int32_t value) {
        // The part is 21 bytes: the version at offset 0, the state flag at 4, the length at 5 and
        // the three values from 9; the damage cases use these offsets.
        appwriter::ByteWriter w;
        w.U32(2);
        w.U8(1);
        w.U32(12);
        for (std::int32_t v : {value, 10, static_cast<std::int32_t>(Bar)})
            w.I32(v);
        const appwriter::Bytes part = w.Take();
        // The test fails if the written position does not hold this exact sequence.
        const auto at = std::search(b.begin(), b.end(), part.begin(), part.end());
        EXPECT_NE(at, b.end());
        return static_cast<std::size_t>(at - b.begin());
    }
};

// The picture is taken after a loop has drawn the changed values and colour, and compared with the
// one drawn after the position is loaded.
TEST_F(ExtensionPositions, AGaugeComesBackWithItsStateAndPicture) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    SetValue(GaugeA, 6);
    SetValue(GaugeB, 2);
    ASSERT_TRUE(SetExtensionTextColour(Object(GaugeB), 0x00FF00));
    ASSERT_NO_FATAL_FAILURE(Tick());
    const std::vector<COLORREF> picture = Picture();
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);

    SetValue(GaugeA, 1);
    SetValue(GaugeB, 0);
    ASSERT_TRUE(SetExtensionTextColour(Object(GaugeB), Bar));
    ASSERT_NO_FATAL_FAILURE(Tick());
    // The picture must change, or the final comparison would prove nothing.
    ASSERT_NE(Picture(), picture);

    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    EXPECT_EQ(Value(GaugeA), 6);
    EXPECT_EQ(Value(GaugeB), 2);
    EXPECT_EQ(Colour(GaugeB), 0x00FF00u);
    ASSERT_NE(Object(ProbeP), nullptr) << "an extension that keeps no state still has its object made again";
    ASSERT_NO_FATAL_FAILURE(Tick());
    // 6 of 10 over 40 pixels: 24 of bar, then the gauge's back.
    for (int x = 0; x < GaugeWidth; ++x)
        EXPECT_EQ(Pixel(AX + x, AY + 3), x < 24 ? Bar : Back) << x;
    // 2 of 10 over 40 pixels is 8 pixels: x 7 is the last one of bar, x 8 the first of back.
    EXPECT_EQ(Pixel(10 + 7, 30 + 3), 0x00FF00u) << "2 of 10: 8 pixels of B's own bar colour";
    EXPECT_EQ(Pixel(10 + 8, 30 + 3), Back);
    EXPECT_EQ(Picture(), picture);
}

// change damages the copy of a written position, given where gauge A's part starts.
struct DamageCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&, std::size_t part)> change;
};

TEST_F(ExtensionPositions, ADamagedGaugePartIsRefusedBeforeTheFrameChanges) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    SetValue(GaugeA, 6);
    ASSERT_NO_FATAL_FAILURE(Tick());
    // The position is written with A at 6, and A is set to 4 before the loads, so a load applied
    // in spite of the damage would show.
    const std::vector<std::uint8_t> written = WriteApplicationPosition(CurrentRunState()->positionStamp);
    ASSERT_FALSE(written.empty());
    const std::size_t part = GaugePartAt(written, 6);
    // Writes n as four little-endian bytes over the part's length at offset 5.
    const auto length = [](std::uint32_t n) {
        return [n](std::vector<std::uint8_t>& b, std::size_t at) {
            for (int i = 0; i < 4; ++i)
                b[at + 5 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
        };
    };
    // Lengths that do not match the 12 bytes of state, a version byte changed from 2 to 1, an
    // unknown state flag, and a flag of 0 with the length and the 12 state bytes removed (offsets
    // 5 to 20).
    const std::vector<DamageCase> cases{
        {"length one more", length(13)},
        {"length one less", length(11)},
        {"length of none", length(0)},
        {"length past the file", length(0xFFFFFFF0u)},
        {"another data version", [](auto& b, std::size_t at) { b[at] = 1; }},
        {"state flag 2", [](auto& b, std::size_t at) { b[at + 4] = 2; }},
        {"no state where the gauge keeps one",
         [](auto& b, std::size_t at) {
             b[at + 4] = 0;
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 5),
                     b.begin() + static_cast<std::ptrdiff_t>(at + 21));
         }},
    };
    SetValue(GaugeA, 4);
    ASSERT_NO_FATAL_FAILURE(Tick());
    const std::vector<COLORREF> picture = Picture();
    FrameRunState* run = CurrentRunState();
    RunObject* gauge = Object(GaugeA);
    // Each case starts from an undamaged copy and must leave the same run state, the same object,
    // value 4 and the same picture.
    for (const DamageCase& c : cases) {
        std::vector<std::uint8_t> bytes = written;
        c.change(bytes, part);
        // Written to the same file that Path() names.
        std::ofstream(folder_.Parent() / "saved.vpp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Refused) << c.name;
        EXPECT_EQ(CurrentRunState(), run) << c.name;
        EXPECT_EQ(Object(GaugeA), gauge) << c.name;
        EXPECT_EQ(Value(GaugeA), 4) << c.name;
        ASSERT_NO_FATAL_FAILURE(Tick());
        EXPECT_EQ(Picture(), picture) << c.name;
    }
}

// A position kept for the start of a frame is checked before that frame has a run: against the same
// extensions, so the gauge's part is accepted and its state comes back.
TEST_F(ExtensionPositions, APositionLoadedAsTheFrameStartsBringsTheGaugeBack) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    SetValue(GaugeA, 6);
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    SetValue(GaugeA, 1);
    const std::u16string path = Path();
    // The pending name and its terminator must fit in the array.
    ASSERT_LT(path.size(), std::size(app_->run.pendingPositionFile));
    std::copy(path.begin(), path.end(), app_->run.pendingPositionFile);
    app_->run.pendingPositionFile[path.size()] = 0;
    // The pending stamp is the current run's, as when the position was saved.
    app_->run.pendingPositionStamp = CurrentRunState()->positionStamp;
    CurrentRunState()->exitCode = ExitJumpToFrame;
    CurrentRunState()->exitParameter = 0x8000; // by index: frame 0, this one
    // Steps while the pending file is still named or no run state exists, so the loop ends once
    // the new frame has started and consumed it.
    for (int i = 0; i < 1000 && (app_->run.pendingPositionFile[0] || !CurrentRunState()); ++i)
        ASSERT_EQ(RunApplicationStep(app_.get(), 0), 1);
    ASSERT_NE(CurrentRunState(), nullptr);
    ASSERT_EQ(app_->run.pendingPositionFile[0], 0);
    EXPECT_EQ(Value(GaugeA), 6) << "the definition gives 3";
}

// The file is whole and each length fits, but the gauge reads 12 of the 16 bytes its part holds: only the
// gauge can tell, once the run has been rebuilt, so the load fails and leaves the rebuilding to its caller.
TEST_F(ExtensionPositions, AStateTheGaugeDoesNotReadToItsEndFailsTheLoad) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    SetValue(GaugeA, 6);
    std::vector<std::uint8_t> bytes = WriteApplicationPosition(CurrentRunState()->positionStamp);
    const std::size_t part = GaugePartAt(bytes, 6);
    // The length's lowest byte goes from 12 to 16; four zero bytes after the 12 bytes of state
    // make the part match that length.
    bytes[part + 5] = 16;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(part + 21), 4, 0);
    std::ofstream(folder_.Parent() / "saved.vpp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Every length fits, so the load gets past the checks and fails only after the gauge reads its
    // state.
    EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Failed);
}

// A gauge's state passes through a scratch file of the run's folder, whose path may be longer than the 260
// units of a Windows path: the position is saved and loaded all the same, and no scratch file is left.
TEST_F(ExtensionPositions, AGaugeComesBackUnderARunFolderOfAnyLength) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    fs::path runFolder = folder_.Parent() / "long";
    // 60-letter names are added until the path reaches 300 characters.
    while (runFolder.string().size() < 300)
        runFolder /= std::string(60, 'l');
    fs::create_directories(runFolder);
    // The gauge's scratch file goes into this folder; it is set back to the run's folder at the
    // end.
    GetRuntimeFiles().runtimeTempFolder = runFolder.u16string();
    SetValue(GaugeA, 6);
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    SetValue(GaugeA, 1);
    EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    EXPECT_EQ(Value(GaugeA), 6);
    // The folder is empty, so no scratch file was left behind.
    EXPECT_TRUE(fs::is_empty(runFolder));
    GetRuntimeFiles().runtimeTempFolder = folder_.Run().u16string();
}

} // namespace
