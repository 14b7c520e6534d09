// A written application whose frames place objects of several definitions on two layers, run in its main
// and frame windows over a library context: what a frame start creates and loads, what its run list holds,
// the collision planes it asks for, and the global object carried from one frame to the next.
#include "application_run.h"
#include "core/command_line.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "loop/application_state_machine.h"
#include "loop/pause.h"
#include "objects/run_objects.h"
#include "runtime/startup/loader/loader_fixture.h"
#include "shell/frame_window.h"
#include "shell/main_window.h"
#include "startup/banks.h"
#include "startup/event_program.h"
#include "startup/object_infos.h"
#include "support/scene_fixture.h"

#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/object_writer.h"
#include "persist/global_object_store.h"
#include "vtrs2/app_context.h"
#include "vtrs2/app_window.h"
#include "vtrs2/banks.h"
#include "vtrs2/effect.h"
#include "vtrs2/sprite_drawing.h"
#include "vtrs2/sprite_window.h"
#include "vtrs2/sprites.h"
#include "vtrs2/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace vtrformat;

namespace {

using namespace vtrrt;

constexpr std::uint16_t Wall = 1;
constexpr std::uint16_t Ship = 4;
constexpr std::uint16_t Rock = 5;
constexpr std::uint16_t Ghost = 6; // placed in no frame
constexpr std::uint16_t Later = 7; // placed with a parent: created by events, not at start
constexpr std::uint32_t ValuesAndAnimation = ObjectHasValues | ObjectHasAnimation;

// Builds an active object info with one value and one animation, number 1, whose two directions (0
// and 16) list the same images. Each image in the list is therefore used twice, so the ship's
// images 1 and 2 and the rock's image 3 each get a library reference count of 2. An empty list, as
// for Later, names no image.
appwriter::ObjectInfoDesc Active(std::uint16_t handle, std::u16string name, std::vector<std::uint16_t> images,
                                 std::uint16_t headerFlags = 0) {
    appwriter::ObjectInfoDesc o;
    o.handle = handle;
    o.name = std::move(name);
    o.headerFlags = headerFlags;
    o.definition.objectFlags = ValuesAndAnimation;
    o.definition.values = {0};
    appwriter::AnimationDesc walking;
    walking.number = 1;
    walking.directions.push_back({0, 0, 100, 0, 0, images});
    walking.directions.push_back({16, 0, 100, 0, 0, images}); // the same images again, facing left
    o.definition.animations = {walking};
    return o;
}

// Stored image index 0 is empty; 1 to 4 hold items.
appwriter::BankPayload Images() {
    // Items get widths 4, 5, 6 and 7 (4 + i for i from 0 to 3). Describe prepends a zero offset,
    // so they become stored indexes 1 to 4.
    std::vector<appwriter::ImageItemDesc> images(4);
    for (std::size_t i = 0; i < images.size(); ++i)
        images[i].width = static_cast<std::int16_t>(4 + i);
    return appwriter::WriteImageBank(images);
}

// One group with one special condition, number -3, whose obstacle parameter holds 2. These events
// make the frame ask for a platform plane in its collision mask.
appwriter::Bytes PlatformEvents() {
    appwriter::EventProgramBuilder b;
    b.objectInfoCount = 7;
    b.conditionCounts[TypeSpecial + 7] = 40;
    appwriter::EventGroupDesc g;
    appwriter::EventRecordDesc c;
    c.type = TypeSpecial;
    c.number = -3;
    c.parameters.push_back(appwriter::ShortParameter(ParamObstacle, 2));
    g.conditions.push_back(c);
    b.AddGroup(g);
    return b.ChunkPayload();
}

// Every frame built here has two layers, the second named Front, and a 320 by 200 play area with
// background 0x102030; the surface test reads that colour back at pixel (5, 5). An instance's last
// field selects its layer.
appwriter::FrameDesc Frame(std::vector<appwriter::InstanceDesc> instances, appwriter::Bytes events = {}) {
    appwriter::FrameContents contents;
    contents.layers = {appwriter::LayerDesc{}, appwriter::LayerDesc{}};
    contents.layers[1].name = u"Front";
    contents.instances = std::move(instances);
    contents.events = std::move(events);
    return appwriter::DescribeFrame(320, 200, 0x102030, contents);
}

// The wall is type 1, an obstacle showing stored image 4, and gets no run record. The ship is
// global. The ghost is never placed, so its definition must stay unloaded. The object infos are
// written as wide strings under the description's key.
appwriter::ApplicationDescription Describe() {
    appwriter::ApplicationDescription d;
    d.header->windowWidth = 320;
    d.header->windowHeight = 200;
    std::vector<appwriter::ObjectInfoDesc> objects;
    appwriter::ObjectInfoDesc wall;
    wall.handle = Wall;
    wall.type = 1;
    wall.name = u"Wall";
    wall.definition.obstacle = 1;
    wall.definition.image = 4;
    objects.push_back(wall);
    objects.push_back(Active(Ship, u"Ship", {1, 2}, InfoHeaderGlobal));
    objects.push_back(Active(Rock, u"Rock", {3}));
    objects.push_back(Active(Ghost, u"Ghost", {3}));
    objects.push_back(Active(Later, u"Later", {}));
    const appwriter::BankPayload images = Images();
    std::vector<std::uint32_t> offsets = images.offsets;
    // The leading zero offset makes stored index 0 the empty entry and shifts the four items to
    // indexes 1 to 4.
    offsets.insert(offsets.begin(), 0);
    d.extra.push_back(
        {vtrformat::ChunkObjectInfos, 0,
         appwriter::WriteObjectInfos(objects, appwriter::StringForm::Wide, appwriter::KeyOf(d))});
    d.extra.push_back({vtrformat::ChunkImageBank, 0, images.items});
    d.extra.push_back({vtrformat::ChunkImageOffsets, 0, appwriter::WriteBankOffsets(offsets)});
    // Frame 0: a ship and the wall at the back, a rock and a second ship in front, an object with a parent.
    d.frames.push_back(Frame({{1, Ship, 10, 20, 0, 0, 0},
                              {2, Wall, 0, 150, 0, 0, 0},
                              {3, Rock, 30, 40, 0, 0, 1},
                              {4, Ship, 50, 60, 0, 0, 1},
                              {5, Later, 70, 80, 2, 1, 1}},
                             PlatformEvents()));
    // Frame 1: three ships.
    d.frames.push_back(Frame({{1, Ship, 1, 1, 0, 0, 0}, {2, Ship, 2, 2, 0, 0, 0}, {3, Ship, 3, 3, 0, 0, 0}}));
    return d;
}

// SetUp writes Description() to bytes and starts a run, so every test begins inside frame 0.
// FrameEffects overrides Description to add effects. bytes_ is a member, so it lasts as long as
// the fixture.
class FrameObjects : public ::testing::Test {
protected:
    virtual appwriter::ApplicationDescription Description() { return Describe(); }
    void SetUp() override {
        bytes_ = appwriter::WriteApplication(Description());
        ASSERT_NO_FATAL_FAILURE(wiringtest::StartApplicationRun(bytes_, app_));
    }
    void TearDown() override { wiringtest::StopApplicationRun(app_); }
    // Sets the exit code on the current frame's state and runs one application step, returning the
    // step's result. The tests expect 1 when the run moves to another frame or pauses, and 0 after
    // ExitEndApplication.
    int EndWith(std::int16_t code) {
        CurrentRunState()->exitCode = code;
        return RunApplicationStep(app_.get(), 0);
    }
    // Reads a slot of the current frame's object table; the rock search below treats a null slot
    // as free.
    RunObject* Slot(int slot) { return CurrentRunState()->objects[slot].object; }
    ObjectInfo& Info(std::uint16_t handle) { return *SeekObjectInfoByHandle(app_.get(), handle); }
    // Translates a stored image index into a handle through the application's bank, then looks
    // that handle up in the library context's image bank. An image the library no longer holds
    // reads as 0.
    std::uint32_t LibraryRefs(std::uint16_t storedIndex) {
        const std::uint32_t handle = HandleOfStoredIndex(*app_->banks, AppBankImages, storedIndex);
        const BankItemHeader* item = GetBankItem(Services().libraryContext->banks, BankImages, handle);
        return item ? item->refCount : 0;
    }
    // The sprite window of the frame's library window, which holds the collision mask, the sprite
    // pool and the sprite layers.
    SpriteWindow& FrameSprites() { return *Services().frameLibraryWindow->sprites; }
    // Value A is the first entry of the object's values block, written as an integer.
    void SetValueA(RunObject* o, std::int32_t v) {
        static_cast<TypedValue*>(ValuesBlockOf(o)->values)[0].integer = v;
    }
    std::int32_t ValueA(RunObject* o) {
        return static_cast<TypedValue*>(ValuesBlockOf(o)->values)[0].integer;
    }

    std::vector<std::uint8_t> bytes_;
    loadertest::RecordPtr app_;
};

TEST_F(FrameObjects, PlacedObjectsAreCreatedInTheFramesOrder) {
    FrameRunState* s = CurrentRunState();
    ASSERT_EQ(s->objectCount, 3)
        << "two ships and a rock; backdrops have no record, and objects with a parent "
           "wait for their events";
    // frameItem is the instance's position in the frame's list. The wall (position 1) and Later
    // (position 4) get no record, which leaves 0, 2 and 3.
    const struct {
        std::uint16_t info;
        std::int16_t frameItem;
        std::int32_t x, y, layer;
    } expected[] = {{Ship, 0, 10, 20, 0}, {Rock, 2, 30, 40, 1}, {Ship, 3, 50, 60, 1}};
    for (int slot = 0; slot < 3; ++slot) {
        RunObject* o = Slot(slot);
        ASSERT_NE(o, nullptr) << slot;
        EXPECT_EQ(o->objectInfo, expected[slot].info) << slot;
        EXPECT_EQ(o->frameItem, expected[slot].frameItem) << slot;
        EXPECT_EQ(o->x, expected[slot].x) << slot;
        EXPECT_EQ(o->y, expected[slot].y) << slot;
        EXPECT_EQ(o->layer, expected[slot].layer) << slot;
    }
    // The rock and the second ship are the two objects on layer 1; counting from 1 makes that 3.
    EXPECT_EQ(app_->run.frame->layers[1].createdObjects, 3) << "the layer counts its objects from 1";
}

TEST_F(FrameObjects, TheRunListHoldsOneEntryPerObjectInfoOfTheFrame) {
    FrameRunState* s = CurrentRunState();
    ASSERT_EQ(s->objectInfoCount, 3)
        << "ship, rock and the object with a parent; not the wall, not the ghost";
    // The entry past the last one holds handle -1, ending the list.
    EXPECT_EQ(s->objectInfos[3].handle, -1);
    EXPECT_EQ(s->objectInfos[0].handle, Ship);
    EXPECT_EQ(s->objectInfos[1].handle, Rock);
    EXPECT_EQ(s->objectInfos[2].handle, Later);
    EXPECT_EQ(s->objectInfos[0].instanceCount, 2);
    EXPECT_EQ(s->objectInfos[1].instanceCount, 1);
    // Later has an entry but no instance yet, since it is created by events.
    EXPECT_EQ(s->objectInfos[2].instanceCount, 0);
    EXPECT_EQ(std::u16string(s->objectInfos[0].name), u"Ship");
    EXPECT_EQ(s->objectInfos[0].flags & RunEntryHasValues, RunEntryHasValues);
    EXPECT_EQ(s->objectInfos[0].definition, Info(Ship).definition.data());
    // The chain runs from the newest instance.
    EXPECT_EQ(s->objectInfos[0].firstInstance, 2);
    // The second ship (slot 2) links to the first (slot 0), so the ship's chain is 2, then 0.
    EXPECT_EQ(Slot(2)->nextInstance, 0);
    EXPECT_GE(s->maxObjects, 4);
}

TEST_F(FrameObjects, TheFrameLoadsItsDefinitionsAndTheirImages) {
    // The wall is loaded although it has no run record, and Later although it has no instance.
    // Only the unplaced ghost stays unloaded.
    for (std::uint16_t handle : {Wall, Ship, Rock, Later})
        EXPECT_TRUE(Info(handle).runFlags & InfoDefinitionLoaded) << handle;
    EXPECT_FALSE(Info(Ghost).runFlags & InfoDefinitionLoaded);
    // InfoTranslated marks that the ship's image numbers have been replaced by library handles.
    EXPECT_TRUE(Info(Ship).runFlags & InfoTranslated);
    // Each image is held once per use: the ship names images 1 and 2 in two directions, the rock image 3
    // twice, the wall image 4.
    EXPECT_EQ(LibraryRefs(1), 2u);
    EXPECT_EQ(LibraryRefs(2), 2u);
    EXPECT_EQ(LibraryRefs(3), 2u);
    EXPECT_EQ(LibraryRefs(4), 1u);
    // The definitions now name library handles.
    const std::uint16_t wallImage = DefU16(Info(Wall).definition, BackdropImage);
    // After translation the wall's image field holds the handle for stored index 4, not the index
    // itself.
    EXPECT_EQ(wallImage, HandleOfStoredIndex(*app_->banks, AppBankImages, 4));
    EXPECT_NE(wallImage, 0);
}

TEST_F(FrameObjects, TheNextFrameKeepsWhatItUsesAndDropsTheRest) {
    // Frame 1 places only ships, so the rock's and the wall's definitions and images are dropped,
    // while the ship's two references per image carry over.
    ASSERT_EQ(EndWith(ExitNextFrame), 1);
    EXPECT_TRUE(Info(Ship).runFlags & InfoDefinitionLoaded);
    EXPECT_FALSE(Info(Rock).runFlags & InfoDefinitionLoaded);
    EXPECT_FALSE(Info(Wall).runFlags & InfoDefinitionLoaded);
    EXPECT_EQ(LibraryRefs(1), 2u) << "the ship's images stay, adjusted, not reloaded";
    EXPECT_EQ(LibraryRefs(3), 0u);
    EXPECT_EQ(LibraryRefs(4), 0u);
}

TEST_F(FrameObjects, TheCollisionMaskHasThePlanesOfTheBackdropsAndTheEvents) {
    const CollisionMask& mask = FrameSprites().mask;
    ASSERT_NE(mask.planes, nullptr);
    // Both planes exist and lie at different offsets within one plane buffer.
    EXPECT_GE(mask.obstacleOffset, 0) << "the wall is an obstacle on the first layer";
    EXPECT_GE(mask.platformOffset, 0) << "the events test platforms";
    EXPECT_NE(mask.platformOffset, mask.obstacleOffset);
    EXPECT_EQ(mask.fineCollisions, 1);
    EXPECT_LE(mask.left, -64);
    EXPECT_LE(mask.top, -16);
}

TEST_F(FrameObjects, TheFrameWindowHasASpritePoolForEveryObjectAndBackdrop) {
    SpriteManager* pool = FrameSprites().sprites;
    ASSERT_NE(pool, nullptr);
    // With room for 512 backdrops added while the frame runs.
    EXPECT_EQ(pool->capacity, 2 * CurrentRunState()->maxObjects + 1 + 512);
}

TEST_F(FrameObjects, TheFrameDrawsIntoAScreenSurfaceOfItsPlayAreaInTheDesktopsDepth) {
    EXPECT_EQ(Services().displayType, 8) << "the layer's desktop is 32 bits";
    EXPECT_EQ(app_->surfaceDepth, 32);
    cSurface* surface = app_->run.frame->surface;
    ASSERT_NE(surface, nullptr);
    // Surface 0 of the frame library window is the frame's own surface.
    EXPECT_EQ(GetWindowSurface(Services().frameLibraryWindow, 0), surface);
    EXPECT_EQ(surface->GetWidth(), 320);
    EXPECT_EQ(surface->GetHeight(), 200);
    EXPECT_EQ(surface->GetDepth(), 32);
    win32::COLORREF pixel = 0;
    ASSERT_TRUE(surface->GetPixel(5, 5, pixel));
    EXPECT_EQ(pixel, 0x102030u) << "filled with the frame's background";
    // The step to frame 1 gives the frame a new surface, while the application keeps the old one
    // as frameSurface.
    ASSERT_EQ(EndWith(ExitNextFrame), 1);
    EXPECT_EQ(app_->frameSurface, surface) << "the application keeps the last frame's picture";
    EXPECT_NE(app_->run.frame->surface, surface);
    EXPECT_EQ(GetWindowSurface(Services().frameLibraryWindow, 0), app_->run.frame->surface);
}

TEST_F(FrameObjects, AGlobalObjectCarriesItsValuesToTheNextFrame) {
    // Chain order: the newest instance first.
    SetValueA(Slot(2), 7);
    SetValueA(Slot(0), 9);
    SetValueA(Slot(1), 5); // the rock is not global
    ASSERT_EQ(EndWith(ExitNextFrame), 1);
    ASSERT_EQ(app_->currentFrameIndex, 1);
    ASSERT_NE(app_->run.globalStore, nullptr);
    // Only the ship is global, so the store holds one entry, carrying the ship's two instances as
    // 7 then 9 in chain order; the rock's 5 is not kept.
    EXPECT_EQ(app_->run.globalStore->count, 1);
    // Frame 1 creates three ships in slots 0, 1, 2; its chain is 2, 1, 0. The two stored elements go to the
    // first two of the chain; the third ship keeps its own values.
    EXPECT_EQ(ValueA(Slot(2)), 7);
    EXPECT_EQ(ValueA(Slot(1)), 9);
    EXPECT_EQ(ValueA(Slot(0)), 0);
    // Back to the first frame through a jump: the three ships were stored; two come back.
    SetValueA(Slot(0), 11);
    // With this parameter the jump lands on frame 0, as the assertion after the step checks.
    CurrentRunState()->exitParameter = 0x8000;
    ASSERT_EQ(EndWith(ExitJumpToFrame), 1);
    ASSERT_EQ(app_->currentFrameIndex, 0);
    // The store now holds frame 1's three ships in chain order: 7 (slot 2), 9 (slot 1) and 11
    // (slot 0). Frame 0 has two ships with chain 2 then 0, so slot 2 gets 7, slot 0 gets 9, and
    // the 11 goes unused.
    EXPECT_EQ(ValueA(Slot(2)), 7);
    EXPECT_EQ(ValueA(Slot(0)), 9);
}

TEST_F(FrameObjects, ARestartOfTheFrameCreatesItsObjectsAgain) {
    SetValueA(Slot(0), 3);
    // Slot 0 is the global ship, yet after the restart its value A is back to 0, so a restart
    // fills the frame from its own data alone.
    ASSERT_EQ(EndWith(ExitRestartFrame), 1);
    EXPECT_EQ(CurrentRunState()->objectCount, 3);
    EXPECT_EQ(ValueA(Slot(0)), 0) << "a restart stores nothing";
}

TEST_F(FrameObjects, APauseRequestPausesTheFrame) {
    // The step returns 1 and clears the exit code to ExitNone. The test resumes the application
    // before TearDown stops the run.
    ASSERT_EQ(EndWith(ExitPause), 1);
    EXPECT_TRUE(ApplicationPaused());
    EXPECT_EQ(CurrentRunState()->exitCode, ExitNone);
    ResumeApplication();
}

TEST_F(FrameObjects, FrameEndFreesTheCollisionMaskAndTheSprites) {
    // Ending the application makes the step return 0, frees the mask planes and leaves no current
    // frame state.
    ASSERT_EQ(EndWith(ExitEndApplication), 0);
    EXPECT_EQ(FrameSprites().mask.planes, nullptr);
    EXPECT_EQ(CurrentRunState(), nullptr);
}

// The same application with shader effects on the rock, the first frame and its front layer, a sound and a
// file named by the first frame's events, and a project folder the file lies in.
class FrameEffects : public FrameObjects {
protected:
    // The layer test reads this bit pattern back through GetParamFloat as 1.0f.
    static constexpr std::uint32_t FloatOne = 0x3F800000;
    // Adds a project folder and one effect, named glow, whose source is main and whose parameters
    // are power and pattern. The object infos are rewritten without the ghost and Later. The rock
    // is drawn with effect 0, and frame 0 is replaced by one with frame and layer effects and new
    // events.
    appwriter::ApplicationDescription Description() override {
        appwriter::ApplicationDescription d = Describe();
        d.projectPath = u"C:\\work\\game\\game.vtp";
        d.effects = std::vector<appwriter::Bytes>{
            appwriter::EffectEntry({"glow", "main", {1, 3}, {"power", "pattern"}})};
        // Rewrite the object infos with an effect on the rock.
        for (auto& chunk : d.extra) {
            if (chunk.id != vtrformat::ChunkObjectInfos) continue;
            std::vector<appwriter::ObjectInfoDesc> objects;
            appwriter::ObjectInfoDesc wall;
            wall.handle = Wall;
            wall.type = 1;
            wall.definition.obstacle = 1;
            wall.definition.image = 4;
            objects.push_back(wall);
            objects.push_back(Active(Ship, u"Ship", {1, 2}, InfoHeaderGlobal));
            appwriter::ObjectInfoDesc rock = Active(Rock, u"Rock", {3});
            rock.inkEffect = 13;
            rock.inkParameter = 0x80FFFFFF;
            rock.definition.objectFlags |= 0x200; // drawn by a sprite, with its effect object
            rock.effectIndex = 0;
            // Each value is 32 bits, read at offsets 8 and 12 of the rock's effect parameters. The
            // low half is the stored value and the high half the working one. Loading leaves the
            // first value's working half at 0xEEEE, but sets the second's to the handle of stored
            // image 2, keeping the stored 2 underneath.
            rock.effectValues = {0xEEEE1234, 0xEEEE0002};
            objects.push_back(rock);
            chunk.payload =
                appwriter::WriteObjectInfos(objects, appwriter::StringForm::Wide, appwriter::KeyOf(d));
        }
        appwriter::FrameContents contents;
        contents.layers = {appwriter::LayerDesc{}, appwriter::LayerDesc{}};
        contents.instances = std::vector<appwriter::InstanceDesc>{
            {1, Ship, 10, 20, 0, 0, 0}, {2, Wall, 0, 150, 0, 0, 0}, {3, Rock, 30, 40, 0, 0, 1}};
        // The second value, 3, is stored image index 3 and is translated to its handle. The layer
        // effect below does the same with index 1, and layer 0 has no effect.
        contents.effect = appwriter::EffectDesc{13, 0, 0, {FloatOne, 3}};
        contents.layerEffects = std::vector<appwriter::EffectDesc>{
            appwriter::EffectDesc{}, appwriter::EffectDesc{13, 0, 0, {FloatOne, 1}}};
        appwriter::EventProgramBuilder b;
        b.objectInfoCount = 3;
        b.conditionCounts[TypeSpecial + 7] = 40;
        appwriter::EventGroupDesc g;
        appwriter::EventRecordDesc c;
        c.type = TypeSpecial;
        // The same condition number as PlatformEvents, this time without a parameter.
        c.number = -3;
        g.conditions.push_back(c);
        appwriter::EventRecordDesc a;
        a.type = TypeSpecial;
        a.number = 1;
        // A sound parameter, code 6, naming stored sound 1, and a file parameter, code 40, whose
        // path lies under the project folder. The tests expect the sound index translated to a
        // handle and the path's folder part rewritten.
        a.parameters.push_back(appwriter::SampleParameter(6, 1, 0, u"beep"));
        a.parameters.push_back(appwriter::FileParameter(40, u"C:\\work\\game\\data\\level.txt"));
        g.actions.push_back(a);
        b.AddGroup(g);
        contents.events = b.ChunkPayload();
        // Replaces frame 0 with a background of 0; frame 1 stays as Describe built it.
        d.frames[0] = appwriter::DescribeFrame(320, 200, 0, contents);
        return d;
    }
    std::uint16_t Handle(std::uint16_t storedIndex) {
        return static_cast<std::uint16_t>(HandleOfStoredIndex(*app_->banks, AppBankImages, storedIndex));
    }
    // Reads a little-endian 16-bit value.
    static std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
    // The first parameter of the first action of the first group with that code.
    const std::uint8_t* Parameter(std::int16_t code) {
        const std::vector<std::uint8_t>& p = app_->run.frame->events->stored;
        // Walks the stored events two bytes at a time and takes the first position where a size of
        // at least 8 is followed by the code; that pair is read as a parameter header, with data
        // starting 4 bytes in.
        for (std::size_t at = 0; at + 4 <= p.size(); at += 2)
            if (static_cast<std::int16_t>(U16(&p[at + 2])) == code && U16(&p[at]) >= 8) return &p[at];
        return nullptr;
    }
};

TEST_F(FrameEffects, EffectImagesAreLoadedWithTheFrameAndTranslated) {
    // Image 1: the ship's two uses and the front layer's effect; 2: the ship's two and the rock's effect;
    // 3: the rock's animation and the frame's effect.
    EXPECT_EQ(LibraryRefs(1), 3u);
    EXPECT_EQ(LibraryRefs(2), 3u);
    EXPECT_EQ(LibraryRefs(3), 3u);
    const FrameRecord& f = *app_->run.frame;
    // Bytes 16 to 19 hold the frame effect's first value and bytes 20 to 23 its second. Only the
    // second is an image, so only it was translated.
    EXPECT_EQ(U16(f.effect.data + 16), FloatOne & 0xFFFF) << "a float parameter is not an image";
    EXPECT_EQ(U16(f.effect.data + 20), Handle(3));
    // The 32-bit word at 20 + 16 in the layer effects block gives the offset of layer 1's values.
    // Its second value, 4 bytes further on, is the image parameter.
    const std::uint32_t layerValues = DefU32({f.layerEffects.data, f.layerEffects.size}, 20 + 16);
    EXPECT_EQ(U16(f.layerEffects.data + layerValues + 4), Handle(1));
    const std::vector<std::uint8_t>& rock = Info(Rock).effectParameters;
    EXPECT_EQ(U16(&rock[8 + 2]), 0xEEEE) << "the float parameter's working value is left alone";
    EXPECT_EQ(U16(&rock[12 + 2]), Handle(2));
    EXPECT_EQ(U16(&rock[12]), 2) << "the stored value stays for the next load";
}

TEST_F(FrameEffects, TheRockAndTheFrontLayerAreDrawnWithEffectObjectsOfTheirValues) {
    const FrameRecord& f = *app_->run.frame;
    ASSERT_EQ(f.layers[1].inkEffect, 13);
    // A layer's effectParameter holds the effect object made from its values.
    auto* layer = reinterpret_cast<CEffectEx*>(f.layers[1].effectParameter);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->source, "main");
    EXPECT_FLOAT_EQ(layer->GetParamFloat(0), 1.0f);
    EXPECT_EQ(layer->GetParamTexture(1), Handle(1));
    // The effect object's extra value carries the library context pointer.
    EXPECT_EQ(layer->GetExtraValue(), reinterpret_cast<std::intptr_t>(Services().libraryContext));
    ASSERT_NE(FrameSprites().layers, nullptr);
    EXPECT_EQ(FrameSprites().layers[1].ink, 13u);
    // The sprite layer draws with ink 13, and its ink parameter points at the same effect object
    // the frame layer holds.
    EXPECT_EQ(FrameSprites().layers[1].inkParam, reinterpret_cast<win32::LONG_PTR>(layer));
    RunObject* rock = nullptr;
    for (int slot = 0; slot < CurrentRunState()->maxObjects; ++slot)
        if (RunObject* o = Slot(slot); o && o->objectInfo == Rock) rock = o;
    ASSERT_NE(rock, nullptr);
    ASSERT_NE(SpriteBlockOf(rock), nullptr);
    auto* effect = static_cast<CEffectEx*>(SpriteBlockOf(rock)->inkParameter);
    ASSERT_NE(effect, nullptr);
    // The lookup of PATTERN finds the parameter declared as pattern at index 1.
    EXPECT_EQ(effect->FindParam("PATTERN"), 1);
    EXPECT_EQ(effect->GetParamTexture(1), Handle(2)) << "the working handle of the image parameter";
    EXPECT_EQ(effect->GetRgbaCoefficient(), 0x80FFFFFFu) << "the stored parameter is the coefficient";
}

TEST_F(FrameEffects, EventsNameTheirSoundsByHandleAndTheirFilesWhereTheApplicationRuns) {
    const std::uint8_t* sample = Parameter(6);
    ASSERT_NE(sample, nullptr);
    // The sound handle sits 4 bytes past the parameter header.
    EXPECT_EQ(U16(sample + 4), HandleOfStoredIndex(*app_->banks, AppBankSounds, 1))
        << "stored index 1 translated";
    const std::uint8_t* file = Parameter(40);
    ASSERT_NE(file, nullptr);
    std::u16string path;
    // Reads 16-bit characters from the parameter data until a zero character.
    for (const std::uint8_t* p = file + 4; U16(p); p += 2)
        path.push_back(static_cast<char16_t>(U16(p)));
    // The part below the project folder, data\level.txt, is kept behind the running application's
    // folder, with its backslash left as written.
    EXPECT_EQ(path, u"/games/demo/data\\level.txt");
}

} // namespace

namespace {

using appwriter::Bytes;

std::uint32_t U32At(const Bytes& b, std::size_t at) {
    // Assembles a little-endian 32-bit value. The top byte is widened before its shift so that it
    // does not overflow int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The offset of the first chunk with this id in the chunk list starting at `at` (frames are walked into).
std::size_t FindChunk(const Bytes& b, std::size_t at, std::uint16_t id) {
    // Only these two ids change the walk: an end chunk stops the list, and a frame chunk is
    // searched inside, past its own 8-byte header.
    constexpr std::uint16_t FrameChunk = 0x3333, EndChunk = 0x7F7F;
    while (at + 8 <= b.size()) {
        const auto found = static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
        if (found == id) return at;
        if (found == EndChunk) break;
        if (found == FrameChunk)
            if (const std::size_t inner = FindChunk(b, at + 8, id)) return inner;
        // A chunk header is 8 bytes with the payload size at offset 4, so the next chunk starts at
        // 8 + size. An offset of 0 doubles as not found.
        at += 8 + U32At(b, at + 4);
    }
    return 0;
}

// The first frame's events with one byte changed inside an expression: the end token's code becomes 0x26,
// a token too short for its own header. The file is read whole; only preparing the events finds it.
Bytes DamagedExpressionEvents() {
    appwriter::EventProgramBuilder b;
    b.objectInfoCount = 7;
    b.conditionCounts[TypeSpecial + 7] = 40;
    appwriter::EventGroupDesc g;
    appwriter::EventRecordDesc always;
    always.type = TypeSpecial;
    always.number = -1;
    g.conditions.push_back(always);
    appwriter::EventRecordDesc set;
    set.type = TypeSpecial;
    set.number = 3;
    set.parameters.push_back(appwriter::ExpressionParameter(22, appwriter::ExpressionBuilder().Integer(1)));
    g.actions.push_back(set);
    b.AddGroup(g);
    Bytes payload = b.ChunkPayload();
    const Bytes integerOne = {0xFF, 0xFF, 0, 0, 10, 0, 1, 0, 0, 0};
    const auto at = std::search(payload.begin(), payload.end(), integerOne.begin(), integerOne.end());
    // Without the token the failure is recorded and the payload is returned undamaged, so the test
    // still runs and fails visibly.
    if (at == payload.end()) {
        ADD_FAILURE() << "no integer token in the events";
        return payload;
    }
    // The byte just past the matched integer token becomes 0x26, as described above.
    at[static_cast<std::ptrdiff_t>(integerOne.size())] = 0x26;
    return payload;
}

// A frame whose events do not hold together cannot start: it says which frame and where its events lie in
// the file, the run ends on the error, and the objects, values and run state its start made are freed again
// (the sanitizer's leak check at the end of the run sees any that are not).
TEST(FrameStart, ADamagedEventProgramIsReportedWithItsChunkAndTheStartIsTakenDown) {
    appwriter::ApplicationDescription d = Describe();
    // Same as frame 0 in Describe, but without the object that has a parent and with the damaged
    // events.
    d.frames[0] = Frame({{1, Ship, 10, 20, 0, 0, 0}, {2, Wall, 0, 150, 0, 0, 0}, {3, Rock, 30, 40, 0, 0, 1}},
                        DamagedExpressionEvents());
    const Bytes bytes = appwriter::WriteApplication(d);
    const std::size_t events = FindChunk(bytes, 16, 0x333D);
    ASSERT_NE(events, 0u);
    loadertest::RecordPtr app;
    // With error boxes off, the report is expected on stderr, which is captured around the step.
    GetCommandLineOptions().errorBoxes = 0;
    Services().displayFlags = 0;
    ASSERT_NO_FATAL_FAILURE(scene::LoadAndStart(bytes, app));
    ::testing::internal::CaptureStderr();
    // This step reaches frame 0's start, where preparing the events fails.
    RunApplicationStep(app.get(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    char place[64];
    // The report gives the chunk offset in uppercase hex and ends with a period, so the expected
    // text must match it exactly.
    std::snprintf(place, sizeof place, "chunk 0x333D at offset 0x%zX.", events);
    const std::u16string file = loadertest::DataPath;
    // The error names frame 0 as Frame 1, and the wide data path is narrowed character by
    // character to build the expected line.
    const std::string line = "vtrrt: " + std::string(file.begin(), file.end()) +
                             ": Frame 1 cannot start. Damaged data in " + place + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(app->runState, StateQuit);
    // After the failure the run state is Quit, an error is recorded, and neither the application
    // nor the services still hold a frame or a current run state.
    EXPECT_NE(app->run.startError, 0);
    EXPECT_EQ(app->run.frame, nullptr);
    EXPECT_EQ(Services().frame, nullptr);
    EXPECT_EQ(CurrentRunState(), nullptr);
    wiringtest::StopApplicationRun(app);
}

} // namespace
