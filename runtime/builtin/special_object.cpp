// The special object's flow conditions (always, never, run once, repeat, restrict, only once while true,
// random chance), the activation of event groups, the conditions the shell raises (menu command, close
// request, dropped files) and the random seed.
#include "builtin/fast_loops.h"
#include "builtin/system_objects.h"
#include "core/frame_run_state.h"
#include "events/dispatch.h"
#include "events/event_evaluation.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "startup/event_program.h"

#include <array>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Flags word of a group's opening delimiter.
constexpr std::uint16_t DelimiterDeactivated = 0x08;
// Set on a nested opening delimiter while an enclosing group's deactivation holds it inactive. It
// is kept apart from DelimiterDeactivated, so reactivating the outer group wakes only the nested
// groups that were not also deactivated on their own.
constexpr std::uint16_t DelimiterInactiveOuter = 0x04;

// Null when there is no event run state, so every condition built on it returns 0 outside an event
// run.
std::uint8_t* CurrentGroup() {
    EventRunState* s = State();
    return s ? s->currentGroup : nullptr;
}

// The group's run-time flags word, at GroupFlags in the group's bytes; distinct from the delimiter
// flags word that DelimiterFlags finds inside the group parameter.
std::uint16_t GroupFlagsOf(const std::uint8_t* g) {
    return GetU16(g + GroupFlags);
}
void SetGroupFlags(std::uint8_t* g, std::uint16_t flags) {
    PutU16(g + GroupFlags, flags);
}

int Always(std::uint8_t*) {
    return 1;
}
// Never is also installed for the group delimiters, the OR markers and several other numbers in
// the table below, so evaluating those records as tests never passes.
int Never(std::uint8_t*) {
    return 0;
}

int CompareGeneralValues(std::uint8_t* record) {
    const std::uint8_t* first = ParameterAt(record, 0);
    const std::uint8_t* second = ParameterAt(record, 1);
    // A missing parameter fails the test rather than comparing against nothing.
    if (!first || !second) return 0;
    const TypedValue left = GetValueParameter(first);
    return CompareWithParameter(left, second) ? 1 : 0;
}

// GroupKeepFlag1 marks the group as spent: the first evaluation sets it and passes, and later ones
// fail until it is cleared. WalkGroups clears it on reactivation only for groups whose first
// condition is ConditionRunOncePerActivation.
int RunOnce(std::uint8_t*) {
    std::uint8_t* g = CurrentGroup();
    if (!g || (GroupFlagsOf(g) & GroupKeepFlag1)) return 0;
    SetGroupFlags(g, GroupFlagsOf(g) | GroupKeepFlag1);
    return 1;
}

// Passes for as long as the group carries GroupOnlyOnce. The first call marks the group and writes
// counter A. A group already timed by RestrictForTime fails here, because RestrictForTime also
// uses counter A.
int OnlyOnceWhileTrue(std::uint8_t*) {
    std::uint8_t* g = CurrentGroup();
    if (!g) return 0;
    const std::uint16_t f = GroupFlagsOf(g);
    if (f & GroupOnlyOnce) return 1;
    if (f & GroupTimed) return 0;
    PutI32(g + GroupCounterA, -2);
    SetGroupFlags(g, f | GroupOnlyOnce);
    return 1;
}

int RepeatTimes(std::uint8_t* record) {
    std::uint8_t* g = CurrentGroup();
    if (!g) return 0;
    const std::uint16_t f = GroupFlagsOf(g);
    // Once the group is marked, the count parameter is no longer read, so a changed count has no
    // effect. The count is kept in counter B, which RestrictForTime also writes, so a timed group
    // refuses it.
    if (f & GroupCounted) return 1;
    if (f & GroupTimed) return 0;
    PutI32(g + GroupCounterB, GetIntParameter(ParameterAt(record, 0)));
    SetGroupFlags(g, f | GroupCounted);
    return 1;
}

// Stores the time divided by 10 in counter A and zeroes counter B; for example, 1000 gives 100 and
// 15 truncates to 1. A group already holding OnlyOnce (counter A) or Counted (counter B) refuses,
// since both counters would be overwritten.
int RestrictForTime(std::uint8_t* record) {
    std::uint8_t* g = CurrentGroup();
    if (!g) return 0;
    const std::uint16_t f = GroupFlagsOf(g);
    if (f & GroupTimed) return 1;
    if (f & (GroupOnlyOnce | GroupCounted)) return 0;
    PutI32(g + GroupCounterA, GetIntParameter(ParameterAt(record, 0)) / 10);
    PutI32(g + GroupCounterB, 0);
    SetGroupFlags(g, f | GroupTimed);
    return 1;
}

int RandomChance(std::uint8_t* record) {
    const std::int32_t k = GetIntParameter(ParameterAt(record, 0));
    const std::int32_t n = GetIntParameter(ParameterAt(record, 1));
    // This check comes first, so 0 chances out of 0 pass, and so do -1 out of -5, without any
    // draw. Otherwise n and k must both be at least 1, and the test passes when RandomBelow(n)
    // returns a value below k.
    if (k >= n) return 1;
    return n >= 1 && k >= 1 && RandomBelow(n) < k ? 1 : 0;
}

int ExpressionIsTrue(std::uint8_t* record) {
    const StoredParameter p(ParameterAt(record, 0));
    // A ParamConstant67 parameter that has room for an int32 at ParamValueAt is read directly
    // instead of going through GetIntParameter. Any non-zero value counts as true before Negatable
    // is applied.
    const std::int32_t value = p.Code() == ParamConstant67 && p.HoldsField<std::int32_t>(ParamValueAt)
                                   ? p.At<std::int32_t>(ParamValueAt)
                                   : GetIntParameter(p.Bytes());
    return Negatable(record, value != 0);
}

// --- groups ---

// The group a code-39 parameter names; the preparation checked that it is one.
std::uint8_t* ReferencedGroup(const std::uint8_t* parameter) {
    EventRunState* s = State();
    const StoredParameter p(parameter);
    // The parameter must be a group pointer large enough to hold the offset; anything else
    // resolves to no group.
    if (!s || !s->events || !p.HoldsField<std::int32_t>(GroupPointerParamOffsetAt) ||
        p.Code() != ParamGroupPointer)
        return nullptr;
    // The stored offset is relative to the parameter itself. A parameter at program offset 0x400
    // that stores -0x100 names the group at 0x300, and a result below 0 gives null.
    const std::ptrdiff_t at =
        (parameter - s->events->program.data()) + p.At<std::int32_t>(GroupPointerParamOffsetAt);
    return at >= 0 ? ProgramAt(static_cast<std::int32_t>(at)) : nullptr;
}

enum class Delimiter { None, Open, Close };

Delimiter DelimiterOf(std::uint8_t* group) {
    const StoredRecord first(GroupRecord(group, 0));
    // A group is a delimiter only when it has at least one condition and its first record is a
    // special-object condition numbered ConditionGroupOpen or ConditionGroupClose.
    if (!first.Valid() || StoredGroup(group).Conditions() == 0 || first.Type() != TypeSpecial)
        return Delimiter::None;
    const std::int16_t n = first.Number();
    return n == ConditionGroupOpen    ? Delimiter::Open
           : n == ConditionGroupClose ? Delimiter::Close
                                      : Delimiter::None;
}

// The flags word of an opening delimiter's group definition, or null.
std::uint8_t* DelimiterFlags(std::uint8_t* group) {
    const std::uint8_t* first = GroupRecord(group, 0);
    const StoredParameter p(first ? FirstParameter(first) : nullptr);
    // The returned pointer points into the program bytes, so writes through it change the stored
    // group definition in place.
    if (p.Code() != ParamGroup || !p.HoldsField<std::uint16_t>(GroupParamFlagsAt)) return nullptr;
    return const_cast<std::uint8_t*>(p.Bytes()) + GroupParamFlagsAt;
}

bool FirstConditionIs(std::uint8_t* group, std::int16_t number) {
    const StoredRecord first(GroupRecord(group, 0));
    return first.Valid() && StoredGroup(group).Conditions() > 0 && first.Type() == TypeSpecial &&
           first.Number() == number;
}

// Marks every group from the opening delimiter to its closing one active or inactive. A directly nested group
// that is itself deactivated (or, when deactivating, already inactive) is passed over as it is; another one
// is taken through the same walk.
void WalkGroups(std::uint8_t* open, bool activate) {
    // depth counts the opening delimiters passed minus the closing ones. passDepth is non-zero
    // while a nested group is being passed over, and holds the depth at which that group opened.
    int depth = 0, passDepth = 0;
    for (std::uint8_t* g = open; g; g = NextGroup(g)) {
        const Delimiter kind = DelimiterOf(g);
        if (passDepth) {
            if (kind == Delimiter::Open) ++depth;
            // The comparison uses depth before the decrement. Example: open A (depth 1), open B
            // deactivated (depth 2, passDepth 2), g2 skipped, close B (2 == 2, so passDepth
            // returns to 0 and depth to 1). The next group is then handled normally, and close A
            // brings depth to 0 and ends the walk.
            if (kind == Delimiter::Close && depth-- == passDepth) passDepth = 0;
            if (depth == 0) return;
            continue;
        }
        if (kind == Delimiter::Open) {
            ++depth;
            // The starting group's own delimiter flags are left to SetGroupActive; only nested
            // opening delimiters get DelimiterInactiveOuter changed.
            if (g != open) {
                if (std::uint8_t* flags = DelimiterFlags(g)) {
                    const std::uint16_t f = GetU16(flags);
                    if (activate) {
                        PutU16(flags, static_cast<std::uint16_t>(f & ~DelimiterInactiveOuter));
                        if (f & DelimiterDeactivated) passDepth = depth;
                    } else {
                        // DelimiterInactiveOuter is set even on a nested group that was
                        // deactivated on its own, so activating that group later does nothing
                        // while the outer one stays inactive.
                        PutU16(flags, static_cast<std::uint16_t>(f | DelimiterInactiveOuter));
                        if (f & (DelimiterDeactivated | DelimiterInactiveOuter)) passDepth = depth;
                    }
                    // The continue comes before the flags update, so a group that is passed over
                    // keeps its GroupInactive state. An opening delimiter without a flags word
                    // falls through and is treated like any other group.
                    if (passDepth) continue;
                }
            }
        }
        std::uint16_t flags = GroupFlagsOf(g);
        if (activate) {
            flags &= static_cast<std::uint16_t>(~GroupInactive);
            // Reactivation resets the spent mark only for run-once-per-activation groups; groups
            // using ConditionKeepGroupFlag stay spent.
            if (FirstConditionIs(g, ConditionRunOncePerActivation))
                flags &= static_cast<std::uint16_t>(~GroupKeepFlag1);
        } else {
            flags |= GroupInactive;
        }
        SetGroupFlags(g, flags);
        // The walk ends at the closing delimiter that matches the start. Without one, it runs
        // until NextGroup returns null.
        if (kind == Delimiter::Close && --depth == 0) return;
    }
}

void SetGroupActive(std::uint8_t* record, bool activate) {
    std::uint8_t* open = ReferencedGroup(ParameterAt(record, 0));
    std::uint8_t* flags = open ? DelimiterFlags(open) : nullptr;
    // Nothing happens unless the parameter names an opening delimiter that has a flags word.
    if (!flags || DelimiterOf(open) != Delimiter::Open) return;
    const std::uint16_t f = GetU16(flags);
    if (activate) {
        PutU16(flags, static_cast<std::uint16_t>(f & ~DelimiterDeactivated));
        // The groups are walked only when the group was deactivated and no enclosing group holds
        // it inactive. Deactivating walks only when the group was neither, so repeating either
        // action changes nothing further.
        if ((f & DelimiterDeactivated) && !(f & DelimiterInactiveOuter)) WalkGroups(open, true);
    } else {
        PutU16(flags, static_cast<std::uint16_t>(f | DelimiterDeactivated));
        if (!(f & (DelimiterDeactivated | DelimiterInactiveOuter))) WalkGroups(open, false);
    }
}

void ActivateGroup(std::uint8_t* record) {
    SetGroupActive(record, true);
}
void DeactivateGroup(std::uint8_t* record) {
    SetGroupActive(record, false);
}

int GroupIsActive(std::uint8_t* record) {
    std::uint8_t* g = ReferencedGroup(ParameterAt(record, 0));
    // An unresolved group returns 0 before Negatable is applied, so even a negated test fails.
    if (!g) return 0;
    return Negatable(record, !(GroupFlagsOf(g) & GroupInactive));
}

// --- what the shell raises ---

int MenuCommandRaised(std::uint8_t* record) {
    EventRunState* s = State();
    // Only the low 16 bits of eventParameter1 are compared; for example, 0x00010065 matches
    // command 101. A match also sets handled.
    if (!s || GetIntParameter(ParameterAt(record, 0)) != (s->eventParameter1 & 0xFFFF)) return 0;
    s->handled = 1;
    return 1;
}
int MenuCommandChosen(std::uint8_t* record) {
    EventRunState* s = State();
    // Unlike the raised form, this compares the whole menuValue and leaves handled alone.
    return s && GetIntParameter(ParameterAt(record, 0)) == s->menuValue ? 1 : 0;
}

int FilesDroppedChosen(std::uint8_t*) {
    EventRunState* s = State();
    return s && s->filesDropped ? 1 : 0;
}

int CloseRaised(std::uint8_t*) {
    EventRunState* s = State();
    if (!s) return 0;
    // Passes whenever it is raised, marking the request handled.
    s->handled = 1;
    return 1;
}
int CloseRequested(std::uint8_t*) {
    EventRunState* s = State();
    // Passes only on the loop pass whose count equals quitLoop.
    return s && s->run->loopCount == s->quitLoop ? 1 : 0;
}

void SetRandomSeed(std::uint8_t* record) {
    if (FrameRunState* run = CurrentRunState())
        run->randomSeed = static_cast<std::uint16_t>(GetIntParameter(ParameterAt(record, 0)));
}

void NoOperation(std::uint8_t*) {}

// Condition routines of the special object take no object; the one-object table of a condition raised by
// the shell holds its raised form.
struct ConditionEntry {
    std::int16_t number;
    // The test run when the condition is evaluated over the selection.
    ConditionRoutine overSelection;
    ConditionOnObjectRoutine raised; // null: the same test
};

} // namespace

bool EventsTakeMenuCommand(std::int32_t id) {
    // The list holds pairs of int32 ending at -1, and the second value of each pair is the
    // condition's program offset. A missing list gives false.
    for (const std::int32_t* p = SystemList(TypeSpecial, ConditionMenuCommand); p && *p != -1; p += 2) {
        const std::uint8_t* condition = ProgramAt(p[1]);
        const std::uint8_t* parameter = condition ? ParameterAt(condition, 0) : nullptr;
        if (!parameter) continue;
        // A command worked out by an expression as the events run may be any.
        if (IsExpressionParameterCode(ParameterCode(parameter))) return true;
        // Compared as MenuCommandRaised compares it.
        if (GetIntParameter(parameter) == (id & 0xFFFF)) return true;
    }
    return false;
}

void InstallSpecialObjectRoutines() {
    // Each entry registers the over-selection test and, for the four conditions the shell raises,
    // the form used when raised. Numbers left out here are installed by
    // InstallSpecialServiceRoutines.
    static constexpr std::array<ConditionEntry, 22> Conditions{{
        {ConditionAlways, Always, nullptr},
        {-2, Never, nullptr},
        {-3, CompareGeneralValues, nullptr},
        {-4, RestrictForTime, nullptr},
        {-5, RepeatTimes, nullptr},
        {ConditionKeepGroupFlag, RunOnce, nullptr},
        {ConditionOnlyOnceWhileTrue, OnlyOnceWhileTrue, nullptr},
        {-9, Never, nullptr},
        {ConditionGroupOpen, Never, nullptr},
        {ConditionGroupClose, Never, nullptr},
        {-12, GroupIsActive, nullptr},
        {-13, Never, nullptr},
        {ConditionMenuCommand, MenuCommandChosen, OnObject<MenuCommandRaised>},
        {ConditionFilesDropped, FilesDroppedChosen, OnObject<Always>},
        {ConditionNamedLoop, Never, OnObject<OnLoopCondition>},
        {ConditionCloseRequested, CloseRequested, OnObject<CloseRaised>},
        {ConditionRunOncePerActivation, RunOnce, nullptr},
        {ConditionFilteredOr, Never, nullptr},
        {ConditionLogicalOr, Never, nullptr},
        {-26, RandomChance, nullptr},
        {-27, Never, nullptr},
        {-40, ExpressionIsTrue, nullptr},
    }};
    for (const ConditionEntry& c : Conditions)
        SetConditionRoutine(TypeSpecial, c.number, c.overSelection, c.raised);
    // Actions 0, 1, 23 and 24 are accepted but do nothing.
    for (std::int16_t n : {0, 1, 23, 24})
        SetActionRoutine(TypeSpecial, n, NoOperation);
    SetActionRoutine(TypeSpecial, 6, ActivateGroup);
    SetActionRoutine(TypeSpecial, 7, DeactivateGroup);
    SetActionRoutine(TypeSpecial, ActionStartLoop, StartLoopAction);
    SetActionRoutine(TypeSpecial, 15, StopLoopAction);
    SetActionRoutine(TypeSpecial, 16, SetLoopIndexAction);
    SetActionRoutine(TypeSpecial, 17, SetRandomSeed);
    InstallLoopExpressions();
}

} // namespace vtrrt
