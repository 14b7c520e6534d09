/*
 * Installs test routines in the event runtime's action and condition tables, so that event-run
 * tests can see what ran, in what order and on which object. The actions and raised conditions
 * append entries to Log() through Note, each recording a value, the run's loop count, the current
 * loop's name and the event's first parameter. Each condition is registered with two routines.
 * Those paired with NeverHolds only take effect when the condition is raised, either pushed by
 * PushSelf or PushOther or raised on an object. The object conditions filter the current
 * selection, or add one object to it.
 */
#include "event_frame.h"

using namespace vtrformat;

namespace eventruns {

namespace {

// Can be null outside an event run, which Note and ImmediateOnly check for.
EventRunState* State() {
    return CurrentEventState();
}

void Note(std::int32_t value) {
    EventRunState* s = State();
    // The loop name is recorded only when currentLoop is a valid index into loops; otherwise an
    // empty name is recorded.
    const bool inLoop =
        s && s->currentLoop >= 0 && static_cast<std::size_t>(s->currentLoop) < s->loops.size();
    Log().push_back({value, s ? s->run->loopCount : 0,
                     inLoop ? s->loops[static_cast<std::size_t>(s->currentLoop)].name : u"",
                     s ? s->eventParameter1 : 0});
}

void RecordValue(std::uint8_t* record) {
    Note(GetIntParameter(ParameterAt(record, 0)));
}

int SwitchOn(std::uint8_t* record) {
    // Masking with 7 maps any parameter onto one of the 8 switches.
    return switches[GetIntParameter(ParameterAt(record, 0)) & 7] ? 1 : 0;
}

int RaisedHolds(std::uint8_t*, RunObject*) {
    return 1;
}
int NeverHolds(std::uint8_t*) {
    return 0;
}

void PushSelf(std::uint8_t*) {
    // Raises condition -101, and PushOther raises -102. Both have RaisedHolds registered, so they
    // hold only when raised like this.
    PushEvent(RaiseSystemConditionWithCode, EventCodeOf(TypeSpecial, -101), 0, nullptr, 0);
}
void PushOther(std::uint8_t*) {
    PushEvent(RaiseSystemConditionWithCode, EventCodeOf(TypeSpecial, -102), 0, nullptr, 0);
}

void RecordObject(std::uint8_t* record) {
    if (RunObject* o = ActionObjectOf(record)) Note(o->handle);
}
void RecordObjectOrNone(std::uint8_t* record) {
    RunObject* o = ActionObjectOf(record);
    // Unlike RecordObject, this logs -1 when the action has no object.
    Note(o ? o->handle : -1);
}
void RecordImmediate(std::uint8_t* record) {
    // Logs 1000 times the record's number plus the handle, so common action 9 on handle 4 logs
    // 9004.
    if (RunObject* o = ActionObjectOf(record)) Note(1000 * GetI16(record + RecordNumber) + o->handle);
}

template <bool (*Test)(const RunObject*, std::int32_t)> int OverSelection(std::uint8_t* record) {
    const std::int32_t n = GetIntParameter(ParameterAt(record, 0));
    // Filters the selection of the object info resolved in the record, testing each object against
    // the first parameter. The captureless lambda reaches that parameter through the void pointer.
    return FilterSelection(
               GetU16(record + RecordResolved), false,
               [](RunObject* o, void* value) { return Test(o, *static_cast<std::int32_t*>(value)); },
               const_cast<std::int32_t*>(&n))
               ? 1
               : 0;
}
template <bool (*Test)(const RunObject*, std::int32_t)> int OneObject(std::uint8_t* record, RunObject* o) {
    // The one-object form: a passing object is added to the selection, and the condition holds.
    if (!o || !Test(o, GetIntParameter(ParameterAt(record, 0)))) return 0;
    AddObjectToSelection(o);
    return 1;
}
bool XIsBelow(const RunObject* o, std::int32_t n) {
    return o->x < n;
}
bool XIsAtLeast(const RunObject* o, std::int32_t n) {
    return o->x >= n;
}
bool YIsBelow(const RunObject* o, std::int32_t n) {
    return o->y < n;
}

int ImmediateOnly(std::uint8_t*, RunObject* o) {
    if (EventRunState* s = State()) s->immediateOnly = 1;
    AddObjectToSelection(o);
    return 1;
}

// Raised object conditions: the number, the object and the event's parameters.
template <std::int16_t Number> int RaisedObject(std::uint8_t*, RunObject* o) {
    EventRunState* s = State();
    // Logs -Number * 1000 + handle, so -13 on handle 4 gives 13004. For -14 the last field also
    // carries the other object: eventParameter1 * 1000 + otherObject.
    Log().push_back({-Number * 1000 + o->handle, s->run->loopCount, u"",
                     Number == -14 ? s->eventParameter1 * 1000 + s->otherObject : s->eventParameter1});
    AddObjectToSelection(o);
    return 1;
}

} // namespace

void InstallTestRoutines() {
    SetActionRoutine(TypeSpecial, RecordAction, RecordValue);
    SetActionRoutine(TypeSpecial, PushSelfAction, PushSelf);
    SetActionRoutine(TypeSpecial, PushOtherAction, PushOther);
    SetConditionRoutine(TypeSpecial, SwitchCondition, SwitchOn, nullptr);
    SetConditionRoutine(TypeSpecial, -101, NeverHolds, RaisedHolds);
    SetConditionRoutine(TypeSpecial, -102, NeverHolds, RaisedHolds);
    // Object types 2 to 7 all get the two recording actions.
    for (std::int16_t type = 2; type <= 7; ++type) {
        SetActionRoutine(type, RecordObjectAction, RecordObject);
        SetActionRoutine(type, RecordObjectOrNoneAction, RecordObjectOrNone);
    }
    SetCommonActionRoutine(4, RecordImmediate);
    SetCommonActionRoutine(9, RecordImmediate);
    SetCommonConditionRoutine(XBelow, OverSelection<XIsBelow>, OneObject<XIsBelow>);
    SetCommonConditionRoutine(XAtLeast, OverSelection<XIsAtLeast>, OneObject<XIsAtLeast>);
    SetCommonConditionRoutine(YBelow, OverSelection<YIsBelow>, OneObject<YIsBelow>);
    SetCommonConditionRoutine(ImmediateOnlyCondition, NeverHolds, ImmediateOnly);
    SetCommonConditionRoutine(-11, NeverHolds, RaisedObject<-11>);
    SetCommonConditionRoutine(-12, NeverHolds, RaisedObject<-12>);
    SetCommonConditionRoutine(-13, NeverHolds, RaisedObject<-13>);
    SetCommonConditionRoutine(-14, NeverHolds, RaisedObject<-14>);
    SetCommonConditionRoutine(-33, NeverHolds, RaisedObject<-33>);
}

} // namespace eventruns
