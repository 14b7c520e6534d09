/*
 * Tracks, for each object info of the run, which of its objects an event's conditions have
 * selected, and hands those objects to conditions, actions and expressions. A selection is current
 * only while its stamp equals the event stamp; raising the stamp makes every selection stale at
 * once, and a stale one reads as all instances, or as none when emptyWhenStale is set. Conditions
 * walk a selection through a cursor kept in the run state, dropping objects as gaps that are
 * closed at the walk's end. Actions walk through an ActionWalk per entry or per qualifier, stamped
 * by action and repeat pass, so each pass returns one object and says whether more remain. A
 * reference names either one object info or, with the qualifier bit, a list of member pairs.
 */
#include "events/selection.h"

#include "core/frame_run_state.h"
#include "events/event_preparation.h"
#include "events/event_state.h"
#include "plugin/run_object.h"
#include "startup/event_program.h"

#include <algorithm>
#include <array>

namespace vtrrt {

using namespace vtrformat;

namespace {

// A partner list holds up to 127 keys plus a zero terminator; once 127 are stored, no further key
// is recorded or reported new.
constexpr std::size_t CollisionListEntries = 128;
constexpr std::size_t CollisionListFull = 127;

// A one-member list standing for a single object info, so that one walk serves both.
struct MemberList {
    // For one object info: its handle, its index, then a negative pair that ends the list.
    std::array<std::int16_t, 4> single{};
    // Points at single or at a qualifier's members; when it points at single, it is valid only
    // while this MemberList lives.
    const std::int16_t* members = nullptr;
};

// Selections index the run state's object-info list: without one there is nothing to select.
EventRunState* StateWithObjectInfos() {
    EventRunState* s = State();
    return s && s->run->objectInfos ? s : nullptr;
}

// Bounded by both the object-info count and the selection table, so neither array is read past its
// end.
bool ValidIndex(const EventRunState* s, std::int32_t index) {
    return index >= 0 && index < s->run->objectInfoCount &&
           static_cast<std::size_t>(index) < s->selections.size();
}

ObjectInfoRunEntry& Entry(EventRunState* s, std::int32_t index) {
    return s->run->objectInfos[index];
}

bool IsCurrent(const EventRunState* s, std::int32_t index) {
    return s->selections[static_cast<std::size_t>(index)].stamp == s->eventStamp;
}

RunObject* FirstInstance(EventRunState* s, std::int32_t index) {
    return ObjectOfHandle(Entry(s, index).firstInstance);
}

std::int32_t IndexOfObject(EventRunState* s, const RunObject* o) {
    // The index is the offset of the object's entry pointer in the object-info array; one outside
    // the table gives -1.
    if (!o->objectInfoEntry) return -1;
    const std::ptrdiff_t i = o->objectInfoEntry - s->run->objectInfos;
    return ValidIndex(s, static_cast<std::int32_t>(i)) ? static_cast<std::int32_t>(i) : -1;
}

// Members of a reference: a qualifier's list, or the object info alone; false when it names nothing.
bool MembersOf(EventRunState* s, std::uint16_t ref, MemberList& list) {
    if (ref == NoObjectInfo) return false;
    // A qualifier needs the event data to find its member list; a plain reference must be a valid
    // index.
    if (ref & QualifierBit) {
        if (!s->events) return false;
        list.members = QualifierMembers(*s->events, ref);
        return list.members != nullptr;
    }
    if (!ValidIndex(s, ref)) return false;
    // For ref 5 the list is {handle of entry 5, 5, -1, -1}: one pair, then the terminator.
    list.single = {Entry(s, ref).handle, static_cast<std::int16_t>(ref), -1, -1};
    list.members = list.single.data();
    return true;
}

// Member pairs end with a negative handle; an index outside the table is passed over.
template <typename F> void ForEachMember(EventRunState* s, const std::int16_t* m, F&& f) {
    // Each member is a (handle, index) pair. The index half is read unsigned, so a negative one
    // becomes a large index that ValidIndex rejects. The callback returns false to stop.
    for (; m && m[0] >= 0; m += 2) {
        const std::int32_t index = static_cast<std::uint16_t>(m[1]);
        if (ValidIndex(s, index) && !f(index, m)) return;
    }
}

// Whether the object belongs to the object info, or to a member of the qualifier, of a reference.
bool ReferenceHolds(EventRunState* s, std::uint16_t ref, const RunObject* o) {
    MemberList list;
    const std::int32_t index = IndexOfObject(s, o);
    if (index < 0 || !MembersOf(s, ref, list)) return false;
    bool found = false;
    ForEachMember(s, list.members, [&](std::int32_t member, const std::int16_t*) {
        found = member == index;
        return !found;
    });
    return found;
}

// Instance chains are bounded by the number of slots, so that a damaged link cannot loop forever.
template <typename F> void ForEachInChain(EventRunState* s, RunObject* o, F&& f) {
    // The next handle is read before f runs, so whatever f does to o's link does not change the
    // walk.
    for (std::int32_t guard = 0; o && guard < s->run->maxObjects; ++guard) {
        RunObject* next = ObjectOfHandle(o->nextInstance);
        if (!f(o)) return;
        o = next;
    }
}

SelectionEntry& Selection(EventRunState* s, std::int32_t index) {
    return s->selections[static_cast<std::size_t>(index)];
}

// The entry's instances in chain order, made again only after the chain has changed.
const std::vector<std::int16_t>& Instances(EventRunState* s, std::int32_t index) {
    SelectionEntry& sel = Selection(s, index);
    const ObjectInfoRunEntry& e = Entry(s, index);
    // The cache holds while the entry's change counter, chain head and instance count all match;
    // any mismatch rebuilds it from the chain.
    if (sel.chainKnown && sel.chainAt == e.instanceChanges && sel.chainHead == e.firstInstance &&
        static_cast<std::int32_t>(sel.instances.size()) == e.instanceCount)
        return sel.instances;
    sel.instances.clear();
    ForEachInChain(s, FirstInstance(s, index), [&](RunObject* o) {
        sel.instances.push_back(o->handle);
        return true;
    });
    sel.chainKnown = true;
    sel.chainAt = e.instanceChanges;
    sel.chainHead = e.firstInstance;
    return sel.instances;
}

// Closes the gaps a condition walk left in a selection.
void CloseGaps(SelectionEntry& sel) {
    if (!sel.gaps) return;
    // Dropped handles are marked in place during a walk so positions stay stable; erasing them
    // here shifts later handles down.
    std::erase(sel.objects, DroppedObject);
    sel.gaps = false;
}

// The first selected object at or after a position, and its position; null past the end.
RunObject* SelectedFrom(const SelectionEntry& sel, std::int32_t& at) {
    // at is advanced in place, so the caller learns where the object was found; handles with no
    // live object are passed over, as are dropped ones.
    for (; at >= 0 && static_cast<std::size_t>(at) < sel.objects.size(); ++at)
        if (sel.objects[static_cast<std::size_t>(at)] != DroppedObject)
            if (RunObject* o = ObjectOfHandle(sel.objects[static_cast<std::size_t>(at)])) return o;
    return nullptr;
}

RunObject* Head(EventRunState* s, std::int32_t index) {
    std::int32_t at = 0;
    return SelectedFrom(Selection(s, index), at);
}

// The selection's objects in order, dropped ones passed over.
template <typename F> void ForEachSelected(const SelectionEntry& sel, F&& f) {
    for (const std::int16_t h : sel.objects)
        if (h != DroppedObject)
            if (RunObject* o = ObjectOfHandle(h); o && !f(o)) return;
}

void Empty(EventRunState* s, std::int32_t index) {
    SelectionEntry& sel = Selection(s, index);
    // Stamping makes the emptied selection current, so it is no longer read as all instances.
    sel.stamp = s->eventStamp;
    sel.objects.clear();
    sel.gaps = false;
    sel.count = 0;
}

// A stale selection becomes current: empty under empty-when-stale, else every instance.
void ResetStale(EventRunState* s, std::int32_t index) {
    if (IsCurrent(s, index)) return;
    Empty(s, index);
    if (s->emptyWhenStale) return;
    SelectionEntry& sel = Selection(s, index);
    // Otherwise the selection starts as a copy of the cached instance list, all of it counted.
    sel.objects = Instances(s, index);
    sel.count = static_cast<std::int32_t>(sel.objects.size());
}

RunObject* StartEntryWalk(EventRunState* s, std::int32_t index) {
    s->cursorEntry = index;
    s->cursorIndex = 0;
    s->cursorDropped = false;
    // SelectedFrom advances cursorIndex to the first object's position.
    s->cursorObject = SelectedFrom(Selection(s, index), s->cursorIndex);
    return s->cursorObject;
}

// Moves the cursor to the next object of its entry; null at the entry's end, where the gaps the walk left
// are closed.
RunObject* StepCursor(EventRunState* s) {
    if (!s->cursorObject || !ValidIndex(s, s->cursorEntry)) return nullptr;
    SelectionEntry& sel = Selection(s, s->cursorEntry);
    ++s->cursorIndex;
    s->cursorDropped = false;
    s->cursorObject = SelectedFrom(sel, s->cursorIndex);
    // Gaps are closed only once the walk has passed the last object, so cursorIndex stays valid
    // until then.
    if (!s->cursorObject) CloseGaps(sel);
    return s->cursorObject;
}

bool HasCurrentSelection(EventRunState* s, std::int32_t index) {
    return IsCurrent(s, index) && Head(s, index);
}

void TouchType(EventRunState* s, std::int16_t type) {
    if (type < 0) return;
    // Four 32-bit words: bits 5-6 of the type choose the word, bits 0-4 the bit. Type 130 lands on
    // word 0, bit 2, the same as type 2.
    s->touchedTypes[(type & 127) >> 5] |= 1u << (type & 31);
}

bool TypeConcerned(const ObjectInfoRunEntry& e, std::int16_t type, std::int16_t all) {
    // A type equal to all matches every entry; callers pass -1 or 0 as all.
    return type == all || e.objectType == type;
}

// --- action walks over a member list ---

struct WalkPosition {
    const std::int16_t* member = nullptr;
    std::int32_t index = -1; // in the member's selection or instances
    RunObject* object = nullptr;
};

// The first object of a member from a position: among its current selection, or its instances.
RunObject* MemberObjectFrom(EventRunState* s, std::int32_t entry, bool selected, std::int32_t& at) {
    // With selected, a member without a current, non-empty selection yields nothing; otherwise its
    // cached instances are scanned from at, skipping handles with no object.
    if (selected) return HasCurrentSelection(s, entry) ? SelectedFrom(Selection(s, entry), at) : nullptr;
    const std::vector<std::int16_t>& instances = Instances(s, entry);
    for (; at >= 0 && static_cast<std::size_t>(at) < instances.size(); ++at)
        if (RunObject* o = ObjectOfHandle(instances[static_cast<std::size_t>(at)])) return o;
    return nullptr;
}

WalkPosition FirstFrom(EventRunState* s, const std::int16_t* m, bool selected) {
    WalkPosition p;
    // Returns the first member, from m on, that has an object from position 0, or a default
    // position with a null object when none has.
    ForEachMember(s, m, [&](std::int32_t index, const std::int16_t* at) {
        std::int32_t position = 0;
        if (RunObject* o = MemberObjectFrom(s, index, selected, position)) {
            p = {at, position, o};
            return false;
        }
        return true;
    });
    return p;
}

// Tries the next position in the same member, then the first object of any later member.
WalkPosition Successor(EventRunState* s, WalkPosition at, bool selected) {
    const std::int32_t entry = static_cast<std::uint16_t>(at.member[1]);
    if (ValidIndex(s, entry)) {
        std::int32_t position = at.index + 1;
        if (RunObject* n = MemberObjectFrom(s, entry, selected, position)) return {at.member, position, n};
    }
    return FirstFrom(s, at.member + 2, selected);
}

const std::int16_t* MemberAt(const std::int16_t* members, std::int32_t position) {
    // Members are pairs, so member n starts 2n entries in.
    return members + 2 * position;
}

// Where the walk's next object lies now: at the position it was found at, or, when its member's sequence
// changed since, wherever it lies in it; -1 when it has left it.
std::int32_t PositionOfNext(EventRunState* s, const ActionWalk& w, const std::int16_t* member,
                            bool selected) {
    const std::int32_t entry = static_cast<std::uint16_t>(member[1]);
    if (!ValidIndex(s, entry)) return -1;
    const std::vector<std::int16_t>& seq = selected ? Selection(s, entry).objects : Instances(s, entry);
    const auto at = static_cast<std::size_t>(w.nextIndex);
    // The stored index is tried first. Otherwise a linear search finds the handle again: after an
    // earlier object leaves the sequence, a next saved at 3 is found at 2.
    if (w.nextIndex >= 0 && at < seq.size() && seq[at] == w.next) return w.nextIndex;
    const auto found = std::find(seq.begin(), seq.end(), static_cast<std::int16_t>(w.next));
    return found == seq.end() ? -1 : static_cast<std::int32_t>(found - seq.begin());
}

void TakeNext(ActionWalk& w, std::int32_t& nextMember, const std::int16_t* members, const WalkPosition& n) {
    w.next = n.object ? n.object->handle : -1;
    w.nextIndex = n.index;
    // The member is stored as a pair index; with no next object it becomes 0 and next becomes -1.
    nextMember = n.member ? static_cast<std::int32_t>((n.member - members) / 2) : 0;
}

// A repeat of the same pass returns the same object. A new pass of the same action advances to the
// saved next object. A new action starts over, preferring selected objects and falling back to
// instances. more says whether another pass should follow.
RunObject* WalkActionObject(EventRunState* s, ActionWalk& w, std::int32_t& nextMember,
                            const std::int16_t* members, bool* more) {
    *more = false;
    // Same action and same pass: the object is already chosen, so every call within one pass
    // agrees.
    if (w.actionStamp == s->actionStamp && w.repeatPass == s->repeatPass) {
        *more = w.more != 0;
        return ObjectOfHandle(w.current);
    }
    if (w.actionStamp == s->actionStamp) {
        w.repeatPass = s->repeatPass;
        if (w.step == WalkStep::None) {
            *more = w.more != 0;
            return nullptr;
        }
        if (w.step == WalkStep::SameObject) {
            *more = w.more != 0;
            return ObjectOfHandle(w.current);
        }
        // The saved next object must still exist and still lie in its member's sequence; otherwise
        // the walk ends with no object.
        const bool selected = w.step == WalkStep::NextSelected;
        RunObject* o = ObjectOfHandle(w.next);
        const std::int16_t* member = MemberAt(members, nextMember);
        const std::int32_t position = o ? PositionOfNext(s, w, member, selected) : -1;
        if (!o || position < 0) {
            w.step = WalkStep::None;
            w.current = -1;
            w.more = 0;
            return nullptr;
        }
        w.current = o->handle;
        WalkPosition n = Successor(s, {member, position, o}, selected);
        // Past the last member, next wraps to the first object and more is cleared, so this pass
        // is the last.
        if (!n.object) {
            n = FirstFrom(s, members, selected);
            w.more = 0;
        }
        TakeNext(w, nextMember, members, n);
        *more = w.more != 0;
        return o;
    }
    w.actionStamp = s->actionStamp;
    w.repeatPass = s->repeatPass;
    bool anyCurrent = false;
    // Stops at the first member whose selection is current.
    ForEachMember(s, members, [&](std::int32_t index, const std::int16_t*) {
        anyCurrent = anyCurrent || IsCurrent(s, index);
        return !anyCurrent;
    });
    bool selected = true;
    WalkPosition first = FirstFrom(s, members, true);
    if (!first.object) {
        selected = false;
        // With no selected object, instances are used, unless some member's selection is current
        // but empty and emptyMeansNone is set; then the action gets no object.
        first = (anyCurrent && s->emptyMeansNone) ? WalkPosition{} : FirstFrom(s, members, false);
    }
    if (!first.object) {
        w.step = WalkStep::None;
        w.current = -1;
        w.more = 0;
        return nullptr;
    }
    w.current = first.object->handle;
    const WalkPosition n = Successor(s, first, selected);
    // A second object means further passes, and step records whether they come from the selection
    // or the instances. A lone object becomes SameObject with no more.
    if (n.object) {
        w.step = selected ? WalkStep::NextSelected : WalkStep::NextInstance;
        TakeNext(w, nextMember, members, n);
        w.more = 1;
    } else {
        w.step = WalkStep::SameObject;
        w.more = 0;
    }
    *more = w.more != 0;
    return first.object;
}

// The next pass of an action walk over one object info's selection or instances, when its next object is
// still where the walk found it; null otherwise, the walk left as it was for the full step.
RunObject* StepEntryWalk(EventRunState* s, std::int32_t entry, ActionWalk& w, bool* more) {
    // Only walks that advance object by object can take this shortcut; None and SameObject return
    // null here and are left to WalkActionObject.
    if (w.step != WalkStep::NextSelected && w.step != WalkStep::NextInstance) return nullptr;
    const bool selected = w.step == WalkStep::NextSelected;
    // A selection walk whose selection has since gone stale cannot be stepped here.
    if (selected && !IsCurrent(s, entry)) return nullptr;
    const std::vector<std::int16_t>& seq = selected ? Selection(s, entry).objects : Instances(s, entry);
    const auto at = static_cast<std::size_t>(w.nextIndex);
    if (w.nextIndex < 0 || at >= seq.size() || seq[at] != w.next) return nullptr;
    // The object list read once for the step, not once for each handle.
    const ObjectListEntry* slots = s->run->objects;
    const std::int32_t slotCount = s->run->maxObjects;
    auto objectOf = [&](std::int32_t h) {
        return slots && h >= 0 && h < slotCount ? slots[h].object : nullptr;
    };
    RunObject* o = objectOf(w.next);
    if (!o) return nullptr;
    w.repeatPass = s->repeatPass;
    w.current = w.next;
    auto take = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            if (objectOf(seq[k])) {
                w.next = seq[k];
                w.nextIndex = static_cast<std::int32_t>(k);
                return true;
            }
        return false;
    };
    // If next was the last of three objects (index 2), take(3, 3) finds nothing, so next wraps to
    // the first live object and more is cleared.
    if (!take(at + 1, seq.size())) {
        // Past the last object the walk starts over at the first, and asks for no more.
        w.more = 0;
        if (!take(0, seq.size())) w.next = w.nextIndex = -1;
    }
    *more = w.more != 0;
    return o;
}

// Read-only: the selected objects of a current entry, the instances of a stale one (none under
// empty-when-stale), disappearing ones left out.
template <typename F> bool ForEachVisible(EventRunState* s, std::int32_t index, F&& f) {
    bool go = true;
    const bool current = IsCurrent(s, index);
    // A stale entry under emptyWhenStale counts as empty; returning true lets a member walk go on
    // to the next member.
    if (!current && s->emptyWhenStale) return true;
    auto visit = [&](RunObject* o) {
        if (o->runFlags & ObjectDisappearing) return true;
        go = f(o);
        return go;
    };
    if (current) {
        ForEachSelected(Selection(s, index), visit);
    } else {
        for (const std::int16_t h : Instances(s, index))
            if (RunObject* o = ObjectOfHandle(h); o && !visit(o)) break;
    }
    return go;
}

// Half-open: the right and bottom edges are outside. Only the object's x, y point is tested, not
// its box.
bool InZone(const RunObject* o, const win32::RECT& zone) {
    return o->x >= zone.left && o->x < zone.right && o->y >= zone.top && o->y < zone.bottom;
}

// Keeps in the entry's selection the objects that pass; a stale selection is rebuilt from the instances
// that pass. Disappearing objects are passed over. Returns how many passed.
template <typename Test> std::int32_t KeepPassing(EventRunState* s, std::int32_t index, Test&& test) {
    std::int32_t passed = 0;
    SelectionEntry& sel = Selection(s, index);
    if (IsCurrent(s, index)) {
        // Gaps are closed first so that the in-place compaction sees only real handles.
        CloseGaps(sel);
        std::size_t kept = 0;
        for (const std::int16_t h : sel.objects) {
            RunObject* o = ObjectOfHandle(h);
            // Disappearing objects stay selected but do not count as passing; a handle with no
            // object is left out of the array.
            if (o && ((o->runFlags & ObjectDisappearing) || test(o))) {
                if (!(o->runFlags & ObjectDisappearing)) ++passed;
                sel.objects[kept++] = h;
            } else if (o) {
                --sel.count;
            }
        }
        sel.objects.resize(kept);
        return passed;
    }
    // A stale entry is emptied and stamped current, then filled with the instances that pass;
    // under emptyWhenStale it stays empty.
    Empty(s, index);
    if (s->emptyWhenStale) return 0;
    for (const std::int16_t h : Instances(s, index)) {
        RunObject* o = ObjectOfHandle(h);
        if (o && !(o->runFlags & ObjectDisappearing) && test(o)) {
            sel.objects.push_back(h);
            ++passed;
        }
    }
    sel.count = passed;
    return passed;
}

} // namespace

bool ObjectBelongsTo(std::uint16_t ref, const RunObject* object) {
    EventRunState* s = StateWithObjectInfos();
    return s && object && ReferenceHolds(s, ref, object);
}

std::int32_t ObjectInfoIndexOf(const RunObject* object) {
    EventRunState* s = StateWithObjectInfos();
    return s && object ? IndexOfObject(s, object) : -1;
}

// Valid member indexes in list order; an unknown reference gives an empty vector.
std::vector<std::int16_t> MemberIndexesOf(std::uint16_t ref) {
    std::vector<std::int16_t> out;
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    if (!s || !MembersOf(s, ref, list)) return out;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        out.push_back(static_cast<std::int16_t>(index));
        return true;
    });
    return out;
}

std::int32_t InstanceCountOf(std::uint16_t ref) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    std::int32_t count = 0;
    if (!s || !MembersOf(s, ref, list)) return 0;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        // Counts every instance, selected or not.
        count += Entry(s, index).instanceCount;
        return true;
    });
    return count;
}

void RaiseEventStamp() {
    if (EventRunState* s = CurrentEventState()) ++s->eventStamp;
}

void ResetSelectionWords() {
    EventRunState* s = CurrentEventState();
    if (!s) return;
    // Raising the stamp makes every selection stale at once; cursor and type-walk state is cleared
    // so that no walk resumes across events.
    ++s->eventStamp;
    s->emptyWhenStale = 0;
    s->emptyMeansNone = 0;
    s->cursorObject = nullptr;
    s->cursorIndex = -1;
    s->cursorDropped = false;
    s->cursorEntry = -1;
    s->cursorMember = nullptr;
    s->typeWalkEntry = -1;
    s->typeWalkType = -1;
}

const std::vector<std::int16_t>& InstancesOf(std::int32_t index) {
    // A shared empty list covers a missing state or an invalid index, so a reference can still be
    // returned.
    static const std::vector<std::int16_t> none;
    EventRunState* s = StateWithObjectInfos();
    return s && ValidIndex(s, index) ? Instances(s, index) : none;
}

std::int32_t SelectedCount(std::uint16_t ref) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    if (!s || !MembersOf(s, ref, list)) return 0;
    std::int32_t count = 0;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        // Stale members add nothing here.
        if (IsCurrent(s, index)) count += Selection(s, index).count;
        return true;
    });
    return count;
}

RunObject* FirstConditionObject(std::uint16_t ref, std::int32_t* count) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    if (count) *count = 0;
    if (!s || !MembersOf(s, ref, list)) return nullptr;
    s->cursorObject = nullptr;
    // cursorMember is set only for qualifiers, so NextConditionObject moves on to later members
    // only then.
    s->cursorMember = (ref & QualifierBit) ? list.members : nullptr;
    std::int32_t total = 0;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        // Each member is made current and compacted first, so the total is exact and the cursor
        // walks dense arrays. Members holding 3 and 0 objects give a count of 3, and the walk
        // starts in the first.
        ResetStale(s, index);
        CloseGaps(Selection(s, index));
        total += Selection(s, index).count;
        return true;
    });
    if (count) *count = total;
    RunObject* first = nullptr;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t* at) {
        if (!Head(s, index)) return true;
        // Records the member where the walk starts so that NextConditionObject resumes after it.
        if (s->cursorMember) s->cursorMember = at;
        first = StartEntryWalk(s, index);
        return false;
    });
    return first;
}

RunObject* NextConditionObject() {
    EventRunState* s = StateWithObjectInfos();
    if (!s) return nullptr;
    if (RunObject* o = StepCursor(s)) return o;
    if (!s->cursorMember) return nullptr;
    RunObject* next = nullptr;
    // Resumes with the member after the one just finished; members with nothing selected are
    // skipped.
    ForEachMember(s, s->cursorMember + 2, [&](std::int32_t index, const std::int16_t* at) {
        if (!Head(s, index)) return true;
        s->cursorMember = at;
        next = StartEntryWalk(s, index);
        return false;
    });
    return next;
}

void DropConditionObject() {
    EventRunState* s = StateWithObjectInfos();
    // At most one drop per cursor position, since each step clears cursorDropped. The slot is
    // marked, not erased, so cursorIndex stays valid.
    if (!s || !s->cursorObject || s->cursorDropped || !ValidIndex(s, s->cursorEntry)) return;
    SelectionEntry& sel = Selection(s, s->cursorEntry);
    const auto at = static_cast<std::size_t>(s->cursorIndex);
    if (s->cursorIndex < 0 || at >= sel.objects.size()) return;
    sel.objects[at] = DroppedObject;
    sel.gaps = true;
    --sel.count;
    s->cursorDropped = true;
}

// With negated, objects that keep rejects are the ones kept. Returns whether any object was kept.
bool FilterSelection(std::uint16_t ref, bool negated, bool (*keep)(RunObject*, void*), void* user) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    if (!s || !MembersOf(s, ref, list)) return false;
    // Every member's selection in one pass over its array; what the routine asks about the selections
    // meanwhile sees the objects dropped so far as gaps.
    s->cursorObject = nullptr;
    bool any = false;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        ResetStale(s, index);
        return true;
    });
    const ObjectListEntry* slots = s->run->objects;
    const std::int32_t slotCount = s->run->maxObjects;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        SelectionEntry& sel = Selection(s, index);
        std::int16_t* handles = sel.objects.data();
        const std::size_t n = sel.objects.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int16_t h = handles[i];
            // Handles are resolved straight from the object list read once above.
            RunObject* o = h >= 0 && h < slotCount ? slots[h].object : nullptr;
            if (!o) continue;
            if (keep(o, user) != negated) {
                any = true;
                continue;
            }
            handles[i] = DroppedObject;
            sel.gaps = true;
            --sel.count;
        }
        // Each member is compacted after its own pass; count was already lowered for each drop.
        CloseGaps(sel);
        return true;
    });
    return any;
}

RunObject* SelectObjectByFixedValue(std::uint16_t ref, std::int32_t* count, std::uint32_t fixedValue) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    if (count) *count = 0;
    if (!s || !MembersOf(s, ref, list)) return nullptr;
    // The low 16 bits are the handle, and the whole value must equal the object's creation number
    // shifted up 16 with its handle below, so a slot reused by a later object is refused. Creation
    // 3 and handle 7 give 0x00030007.
    const std::int32_t handle = static_cast<std::int32_t>(fixedValue & 0xFFFF);
    RunObject* candidate = s->emptyWhenStale ? nullptr : ObjectOfHandle(handle);
    if (candidate && ((static_cast<std::uint32_t>(candidate->creationNumber) << 16) |
                      static_cast<std::uint16_t>(candidate->handle)) != fixedValue)
        candidate = nullptr;
    bool taken = false;
    std::int32_t total = 0;
    RunObject* first = nullptr;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        // Only stale members are replaced: each is emptied, and the candidate is added if it
        // belongs to that entry and was not taken yet. Current selections keep their objects and
        // are still counted.
        if (!IsCurrent(s, index)) {
            Empty(s, index);
            ObjectInfoRunEntry& e = Entry(s, index);
            if (!taken && candidate && e.instanceCount > 0 && candidate->objectInfoEntry == &e) {
                Selection(s, index).objects.push_back(candidate->handle);
                Selection(s, index).count = 1;
                taken = true;
            }
        }
        total += Selection(s, index).count;
        if (!first) first = Head(s, index);
        return true;
    });
    if (count) *count = total;
    return first;
}

void AddObjectToSelection(RunObject* o) {
    EventRunState* s = StateWithObjectInfos();
    if (!s || !o) return;
    const std::int32_t index = IndexOfObject(s, o);
    if (index < 0) return;
    SelectionEntry& sel = Selection(s, index);
    if (!IsCurrent(s, index)) {
        Empty(s, index);
        sel.objects.push_back(o->handle);
        sel.count = 1;
        return;
    }
    // Adding an object that is already in a current selection changes nothing.
    if (std::find(sel.objects.begin(), sel.objects.end(), o->handle) != sel.objects.end()) return;
    sel.objects.push_back(o->handle);
    ++sel.count;
}

int ExtensionAddObjectToSelection(void*, void*, RunObject* object) {
    AddObjectToSelection(object);
    return 0;
}

void SelectOnlyObject(std::uint16_t ref, RunObject* o) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    if (!s || !MembersOf(s, ref, list)) return;
    // Every member is emptied and stamped current before the one object is added. The object's own
    // entry is emptied too, even if it is not a member.
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        Empty(s, index);
        return true;
    });
    if (!o) return;
    const std::int32_t index = IndexOfObject(s, o);
    if (index < 0) return;
    Empty(s, index);
    Selection(s, index).objects.push_back(o->handle);
    Selection(s, index).count = 1;
}

void EmptyQualifierSelections(std::uint16_t qualifier) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    if (!s || !(qualifier & QualifierBit) || !MembersOf(s, qualifier, list)) return;
    ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
        // Only stale members are emptied; current ones keep their objects.
        if (!IsCurrent(s, index)) Empty(s, index);
        return true;
    });
}

void ClearActiveObjectSelections() {
    EventRunState* s = StateWithObjectInfos();
    if (!s) return;
    // Marks type 2 as touched, then empties the selection of each entry of that type.
    TouchType(s, 2);
    for (std::int32_t i = 0; ValidIndex(s, i); ++i)
        if (Entry(s, i).objectType == 2) Empty(s, i);
}

void ClearAllSelections() {
    EventRunState* s = StateWithObjectInfos();
    if (!s) return;
    // All type bits are set, as every entry's selection is emptied below.
    for (auto& word : s->touchedTypes)
        word = ~0u;
    for (std::int32_t i = 0; ValidIndex(s, i); ++i)
        Empty(s, i);
}

RunObject* FirstObjectOfType(std::int16_t type) {
    EventRunState* s = StateWithObjectInfos();
    if (!s) return nullptr;
    s->typeWalkType = type;
    s->cursorMember = nullptr;
    s->cursorObject = nullptr;
    // Every entry of the type is made current first, so that the walk visits entries selected earlier in
    // the event as well as those that lapsed.
    for (std::int32_t i = 0; ValidIndex(s, i); ++i) {
        if (!TypeConcerned(Entry(s, i), type, -1)) continue;
        TouchType(s, Entry(s, i).objectType);
        ResetStale(s, i);
    }
    // The walk starts in the first entry, in table order, that has a selected object.
    for (std::int32_t i = 0; ValidIndex(s, i); ++i) {
        if (!TypeConcerned(Entry(s, i), type, -1) || !Head(s, i)) continue;
        s->typeWalkEntry = i;
        return StartEntryWalk(s, i);
    }
    return nullptr;
}

RunObject* NextObjectOfType() {
    EventRunState* s = StateWithObjectInfos();
    if (!s) return nullptr;
    if (RunObject* o = StepCursor(s)) return o;
    for (std::int32_t i = s->typeWalkEntry + 1; ValidIndex(s, i); ++i) {
        // Continues in table order after the entry just finished, skipping stale and empty
        // entries.
        if (!TypeConcerned(Entry(s, i), s->typeWalkType, -1) || !IsCurrent(s, i) || !Head(s, i)) continue;
        s->typeWalkEntry = i;
        return StartEntryWalk(s, i);
    }
    return nullptr;
}

RunObject* GetActionObject(std::uint16_t ref, bool* more) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    *more = false;
    // Only valid plain references use the per-entry walk; qualifiers go through
    // GetActionQualifierObject.
    if (!s || (ref & QualifierBit) || !ValidIndex(s, ref)) return nullptr;
    // The calls of one action run, pass after pass, take the walk's next object without the member list.
    if (ActionWalk& w = Selection(s, ref).walk; w.actionStamp == s->actionStamp) {
        if (w.repeatPass == s->repeatPass) {
            *more = w.more != 0;
            return ObjectOfHandle(w.current);
        }
        // When the shortcut cannot step, the full walk below advances from the walk's saved state.
        if (RunObject* o = StepEntryWalk(s, ref, w, more)) return o;
    }
    if (!MembersOf(s, ref, list)) return nullptr;
    // A single-entry list has only one member, so the member position stays 0 and is not kept.
    std::int32_t member = 0;
    return WalkActionObject(s, s->selections[ref].walk, member, list.members, more);
}

RunObject* GetActionQualifierObject(std::uint16_t ref, bool* more) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    *more = false;
    if (!s || !(ref & QualifierBit) || !MembersOf(s, ref, list)) return nullptr;
    // The qualifier's walk is indexed by the low 15 bits of the reference.
    const std::size_t at = ref & 0x7FFF;
    if (at >= s->qualifierWalks.size()) return nullptr;
    QualifierWalk& q = s->qualifierWalks[at];
    q.memberSeen = 1;
    return WalkActionObject(s, q.walk, q.member, list.members, more);
}

RunObject* StepActionWalkOf(std::int32_t index, bool* more) {
    EventRunState* s = StateWithObjectInfos();
    *more = false;
    if (!s || !ValidIndex(s, index)) return nullptr;
    ActionWalk& w = Selection(s, index).walk;
    // Only steps a walk already begun in this action whose current pass has not been served yet.
    if (w.actionStamp != s->actionStamp || w.repeatPass == s->repeatPass) return nullptr;
    return StepEntryWalk(s, index, w, more);
}

RunObject* GetActionObjectOf(std::uint16_t ref, bool* more) {
    return (ref & QualifierBit) ? GetActionQualifierObject(ref, more) : GetActionObject(ref, more);
}

RunObject* GetExpressionObject(const std::uint8_t* token) {
    EventRunState* s = StateWithObjectInfos();
    const StoredToken t(token);
    if (!s || !t.HoldsField<std::uint16_t>(TokenObjectResolvedAt)) return nullptr;
    const std::uint16_t ref = t.At<std::uint16_t>(TokenObjectResolvedAt);
    // The object a condition is testing comes first when the reference covers it.
    if (s->conditionObject && ReferenceHolds(s, ref, s->conditionObject)) return s->conditionObject;
    if (s->actionPending) {
        // With emptyMeansNone cleared, an emptied selection falls back to all instances for the
        // action walk.
        s->emptyMeansNone = 0;
        bool more = false;
        return GetActionObjectOf(ref, &more);
    }
    MemberList list;
    if (!MembersOf(s, ref, list)) return nullptr;
    // Otherwise, the first selected object of any member, or else the first instance.
    WalkPosition p = FirstFrom(s, list.members, true);
    if (!p.object) p = FirstFrom(s, list.members, false);
    return p.object;
}

RunObject* GetParameterObject(const std::uint8_t* parameter, std::uint8_t* record) {
    EventRunState* s = StateWithObjectInfos();
    const StoredParameter p(parameter);
    if (!s || !p.HoldsField<std::uint16_t>(ObjectParamResolvedAt)) return nullptr;
    // Unlike expressions, parameters keep emptyMeansNone set, so an emptied selection yields no
    // object.
    s->emptyMeansNone = 255;
    bool more = false;
    RunObject* o = GetActionObjectOf(p.At<std::uint16_t>(ObjectParamResolvedAt), &more);
    if (!o && record) record[RecordRunFlags] |= RecordNoObjectFound;
    if (more) {
        if (record) record[RecordRunFlags] |= RecordRepeat;
        s->repeatRequest = 1;
    }
    return o;
}

RunObject* GetNthSelectedObject(std::uint16_t ref, std::int32_t n, std::int32_t* counter) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    std::int32_t counted = 0;
    RunObject* found = nullptr;
    if (s && MembersOf(s, ref, list)) {
        ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
            return ForEachVisible(s, index, [&](RunObject* o) {
                // Counting stops at the match, so counter is n + 1 when found and the visible
                // total otherwise.
                if (counted++ == n) found = o;
                return !found;
            });
        });
    }
    if (counter) *counter = counted;
    return found;
}

RunObject* GetNthObjectOfType(std::int16_t type, std::int32_t n, std::int32_t* count) {
    EventRunState* s = StateWithObjectInfos();
    std::int32_t counted = 0;
    RunObject* found = nullptr;
    for (std::int32_t i = 0; s && !found && ValidIndex(s, i); ++i) {
        // Type 0 as all matches every entry here.
        if (!TypeConcerned(Entry(s, i), type, 0)) continue;
        ForEachVisible(s, i, [&](RunObject* o) {
            if (counted++ == n) found = o;
            return !found;
        });
    }
    if (count) *count = counted;
    return found;
}

RunObject* GetNthObjectOfTypeInZone(const win32::RECT& zone, std::int32_t n, std::int16_t type,
                                    std::int32_t* count) {
    EventRunState* s = StateWithObjectInfos();
    std::int32_t counted = 0;
    RunObject* found = nullptr;
    for (std::int32_t i = 0; s && !found && ValidIndex(s, i); ++i) {
        if (!TypeConcerned(Entry(s, i), type, 0)) continue;
        ForEachVisible(s, i, [&](RunObject* o) {
            // Objects with zero width or height are not counted.
            if (o->width == 0 || o->height == 0 || !InZone(o, zone)) return true;
            if (counted++ == n) found = o;
            return !found;
        });
    }
    if (count) *count = counted;
    return found;
}

std::int32_t SelectObjectsInZone(const win32::RECT& zone, std::int16_t type) {
    EventRunState* s = StateWithObjectInfos();
    std::int32_t passed = 0;
    for (std::int32_t i = 0; s && ValidIndex(s, i); ++i)
        if (TypeConcerned(Entry(s, i), type, 0))
            passed += KeepPassing(s, i, [&](const RunObject* o) { return InZone(o, zone); });
    return passed;
}

void CountObjectsInZone(std::uint16_t ref, const win32::RECT& zone, std::int32_t* count) {
    EventRunState* s = StateWithObjectInfos();
    MemberList list;
    std::int32_t counted = 0;
    if (s && MembersOf(s, ref, list)) {
        ForEachMember(s, list.members, [&](std::int32_t index, const std::int16_t*) {
            // Only counts; no selection is changed.
            return ForEachVisible(s, index, [&](RunObject* o) {
                if (InZone(o, zone)) ++counted;
                return true;
            });
        });
    }
    if (count) *count = counted;
}

bool LineCrossesObject(const RunObject* o, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2) {
    // The box is the object's size, placed so that the hot spot sits at x, y.
    const double left = static_cast<double>(o->x) - o->hotSpotX;
    const double top = static_cast<double>(o->y) - o->hotSpotY;
    const double right = left + o->width, bottom = top + o->height;
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    // Clips the segment's parameter range [t0, t1] against each side of the box in turn; the segment
    // crosses the box when some range is left. Every slope, vertical and horizontal lines included.
    double t0 = 0.0, t1 = 1.0;
    auto clip = [&](double p, double q) {
        // p == 0 means the segment runs parallel to that side; it passes only when it lies on the
        // inner side, q >= 0. For a box with x from 0 to 10 and a segment from (-5, 5) to (5, 5),
        // the left side gives r = 0.5 and t0 = 0.5, and the right side gives r = 1.5, so t1 stays
        // 1.
        if (p == 0.0) return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
        return true;
    };
    return clip(-dx, x1 - left) && clip(dx, right - x1) && clip(-dy, y1 - top) && clip(dy, bottom - y1);
}

std::int32_t CountObjectsCrossingLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    EventRunState* s = StateWithObjectInfos();
    std::int32_t passed = 0;
    for (std::int32_t i = 0; s && ValidIndex(s, i); ++i)
        passed += KeepPassing(s, i, [&](const RunObject* o) { return LineCrossesObject(o, x1, y1, x2, y2); });
    return passed;
}

// Records pairKey in the object's current list and returns 1 only if the key was in neither that
// list nor the previous one.
int IsNewCollision(std::int32_t pairKey, RunObject* o) {
    EventRunState* s = CurrentEventState();
    if (!s || !o) return 0;
    auto* list = static_cast<std::int32_t*>(o->collisionPartnersThis);
    std::size_t n = 0;
    if (list) {
        for (; n < CollisionListFull && list[n]; ++n)
            if (list[n] == pairKey) return 0;
        // A full list refuses new keys and reports 0.
        if (n == CollisionListFull) return 0;
    } else {
        // The list is taken from scratch memory on first use; if none is given, the collision is
        // not reported new.
        list = static_cast<std::int32_t*>(TakeScratch(CollisionListEntries * sizeof(std::int32_t)));
        if (!list) return 0;
        o->collisionPartnersThis = list;
    }
    list[n] = pairKey;
    // n is at most 126 here, so the terminator fits within the 128 entries.
    list[n + 1] = 0;
    // A key already in the previous list is recorded, but not reported new.
    if (const auto* previous = static_cast<const std::int32_t*>(o->collisionPartnersPrevious))
        for (std::size_t i = 0; i < CollisionListEntries && previous[i]; ++i)
            if (previous[i] == pairKey) return 0;
    return 1;
}

} // namespace vtrrt
