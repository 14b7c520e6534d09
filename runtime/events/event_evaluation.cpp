/*
 * Runs a prepared event program. A raised condition, a timer or the loop itself looks up a list of
 * (group offset, condition offset) pairs ended by -1, and HandleTriggeredEvents evaluates each
 * listed group's conditions; when they hold, it runs the group's actions through RunEventActions.
 * Groups whose conditions are split by or-separators are evaluated block by block, and the objects
 * each block selected are merged through per-object flags. All routines share the EventRunState
 * returned by State(), save and restore the parts a nested run would overwrite, and do nothing
 * until the program has been prepared. The file also handles scheduled timers, a queue of pushed
 * events with a bounded push chain, and a 16-bit random generator.
 */
#include "events/event_evaluation.h"
#include "events/event_state.h"

#include "core/frame_run_state.h"
#include "events/dispatch.h"
#include "events/event_preparation.h"
#include "events/selection.h"
#include "plugin/run_object.h"
#include "startup/event_program.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Start-of-frame actions to pass over reuse the record bit that RunEventActions already skips, so
// setting it keeps an action from running.
constexpr std::uint8_t RecordSkippedStart = RecordSkipInRestart;
// Pushes made by the events of a pushed event, and so on: a chain longer than this is dropped, so that an
// event that pushes itself again cannot hold the loop.
constexpr std::int32_t MaxPushChain = 64;
// A repeated timer catching up runs at most this many times a loop; the rest waits for the next loops.
constexpr std::int32_t MaxTimerFiringsPerLoop = 1000;

// An empty program counts as unprepared.
bool Prepared(const EventRunState* s) {
    return s->events && s->events->prepared && !s->events->program.empty();
}

std::int16_t RecordTypeOf(const std::uint8_t* r) {
    return GetI16(r + RecordType);
}
std::int16_t RecordNumberOf(const std::uint8_t* r) {
    return GetI16(r + RecordNumber);
}

bool EvaluateCondition(std::uint8_t* r) {
    return ConditionDispatchOf(RecordTypeOf(r))(r) != 0;
}
// Used only for the head condition of a triggered group or block, whose routine is given the
// object that raised it; later conditions go through EvaluateCondition.
bool EvaluateConditionFor(std::uint8_t* r, RunObject* o) {
    return ConditionOnObjectDispatchOf(RecordTypeOf(r))(r, o) != 0;
}

// Both or kinds count as separators here, so a group splits into blocks whichever kind it holds.
bool IsOrSeparator(const std::uint8_t* r) {
    const std::int16_t n = RecordNumberOf(r);
    return RecordTypeOf(r) == TypeSpecial && (n == ConditionFilteredOr || n == ConditionLogicalOr);
}

// The records of a group as the preparation checked them.
struct GroupRecords {
    std::uint8_t* group;
    int conditions;
    int actions;

    explicit GroupRecords(std::uint8_t* g)
        : group(g), conditions(g[GroupConditionCount]), actions(g[GroupActionCount]) {}
    // The group's size word is stored negative, so End adds its magnitude: a size of -40 puts End
    // 40 bytes past the group.
    std::uint8_t* End() const { return group - GetI16(group); }
    std::uint8_t* First() const {
        return conditions + actions > 0 ? Fits(group + GroupHeaderBytes) : nullptr;
    }
    std::uint8_t* Next(std::uint8_t* r) const { return Fits(r + GetI16(r)); }
    // Every step between records passes this bounds check. A record whose header would pass End,
    // whose size is smaller than a header, or that reaches past End yields null, and the walks
    // below stop on null.
    std::uint8_t* Fits(std::uint8_t* r) const {
        if (r + ActionHeaderBytes > End()) return nullptr;
        const std::int16_t size = GetI16(r);
        return size >= static_cast<std::int16_t>(ActionHeaderBytes) && r + size <= End() ? r : nullptr;
    }
    // The first action, or null.
    std::uint8_t* FirstAction() const {
        if (actions == 0) return nullptr;
        std::uint8_t* r = First();
        // Walks past the conditions one by one; a malformed condition ends the walk with null.
        for (int i = 0; r && i < conditions; ++i)
            r = Next(r);
        return r;
    }
    // The index of a condition record of the group, or -1.
    int IndexOf(const std::uint8_t* record) const {
        std::uint8_t* r = First();
        // Only condition records match; an action record, or a pointer into the middle of a
        // record, gives -1.
        for (int i = 0; r && i < conditions; ++i, r = Next(r))
            if (r == record) return i;
        return -1;
    }
};

std::uint16_t FlagsOf(const std::uint8_t* g) {
    return GetU16(g + GroupFlags);
}

void ClearTouchedTypes(EventRunState* s) {
    std::fill(std::begin(s->touchedTypes), std::end(s->touchedTypes), 0u);
}

// Flags are indexed by object handle; a handle beyond the table gets a shared static byte, so the
// write lands nowhere in the table.
std::uint8_t& OrFlagOf(EventRunState* s, const RunObject* o) {
    static std::uint8_t none = 0;
    const auto h = static_cast<std::size_t>(o->handle);
    return h < s->orFlags.size() ? s->orFlags[h] : none;
}

// Bounds every per-entry loop by both the frame's object-info count and the selection table, so
// neither is indexed past its end.
std::int32_t EntryCount(const EventRunState* s) {
    return std::min<std::int32_t>(s->run->objectInfoCount, static_cast<std::int32_t>(s->selections.size()));
}

// The objects a block of an or group left selected are flagged, whether the block held or not.
void FlagOrBlockSelection(EventRunState* s) {
    for (std::int32_t i = 0; i < EntryCount(s); ++i) {
        SelectionEntry& sel = s->selections[static_cast<std::size_t>(i)];
        // Only entries whose selection this block changed, that is, those stamped with the current
        // event stamp, take part.
        if (sel.stamp != s->eventStamp) continue;
        // The first block to touch an entry in this or-evaluation clears the flags of all its
        // instances; later blocks only add. The flags therefore end as the union of every block's
        // selection: block one selecting objects 3 and 5 and block two selecting 5 and 8 leave 3,
        // 5 and 8 flagged.
        if (sel.orStamp != s->orCounter) {
            sel.orStamp = s->orCounter;
            for (const std::int16_t h : InstancesOf(i))
                if (RunObject* o = ObjectOfHandle(h)) OrFlagOf(s, o) = 0;
        }
        for (const std::int16_t h : sel.objects)
            if (RunObject* o = h != DroppedObject ? ObjectOfHandle(h) : nullptr) OrFlagOf(s, o) = 1;
    }
}

// The flagged objects of every block become the selections, in instance order.
void SelectOrFlaggedObjects(EventRunState* s) {
    for (std::int32_t i = 0; i < EntryCount(s); ++i) {
        SelectionEntry& sel = s->selections[static_cast<std::size_t>(i)];
        // Entries that no block touched keep their selection as it was.
        if (sel.orStamp != s->orCounter) continue;
        sel.stamp = s->eventStamp;
        sel.objects.clear();
        sel.gaps = false;
        for (const std::int16_t h : InstancesOf(i))
            if (RunObject* o = ObjectOfHandle(h); o && OrFlagOf(s, o)) sel.objects.push_back(h);
        sel.count = static_cast<std::int32_t>(sel.objects.size());
    }
}

// Conditions run in order and the first false one ends the group; reaching the record after the
// last condition means all held. A group with conditions but no actions ends when Next finds
// nothing past its last condition.
void EvaluatePlainGroup(EventRunState* s, const GroupRecords& g, RunObject* object, bool raised) {
    RaiseEventStamp();
    s->emptyWhenStale = 0;
    std::uint8_t* r = g.First();
    if (!r) return;
    if (g.conditions == 0) {
        RunEventActions(r);
        return;
    }
    // Only the first condition is the one the trigger listed, so only it is asked about the
    // raising object.
    bool holds = raised ? EvaluateConditionFor(r, object) : EvaluateCondition(r);
    for (int i = 1; holds; ++i) {
        r = g.Next(r);
        if (!r) return;
        // r is now the first action record.
        if (i >= g.conditions) {
            // When immediateOnly is set, only the stop and bounce actions that name the raising
            // object run, and without an object nothing runs.
            if (!s->immediateOnly)
                RunEventActions(r);
            else if (object)
                RunImmediateActions(r, object);
            return;
        }
        holds = EvaluateCondition(r);
    }
}

// The blocks of an or group are the pairs [first, end) that name it.
void EvaluateOrGroup(EventRunState* s, const GroupRecords& g, const std::int32_t* first,
                     const std::int32_t* end, RunObject* object, bool raised) {
    // In a logical or, a block counts only if all its conditions hold, and its evaluation stops at
    // the first false one. In a filtered or, every condition of a block runs even after a false
    // one, the block's selection is flagged anyway, and the block counts only while emptyWhenStale
    // stays 0.
    const bool logical = FlagsOf(g.group) & GroupLogicalOr;
    // A new or counter marks which entries FlagOrBlockSelection has reset during this evaluation.
    ++s->orCounter;
    // In a logical or the stale flag is reset once for the whole group; in a filtered or it is
    // reset once per block, below.
    if (logical) s->emptyWhenStale = 0;
    bool holds = false;
    for (const std::int32_t* p = first; p < end; p += 2) {
        // The listed condition heads a block; a pair whose condition is not a condition of this
        // group is skipped.
        std::uint8_t* r = ProgramAt(p[1]);
        int i = r ? g.IndexOf(r) : -1;
        if (i < 0) continue;
        // Each block starts from a fresh selection.
        RaiseEventStamp();
        if (!logical) s->emptyWhenStale = 0;
        bool all = true;
        // The walk ends at the next separator or after the last condition; the listed head is let
        // through even if it is itself a separator.
        for (bool listed = true; r && i < g.conditions && (listed || !IsOrSeparator(r)); ++i, r = g.Next(r)) {
            const bool result = listed && raised ? EvaluateConditionFor(r, object) : EvaluateCondition(r);
            listed = false;
            if (result) continue;
            all = false;
            if (logical) break;
            s->emptyWhenStale = 1;
        }
        if (logical) {
            if (!all) continue;
            FlagOrBlockSelection(s);
            holds = true;
        } else {
            FlagOrBlockSelection(s);
            if (s->emptyWhenStale == 0) holds = true;
        }
    }
    if (!holds) return;
    // Under a fresh stamp, the union of the blocks' objects becomes the group's selection for its
    // actions.
    RaiseEventStamp();
    SelectOrFlaggedObjects(s);
    if (std::uint8_t* action = g.FirstAction()) RunEventActions(action);
}

// A plain reference compares the stored handle with the object's object info. A qualifier walks
// the (handle, entry) member pairs of its list until the negative end.
bool ActionNamesObject(EventRunState* s, const std::uint8_t* r, const RunObject* o) {
    const std::uint16_t handle = GetU16(r + RecordObjectInfo);
    if (!(handle & QualifierBit)) return static_cast<std::int16_t>(handle) == o->objectInfo;
    if (!s->events) return false;
    const std::int16_t* m = QualifierMembers(*s->events, GetU16(r + RecordResolved));
    for (; m && m[0] >= 0; m += 2)
        if (m[0] == o->objectInfo) return true;
    return false;
}

// The action state of a run of actions, restored when it ends, so that actions may run the actions of other
// groups (a fast loop, a condition raised by an action) and go on with their own objects afterwards.
struct ActionRunScope {
    // Each run takes a new action stamp from the counter, so routines can tell this run's work
    // from an enclosing run's; it starts with no repeat pass and no request.
    explicit ActionRunScope(EventRunState* state)
        : s(state), action(s->currentAction), stamp(s->actionStamp), pass(s->repeatPass),
          request(s->repeatRequest), pending(s->actionPending) {
        s->actionStamp = ++s->actionStampCounter;
        s->repeatPass = 0;
        s->repeatRequest = 0;
        s->actionPending = 1;
    }
    // The destructor restores the outer run's state, so the outer run continues even when a nested
    // run returns early.
    ~ActionRunScope() {
        s->currentAction = action;
        s->actionStamp = stamp;
        s->repeatPass = pass;
        s->repeatRequest = request;
        s->actionPending = pending;
    }
    ActionRunScope(const ActionRunScope&) = delete;
    ActionRunScope& operator=(const ActionRunScope&) = delete;

    EventRunState* s;
    std::uint8_t* action;
    std::int32_t stamp, pass;
    std::uint8_t request, pending;
};

// Whether the group's flow flags let its actions run now; updates the group's counters.
bool FlowAllowsActions(EventRunState* s, std::uint8_t* g) {
    // The checks run in order; a check that passes has already updated its counter when a later
    // one refuses.
    const std::uint16_t flags = FlagsOf(g);
    const std::int32_t counterA = GetI32(g + GroupCounterA);
    // Counter A holds the loop number of the last call and is written whether or not the actions
    // run, so the actions run only if the group was not reached in this loop or the one before.
    // Example: with counter A at 5 and conditions holding in loops 10, 11 and 12, loop 10 runs and
    // stores 10, while loops 11 and 12 find 10 and 11 and are refused.
    if (flags & GroupOnlyOnce) {
        const auto loop = static_cast<std::int32_t>(s->run->loopCount);
        PutI32(g + GroupCounterA, loop);
        if (counterA == loop || counterA == loop - 1) return false;
    }
    // Counter B is the number of runs left; at 0 the group is refused and the count stays 0.
    if (flags & GroupCounted) {
        const std::int32_t left = GetI32(g + GroupCounterB);
        if (left == 0) return false;
        PutI32(g + GroupCounterB, left - 1);
    }
    // Counter B holds the earliest allowed time in units of ten clock ticks, and 0 means never
    // run; each run sets it to now plus counter A. Example: clock 1000 and counter A 50 give t =
    // 100, so the next run is allowed from t = 150.
    if (flags & GroupTimed) {
        const auto t = static_cast<std::uint32_t>(s->run->frameClock) / 10;
        const auto next = static_cast<std::uint32_t>(GetI32(g + GroupCounterB));
        if (next != 0 && t < next) return false;
        PutI32(g + GroupCounterB, static_cast<std::int32_t>(t + static_cast<std::uint32_t>(counterA)));
    }
    return true;
}

// Reserves a scratch area of one 32-bit word per object slot; the cursor and count restart each
// time the group's actions are reached.
void ReserveSnapshots(EventRunState* s) {
    const auto bytes = static_cast<std::size_t>(std::max(s->run->maxObjects, 0)) * sizeof(std::int32_t);
    s->snapshotBase = static_cast<std::int32_t*>(TakeScratch(bytes));
    s->snapshotCursor = s->snapshotBase;
    s->snapshotCount = 0;
}

// A group named by several pairs is visited once per pair; the callers below only set or clear a
// bit, so the repeat does not change the result.
void ForEachActionOfGroups(EventRunState* s, const std::int32_t* list, void (*f)(std::uint8_t* action)) {
    for (const std::int32_t* p = list; p && *p != -1; p += 2) {
        std::uint8_t* g = ProgramAt(p[0]);
        if (!g) continue;
        const GroupRecords records(g);
        std::uint8_t* r = records.FirstAction();
        for (int i = 0; r && i < records.actions; ++i, r = records.Next(r))
            f(r);
    }
    (void)s;
}

void RunList(std::int16_t type, std::int16_t number, bool raised) {
    if (const std::int32_t* list = SystemList(type, number)) HandleTriggeredEvents(list, nullptr, raised);
}

// The entry index is derived from the object's pointer into the object-info table; a pointer
// outside the table gives -1.
std::int32_t EntryIndexOf(const EventRunState* s, const RunObject* o) {
    if (!o->objectInfoEntry || !s->run->objectInfos) return -1;
    const std::ptrdiff_t i = o->objectInfoEntry - s->run->objectInfos;
    return i >= 0 && i < s->run->objectInfoCount ? static_cast<std::int32_t>(i) : -1;
}

// The name is exposed by pointer only while the listed events run, so the caller must keep it
// alive throughout; parameter 2 carries the firing index.
void RaiseTimedEvent(EventRunState* s, const std::u16string& name, std::int32_t index) {
    s->timedEventName = &name;
    s->timedEventIndex = index;
    s->eventParameter1 = 0;
    s->eventParameter2 = index;
    RunList(TypeTimer, ConditionOnTimedEvent, true);
    s->timedEventName = nullptr;
}

} // namespace

// Returns a pointer into the program only when a whole group header fits at the offset.
std::uint8_t* ProgramAt(std::int32_t offset) {
    EventRunState* s = State();
    if (!s || !s->events || offset < 0) return nullptr;
    std::vector<std::uint8_t>& program = s->events->program;
    if (static_cast<std::size_t>(offset) + GroupHeaderBytes > program.size()) return nullptr;
    return program.data() + offset;
}

// Group sizes are stored negative, and the next group must also carry a negative size; a
// non-negative word there returns null.
std::uint8_t* NextGroup(std::uint8_t* group) {
    EventRunState* s = State();
    if (!s || !s->events || !group) return nullptr;
    std::vector<std::uint8_t>& program = s->events->program;
    const std::int16_t size = GetI16(group);
    if (size >= 0) return nullptr;
    const std::ptrdiff_t next = (group - program.data()) - size;
    if (next < 0 || static_cast<std::size_t>(next) + GroupHeaderBytes > program.size()) return nullptr;
    std::uint8_t* g = program.data() + next;
    return GetI16(g) < 0 ? g : nullptr;
}

// Counts records across conditions and then actions: n = 0 is the first condition and n =
// conditions is the first action. Out-of-range n or a malformed record gives null.
std::uint8_t* GroupRecord(std::uint8_t* group, int n) {
    if (!group) return nullptr;
    const GroupRecords g(group);
    if (n < 0 || n >= g.conditions + g.actions) return nullptr;
    std::uint8_t* r = g.First();
    for (int i = 0; r && i < n; ++i)
        r = g.Next(r);
    return r;
}

// A list that starts with -1 is empty and comes back as null, so callers need only one test.
const std::int32_t* SystemList(std::int16_t type, std::int16_t number) {
    EventRunState* s = State();
    if (!s || !s->events) return nullptr;
    const std::int32_t* list = SystemConditionList(*s->events, type, number);
    return list && *list != -1 ? list : nullptr;
}

// Walks the (group, condition) pairs to the -1 end, gathering consecutive pairs that name the same
// group into [p, end), which an or group takes as its blocks. currentGroup is saved and restored
// because actions may raise further conditions that re-enter here.
void HandleTriggeredEvents(const std::int32_t* list, RunObject* object, bool raised) {
    EventRunState* s = State();
    if (!s || !list || !Prepared(s)) return;
    s->immediateOnly = 0;
    std::uint8_t* const savedGroup = s->currentGroup;
    for (const std::int32_t* p = list; *p != -1;) {
        const std::int32_t groupOffset = p[0];
        const std::int32_t* end = p + 2;
        while (*end == groupOffset)
            end += 2;
        std::uint8_t* g = ProgramAt(groupOffset);
        // A group offset outside the program is treated as inactive.
        const std::uint16_t flags = g ? FlagsOf(g) : GroupInactive;
        if (!(flags & GroupInactive)) {
            s->currentGroup = g;
            ClearTouchedTypes(s);
            const GroupRecords records(g);
            if (flags & GroupHasOr) {
                EvaluateOrGroup(s, records, p, end, object, raised);
            } else {
                // A plain group is listed once per list; its pairs are taken one by one.
                end = p + 2;
                EvaluatePlainGroup(s, records, object, raised);
            }
        }
        p = end;
    }
    s->currentGroup = savedGroup;
}

// Record 0 is taken as already decided, so checking starts at record 1, and the actions follow
// when the remaining conditions hold. Selection, touched types and flags are reset as for a
// triggered group.
void RunGroupPastFirstCondition(std::uint8_t* group) {
    EventRunState* s = State();
    if (!s || !group || (FlagsOf(group) & GroupInactive)) return;
    RaiseEventStamp();
    s->currentGroup = group;
    ClearTouchedTypes(s);
    s->emptyWhenStale = 0;
    s->immediateOnly = 0;
    const GroupRecords g(group);
    std::uint8_t* r = g.First();
    for (int i = 1; r; ++i) {
        r = g.Next(r);
        if (!r) return;
        if (i >= g.conditions) {
            RunEventActions(r);
            return;
        }
        if (!EvaluateCondition(r)) return;
    }
}

namespace {
// The records and routines of a group's actions, found once for the run of the actions and its repeat
// passes instead of at every call; an action whose routine is not known here goes through the dispatch at
// every call.
class ResolvedActions {
public:
    // Caches records and routines in program order, up to Kept of them; a null routine leaves that
    // action on the dispatch. Complete is true only when every action of the group was cached,
    // which lets RunRepeatedActions use the cache instead of walking the records.
    ResolvedActions(const GroupRecords& records, std::uint8_t* first) {
        std::uint8_t* r = first;
        for (; r && count_ < records.actions && count_ < Kept; r = records.Next(r), ++count_)
            actions_[count_] = {r, ResolvedActionRoutine(r)};
        complete_ = count_ == records.actions;
    }
    // Whether every action of the group is held here.
    bool Complete() const { return complete_; }
    int Count() const { return count_; }
    std::uint8_t* Record(int i) const { return actions_[i].record; }
    // Indices past the cache are never known.
    bool Known(int i) const { return i < count_ && actions_[i].routine; }
    void Run(EventRunState* s, int i, std::uint8_t* r) const {
        s->currentAction = r;
        if (i < count_ && actions_[i].routine)
            actions_[i].routine(r);
        else
            ActionDispatchOf(RecordTypeOf(r))(r);
    }

private:
    static constexpr int Kept = 32;
    struct Action {
        std::uint8_t* record;
        ActionRoutine routine;
    };
    Action actions_[Kept] = {};
    int count_ = 0;
    bool complete_ = false;
};

// The object info whose walk decides the repeat passes, when every action asking for another pass acts on
// it and its routine is known: the passes then step its walk once each and hand the object to the actions
// directly. -1 otherwise.
std::int32_t DrivenEntry(const EventRunState* s, const GroupRecords& records, std::uint8_t* first,
                         const ResolvedActions& routines) {
    std::int32_t entry = -1;
    std::uint8_t* r = first;
    for (int i = 0; r && i < records.actions; ++i, r = records.Next(r)) {
        if (!(r[RecordRunFlags] & RecordRepeat) || (r[RecordRunFlags] & RecordDisabled)) continue;
        const std::uint16_t ref = GetU16(r + RecordResolved);
        // Any flagged action with an uncached routine, a qualifier reference or a second entry
        // cancels driving.
        if (!routines.Known(i) || (ref & QualifierBit) || (entry >= 0 && ref != entry)) return -1;
        entry = ref;
    }
    // With no flagged action, entry stays -1, and the unsigned cast in this check turns it away.
    const bool inTable =
        entry < s->run->objectInfoCount && static_cast<std::size_t>(entry) < s->selections.size();
    return inTable ? entry : -1;
}

// Publishes the pass: the entry, the stamp, the pass number, the next object and whether the walk
// has more. With no driven entry, or no object left, both entry and object are -1.
void DrivePass(EventRunState* s, std::int32_t entry) {
    bool more = false;
    RunObject* o = entry >= 0 ? StepActionWalkQuickly(s, entry, &more) : nullptr;
    s->passEntry = o ? entry : -1;
    s->passStamp = s->actionStamp;
    s->passNumber = s->repeatPass;
    s->passObject = o ? o->handle : -1;
    s->passMore = more;
}

// Runs the actions that asked for another pass, in their order.
void RunRepeatedActions(EventRunState* s, const GroupRecords& records, std::uint8_t* first,
                        const ResolvedActions& routines) {
    // The repeat bit is cleared before the routine runs, so a routine asking for another pass sets
    // it afresh; disabled actions are never rerun.
    const auto runIfAsked = [&](int i, std::uint8_t* r) {
        if (!(r[RecordRunFlags] & RecordRepeat) || (r[RecordRunFlags] & RecordDisabled)) return;
        r[RecordRunFlags] &= static_cast<std::uint8_t>(~RecordRepeat);
        routines.Run(s, i, r);
    };
    if (routines.Complete()) {
        for (int i = 0; i < routines.Count(); ++i)
            runIfAsked(i, routines.Record(i));
        return;
    }
    std::uint8_t* r = first;
    for (int i = 0; r && i < records.actions; ++i, r = records.Next(r))
        runIfAsked(i, r);
}
} // namespace

// Runs a group's actions once, then runs repeat passes for as long as an action sets
// repeatRequest. The swap scratch is reserved before the flow check, so it is taken even when flow
// refuses.
void RunEventActions(std::uint8_t* first) {
    EventRunState* s = State();
    if (!s || !first || !s->currentGroup) return;
    std::uint8_t* g = s->currentGroup;
    if (FlagsOf(g) & GroupHasSwap) ReserveSnapshots(s);
    if (!FlowAllowsActions(s, g)) return;
    const GroupRecords records(g);
    {
        ActionRunScope scope(s);
        std::uint8_t* r = first;
        for (int i = 0; r && i < records.actions; ++i, r = records.Next(r)) {
            // Passes over disabled actions and those marked to skip at the start of the frame.
            if (r[RecordRunFlags] & (RecordDisabled | RecordSkippedStart)) continue;
            // Clears any repeat request left from an earlier run, so only this run's requests
            // count.
            r[RecordRunFlags] &= static_cast<std::uint8_t>(~RecordRepeat);
            s->currentAction = r;
            ActionDispatchOf(RecordTypeOf(r))(r);
        }
        // Repeat passes, one for each further object: the records and routines are found once for all
        // of them.
        if (s->repeatRequest) {
            const ResolvedActions routines(records, first);
            const std::int32_t driven = DrivenEntry(s, records, first, routines);
            // Each pass clears the request first; the loop ends when no action asks again.
            while (s->repeatRequest) {
                s->repeatRequest = 0;
                ++s->repeatPass;
                DrivePass(s, driven);
                RunRepeatedActions(s, records, first, routines);
            }
            // The published pass entry is cleared so that later runs do not see a stale driven
            // walk.
            s->passEntry = -1;
        }
        s->actionPending = 0;
    }
    // The after-actions hook runs once, after the outer action state is restored. It is taken and
    // cleared before the call, so a hook set during the call waits for the next run.
    if (void (*after)() = std::exchange(s->afterActions, nullptr)) after();
}

// Selects just the raising object under a fresh stamp and runs only the stop and bounce actions
// that name its object info; flow flags, disabled bits and repeat passes are not consulted.
void RunImmediateActions(std::uint8_t* first, RunObject* object) {
    EventRunState* s = State();
    if (!s || !first || !object || !s->currentGroup) return;
    RaiseEventStamp();
    AddObjectToSelection(object);
    const GroupRecords records(s->currentGroup);
    ActionRunScope scope(s);
    std::uint8_t* r = first;
    for (int i = 0; r && i < records.actions; ++i, r = records.Next(r)) {
        const std::int16_t n = RecordNumberOf(r);
        if ((n == ActionStop || n == ActionBounce) && ActionNamesObject(s, r, object))
            ActionDispatchOf(RecordTypeOf(r))(r);
    }
}

void TriggerSystemCondition(std::int32_t code) {
    RunList(EventCodeType(code), EventCodeNumber(code), true);
}

// Unlike TriggerSystemCondition, this clears the event's object info and other object and records
// the code before running the list; the object argument is not used.
void RaiseSystemConditionWithCode(RunObject*, std::int32_t code) {
    EventRunState* s = State();
    if (!s) return;
    s->eventObjectInfo = 0;
    s->eventCode = code;
    s->otherObject = -1;
    RunList(EventCodeType(code), EventCodeNumber(code), true);
}

// Runs the list of the object's own entry for the code's condition number and hands the object to
// the head condition of each group; an object with no entry in the table raises nothing.
void TriggerObjectCondition(RunObject* object, std::int32_t code) {
    EventRunState* s = State();
    if (!s || !object || !s->events) return;
    s->eventCode = code;
    const std::int32_t entry = EntryIndexOf(s, object);
    if (entry < 0) return;
    const std::int32_t* list = ObjectConditionList(*s->events, entry, EventCodeNumber(code));
    if (list && *list != -1) HandleTriggeredEvents(list, object, true);
}

void RunTimeBasedEvents() {
    EventRunState* s = State();
    if (!s || !Prepared(s)) return;
    // While a fade-in is pending, only the start-of-frame events run, once, with startRanEarly
    // noted; timers wait.
    if (s->run->runFlags & RunFadeInPending) {
        if (!s->startOfFrameDone) {
            s->startOfFrameDone = true;
            s->startRanEarly = 1;
            RunList(TypeStoryboard, ConditionStartOfFrame, false);
        }
        return;
    }
    // Once the fade is over, the order is: timer-reached events, then the start of frame if it has
    // not run yet, then the timer comparisons.
    RunList(TypeTimer, ConditionTimerReached, true);
    if (!s->startOfFrameDone) {
        s->startOfFrameDone = true;
        if (const std::int32_t* list = SystemList(TypeStoryboard, ConditionStartOfFrame)) {
            // After a fade-in the start of the frame runs again for the actions that found no object before.
            if (s->startRanEarly)
                ForEachActionOfGroups(s, list, [](std::uint8_t* a) {
                    // An action that found its objects in the early run is marked to skip; only
                    // those flagged RecordNoObjectFound run again.
                    if (!(a[RecordRunFlags] & RecordNoObjectFound)) a[RecordRunFlags] |= RecordSkippedStart;
                });
            HandleTriggeredEvents(list, nullptr, false);
            // Afterwards the skip mark is cleared on every action of the listed groups.
            ForEachActionOfGroups(s, list, [](std::uint8_t* a) {
                a[RecordRunFlags] &= static_cast<std::uint8_t>(~RecordSkippedStart);
            });
        }
        s->startRanEarly = 0;
    }
    RunList(TypeTimer, ConditionTimerLess, false);
    RunList(TypeTimer, ConditionTimerGreater, false);
}

void FireScheduledTimers() {
    EventRunState* s = State();
    if (!s || s->timedEvents.empty()) return;
    // Due times are compared with the raw frame clock.
    const auto now = static_cast<std::uint32_t>(s->run->frameClock);
    // Events raised here may start timers, which the list takes at its end: entries are found by position.
    for (std::size_t i = 0; i < s->timedEvents.size(); ++i) {
        if (s->timedEvents[i].done || now < s->timedEvents[i].due) continue;
        const std::u16string name = s->timedEvents[i].name;
        // A one-shot timer is marked done before its event runs, and it raises index 0.
        if (!s->timedEvents[i].repeating) {
            s->timedEvents[i].done = true;
            RaiseTimedEvent(s, name, 0);
            continue;
        }
        // A repeating timer with no next time fires first at the current clock.
        if (s->timedEvents[i].next == 0) s->timedEvents[i].next = now;
        // The entry is fetched again on each firing because the raised event may append timers and
        // move the vector. Example: with interval 100, next 1000, clock 1350 and count enough
        // left, it fires at 1000, 1100, 1200 and 1300 and leaves next at 1400.
        for (std::int32_t fired = 0; fired < MaxTimerFiringsPerLoop; ++fired) {
            TimedEvent& t = s->timedEvents[i];
            if (t.done || now < t.next) break;
            // Firing indices run from runIndex upward; only a remaining count of 1 before the
            // decrement ends the timer by count.
            const std::int32_t index = t.runIndex++;
            // A timer that would fire again at once fires once and ends.
            if (--t.remaining == 0 || t.interval <= 0)
                t.done = true;
            else
                t.next += static_cast<std::uint32_t>(t.interval);
            RaiseTimedEvent(s, name, index);
        }
    }
    // Done timers are removed only after the scan, so positions stay valid during it.
    std::erase_if(s->timedEvents, [](const TimedEvent& t) { return t.done; });
}

void RunEveryLoopEvents() {
    EventRunState* s = State();
    if (!s || !Prepared(s) || (s->run->runFlags & RunFadeInPending)) return;
    const std::vector<std::int32_t>& list = s->events->everyLoopList;
    // The list always ends with -1, so a size above 1 means at least one pair.
    if (list.size() > 1) HandleTriggeredEvents(list.data(), nullptr, false);
}

// The handle and creation number let the flush tell whether the object still exists. Events pushed
// outside a flush get generation 1, and those pushed while generation g is flushed get g + 1. A
// failed allocation drops the event.
void PushEvent(PushedRoutine routine, std::int32_t code, std::int32_t parameter, RunObject* object,
               std::int16_t value) {
    EventRunState* s = State();
    if (!s || !routine) return;
    try {
        s->pushed.push_back({routine, code, parameter, object, object ? object->handle : std::int16_t{-1},
                             object ? object->creationNumber : std::uint16_t{0}, value,
                             s->flushGeneration + 1});
    } catch (const std::bad_alloc&) {
    }
}

bool HasPushedEvents() {
    EventRunState* s = State();
    return s && !s->pushed.empty();
}

// Drains the queue in push order, including events pushed by the routines it calls, which join the
// queue's end. Events with code 0 or past MaxPushChain generations are dropped.
void FlushPushedEvents() {
    EventRunState* s = State();
    if (!s) return;
    const std::int32_t savedGeneration = s->flushGeneration;
    while (!s->pushed.empty()) {
        // The event is copied before popping because pop destroys the front element.
        const PushedEvent e = s->pushed.front();
        s->pushed.pop_front();
        if (e.code == 0 || e.generation > MaxPushChain) continue;
        // An object destroyed since the push is not handed on.
        if (e.object &&
            (ObjectOfHandle(e.handle) != e.object || e.object->creationNumber != e.creationNumber))
            continue;
        s->eventParameter1 = e.parameter;
        s->eventObjectInfo = e.value;
        // Routines see the parameter and value of their own event, and any pushes they make get
        // the next generation.
        s->flushGeneration = e.generation;
        e.routine(e.object, e.code);
    }
    // The outer generation is restored for pushes made after the flush.
    s->flushGeneration = savedGeneration;
}

// Takes one 16-bit linear congruential step: the seed becomes seed * 31415 + 1 modulo 65536. The
// result is n's low 16 bits times the seed, shifted right by 16, so it lies in [0, n) for n from 1
// to 65535. Example: seed 2 becomes 62831, and n = 10 gives 628310 >> 16 = 9. With no run state
// the result is 0.
std::int32_t RandomBelow(std::int32_t n) {
    FrameRunState* run = CurrentRunState();
    if (!run) return 0;
    run->randomSeed = static_cast<std::uint16_t>(run->randomSeed * 31415u + 1u);
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(n)) * run->randomSeed) >> 16);
}

} // namespace vtrrt
