/*
 * Tests the creation and destruction of run objects, where their blocks sit inside each kind's
 * record, the instance chains, the object pass and the loading of object infos and definitions.
 * The fixture builds an application, a frame and a run state over its own arrays, then points the
 * global services at them and installs bare kind routines; the destructor puts both back. A test
 * adds object infos with AddObject and then creates objects with Create or CreateObject, and
 * checks the slots, the run entries and the blocks. The last three tests need no fixture and read
 * definitions from written bytes.
 */
#include "core/runtime_services.h"
#include "core/typed_value.h"
#include "objects/run_objects.h"
#include "startup/object_infos.h"

#include "appwriter/object_writer.h"

#include "vtrs2/streams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

using namespace vtrformat;

using namespace vtrrt;
using appwriter::ObjectDefinitionDesc;

namespace {

// Both the length of slots_ and the run state's maxObjects, so a slot index equal to it is out of
// range and refused.
constexpr int MaxObjects = 40;

// A current application, frame and run state with object infos made from written definitions.
class ObjectsTest : public ::testing::Test {
protected:
    // The run state is zeroed first, then pointed at the arrays the fixture owns. The single frame
    // instance (info 1 at 70, 80 on layer 1) is what frame item 0 resolves to.
    ObjectsTest() : app_(new ApplicationRecord{}), frame_(new FrameRecord{}) {
        std::memset(&state_, 0, sizeof(state_));
        state_.objects = slots_;
        state_.maxObjects = MaxObjects;
        state_.objectBits = bits_;
        state_.objectBitBytes = sizeof(bits_);
        state_.objectInfos = entries_;
        state_.frame = frame_.get();
        state_.application = app_.get();
        // Entries past objectInfoCount are left as all-ones bytes rather than zero; AddObject
        // zeroes each entry it takes.
        std::memset(entries_, 0xFF, sizeof(entries_));
        layers_[0] = FrameLayer{};
        layers_[1] = FrameLayer{};
        frame_->layers = layers_;
        frame_->layerCount = 2;
        frame_->instances = instances_;
        instances_[0] = FrameItemInstance{};
        instances_[0].objectInfo = 1;
        instances_[0].x = 70;
        instances_[0].y = 80;
        instances_[0].layer = 1;
        frame_->instanceCount = 1;
        // The old services are copied before any of them are overwritten, so the destructor can
        // restore exactly what was there before.
        saved_ = Services();
        Services().application = app_.get();
        Services().frame = frame_.get();
        Services().runState = &state_;
        savedKinds_ = KindRoutines();
        // A sequence of LastKindType - 1 indices shifted by two covers types 2 through
        // LastKindType.
        UseOwnKinds(std::make_index_sequence<LastKindType - 1>());
    }
    ~ObjectsTest() override {
        // Objects are destroyed first, while the services still point at this run state and the
        // test's kind routines are still installed; only after that are the infos freed and the
        // saved routines and services restored.
        DestroyAllObjects();
        FreeObjectInfos(app_.get());
        KindRoutines() = savedKinds_;
        Services() = saved_;
    }

    // The kinds as this layer makes them, without the routines the kinds above install: a record size for
    // each of types 2 to 9.
    template <std::size_t... Kind> static void UseOwnKinds(std::index_sequence<Kind...>) {
        // Clearing the whole table leaves every create, destroy, handle and display routine null
        // unless a test sets one, so nothing from another test carries over.
        KindRoutines() = {};
        ((KindRoutines()[Kind + 2].recordSize = [](const std::uint8_t*) { return KindRecordSize(Kind + 2); }),
         ...);
    }

    // Adds an object info of a handle and type, with its run entry.
    void AddObject(std::uint16_t handle, std::int16_t type, ObjectDefinitionDesc def) {
        // The written definition gets the same type as the info, so the bytes match the kind they
        // are rearranged for.
        def.type = type;
        ObjectInfoTable* t = ObjectInfosOf(app_.get());
        ObjectInfo info{};
        info.handle = handle;
        info.objectType = type;
        info.definition = appwriter::WriteObjectDefinition(def);
        // The definition must pass the same rearrangement the loader applies before creation can
        // read it; the info is then marked as having its definition loaded.
        ASSERT_TRUE(RearrangeDefinition(info.definition, type));
        info.runFlags = InfoDefinitionLoaded;
        t->infos.push_back(info);
        // The handle index grows to cover the handle, and any gap is filled with 0xFFFF: a first
        // handle of 3 gives four entries, of which 0 to 2 hold 0xFFFF.
        if (t->indexByHandle.size() <= handle) t->indexByHandle.resize(handle + 1u, 0xFFFF);
        t->indexByHandle[handle] = static_cast<std::uint16_t>(t->infos.size() - 1);
        // Run entries are taken in call order from entries_, so a test can add at most eight
        // infos; ObjectBlocks uses all eight for types 2 to 9.
        ObjectInfoRunEntry& e = entries_[state_.objectInfoCount++];
        std::memset(&e, 0, sizeof(e));
        e.handle = static_cast<std::int16_t>(handle);
        e.objectType = type;
        e.firstInstance = NoInstanceLink;
        e.rememberedFrameItem = -1;
    }
    // Creates at position (5, 6) with no frame item; a slot of -1 lets CreateObject pick one.
    // Returns the slot used, or -1 on refusal.
    int Create(std::uint16_t handle, std::int32_t slot = -1, std::int32_t frameItem = -1) {
        return CreateObject(frameItem, handle, 5, 6, 0, 0, 0, slot);
    }
    // Null for an empty slot, which the destroy tests rely on.
    RunObject* At(int slot) { return state_.objects[slot].object; }

    std::unique_ptr<ApplicationRecord> app_;
    std::unique_ptr<FrameRecord> frame_;
    FrameRunState state_;
    ObjectListEntry slots_[MaxObjects]{};
    // Sixteen bytes, passed on as objectBitBytes.
    std::uint32_t bits_[4]{};
    ObjectInfoRunEntry entries_[8];
    FrameLayer layers_[2];
    FrameItemInstance instances_[1];
    RuntimeServices saved_;
    // One entry more than the highest kind type, so the table is indexed by the type itself.
    std::array<ObjectKindRoutines, LastKindType + 1> savedKinds_{};
};

// The definition flags to set and which of the five blocks the created object is then expected to
// have.
struct BlockCase {
    std::uint32_t flags;
    bool extended, movement, animation, sprite, values;
};

class ObjectBlocks : public ObjectsTest, public ::testing::WithParamInterface<BlockCase> {};

} // namespace

// Each type from 2 to 9 gets a handle equal to its type; its object is destroyed before the next
// type is tried, so the object count must return to zero every time.
TEST_P(ObjectBlocks, EachFlagGivesItsBlockInsideTheRecord) {
    const BlockCase c = GetParam();
    for (std::int16_t type = 2; type <= 9; ++type) {
        // All four blocks fit only the records of actives and rich texts.
        if (c.flags == 0x330 && type != 2 && type != 8) continue;
        ObjectDefinitionDesc def;
        def.objectFlags = c.flags;
        AddObject(static_cast<std::uint16_t>(type), type, def);
        const int slot = Create(static_cast<std::uint16_t>(type));
        ASSERT_GE(slot, 0) << "type " << type;
        RunObject* o = At(slot);
        EXPECT_EQ(o->recordSize, KindRecordSize(type));
        EXPECT_EQ(o->objectType, type);
        EXPECT_EQ(o->self, o);
        EXPECT_EQ(o->runState, &state_);
        EXPECT_EQ(ExtendedOf(o) != nullptr, c.extended);
        EXPECT_EQ(MovementBlockOf(o) != nullptr, c.movement);
        EXPECT_EQ(AnimationBlockOf(o) != nullptr, c.animation);
        EXPECT_EQ(SpriteBlockOf(o) != nullptr, c.sprite);
        EXPECT_EQ(ValuesBlockOf(o) != nullptr, c.values);
        // Blocks follow one another in order, behind the header, within the record.
        std::size_t next = c.extended ? RunObjectExtendedBlocksStart : RunObjectBlocksStart;
        auto at = [&](void* block) {
            return static_cast<std::size_t>(static_cast<std::uint8_t*>(block) -
                                            reinterpret_cast<std::uint8_t*>(o));
        };
        if (c.movement) {
            EXPECT_EQ(at(MovementBlockOf(o)), next);
            next += (ObjectMovementBlockBytes + 7) & ~7u;
        }
        if (c.animation) {
            EXPECT_EQ(at(AnimationBlockOf(o)), next);
            next += ObjectAnimationBlockBytes;
        }
        if (c.sprite) {
            EXPECT_EQ(at(SpriteBlockOf(o)), next);
            next += (sizeof(ObjectSpriteBlock) + 7) & ~7u;
        }
        if (c.values) {
            EXPECT_EQ(at(ValuesBlockOf(o)), next);
            next += sizeof(ObjectValuesBlock);
        }
        EXPECT_LE(next, o->recordSize);
        // Whenever the extended part exists, creation starts it at unit scale and with a movement
        // type of -1.
        if (RunObjectExtended* x = ExtendedOf(o)) {
            EXPECT_EQ(x->scaleX, 1.0f);
            EXPECT_EQ(x->scaleY, 1.0f);
            EXPECT_EQ(x->movementType, -1);
        }
        DestroyObject(slot, 1);
        EXPECT_EQ(state_.objectCount, 0);
    }
}

// 0x100 alone gives a values block and no extended part; 0x10, 0x20 and 0x200 each bring the
// extended part with their own block; 0x330 is all four flags together.
INSTANTIATE_TEST_SUITE_P(Flags, ObjectBlocks,
                         ::testing::Values(BlockCase{0, false, false, false, false, false},
                                           BlockCase{0x100, false, false, false, false, true},
                                           BlockCase{0x10, true, true, false, false, false},
                                           BlockCase{0x20, true, false, true, false, false},
                                           BlockCase{0x200, true, false, false, true, false},
                                           BlockCase{0x330, true, true, true, true, true}));

// Types 0, 1 and 40 have infos yet are refused, and handle 99 has no info at all.
TEST_F(ObjectsTest, BackdropsExtensionsAndUnknownObjectsAreNotCreated) {
    AddObject(1, 0, {});
    AddObject(2, 1, {});
    AddObject(3, 40, {});
    EXPECT_EQ(Create(1), -1);
    EXPECT_EQ(Create(2), -1);
    EXPECT_EQ(Create(3), -1);
    EXPECT_EQ(Create(99), -1);
    EXPECT_EQ(state_.objectCount, 0);
}

// Type 7's record is too small for all four blocks, so creation fails before anything is counted
// for the info.
TEST_F(ObjectsTest, BlocksThatDoNotFitTheKindsRecordAreRefused) {
    ObjectDefinitionDesc def;
    def.objectFlags = 0x330;
    AddObject(1, 7, def);
    EXPECT_EQ(Create(1), -1);
    EXPECT_EQ(state_.objectCount, 0);
    EXPECT_EQ(entries_[0].instanceCount, 0);
}

// Three values are given, yet the block holds 26: the rest start at zero. An empty string is
// stored as null, setting string 10 changes nothing, and setting string 0 to an empty string
// clears it back to null.
TEST_F(ObjectsTest, AlterableValuesAndStringsComeFromTheDefinition) {
    ObjectDefinitionDesc def;
    def.objectFlags = 0x100;
    def.values = {7, -3, 12};
    def.strings = {u"first", u"", u"third"};
    def.identifier = 0x41424344;
    AddObject(1, 2, def);
    const int slot = Create(1);
    ASSERT_GE(slot, 0);
    ObjectValuesBlock* vb = ValuesBlockOf(At(slot));
    ASSERT_NE(vb, nullptr);
    ASSERT_EQ(vb->count, 26);
    auto* values = static_cast<TypedValue*>(vb->values);
    EXPECT_EQ(values[0].integer, 7);
    EXPECT_EQ(values[1].integer, -3);
    EXPECT_EQ(values[2].integer, 12);
    EXPECT_EQ(values[3].integer, 0);
    EXPECT_EQ(std::u16string(vb->strings[0]), u"first");
    EXPECT_EQ(vb->strings[1], nullptr);
    EXPECT_EQ(std::u16string(vb->strings[2]), u"third");
    EXPECT_EQ(At(slot)->identifier, 0x41424344u);
    SetAlterableString(At(slot), 10, u"ignored");
    SetAlterableString(At(slot), 0, u"");
    EXPECT_EQ(vb->strings[0], nullptr);
}

TEST_F(ObjectsTest, FrameItemGivesPositionAndLayerAndLayersCountCreations) {
    AddObject(1, 2, {});
    // Frame item 0 is instances_[0]; PositionFromFrameItem takes the position from it, and the
    // layer also comes from the item.
    const int slot = CreateObject(0, 1, PositionFromFrameItem, PositionFromFrameItem, 0, 0, -1, -1);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(At(slot)->x, 70);
    EXPECT_EQ(At(slot)->y, 80);
    EXPECT_EQ(At(slot)->layer, 1);
    EXPECT_EQ(At(slot)->frameItem, 0);
    EXPECT_EQ(layers_[1].createdObjects, 1);
    DestroyObject(slot, 1);
    // Destruction does not lower the running number.
    EXPECT_EQ(layers_[1].createdObjects, 1);
}

// Each new instance becomes the head of its info's chain. The head holds 0x8000 in
// previousInstance rather than a slot, and removing an instance links its neighbours to each
// other.
TEST_F(ObjectsTest, InstanceChainsLinkNewestFirstAndRejoinOnDestroy) {
    AddObject(1, 2, {});
    const int a = Create(1), b = Create(1), c = Create(1);
    ObjectInfoRunEntry& e = entries_[0];
    EXPECT_EQ(e.instanceCount, 3);
    EXPECT_EQ(e.firstInstance, c);
    EXPECT_EQ(At(c)->nextInstance, b);
    EXPECT_EQ(At(b)->nextInstance, a);
    EXPECT_EQ(At(a)->nextInstance, NoInstanceLink);
    EXPECT_EQ(static_cast<std::uint16_t>(At(c)->previousInstance), 0x8000u);
    DestroyObject(b, 1);
    EXPECT_EQ(At(c)->nextInstance, a);
    EXPECT_EQ(At(a)->previousInstance, c);
    DestroyObject(c, 1);
    EXPECT_EQ(e.firstInstance, a);
    EXPECT_EQ(static_cast<std::uint16_t>(At(a)->previousInstance), 0x8000u);
    EXPECT_EQ(e.instanceCount, 1);
}

// Counter 65534 gives 65535 next; the one after that wraps to 1, skipping 0.
TEST_F(ObjectsTest, CreationNumbersWrapToOneNeverZero) {
    AddObject(1, 2, {});
    state_.creationCounter = 65534;
    const int a = Create(1), b = Create(1);
    EXPECT_EQ(At(a)->creationNumber, 65535);
    EXPECT_EQ(At(b)->creationNumber, 1);
}

TEST_F(ObjectsTest, FailedCreateRoutineLeavesNothingBehindAndDestroysOnce) {
    static int destroyCalls;
    destroyCalls = 0;
    // Returning 1 from create makes the creation fail. The counter is static because these lambdas
    // cannot capture and still convert to routine pointers.
    KindRoutines()[2].create = [](RunObject*, const std::uint8_t*, const ObjectCreationParams*) { return 1; };
    KindRoutines()[2].destroy = [](RunObject*, int) { ++destroyCalls; };
    ObjectDefinitionDesc def;
    def.objectFlags = 0x100;
    AddObject(1, 2, def);
    // The failure must call destroy exactly once, leave slot 4 empty and restore the info's count
    // and chain.
    EXPECT_EQ(Create(1, 4), -1);
    EXPECT_EQ(destroyCalls, 1);
    EXPECT_EQ(state_.objectCount, 0);
    EXPECT_EQ(state_.objects[4].object, nullptr);
    EXPECT_EQ(entries_[0].instanceCount, 0);
    EXPECT_EQ(entries_[0].firstInstance, NoInstanceLink);
}

// Slot 3 is taken, so a second creation there fails. With maxObjects at 1 and one object already
// present, a free-slot creation is refused too; the limit is put back afterwards for the
// destructor.
TEST_F(ObjectsTest, FullListAndOccupiedSlotsRefuseCreation) {
    AddObject(1, 2, {});
    ASSERT_EQ(Create(1, 3), 3);
    EXPECT_EQ(Create(1, 3), -1);
    EXPECT_EQ(Create(1, MaxObjects), -1);
    state_.maxObjects = 1;
    EXPECT_EQ(Create(1), -1);
    state_.maxObjects = MaxObjects;
}

// The slot is marked and then destroyed directly, as an action would do before the loop ends. The
// object made again in slot 3 must survive DestroyMarkedObjects, and only a fresh mark removes it.
TEST_F(ObjectsTest, ReusedSlotDoesNotInheritADestroyMark) {
    AddObject(1, 2, {});
    const int slot = Create(1, 3);
    MarkObjectForDestroy(slot);
    DestroyObject(slot, 1); // destroyed by an action before the loop ends
    ASSERT_EQ(Create(1, 3), 3);
    DestroyMarkedObjects();
    EXPECT_NE(At(3), nullptr);
    MarkObjectForDestroy(3);
    DestroyMarkedObjects();
    EXPECT_EQ(At(3), nullptr);
    EXPECT_EQ(state_.objectCount, 0);
}

namespace {
// A global, because the handle routines that fill it are plain function pointers or captureless
// lambdas.
std::vector<int> order;
// The order expected below shows that an object's handle field holds its slot number rather than
// its info's handle. Returning 0 keeps the object's routine for the next pass.
int Record(RunObject* o) {
    order.push_back(o->handle);
    return 0;
}
} // namespace

// Creation order is 7, 2, 5, but the pass visits the slots in rising order.
TEST_F(ObjectsTest, ObjectPassRunsEachObjectOnceInSlotOrder) {
    order.clear();
    KindRoutines()[2].handle = Record;
    AddObject(1, 2, {});
    Create(1, 7);
    Create(1, 2);
    Create(1, 5);
    RunObjectPass();
    EXPECT_EQ(order, (std::vector<int>{2, 5, 7}));
}

// The object in slot 5 creates one object in slot 9, ahead of it, which runs in the same pass and
// is counted in createdAhead, and one in slot 1, behind it, which runs only from the next pass.
TEST_F(ObjectsTest, ObjectsCreatedDuringThePassRunNowOnlyWhenAhead) {
    order.clear();
    KindRoutines()[2].handle = [](RunObject* o) {
        order.push_back(o->handle);
        if (o->handle == 5) {
            CreateObject(-1, 1, 0, 0, 0, 0, 0, 9); // ahead: runs in this pass
            CreateObject(-1, 1, 0, 0, 0, 0, 0, 1); // behind: waits
        }
        return 0;
    };
    AddObject(1, 2, {});
    Create(1, 5);
    RunObjectPass();
    EXPECT_EQ(order, (std::vector<int>{5, 9}));
    EXPECT_EQ(state_.createdAhead, 1);
    order.clear();
    RunObjectPass();
    EXPECT_EQ(order, (std::vector<int>{1, 5, 9}));
}

// A handle result of 1 clears the slot's routine, so that object is not handled again; a result of
// 2 keeps the routine and asks for a display, so each pass displays once more.
TEST_F(ObjectsTest, HandleResultStopsHandlingAndAsksForDisplay) {
    static int displays;
    displays = 0;
    KindRoutines()[2].handle = [](RunObject* o) { return o->handle == 1 ? 1 : 2; };
    KindRoutines()[2].display = [](RunObject*) { ++displays; };
    AddObject(1, 2, {});
    Create(1, 1);
    Create(1, 2);
    RunObjectPass();
    EXPECT_EQ(state_.objects[1].routine, nullptr);
    EXPECT_NE(state_.objects[2].routine, nullptr);
    EXPECT_EQ(displays, 1);
    RunObjectPass();
    EXPECT_EQ(displays, 2);
}

// The changed flag asks for a single display even though handle returns 0; the pass then clears
// it, so the second pass displays nothing.
TEST_F(ObjectsTest, ChangedFlagOfMovingObjectsAsksForDisplayOnce) {
    static int displays;
    displays = 0;
    KindRoutines()[2].handle = [](RunObject*) { return 0; };
    KindRoutines()[2].display = [](RunObject*) { ++displays; };
    ObjectDefinitionDesc def;
    def.objectFlags = 0x10;
    AddObject(1, 2, def);
    const int slot = Create(1);
    ExtendedOf(At(slot))->changed = 1;
    RunObjectPass();
    RunObjectPass();
    EXPECT_EQ(displays, 1);
    EXPECT_EQ(ExtendedOf(At(slot))->changed, 0);
}

// After rearrangement the word written as word14 reads at DefWord10 and DefWord14 reads 0. The two
// bytes set at offsets 4 and 6 come out at the animations and movements places, and the type data
// offset is kept.
TEST(ObjectDefinitions, StoredFieldsMoveToTheirMemoryPlaces) {
    ObjectDefinitionDesc def;
    def.type = 2;
    def.word14 = 0x1234;
    def.typeData = {1, 2, 3, 4};
    std::vector<std::uint8_t> d = appwriter::WriteObjectDefinition(def);
    d[4] = 0x11; // animations, stored first
    d[6] = 0x22; // movements
    const std::uint16_t typeData = DefU16(d, 36);
    ASSERT_TRUE(RearrangeDefinition(d, 2));
    EXPECT_EQ(DefU16(d, DefWord10), 0x1234);
    EXPECT_EQ(DefU16(d, DefWord14), 0);
    EXPECT_EQ(DefU16(d, DefMovements), 0x22);
    EXPECT_EQ(DefU16(d, DefAnimations), 0x11);
    EXPECT_EQ(DefU16(d, DefTypeData), typeData);
    // Too short for the common part.
    std::vector<std::uint8_t> shortDef(20, 0);
    EXPECT_FALSE(RearrangeDefinition(shortDef, 2));
}

// Loading reads the names, types and ink effects of infos but leaves their definitions empty until
// LoadObjectDefinition reads them from the application's stream. Handle 2 was never written and
// 400 lies past every handle, so neither is found. Unloading empties the definition and clears its
// loaded flag.
TEST(ObjectInfoLoading, WrittenObjectsLoadAndTheirDefinitionsLoadOnDemand) {
    std::vector<appwriter::ObjectInfoDesc> objects(2);
    objects[0].handle = 4;
    objects[0].type = 2;
    objects[0].name = u"Ship";
    objects[0].inkEffect = 1;
    objects[0].definition.objectFlags = 0x330;
    objects[0].definition.word14 = 9;
    objects[1].handle = 1;
    objects[1].type = 1;
    objects[1].headerFlags = 1;
    objects[1].definition.image = 3;
    objects[1].definition.width = 32;
    const appwriter::ApplicationKey key{};
    const std::vector<std::uint8_t> data =
        appwriter::WriteObjectInfos(objects, appwriter::StringForm::Wide, key);
    auto app = std::make_unique<ApplicationRecord>();
    app->unicode = 1;
    std::uint8_t appKey[256] = {};
    app->key = appKey;
    CInputMemFile* stream = NewInputMemFile();
    ASSERT_NE(stream, nullptr);
    stream->Attach(data.data(), static_cast<win32::LONG>(data.size()));
    app->dataStream = stream;
    ASSERT_EQ(LoadObjectInfos(app.get(), *stream), 0);
    ObjectInfo* ship = SeekObjectInfoByHandle(app.get(), 4);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->name, u"Ship");
    EXPECT_EQ(ship->objectType, 2);
    EXPECT_EQ(ship->inkEffect, 1u);
    EXPECT_TRUE(ship->definition.empty());
    EXPECT_EQ(SeekObjectInfoByHandle(app.get(), 2), nullptr);
    EXPECT_EQ(SeekObjectInfoByHandle(app.get(), 400), nullptr);
    ASSERT_EQ(LoadObjectDefinition(app.get(), *ship), 0);
    EXPECT_EQ(DefU32(ship->definition, DefObjectFlags), 0x330u);
    EXPECT_EQ(DefU16(ship->definition, DefWord10), 9);
    EXPECT_EQ(ship->runFlags & InfoDefinitionLoaded, InfoDefinitionLoaded);
    ObjectInfo* backdrop = SeekObjectInfoByHandle(app.get(), 1);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->headerFlags, 1);
    ASSERT_EQ(LoadObjectDefinition(app.get(), *backdrop), 0);
    EXPECT_EQ(DefU16(backdrop->definition, BackdropImage), 3);
    UnloadObjectDefinition(app.get(), *ship);
    EXPECT_TRUE(ship->definition.empty());
    EXPECT_EQ(ship->runFlags & InfoDefinitionLoaded, 0u);
    FreeObjectInfos(app.get());
    stream->Delete();
}

// Cutting 12 bytes off the end makes the load fail, and none of the infos read before the cut
// remain findable.
TEST(ObjectInfoLoading, TruncatedChunkFreesWhatWasRead) {
    std::vector<appwriter::ObjectInfoDesc> objects(3);
    for (std::uint16_t i = 0; i < 3; ++i)
        objects[i].handle = i;
    const appwriter::ApplicationKey key{};
    std::vector<std::uint8_t> data = appwriter::WriteObjectInfos(objects, appwriter::StringForm::Wide, key);
    data.resize(data.size() - 12);
    auto app = std::make_unique<ApplicationRecord>();
    app->unicode = 1;
    CInputMemFile* stream = NewInputMemFile();
    stream->Attach(data.data(), static_cast<win32::LONG>(data.size()));
    EXPECT_NE(LoadObjectInfos(app.get(), *stream), 0);
    EXPECT_EQ(SeekObjectInfoByHandle(app.get(), 0), nullptr);
    FreeObjectInfos(app.get());
    stream->Delete();
}
