/*
 * Prepares a frame's event program and checks the result: an EventProgramBuilder describes groups
 * of conditions and actions, ReadInto turns them into a FrameEvents, and PrepareFrameEvents builds
 * the lookup lists. These are the system and object condition lists, the every-loop list,
 * qualifier member lists, collision pairs and partners, and loop names, and preparation also
 * rewrites flags and resolved indexes inside the program bytes. The Offsets visitor then walks the
 * prepared program, so each expectation can name a group or record by its index. A second suite
 * damages a built program byte by byte and expects preparation to fail with nothing left prepared.
 */
#include "events_fixture.h"

#include <functional>

using namespace vtrformat;

using namespace eventtest;
using appwriter::ExpressionBuilder;
using appwriter::ObjectParameter;

namespace {

// Object handles given to conditions; the fixture gives Ship, Rock and Bullet the indexes 0, 1 and
// 2 that the condition lists and collision tables are keyed by. Enemies is the qualifier given to
// the builder with type 2.
constexpr std::uint16_t Ship = 10, Rock = 11, Bullet = 12;
constexpr std::uint16_t Enemies = 0x8003;

// Group pushes a new, empty record list, so each Record call appends its offset to the group being
// walked; returning true keeps the walk going.
struct Offsets : EventVisitor {
    std::vector<std::size_t> groups;
    std::vector<std::vector<std::size_t>> records;
    bool Group(const EventGroupView& g) override {
        groups.push_back(g.offset);
        records.emplace_back();
        return true;
    }
    bool Record(const EventGroupView&, const EventRecordView& r) override {
        records.back().push_back(r.offset);
        return true;
    }
};

class Prepared : public ::testing::Test {
protected:
    // Each entry is an object's handle, a number the qualifier test compares as its type, flags,
    // and the qualifiers it lists; object 13 lists qualifier 3 but has type 3, not 2.
    Prepared() : fixture({{Ship, 2}, {Rock, 2, 0x200, {3}}, {Bullet, 2, 0x1000, {3}}, {13, 3, 0x200, {3}}}) {}

    // The walk runs after preparation, so the offsets refer to events.program, the prepared bytes
    // the lists point into.
    void Build() {
        ReadInto(events, builder);
        ASSERT_EQ(PrepareFrameEvents(events, fixture.state), 0);
        ASSERT_EQ(WalkEventProgram(events.program, offsets), EventsOk);
    }
    // Returns the (group offset, record offset) pair, the form in which Pairs reports list
    // entries.
    std::pair<int, int> At(std::size_t group, std::size_t record) const {
        return {static_cast<int>(offsets.groups[group]), static_cast<int>(offsets.records[group][record])};
    }
    std::uint16_t GroupFlagsOf(std::size_t group) const {
        return GetU16(events.program.data() + offsets.groups[group] + GroupFlags);
    }

    // conditionCounts is indexed by type plus 7 and sets how many conditions each type has; the
    // qualifier entry ties Enemies to type 2.
    EventProgramBuilder builder = [] {
        EventProgramBuilder b;
        b.objectInfoCount = 4;
        b.conditionCounts[TypeSpecial + 7] = 40;
        b.conditionCounts[TypeKeyboardMouse + 7] = 12;
        b.conditionCounts[2 + 7] = 5;
        b.qualifiers.push_back({Enemies, 2});
        return b;
    }();
    RunStateFixture fixture;
    FrameEvents events;
    Offsets offsets;
};

} // namespace

// In group 1, records 1 and 3 are or conditions; the conditions after them (records 2 and 4) start
// new alternatives, so they are listed alongside record 0.
TEST_F(Prepared, GroupsAreListedUnderTheirFirstConditionAndAfterEachOr) {
    EventGroupDesc g0;
    g0.conditions.push_back(Condition(TypeKeyboardMouse, -9));
    g0.conditions.push_back(Condition(2, -30, Ship));
    builder.AddGroup(g0);
    EventGroupDesc g1;
    g1.conditions.push_back(Condition(2, -30, Ship));
    g1.conditions.push_back(Condition(TypeSpecial, -25));
    g1.conditions.push_back(Condition(2, -31, Rock));
    g1.conditions.push_back(Condition(TypeSpecial, -24));
    g1.conditions.push_back(Condition(TypeSpecial, -3));
    builder.AddGroup(g1);
    Build();
    EXPECT_EQ(Pairs(SystemConditionList(events, TypeKeyboardMouse, -9)), (std::vector{At(0, 0)}));
    // The second condition of a group without or is not listed.
    EXPECT_EQ(Pairs(ObjectConditionList(events, 0, -30)), (std::vector{At(1, 0)}));
    EXPECT_EQ(Pairs(ObjectConditionList(events, 1, -31)), (std::vector{At(1, 2)}));
    EXPECT_EQ(Pairs(SystemConditionList(events, TypeSpecial, -3)), (std::vector{At(1, 4)}));
    // Logical or first: both or-conditions become -25.
    EXPECT_EQ(GroupFlagsOf(1) & (GroupHasOr | GroupLogicalOr), GroupHasOr | GroupLogicalOr);
    EXPECT_EQ(GetI16(events.program.data() + offsets.records[1][3] + RecordNumber), -25);
    EXPECT_EQ(GroupFlagsOf(0) & GroupHasOr, 0);
}

// Group 1's first condition lacks RecordEveryLoop, so only groups 0 and 2 are listed, in that
// order.
TEST_F(Prepared, EveryLoopListKeepsProgramOrder) {
    for (int i = 0; i < 3; ++i) {
        EventGroupDesc g;
        g.conditions.push_back(Condition(TypeSpecial, -1, 0, i == 1 ? 0 : RecordEveryLoop));
        g.conditions.push_back(Condition(TypeSpecial, -2, 0, RecordEveryLoop)); // not first: not listed
        builder.AddGroup(g);
    }
    Build();
    ASSERT_EQ(events.everyLoop.size(), 2u);
    EXPECT_EQ(events.everyLoop[0].group, At(0, 0).first);
    EXPECT_EQ(events.everyLoop[0].condition, At(0, 0).second);
    EXPECT_EQ(events.everyLoop[1].group, At(2, 0).first);
}

// QualifierMembers gives (handle, index) pairs ending at -1; the condition's resolved field holds
// the list offset with bit 0x8000 set.
TEST_F(Prepared, QualifierListsHoldTheMembersOfTheirType) {
    EventGroupDesc g;
    g.conditions.push_back(Condition(2, -32, Enemies));
    builder.AddGroup(g);
    Build();
    const std::uint16_t offset = events.header.qualifiers[0].listOffset;
    std::vector<std::pair<int, int>> members;
    for (const std::int16_t* m = QualifierMembers(events, offset); m && m[0] != -1; m += 2)
        members.emplace_back(m[0], m[1]);
    // Object 13 lists the qualifier but is of type 3.
    EXPECT_EQ(members, (std::vector<std::pair<int, int>>{{Rock, 1}, {Bullet, 2}}));
    EXPECT_EQ(GetU16(events.program.data() + offsets.records[0][0] + RecordResolved), offset | 0x8000);
    // A condition on a qualifier is listed under every member.
    EXPECT_EQ(Pairs(ObjectConditionList(events, 1, -32)), (std::vector{At(0, 0)}));
    EXPECT_EQ(Pairs(ObjectConditionList(events, 2, -32)), (std::vector{At(0, 0)}));
    // Ship (index 0) is not a member of the qualifier, so it gets no list for -32.
    EXPECT_EQ(ObjectConditionList(events, 0, -32), nullptr);
}

// A collision of Ship with the Bullet parameter pairs indexes 0 and 2 both ways; the backdrop
// condition marks Rock alone.
TEST_F(Prepared, CollisionConditionsPairObjectsAndSetTheirFlags) {
    EventGroupDesc g;
    EventRecordDesc c = Condition(2, ConditionCollision, Ship);
    c.parameters.push_back(ObjectParameter(Bullet, 2));
    g.conditions.push_back(c);
    g.actions.push_back(Action(2, ActionStop, Ship));
    builder.AddGroup(g);
    EventGroupDesc b;
    b.conditions.push_back(Condition(2, ConditionBackdrop, Rock));
    b.actions.push_back(Action(2, 25, Rock));
    builder.AddGroup(b);
    Build();
    EXPECT_EQ(fixture.Entry(0).collisionFlags, CollisionOverlap | CollisionWithObjects);
    // The bullet draws over a saved background: no sprite to test.
    EXPECT_EQ(fixture.Entry(2).collisionFlags, CollisionOverlap | CollisionWithObjects | CollisionNoSprite);
    EXPECT_EQ(fixture.Entry(1).collisionFlags, CollisionBackdrop);
    EXPECT_EQ(events.collisionPairs[0], std::vector<std::int16_t>{2});
    EXPECT_EQ(events.collisionPairs[2], std::vector<std::int16_t>{0});
    // Listed under the ship and under the bullet of its parameter.
    EXPECT_EQ(Pairs(ObjectConditionList(events, 0, ConditionCollision)), (std::vector{At(0, 0)}));
    EXPECT_EQ(Pairs(ObjectConditionList(events, 2, ConditionCollision)), (std::vector{At(0, 0)}));
    // Resolved index of the parameter, the group flags, and the create action's partner.
    EXPECT_EQ(GetU16(events.program.data() + offsets.records[0][0] + ConditionHeaderBytes + 4), 2);
    EXPECT_EQ(GroupFlagsOf(0) & GroupHasCreateOrDestroy, GroupHasCreateOrDestroy);
    EXPECT_EQ(GroupFlagsOf(1) & GroupHasSwap, GroupHasSwap);
    // collisionPartners[0] holds 2 and then -1.
    EXPECT_EQ(events.collisionPartners[0], (std::vector<std::int16_t>{2, -1}));
}

// OnlyOnce, Counted and Timed are cleared in both groups, and Inactive stays; KeepFlag1 survives
// only in the group that has ConditionKeepGroupFlag; RecordDisabled is cleared from the record's
// run flags.
TEST_F(Prepared, RunTimeGroupFlagsAndDisabledBitsAreCleared) {
    EventGroupDesc g;
    g.flags = GroupOnlyOnce | GroupCounted | GroupTimed | GroupKeepFlag1 | GroupInactive;
    g.conditions.push_back(Condition(TypeSpecial, -1, 0, RecordDisabled));
    builder.AddGroup(g);
    EventGroupDesc keep = g;
    keep.conditions.push_back(Condition(TypeSpecial, ConditionKeepGroupFlag));
    builder.AddGroup(keep);
    Build();
    EXPECT_EQ(GroupFlagsOf(0), GroupInactive);
    EXPECT_EQ(GroupFlagsOf(1), GroupInactive | GroupKeepFlag1);
    EXPECT_EQ(events.program[offsets.records[0][0] + RecordRunFlags] & RecordDisabled, 0);
}

// "Scan" and "SCAN" give a single entry, holding the first spelling; the name computed from "A"
// plus "B" is not constant, so it is not registered.
TEST_F(Prepared, ConstantLoopNamesAreRegisteredOnce) {
    for (const char16_t* name : {u"Scan", u"SCAN", u"Other"}) {
        EventGroupDesc g;
        EventRecordDesc c = Condition(TypeSpecial, ConditionNamedLoop);
        c.parameters.push_back(appwriter::ExpressionParameter(45, ExpressionBuilder().String(name)));
        g.conditions.push_back(c);
        builder.AddGroup(g);
    }
    EventGroupDesc computed;
    EventRecordDesc c = Condition(TypeSpecial, ConditionNamedLoop);
    c.parameters.push_back(appwriter::ExpressionParameter(
        45, ExpressionBuilder().String(u"A").Operator(vtrformat::OperatorAddCode).String(u"B")));
    computed.conditions.push_back(c);
    builder.AddGroup(computed);
    Build();
    EXPECT_EQ(events.loopNames, (std::vector<std::u16string>{u"Scan", u"Other"}));
}

// The object token in the expression is rewritten to Bullet's index 2; GetI16(param) is the first
// parameter's size, which leads to the second one, whose value 77 reads as 0 after preparation.
TEST_F(Prepared, ExpressionTokensOfObjectsAreResolved) {
    EventGroupDesc g;
    EventRecordDesc a = Action(TypeSpecial, 3);
    a.parameters.push_back(appwriter::ExpressionParameter(
        22, ExpressionBuilder().Object(2, 11, Bullet).Operator(vtrformat::OperatorAddCode).Integer(1)));
    a.parameters.push_back(appwriter::IntParameter(ParamZeroed, 77));
    g.actions.push_back(a);
    builder.AddGroup(g);
    Build();
    const std::uint8_t* param = events.program.data() + offsets.records[0][0] + ActionHeaderBytes;
    EXPECT_EQ(GetU16(param + 6 + 8), 2);
    const std::uint8_t* zeroed = param + GetI16(param);
    EXPECT_EQ(GetI32(zeroed + 4), 0);
}

// PrepareFrameEvents rebuilds the program from events.stored, so the counter set to 1234 and the
// Timed flag set during the run are gone afterwards.
TEST_F(Prepared, RestartingStartsFromTheStoredBytes) {
    EventGroupDesc g;
    g.conditions.push_back(Condition(TypeSpecial, -1));
    builder.AddGroup(g);
    Build();
    // The run writes state into the program.
    PutI32(events.program.data() + offsets.groups[0] + GroupCounterA, 1234);
    events.program[offsets.groups[0] + GroupFlags] |= GroupTimed;
    ASSERT_EQ(PrepareFrameEvents(events, fixture.state), 0);
    EXPECT_EQ(GetI32(events.program.data() + offsets.groups[0] + GroupCounterA), 0);
    EXPECT_EQ(GroupFlagsOf(0) & GroupTimed, 0);
    // Releasing clears the prepared flag and empties the lists, so the lookup finds nothing.
    ReleaseFrameEventLists(events);
    EXPECT_EQ(events.prepared, 0);
    EXPECT_EQ(SystemConditionList(events, TypeSpecial, -1), nullptr);
}

// Damaged programs: each one fails cleanly, leaving nothing prepared.
struct Damage {
    // name labels the generated test case; apply edits the built program bytes in place.
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
};

class DamagedProgram : public ::testing::TestWithParam<Damage> {};

// Builds one group: a collision condition with an object parameter, and an action with an
// expression and a group reference. After one damage is applied, the bytes are put in
// events.stored and preparation must fail with nothing prepared and no condition slots.
TEST_P(DamagedProgram, FailsWithoutPreparing) {
    EventProgramBuilder b;
    b.objectInfoCount = 1;
    b.conditionCounts[TypeSpecial + 7] = 10;
    EventGroupDesc g;
    EventRecordDesc c = Condition(2, ConditionCollision, 10);
    c.parameters.push_back(ObjectParameter(10, 2));
    g.conditions.push_back(c);
    EventRecordDesc a = Action(TypeSpecial, 3);
    a.parameters.push_back(appwriter::ExpressionParameter(22, ExpressionBuilder().Integer(4)));
    a.parameters.push_back(appwriter::GroupReferenceParameter(0));
    g.actions.push_back(a);
    b.AddGroup(g);
    std::vector<std::uint8_t> program = b.Program();
    GetParam().apply(program);
    FrameEvents events;
    events.stored = program;
    RunStateFixture f({{10, 2}});
    EXPECT_EQ(PrepareFrameEvents(events, f.state), PrepareFailed);
    EXPECT_EQ(events.prepared, 0);
    EXPECT_TRUE(events.conditionSlots.empty());
}

// Offsets in the program above: group 0, condition 16 (its object parameter 32), action 42 (expression
// parameter 56, group reference after it).
constexpr std::size_t Cond = 16, CondParam = 32, Act = 42, ActParam = 56;

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedProgram,
    ::testing::Values(
        Damage{"PositiveGroupSize", [](auto& p) { PutU16(p.data(), 40); }},
        Damage{"GroupSmallerThanItsHeader",
               [](auto& p) { PutU16(p.data(), static_cast<std::uint16_t>(-8)); }},
        Damage{"GroupPastTheEnd", [](auto& p) { PutU16(p.data(), static_cast<std::uint16_t>(-2000)); }},
        Damage{"NoTerminator", [](auto& p) { p.resize(p.size() - 4); }},
        Damage{"RecordSizeZero", [](auto& p) { PutU16(p.data() + Cond, 0); }},
        Damage{"RecordSizeNegative",
               [](auto& p) { PutU16(p.data() + Cond, static_cast<std::uint16_t>(-20)); }},
        Damage{"MoreRecordsThanFit", [](auto& p) { p[GroupActionCount] = 9; }},
        Damage{"ParameterSizeZero", [](auto& p) { PutU16(p.data() + CondParam, 0); }},
        Damage{"ParameterCountNegative", [](auto& p) { p[Cond + RecordParameterCount] = 0xFF; }},
        Damage{"ObjectParameterTooShort", [](auto& p) { PutU16(p.data() + CondParam, 6); }},
        Damage{"TokenSizeZero", [](auto& p) { PutU16(p.data() + ActParam + 6 + 4, 0); }},
        Damage{"GroupReferenceNotAGroup",
               [](auto& p) {
                   // The group reference follows the expression parameter, whose size is its first
                   // 16 bits; its value at +4 is set to 3, which is no group start, or to
                   // 0x7FFFFF00, which lies outside the program.
                   const std::size_t ref = ActParam + GetI16(p.data() + ActParam);
                   PutI32(p.data() + ref + 4, 3);
               }},
        Damage{"GroupReferenceOutside",
               [](auto& p) {
                   const std::size_t ref = ActParam + GetI16(p.data() + ActParam);
                   PutI32(p.data() + ref + 4, 0x7FFFFF00);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedProgramOffsets, TableOffsetsMatchTheBuiltProgram) {
    // Keeps the damage table honest about where it writes.
    EXPECT_EQ(Cond, GroupHeaderBytes);
    EXPECT_EQ(CondParam, Cond + ConditionHeaderBytes);
    // The condition's object parameter takes 10 bytes, so the action starts 10 bytes after
    // CondParam.
    EXPECT_EQ(Act, CondParam + 10);
    EXPECT_EQ(ActParam, Act + ActionHeaderBytes);
}
