/*
 * Tests how event conditions and actions pick objects through per-object-info selections. A
 * selection is stale after RaiseEventStamp, and a condition walk, filter or select call makes it
 * current for that event. The Selection fixture builds seven objects in three object infos plus
 * one qualifier over the first two. It also installs SetX and ReadX in the common action and
 * expression tables, so an action can write each selected object's X from an expression. Tests
 * walk selections with FirstConditionObject and NextConditionObject, thin them, run the action
 * through the frame and read which objects changed. LineCrossing checks the segment-against-box
 * test on a lone object.
 */
#include "runtime/event_test_support.h"

#include "vtrformat/codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vtrformat;

using namespace eventtest;
using appwriter::Bytes;
using appwriter::ExpressionBuilder;

namespace {

// Test routines in the common tables' places for setting and reading X: the action sets X from its
// expression, the expression reads X.
constexpr std::int16_t SetXAction = vtrformat::ActionSetX;
constexpr std::int16_t XExpression = vtrformat::ExpressionX;

// Writes the first parameter's integer value into the X of the object the action currently acts
// on; with no object nothing is written.
void SetX(std::uint8_t* record) {
    RunObject* o = ActionObjectOf(record);
    if (o) o->x = GetIntParameter(FirstParameter(record));
}

void ReadX() {
    // Pushes the X of the object the current token names, or 0 when there is none.
    RunObject* o = GetExpressionObject(CurrentToken());
    SetTopInt(o ? o->x : 0);
}

// Four objects of A (handles 0..3, instance order newest first), two of B, one of C; qualifier of A and B.
class Selection : public ::testing::Test {
protected:
    Selection() {
        a_ = frame_.AddInfo(10);
        b_ = frame_.AddInfo(11);
        // The type walk test reaches C under type 3, and A and B under type 2.
        c_ = frame_.AddInfo(12, 3);
        // Qualifier members as pairs of object info number and index, closed by -1, -1: A and B.
        events_.qualifierMembers = {10, static_cast<std::int16_t>(a_), 11, static_cast<std::int16_t>(b_), -1,
                                    -1};
        frame_.Attach(&events_);
        for (int i = 0; i < 4; ++i)
            frame_.AddObject(a_, i * 100, 0);
        frame_.AddObject(b_, 0, 500);
        frame_.AddObject(b_, 100, 500);
        frame_.AddObject(c_, 50, 50);
        SetCommonActionRoutine(SetXAction, SetX);
        SetCommonExpressionRoutine(XExpression, ReadX);
        // A fresh event, so every test starts with stale selections.
        RaiseEventStamp();
    }

    // The handles a condition walk visits.
    std::vector<int> Selected(std::uint16_t ref) {
        std::vector<int> out;
        for (RunObject* o = FirstConditionObject(ref, nullptr); o; o = NextConditionObject())
            out.push_back(o->handle);
        return out;
    }
    // Keeps the objects whose handle is in `keep`.
    void Keep(std::uint16_t ref, std::vector<int> keep) {
        // false means not negated: an object stays when the predicate returns true.
        FilterSelection(
            ref, false,
            [](RunObject* o, void* u) {
                auto* k = static_cast<std::vector<int>*>(u);
                return std::find(k->begin(), k->end(), o->handle) != k->end();
            },
            &keep);
    }
    // The action "set X of `ref` to expression" run by the repeat protocol; the handles it acted on.
    std::vector<int> RunSetX(std::uint16_t ref, const ExpressionBuilder& e) {
        Bytes record = RecordBytes(2, SetXAction, ref, {ExpressionParameterBytes(e)});
        std::vector<int> before;
        // Handles equal indices 0 to 6 here, so the result is the handles whose X changed; an
        // object written with the X it already had is not reported.
        for (int i = 0; i < 7; ++i)
            before.push_back(frame_.Object(i)->x);
        frame_.RunAction(record);
        std::vector<int> acted;
        for (int i = 0; i < 7; ++i)
            if (frame_.Object(i)->x != before[static_cast<std::size_t>(i)]) acted.push_back(i);
        return acted;
    }
    static ExpressionBuilder XPlus(std::uint16_t handle, std::uint16_t index, int n) {
        ExpressionBuilder e;
        // X of the object named by handle and index, plus n: on object 3, XPlus(10, a_, 1) gives
        // 300 + 1.
        ObjectToken(e, 2, XExpression, handle, index).Operator(OperatorAddCode).Integer(n);
        return e;
    }

    Frame frame_;
    FrameEvents events_;
    std::uint16_t a_ = 0, b_ = 0, c_ = 0;
    static constexpr std::uint16_t Qualifier = QualifierBit | 0;
};

TEST_F(Selection, StaleSelectionStandsForEveryInstance) {
    EXPECT_EQ(Selected(a_), (std::vector<int>{3, 2, 1, 0}));
    std::int32_t count = 0;
    FirstConditionObject(a_, &count);
    // A stale selection counts all four instances.
    EXPECT_EQ(count, 4);
    // An action on a stale selection acts on every instance, once each.
    RaiseEventStamp();
    // Each instance exactly once; object 3 goes from 300 to 301.
    EXPECT_EQ(RunSetX(a_, XPlus(10, a_, 1)), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(frame_.Object(3)->x, 301);
}

// Selections are arrays taken from the instance chain: instances that come and go between events are
// followed, and a walk that a condition thins in its middle goes on over the objects it kept.
TEST_F(Selection, StaleSelectionsFollowTheInstancesAndWalksKeepWhatConditionsLeft) {
    EXPECT_EQ(Selected(a_), (std::vector<int>{3, 2, 1, 0}));
    // Unlinking removes object 2 from the next stale selection; linking it back puts it first, as
    // the newest.
    UnlinkObjectInstance(frame_.Object(2));
    RaiseEventStamp();
    EXPECT_EQ(Selected(a_), (std::vector<int>{3, 1, 0}));
    LinkObjectInstance(frame_.Object(2));
    RaiseEventStamp();
    EXPECT_EQ(Selected(a_), (std::vector<int>{2, 3, 1, 0}));
    std::vector<int> walked;
    for (RunObject* o = FirstConditionObject(a_, nullptr); o; o = NextConditionObject()) {
        walked.push_back(o->handle);
        // Dropping removes the current object from the selection without cutting the walk short.
        if (o->handle == 3 || o->handle == 0) DropConditionObject();
        // What a condition's expression sees meanwhile: the selection without the objects dropped so far.
        if (o->handle == 1) {
            // At handle 1 only handle 3 has been dropped, so 4 - 1 = 3 remain.
            EXPECT_EQ(SelectedCount(a_), 3);
        }
    }
    EXPECT_EQ(walked, (std::vector<int>{2, 3, 1, 0}));
    // 3 and 0 were dropped, leaving 2 and 1 in walk order.
    EXPECT_EQ(Selected(a_), (std::vector<int>{2, 1}));
    EXPECT_EQ(RunSetX(a_, XPlus(10, a_, 5)), (std::vector<int>{1, 2}));
}

TEST_F(Selection, ConditionsThinAndEmptiedSelectionsActOnNothing) {
    Keep(a_, {1, 3});
    EXPECT_EQ(Selected(a_), (std::vector<int>{3, 1}));
    EXPECT_EQ(SelectedCount(a_), 2);
    // X = X + 1 on each selected object reads each object's own X.
    EXPECT_EQ(RunSetX(a_, XPlus(10, a_, 1)), (std::vector<int>{1, 3}));
    EXPECT_EQ(frame_.Object(1)->x, 101);
    EXPECT_EQ(frame_.Object(3)->x, 301);
    // An emptied selection is current and empty, so the action below acts on nothing instead of on
    // every instance.
    Keep(a_, {});
    EXPECT_EQ(SelectedCount(a_), 0);
    EXPECT_TRUE(RunSetX(a_, XPlus(10, a_, 1)).empty());
    // A new event makes it stale again.
    RaiseEventStamp();
    EXPECT_EQ(Selected(a_).size(), 4u);
}

TEST_F(Selection, ExpressionOfAnotherObjectInfoWalksItsSelection) {
    Keep(a_, {0, 1, 2});
    Keep(b_, {4, 5});
    // Set X of A to X of B: A's three objects get B's first, second, then first again.
    ExpressionBuilder e;
    ObjectToken(e, 2, XExpression, 11, b_);
    // A walks 2, 1, 0 and B walks 5 then 4, at X 100 and 0; B's selection wraps, so 2 gets 100, 1
    // gets 0 and 0 gets 100 again.
    RunSetX(a_, e);
    EXPECT_EQ(frame_.Object(2)->x, 100);
    EXPECT_EQ(frame_.Object(1)->x, 0);
    EXPECT_EQ(frame_.Object(0)->x, 100);
}

TEST_F(Selection, QualifierSelectsAndActsAcrossItsMembers) {
    std::int32_t count = 0;
    FirstConditionObject(Qualifier, &count);
    // Four A instances plus two B.
    EXPECT_EQ(count, 6);
    Keep(Qualifier, {2, 5});
    EXPECT_EQ(Selected(Qualifier), (std::vector<int>{2, 5}));
    // Thinning through the qualifier thins each member's own selection too.
    EXPECT_EQ(Selected(a_), (std::vector<int>{2}));
    EXPECT_EQ(RunSetX(Qualifier, XPlus(10, a_, 7)), (std::vector<int>{2, 5}));
    EmptyQualifierSelections(Qualifier);
    // While the selections are current, emptying leaves one object in each member, A's 2 and B's
    // 5.
    EXPECT_EQ(SelectedCount(Qualifier), 1 + 1);
    RaiseEventStamp();
    // After a new stamp the selections are stale, and emptying leaves nothing.
    EmptyQualifierSelections(Qualifier);
    EXPECT_EQ(SelectedCount(Qualifier), 0);
}

TEST_F(Selection, NegatedFilterKeepsTheOthers) {
    std::vector<int> odd = {1, 3};
    // Negated, objects whose handle is in the list are removed; with 2 and 0 left, the call
    // returns true.
    EXPECT_TRUE(FilterSelection(
        a_, true,
        [](RunObject* o, void* u) {
            auto* k = static_cast<std::vector<int>*>(u);
            return std::find(k->begin(), k->end(), o->handle) != k->end();
        },
        &odd));
    EXPECT_EQ(Selected(a_), (std::vector<int>{2, 0}));
}

TEST_F(Selection, FixedValueSelectsOneObjectOnlyWhenItStillMatches) {
    RunObject* o = frame_.Object(2);
    // Creation number in the high 16 bits, handle 2 in the low 16.
    const std::uint32_t fixed = (static_cast<std::uint32_t>(o->creationNumber) << 16) | 2u;
    std::int32_t count = 0;
    EXPECT_EQ(SelectObjectByFixedValue(a_, &count, fixed), o);
    EXPECT_EQ(count, 1);
    // Already current: returned unchanged.
    EXPECT_EQ(SelectObjectByFixedValue(a_, &count, fixed + 0x10000), o);
    EXPECT_EQ(count, 1);
    RaiseEventStamp();
    // On a stale selection the creation number is checked, and the mismatch selects nothing and
    // sets count to 0.
    EXPECT_EQ(SelectObjectByFixedValue(a_, &count, fixed + 0x10000), nullptr);
    EXPECT_EQ(count, 0);
    RaiseEventStamp();
    EXPECT_EQ(SelectObjectByFixedValue(b_, &count, fixed), nullptr); // not B's object
    RaiseEventStamp();
    // Through the qualifier the object is found among A's members, and B's selection ends current
    // and empty.
    EXPECT_EQ(SelectObjectByFixedValue(Qualifier, &count, fixed), o);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(SelectedCount(b_), 0);
}

TEST_F(Selection, AddAndSelectOnlyBuildSelections) {
    AddObjectToSelection(frame_.Object(1));
    AddObjectToSelection(frame_.Object(3));
    // Adding an already selected object changes nothing; order follows the additions.
    AddObjectToSelection(frame_.Object(1));
    EXPECT_EQ(Selected(a_), (std::vector<int>{1, 3}));
    // Selecting only object 4 through the qualifier empties A and leaves B with 4 alone.
    SelectOnlyObject(Qualifier, frame_.Object(4));
    EXPECT_TRUE(Selected(a_).empty());
    EXPECT_EQ(Selected(b_), (std::vector<int>{4}));
}

TEST_F(Selection, TypeWalkVisitsEntriesSelectedEarlierAndStaleOnes) {
    Keep(a_, {1});
    std::vector<int> seen;
    for (RunObject* o = FirstObjectOfType(2); o; o = NextObjectOfType())
        seen.push_back(o->handle);
    // A's current selection gives 1; B is stale and gives all its instances, 5 then 4.
    EXPECT_EQ(seen, (std::vector<int>{1, 5, 4}));
    ClearActiveObjectSelections();
    // After clearing, type 2 yields nothing while C's type 3 remains; clearing all leaves nothing
    // even for -1.
    EXPECT_EQ(FirstObjectOfType(2), nullptr);
    EXPECT_NE(FirstObjectOfType(3), nullptr);
    ClearAllSelections();
    EXPECT_EQ(FirstObjectOfType(-1), nullptr);
}

TEST_F(Selection, ReadOnlyCountsSkipDisappearingObjects) {
    frame_.Object(2)->runFlags |= ObjectDisappearing;
    std::int32_t counter = 0;
    // Without the disappearing 2, the qualifier order is 3, 1, 0, 5, 4, so index 3 is handle 5.
    EXPECT_EQ(GetNthSelectedObject(Qualifier, 3, &counter), frame_.Object(5));
    GetNthSelectedObject(Qualifier, -1, &counter);
    // -1 asks only for the count: six qualifier members less the disappearing one gives 5.
    EXPECT_EQ(counter, 5);
    GetNthObjectOfType(0, -1, &counter);
    EXPECT_EQ(counter, 6);
    win32::RECT zone{0, 0, 150, 100};
    CountObjectsInZone(a_, zone, &counter);
    // Of A's objects at Y 0, those at X 0 and 100 fall in the zone; 2 is disappearing and 3 at X
    // 300 lies outside.
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(GetNthObjectOfTypeInZone(zone, 2, 0, &counter), frame_.Object(6));
    // These reads did not make A's selection current, so its count stays 0.
    EXPECT_EQ(SelectedCount(a_), 0); // nothing was stamped
    // With emptyWhenStale set, a stale selection counts as empty.
    frame_.State().emptyWhenStale = 1;
    GetNthSelectedObject(a_, -1, &counter);
    EXPECT_EQ(counter, 0);
}

TEST_F(Selection, ZoneKeepsObjectsByPosition) {
    win32::RECT zone{0, 0, 150, 100};
    // A's objects at X 0 and 100 are inside; B's lie at Y 500.
    EXPECT_EQ(SelectObjectsInZone(zone, 2), 2);
    EXPECT_EQ(Selected(a_), (std::vector<int>{1, 0}));
    EXPECT_TRUE(Selected(b_).empty());
    win32::RECT left{0, 0, 50, 100};
    // The narrower zone keeps only the object at X 0.
    EXPECT_EQ(SelectObjectsInZone(left, 2), 1);
    EXPECT_EQ(Selected(a_), (std::vector<int>{0}));
}

// Lines against a 10 x 10 box at (100, 100): every slope, both directions, vertical and horizontal.
struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    bool crosses;
};

class LineCrossing : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineCrossing, TestsTheSegmentAgainstEveryEdge) {
    // X 105 less hotspot 5 puts the left edge at 100, and width 10 the right at 110; Y likewise
    // spans 100 to 110.
    RunObject o{};
    o.x = 105;
    o.y = 105;
    o.hotSpotX = 5;
    o.hotSpotY = 5;
    o.width = 10;
    o.height = 10;
    const LineCase& c = GetParam();
    EXPECT_EQ(LineCrossesObject(&o, c.x1, c.y1, c.x2, c.y2), c.crosses);
    // Swapped endpoints must give the same answer.
    EXPECT_EQ(LineCrossesObject(&o, c.x2, c.y2, c.x1, c.y1), c.crosses);
}

// MissesTheCorner has slope -16/15: at x = 100 its y is about 94.3, and at y = 100 its x is about
// 94.7, so it passes outside the corner at (100, 100).
INSTANTIATE_TEST_SUITE_P(Selection, LineCrossing,
                         ::testing::Values(LineCase{"Horizontal", 0, 105, 300, 105, true},
                                           LineCase{"HorizontalAbove", 0, 95, 300, 95, false},
                                           LineCase{"Vertical", 103, 0, 103, 300, true},
                                           LineCase{"VerticalBeside", 120, 0, 120, 300, false},
                                           LineCase{"ShallowThroughTopAndBottom", 0, 0, 300, 300, true},
                                           LineCase{"SteepNegativeDx", 110, 0, 100, 200, true},
                                           LineCase{"SteepThroughBottomEdgeOnly", 95, 130, 108, 90, true},
                                           LineCase{"ShallowThroughLeftEdgeOnly", 90, 98, 130, 112, true},
                                           LineCase{"StopsShort", 0, 0, 90, 90, false},
                                           LineCase{"InsideTheBox", 102, 102, 104, 108, true},
                                           LineCase{"MissesTheCorner", 90, 105, 105, 89, false},
                                           LineCase{"Point", 50, 50, 50, 50, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Selection, LineCrossingSelectsOverEveryObjectInfo) {
    // Every object info is walked, and the crossing objects become that info's selection; C's ends
    // current and empty.
    EXPECT_EQ(CountObjectsCrossingLine(105, -10, 105, 600), 2); // A and B at 100; C spans 50..60
    EXPECT_EQ(Selected(a_), (std::vector<int>{1}));
    EXPECT_EQ(Selected(b_), (std::vector<int>{5}));
    EXPECT_TRUE(Selected(c_).empty());
}

TEST_F(Selection, CollisionIsNewOnlyInTheFirstLoopOfContact) {
    RunObject* o = frame_.Object(0);
    // The first report of partner 7 in this loop is new; a second in the same loop is not.
    EXPECT_EQ(IsNewCollision(7, o), 1);
    EXPECT_EQ(IsNewCollision(7, o), 0);
    // Next loop: this loop's list becomes the previous one.
    o->collisionPartnersPrevious = o->collisionPartnersThis;
    o->collisionPartnersThis = nullptr;
    EXPECT_EQ(IsNewCollision(7, o), 0);
    EXPECT_EQ(IsNewCollision(8, o), 1);
    for (int k = 100; k < 300; ++k)
        IsNewCollision(k, o);
    // With 8 and 100 to 299 already recorded, no further partner is reported as new.
    EXPECT_EQ(IsNewCollision(5000, o), 0); // full
}

TEST_F(Selection, ReferencesOutsideTheTablesNameNothing) {
    bool more = true;
    EXPECT_EQ(GetActionObject(40, &more), nullptr);
    // Reference 40 is past the three object infos, and more becomes false.
    EXPECT_FALSE(more);
    EXPECT_EQ(GetActionQualifierObject(QualifierBit | 300, &more), nullptr);
    EXPECT_EQ(FirstConditionObject(NoObjectInfo, nullptr), nullptr);
    std::int32_t count = 5;
    EXPECT_EQ(SelectObjectByFixedValue(77, &count, 0), nullptr);
    // The lookup sets count to 0 even when the reference names nothing.
    EXPECT_EQ(count, 0);
    Bytes record = RecordBytes(2, SetXAction, 40, {ExpressionParameterBytes(XPlus(10, a_, 1))});
    frame_.RunAction(record);
    // The run marks the record itself with RecordNoObjectFound in its run flags.
    EXPECT_TRUE(record[RecordRunFlags] & RecordNoObjectFound);
}

} // namespace
