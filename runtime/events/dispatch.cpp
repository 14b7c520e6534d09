/*
 * Routes each event action, condition and expression to the routine registered for its object type
 * and number. Four constant tables hold one dispatcher per type, built at compile time, and each
 * dispatcher picks a routine by the kind of type. System types use their own set. Other types send
 * numbers below CommonNumbers to the common set, and the rest to their kind's set or, for types 8,
 * 9 and extensions, to decoded routines. Decoded routines are called with up to two parameters
 * decoded here, whose comparison operands are kept in slotValues so the result can be compared
 * afterwards. The Set functions fill the shared Registry, and ResetRoutineTables clears it.
 */
#include "events/dispatch.h"
#include "core/hosts.h"

#include "core/application_record.h"
#include "core/event_state.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "events/expression.h"
#include "events/extension_host.h"
#include "events/parameters.h"
#include "events/selection.h"
#include "plugin/run_object.h"
#include "startup/event_program.h"
#include "startup/stored_text.h"

#include "vtrs2/memory.h"
#include "win32/kernel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Types 2 to 7 take their routines straight from `kinds`; 8 and 9 are the first types whose
// routines are decoded.
constexpr std::int32_t FirstCommonType = 2;
constexpr std::int32_t FirstDecodedKind = 8;
// Run flag bit set while a decoded condition is tested on one object, and cleared on each object
// of a selection walk.
constexpr std::uint16_t ObjectInConditionWalk = 0x2;
// Number of decoded parameters whose comparison operands are kept in slotValues.
constexpr int ParameterSlots = 2;

// Routines of one type, indexed from 0; unset entries are null and lead to the do-nothing
// routines.
struct RoutineSet {
    std::array<ActionRoutine, OwnRoutineCapacity> actions{};
    std::array<ConditionRoutine, OwnRoutineCapacity> conditions{};
    std::array<ConditionOnObjectRoutine, OwnRoutineCapacity> conditionsOnObject{};
    std::array<ExpressionRoutine, OwnRoutineCapacity> expressions{};
};

// `system` is indexed by type - FirstSystemType and `kinds` by type - 2; numbers below
// CommonNumbers of every non-system type go to `common` instead.
struct Registry {
    RoutineSet system[7];
    RoutineSet common;
    RoutineSet kinds[LastKindType - FirstCommonType + 1];
    // Kinds 8 and 9; the extensions' are their application's.
    DecodedRoutines decoded[2];
};

// A function-local static, so the registry is built on first use with every entry null.
Registry& Routines() {
    static Registry registry;
    return registry;
}

// Operands of comparison parameters in slots 0 and 1, written by DecodeParameter and read back
// after the routine returns; each decode overwrites them, so they hold only the latest call's
// values.
TypedValue slotValues[ParameterSlots];
// Null outside a decoded call.
std::uint8_t* decodedRecord = nullptr;

// The record of the decoded call in progress, for the routine's own reading of further parameters; calls
// nest when a routine raises events.
class DecodedRecordScope {
public:
    // Saves the outer call's record and restores it on exit, so a nested call does not leave its
    // own record behind.
    explicit DecodedRecordScope(std::uint8_t* record) : previous_(decodedRecord) { decodedRecord = record; }
    ~DecodedRecordScope() { decodedRecord = previous_; }
    DecodedRecordScope(const DecodedRecordScope&) = delete;
    DecodedRecordScope& operator=(const DecodedRecordScope&) = delete;

private:
    std::uint8_t* previous_;
};

std::int16_t NumberOf(const std::uint8_t* record) {
    return GetI16(record + RecordNumber);
}
// Condition numbers -1, -2, ... as 0, 1, ...; negative for a number that is no condition.
std::int32_t ConditionIndex(std::int32_t number) {
    return -1 - number;
}

bool InRange(std::int32_t i, std::int32_t size) {
    return i >= 0 && i < size;
}

// Own set of a system type or a type 2 to 7; null for decoded, extension and other types, which
// have no entries here.
RoutineSet* OwnSet(std::int32_t type) {
    if (type >= FirstSystemType && type < 0) return &Routines().system[type - FirstSystemType];
    if (type >= FirstCommonType && type < FirstDecodedKind) return &Routines().kinds[type - FirstCommonType];
    return nullptr;
}

// Types 8 and 9 use the routines given to SetDecodedRoutines, extension types ask the current run
// state, and anything else gets null.
const DecodedRoutines* DecodedOf(std::int32_t type) {
    if (type == 8 || type == 9) return &Routines().decoded[type - FirstDecodedKind];
    if (type >= FirstExtensionType && type <= LastObjectType)
        return RunStateExtensionRoutines(CurrentRunState(), type);
    return nullptr;
}

// Null for an index outside the table, which the Run helpers turn into the do-nothing routine.
template <typename R, std::size_t N> R At(const std::array<R, N>& table, std::int32_t i) {
    return InRange(i, static_cast<std::int32_t>(N)) ? table[static_cast<std::size_t>(i)] : nullptr;
}

// Also null when the decoded table itself is null.
template <typename R> R DecodedAt(const R* table, std::int32_t count, std::int32_t i) {
    return table && InRange(i, count) ? table[i] : nullptr;
}

// The do-nothing routines that every slot without a routine leads to.
void NoAction(std::uint8_t*) {}
int NoCondition(std::uint8_t*) {
    return 0;
}
int NoConditionOnObject(std::uint8_t*, RunObject*) {
    return 0;
}
// An expression without a routine still yields integer 0, so the expression always gets a value.
void NoExpression() {
    SetTopInt(0);
}

// A null routine runs the matching do-nothing routine instead, so callers need not test it.
void RunAction(ActionRoutine r, std::uint8_t* record) {
    (r ? r : NoAction)(record);
}
int RunCondition(ConditionRoutine r, std::uint8_t* record) {
    return (r ? r : NoCondition)(record);
}
int RunConditionOnObject(ConditionOnObjectRoutine r, std::uint8_t* record, RunObject* o) {
    return (r ? r : NoConditionOnObject)(record, o);
}
void RunExpression(ExpressionRoutine r) {
    (r ? r : NoExpression)();
}

enum class Kind { None, System, Direct, Decoded };

// constexpr so each dispatcher picks its branch at compile time. Types 0 and 1, and types past
// LastObjectType, reach no routine.
constexpr Kind KindOf(std::int32_t type) {
    if (type < 0) return Kind::System;
    if (type >= FirstCommonType && type < FirstDecodedKind) return Kind::Direct;
    if (type == 8 || type == 9 || (type >= FirstExtensionType && type <= LastObjectType))
        return Kind::Decoded;
    return Kind::None;
}

// Example for a type between 2 and 7: number CommonNumbers + 3 runs the type's own action 3, and
// any number below CommonNumbers runs the common action of that number. A decoded type without a
// routine for the number does nothing.
template <std::int32_t Type> void ActionDispatch(std::uint8_t* record) {
    constexpr Kind kind = KindOf(Type);
    const std::int32_t number = NumberOf(record);
    if constexpr (kind == Kind::System) {
        RunAction(At(OwnSet(Type)->actions, number), record);
    } else if constexpr (kind == Kind::None) {
        NoAction(record);
    } else if (number < CommonNumbers) {
        RunAction(At(Routines().common.actions, number), record);
    } else if constexpr (kind == Kind::Direct) {
        RunAction(At(OwnSet(Type)->actions, number - CommonNumbers), record);
    } else {
        const DecodedRoutines* d = DecodedOf(Type);
        if (auto r = d ? DecodedAt(d->actions, d->actionCount, number - CommonNumbers) : nullptr)
            CallExtensionAction(record, r);
    }
}

// Conditions store negative numbers, so they are first turned into indices; a decoded type without
// a routine gives 0, a failed condition.
template <std::int32_t Type> int ConditionDispatch(std::uint8_t* record) {
    constexpr Kind kind = KindOf(Type);
    const std::int32_t c = ConditionIndex(NumberOf(record));
    if constexpr (kind == Kind::System) {
        return RunCondition(At(OwnSet(Type)->conditions, c), record);
    } else if constexpr (kind == Kind::None) {
        return NoCondition(record);
    } else {
        if (c < CommonNumbers) return RunCondition(At(Routines().common.conditions, c), record);
        if constexpr (kind == Kind::Direct) {
            return RunCondition(At(OwnSet(Type)->conditions, c - CommonNumbers), record);
        } else {
            const DecodedRoutines* d = DecodedOf(Type);
            auto r = d ? DecodedAt(d->conditions, d->conditionCount, c - CommonNumbers) : nullptr;
            return r ? CallExtensionCondition(record, r) : 0;
        }
    }
}

// The one-object form of ConditionDispatch. Decoded types have a single condition table, used here
// with the object and by ConditionDispatch over the selection.
template <std::int32_t Type> int ConditionOnObjectDispatch(std::uint8_t* record, RunObject* o) {
    constexpr Kind kind = KindOf(Type);
    const std::int32_t c = ConditionIndex(NumberOf(record));
    if constexpr (kind == Kind::System) {
        // The system objects' conditions take no object.
        if (auto r = At(OwnSet(Type)->conditionsOnObject, c)) return r(record, nullptr);
        // Without an object routine, the condition over the selection answers.
        return RunCondition(At(OwnSet(Type)->conditions, c), record);
    } else if constexpr (kind == Kind::None) {
        return NoConditionOnObject(record, o);
    } else {
        if (c < CommonNumbers)
            return RunConditionOnObject(At(Routines().common.conditionsOnObject, c), record, o);
        if constexpr (kind == Kind::Direct) {
            return RunConditionOnObject(At(OwnSet(Type)->conditionsOnObject, c - CommonNumbers), record, o);
        } else {
            const DecodedRoutines* d = DecodedOf(Type);
            auto r = d ? DecodedAt(d->conditions, d->conditionCount, c - CommonNumbers) : nullptr;
            return r ? CallExtensionConditionOnObject(record, r, o) : 0;
        }
    }
}

// The routine number is the high half of the token code, so code 0x00050001 gives number 5. Type 0
// goes to TypeZeroOperand rather than to a registry entry.
template <std::int32_t Type> void ExpressionDispatch() {
    constexpr Kind kind = KindOf(Type);
    const std::int32_t number = CurrentTokenCode() >> 16;
    if constexpr (Type == 0) {
        TypeZeroOperand();
    } else if constexpr (kind == Kind::System) {
        RunExpression(At(OwnSet(Type)->expressions, number));
    } else if constexpr (kind == Kind::None) {
        NoExpression();
    } else if (number < CommonNumbers) {
        RunExpression(At(Routines().common.expressions, number));
    } else if constexpr (kind == Kind::Direct) {
        RunExpression(At(OwnSet(Type)->expressions, number - CommonNumbers));
    } else {
        const DecodedRoutines* d = DecodedOf(Type);
        if (auto r = d ? DecodedAt(d->expressions, d->expressionCount, number - CommonNumbers) : nullptr)
            CallExtensionExpression(r);
        else
            NoExpression();
    }
}

template <std::size_t... I> constexpr auto MakeActionTable(std::index_sequence<I...>) {
    return std::array<ActionRoutine, sizeof...(I)>{&ActionDispatch<static_cast<std::int32_t>(I) - 7>...};
}
template <std::size_t... I> constexpr auto MakeConditionTable(std::index_sequence<I...>) {
    return std::array<ConditionRoutine, sizeof...(I)>{
        &ConditionDispatch<static_cast<std::int32_t>(I) - 7>...};
}
template <std::size_t... I> constexpr auto MakeConditionOnObjectTable(std::index_sequence<I...>) {
    return std::array<ConditionOnObjectRoutine, sizeof...(I)>{
        &ConditionOnObjectDispatch<static_cast<std::int32_t>(I) - 7>...};
}
template <std::size_t... I> constexpr auto MakeExpressionTable(std::index_sequence<I...>) {
    return std::array<ExpressionRoutine, sizeof...(I)>{
        &ExpressionDispatch<static_cast<std::int32_t>(I) - 7>...};
}

constexpr auto Sequence = std::make_index_sequence<DispatchTableSize>{};

// Turns a type into a position in the dispatch tables; every caller range-checks the result.
std::int32_t TableIndex(std::int32_t type) {
    return type + DispatchTypeOffset;
}

// Out-of-range indices are refused without writing, so a Set call reports false instead of writing
// past a table.
template <typename R> bool Store(R* table, std::int32_t size, std::int32_t i, R routine) {
    if (!InRange(i, size)) return false;
    table[i] = routine;
    return true;
}

// Decodes up to two parameters for a decoded routine; false when one cannot be decoded. `comparison`
// gets the operator + 1 of the last comparison parameter and `comparisonSlot` its slot. The object's
// current parameter is left after the ones decoded, for the routine to read any further ones.
bool DecodeParameters(std::uint8_t* record, RunObject* o, std::intptr_t values[2], std::int32_t* valueType,
                      std::int32_t* comparison, int* comparisonSlot) {
    // Both values start at 0, so a routine gets defined arguments even when fewer parameters are
    // decoded.
    values[0] = values[1] = 0;
    *comparison = 0;
    const std::uint8_t* p = FirstParameter(record);
    // Set before the count test, so a routine with no parameters, or more than two, still finds
    // its first one.
    o->currentParameter = p;
    // The count is a signed byte; 0, a negative count or more than 2 decodes nothing and still
    // succeeds.
    const int count = static_cast<std::int8_t>(record[RecordParameterCount]);
    if (count != 1 && count != 2) return true;
    const bool narrow = ExtensionTakesNarrowStrings(o);
    for (int slot = 0; slot < count; ++slot, p = NextParameter(record, p)) {
        // A missing parameter fails the whole decode, and the routine is not called.
        if (!p) return false;
        int ok = 1;
        std::int32_t op = 0;
        values[slot] = DecodeParameter(slot, valueType, &op, &ok, o->objectType, p, record, narrow);
        if (!ok) return false;
        // Advanced only after a success, so after a failure it points at the parameter that
        // failed.
        o->currentParameter = NextParameter(record, p);
        // When both slots are comparisons, the second one wins.
        if (op) {
            *comparison = op;
            *comparisonSlot = slot;
        }
    }
    return true;
}

// Reinterprets the low 32 bits of a routine's result as a float; any upper bits of the intptr_t
// are ignored.
float FloatOfBits(std::intptr_t result) {
    const auto bits = static_cast<std::uint32_t>(result);
    float f;
    static_assert(sizeof f == sizeof bits);
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
}

// Narrow string results are widened into a temporary string. Numbers become a double when the
// routine set ExpressionResultFloat, and otherwise an integer from the low 32 bits.
TypedValue ResultValue(const RunObject* o, std::intptr_t result, std::int32_t valueType) {
    if (valueType == TypeString) {
        if (ExtensionTakesNarrowStrings(o))
            return TypedValue::String(WideTemporaryString(reinterpret_cast<const char*>(result)));
        return TypedValue::String(reinterpret_cast<win32::WCHAR*>(result));
    }
    if (o->resultFlags & ExpressionResultFloat) return TypedValue::Double(FloatOfBits(result));
    return TypedValue::Int(static_cast<std::int32_t>(result));
}

// One call of a decoded condition routine for one object, with the comparison its parameters ask for.
bool EvaluateDecodedCondition(std::uint8_t* record, DecodedConditionRoutine routine, RunObject* o) {
    std::intptr_t values[2];
    std::int32_t valueType = TypeInteger, comparison = 0;
    int slot = 0;
    if (!DecodeParameters(record, o, values, &valueType, &comparison, &slot)) return false;
    // Example: record number -85 gives currentNumber 4.
    o->currentNumber = -NumberOf(record) - 81;
    // Cleared before the call, so only a flag the routine sets now decides how its result is read.
    o->resultFlags = 0;
    const std::int32_t result = routine(o, values[0], values[1]);
    // Without a comparison parameter, the result is taken as a truth value.
    if (!comparison) return result != 0;
    const TypedValue left = ResultValue(o, result, valueType);
    // Cleared again so the flag does not carry into the next routine called on this object.
    o->resultFlags = 0;
    // The stored operator is one above the ComparisonOperator value, so 0 can mean no comparison;
    // stored 4, for example, compares with CompareLower. The routine's result is the left side and
    // the parameter's operand the right.
    return CompareTypedValues(left, slotValues[slot], comparison - 1);
}

// 0 when no application is found, which WideCharToMultiByte reads as the system ANSI code page.
std::uint32_t RunCodePage() {
    const FrameRunState* s = CurrentRunState();
    const ApplicationRecord* app = s && s->application ? s->application : CurrentApplication();
    return app ? app->codePage : 0;
}

} // namespace

// constinit makes these constant-initialized, so they are usable before any startup code runs.
constinit const std::array<ActionRoutine, DispatchTableSize> ObjectActionDispatch = MakeActionTable(Sequence);
constinit const std::array<ConditionRoutine, DispatchTableSize> ObjectConditionDispatch =
    MakeConditionTable(Sequence);
constinit const std::array<ConditionOnObjectRoutine, DispatchTableSize> ObjectConditionOneObjectDispatch =
    MakeConditionOnObjectTable(Sequence);
constinit const std::array<ExpressionRoutine, DispatchTableSize> ObjectExpressionDispatch =
    MakeExpressionTable(Sequence);

// Types outside the tables get the do-nothing routine instead of null.
ActionRoutine ActionDispatchOf(std::int32_t type) {
    const std::int32_t i = TableIndex(type);
    return InRange(i, DispatchTableSize) ? ObjectActionDispatch[static_cast<std::size_t>(i)] : &NoAction;
}
ConditionRoutine ConditionDispatchOf(std::int32_t type) {
    const std::int32_t i = TableIndex(type);
    return InRange(i, DispatchTableSize) ? ObjectConditionDispatch[static_cast<std::size_t>(i)]
                                         : &NoCondition;
}
ConditionOnObjectRoutine ConditionOnObjectDispatchOf(std::int32_t type) {
    const std::int32_t i = TableIndex(type);
    return InRange(i, DispatchTableSize) ? ObjectConditionOneObjectDispatch[static_cast<std::size_t>(i)]
                                         : &NoConditionOnObject;
}
ExpressionRoutine ExpressionDispatchOf(std::int32_t type) {
    const std::int32_t i = TableIndex(type);
    return InRange(i, DispatchTableSize) ? ObjectExpressionDispatch[static_cast<std::size_t>(i)]
                                         : &NoExpression;
}

// The caller owns the returned block, allocated with AllocMemory; it only points at the constant
// tables. Null when memory runs out.
EventRoutineTables* GetRoutineTables() {
    EventRoutineTables* t = nullptr;
    if (!AllocMemory(sizeof(EventRoutineTables), &t)) return nullptr;
    t->conditionOnObject = ObjectConditionOneObjectDispatch.data();
    t->condition = ObjectConditionDispatch.data();
    t->action = ObjectActionDispatch.data();
    t->expression = ObjectExpressionDispatch.data();
    return t;
}

bool SetCommonActionRoutine(std::int32_t number, ActionRoutine routine) {
    return Store(Routines().common.actions.data(), CommonNumbers, number, routine);
}
// Both routines share the index from ConditionIndex; if the first store is refused, the second is
// not tried.
bool SetCommonConditionRoutine(std::int32_t number, ConditionRoutine overSelection,
                               ConditionOnObjectRoutine oneObject) {
    const std::int32_t c = ConditionIndex(number);
    return Store(Routines().common.conditions.data(), CommonNumbers, c, overSelection) &&
           Store(Routines().common.conditionsOnObject.data(), CommonNumbers, c, oneObject);
}
bool SetCommonExpressionRoutine(std::int32_t number, ExpressionRoutine routine) {
    return Store(Routines().common.expressions.data(), CommonNumbers, number, routine);
}

// System types store by number directly. Types 2 to 7 only take numbers at or past CommonNumbers,
// stored at number - CommonNumbers, since lower numbers belong to the common set. Other types have
// no own set and are refused.
bool SetActionRoutine(std::int32_t type, std::int32_t number, ActionRoutine routine) {
    RoutineSet* own = OwnSet(type);
    if (!own) return false;
    if (type < 0) return Store(own->actions.data(), OwnRoutineCapacity, number, routine);
    return number >= CommonNumbers &&
           Store(own->actions.data(), OwnRoutineCapacity, number - CommonNumbers, routine);
}

// Example for a type 2 to 7: number -CommonNumbers - 3 gives index CommonNumbers + 2 and is stored
// at 2.
bool SetConditionRoutine(std::int32_t type, std::int32_t number, ConditionRoutine overSelection,
                         ConditionOnObjectRoutine oneObject) {
    RoutineSet* own = OwnSet(type);
    if (!own) return false;
    std::int32_t c = ConditionIndex(number);
    if (type >= 0) {
        if (c < CommonNumbers) return false;
        c -= CommonNumbers;
    }
    return Store(own->conditions.data(), OwnRoutineCapacity, c, overSelection) &&
           Store(own->conditionsOnObject.data(), OwnRoutineCapacity, c, oneObject);
}

bool SetExpressionRoutine(std::int32_t type, std::int32_t number, ExpressionRoutine routine) {
    RoutineSet* own = OwnSet(type);
    if (!own) return false;
    if (type < 0) return Store(own->expressions.data(), OwnRoutineCapacity, number, routine);
    return number >= CommonNumbers &&
           Store(own->expressions.data(), OwnRoutineCapacity, number - CommonNumbers, routine);
}

// Replaces the whole routine set of type 8 or 9; the routine tables it points to are used in
// place.
bool SetDecodedRoutines(std::int32_t type, const DecodedRoutines& routines) {
    if (type != 8 && type != 9) return false;
    Routines().decoded[type - FirstDecodedKind] = routines;
    return true;
}

// Measures the converted size first, then allocates two zeroed bytes more so the result is
// zero-terminated; empty text, or a size measurement that returns 0, gives an empty string. Length
// is capped at INT32_MAX / 4 code units to fit the int the conversion takes.
char* NarrowTemporaryString(std::u16string_view text) {
    const std::uint32_t codePage = RunCodePage();
    const int units = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX / 4));
    const int bytes =
        units ? win32::WideCharToMultiByte(codePage, 0, text.data(), units, nullptr, 0, nullptr, nullptr) : 0;
    char* out = nullptr;
    if (bytes < 0 || !AllocZeroedMemory(static_cast<std::size_t>(bytes) + 2, &out)) return nullptr;
    if (bytes) win32::WideCharToMultiByte(codePage, 0, text.data(), units, out, bytes, nullptr, nullptr);
    // Registered like the UTF-16 ones: the list only frees what it holds.
    return reinterpret_cast<char*>(AddTemporaryString(reinterpret_cast<win32::WCHAR*>(out)));
}

// Null text gives an empty temporary string. The buffer holds one UTF-16 unit per input byte plus
// one, and only the `n` units NarrowToWide reports are copied.
win32::WCHAR* WideTemporaryString(const char* text) {
    if (!text) return MakeTemporaryString(u"");
    const std::size_t length = std::strlen(text);
    std::u16string wide(length + 1, u'\0');
    const std::size_t n = NarrowToWide({reinterpret_cast<const std::uint8_t*>(text), length}, RunCodePage(),
                                       wide.data(), wide.size());
    return MakeTemporaryString(std::u16string_view(wide.data(), n));
}

// Drops every registered routine, including the decoded sets of types 8 and 9; extension routines
// come from the run state and are not touched.
void ResetRoutineTables() {
    Routines() = Registry{};
}

namespace {

// The routine set and index a number of a type reaches; null set when it reaches none.
struct Slot {
    const RoutineSet* set = nullptr;
    std::int32_t index = -1;
};

// `number` as 0, 1, ... (conditions already turned into -1 - number).
Slot SlotOf(std::int32_t type, std::int32_t index) {
    const Kind kind = KindOf(type);
    if (kind == Kind::None || index < 0) return {};
    if (kind == Kind::System) return {OwnSet(type), index};
    if (index < CommonNumbers) return {&Routines().common, index};
    if (kind == Kind::Direct) return {OwnSet(type), index - CommonNumbers};
    // Decoded types past the common numbers have no routines in a RoutineSet.
    return {};
}

// `table` is a pointer to member choosing which of the set's four arrays is read.
template <typename R, std::size_t N>
R Registered(const Slot& slot, const std::array<R, N> RoutineSet::*table) {
    return slot.set ? At(slot.set->*table, slot.index) : nullptr;
}

} // namespace

ActionRoutine RegisteredActionRoutine(std::int32_t type, std::int32_t number) {
    return Registered(SlotOf(type, number), &RoutineSet::actions);
}
// Null only for decoded types, whose routines take decoded parameters rather than the record;
// every other type gets a callable routine.
ActionRoutine ResolvedActionRoutine(const std::uint8_t* record) {
    const std::int32_t type = GetI16(record + RecordType);
    switch (KindOf(type)) {
    case Kind::None:
        return NoAction;
    case Kind::Decoded:
        return nullptr;
    default: {
        const ActionRoutine r = RegisteredActionRoutine(type, NumberOf(record));
        return r ? r : NoAction;
    }
    }
}

ConditionRoutine RegisteredConditionRoutine(std::int32_t type, std::int32_t number) {
    return Registered(SlotOf(type, ConditionIndex(number)), &RoutineSet::conditions);
}
ConditionOnObjectRoutine RegisteredConditionOnObjectRoutine(std::int32_t type, std::int32_t number) {
    return Registered(SlotOf(type, ConditionIndex(number)), &RoutineSet::conditionsOnObject);
}
ExpressionRoutine RegisteredExpressionRoutine(std::int32_t type, std::int32_t number) {
    return Registered(SlotOf(type, number), &RoutineSet::expressions);
}

// Slots other than 0 and 1 give a static integer 0 instead of reading past slotValues.
const TypedValue& SlotComparisonValue(int slot) {
    static const TypedValue none{};
    return InRange(slot, ParameterSlots) ? slotValues[slot] : none;
}

// Returns the value a decoded routine receives for parameter `p`: an integer, a string pointer, or
// a pointer into the parameter itself. `ok` is cleared when the parameter cannot become a value,
// and comparison parameters set `comparison` to the operator + 1.
std::intptr_t DecodeParameter(int slot, std::int32_t* valueType, std::int32_t* comparison, int* ok,
                              std::int32_t /*objectType*/, const std::uint8_t* p, std::uint8_t* record,
                              bool narrow) {
    *ok = 1;
    *comparison = 0;
    const StoredParameter parameter(p);
    const std::int16_t code = parameter.Code();
    // Only slots 0 and 1 keep their comparison operand; other slots are decoded without one.
    const bool keeps = InRange(slot, ParameterSlots);
    auto keep = [&](const TypedValue& v) {
        if (keeps) slotValues[slot] = v;
    };
    // Narrow routines get a temporary copy of the string in the run's code page, with null turned
    // into empty; wide routines get the pointer unchanged, null included.
    auto text = [&](const win32::WCHAR* t) {
        if (!narrow) return reinterpret_cast<std::intptr_t>(t);
        return reinterpret_cast<std::intptr_t>(NarrowTemporaryString(t ? std::u16string_view(t) : u""));
    };
    switch (code) {
    case 1: {
        EventRunState* s = CurrentEventState();
        // While an action is pending, an object parameter that resolves to no object fails the
        // decode, so the routine is not called.
        if (s && s->actionPending && !GetParameterObject(p, record)) *ok = 0;
        return reinterpret_cast<std::intptr_t>(p);
    }
    case 2:
    case 24:
    case 3:
    case 4:
    case 5:
    case 10:
    case 12:
    case 14:
    case 15:
    case 17:
    case 26:
    case 32:
    case 34:
        return GetIntParameter(p);
    case 22:
    case 23: {
        const TypedValue v = *EvaluateExpressionParameter(p);
        keep(v);
        *valueType = TypeInteger;
        if (code == 23) *comparison = parameter.At<std::uint16_t>(ExpressionParamComparisonAt) + 1;
        // A double operand is passed truncated to an integer, while slotValues keeps the full
        // value for the comparison.
        return v.ToInt();
    }
    case ParamConstantComparison: {
        // A parameter too short for the constant and its operator fails instead of reading past
        // its end.
        if (!parameter.Holds(ConstantParamBytes)) {
            *ok = 0;
            return 0;
        }
        keep(TypedValue::Int(parameter.At<std::int32_t>(ParamValueAt)));
        *comparison = parameter.At<std::int16_t>(ConstantParamComparisonAt) + 1;
        return parameter.At<std::int32_t>(ParamValueAt);
    }
    case 40:
    case 63:
    case 64:
        return text(GetStringParameter(p));
    case 45:
    case 46: {
        const win32::WCHAR* value = EvaluateStringParameter(p);
        if (code == 46) {
            // The wide string is kept for the comparison even when the routine gets a narrow copy.
            keep(TypedValue::String(const_cast<win32::WCHAR*>(value)));
            *comparison = parameter.At<std::uint16_t>(ExpressionParamComparisonAt) + 1;
            *valueType = TypeString;
        }
        return text(value);
    }
    case 16: {
        // The position in one word: x in the high half, y in the low half.
        ResolvedPosition at;
        // A position that cannot be resolved fails the decode.
        if (!up::ResolvePositionParameter(p, 0, at)) {
            *ok = 0;
            return 0;
        }
        // Example: x 3 and y -1 give 0x0003FFFF; only the low 16 bits of each coordinate survive.
        return static_cast<std::intptr_t>(static_cast<std::int32_t>(
            (static_cast<std::uint32_t>(at.x) << 16) | (static_cast<std::uint32_t>(at.y) & 0xFFFF)));
    }
    case ParamDirections:
        if (!parameter.HoldsField<std::uint32_t>(ParamValueAt)) {
            *ok = 0;
            return 0;
        }
        // Passes one direction drawn from the stored mask, not the mask itself.
        return up::RandomDirectionInMask(parameter.At<std::uint32_t>(ParamValueAt));
    case 55:
        return reinterpret_cast<std::intptr_t>(p + ParameterPayloadAt);
    default:
        // Other codes pass the parameter itself for the routine to read.
        return reinterpret_cast<std::intptr_t>(p);
    }
}

// The record of the innermost decoded call in progress, or null outside one.
std::uint8_t* DecodedCallRecord() {
    return decodedRecord;
}

// Without an action object nothing runs, and a failed parameter decode also skips the routine.
// Before the call, currentNumber is set to number - CommonNumbers, the index into the type's
// decoded action table.
void CallExtensionAction(std::uint8_t* record, DecodedActionRoutine routine) {
    RunObject* o = ActionObjectOf(record);
    if (!o) return;
    const DecodedRecordScope scope(record);
    std::intptr_t values[2];
    std::int32_t valueType = TypeInteger, comparison = 0;
    int slot = 0;
    if (!DecodeParameters(record, o, values, &valueType, &comparison, &slot)) return;
    o->currentNumber = NumberOf(record) - CommonNumbers;
    if (routine) routine(o, values[0], values[1]);
}

// Tests every object of the condition's selection and drops those whose result equals the negation
// bit: without negation the false ones go, and with it the true ones. The answer is whether any
// object stays selected.
int CallExtensionCondition(std::uint8_t* record, DecodedConditionRoutine routine) {
    if (!record || !routine) return 0;
    const DecodedRecordScope scope(record);
    const bool negated = record[RecordNegation] & 1;
    for (RunObject* o = FirstConditionObject(GetU16(record + RecordResolved), nullptr); o;
         o = NextConditionObject()) {
        // Cleared on each object of the walk, the opposite of the one-object path.
        o->runFlags &= static_cast<std::uint16_t>(~ObjectInConditionWalk);
        if (EvaluateDecodedCondition(record, routine, o) == negated) DropConditionObject();
    }
    return SelectedCount(GetU16(record + RecordResolved)) > 0;
}

// Negation is not applied here; a true result adds the object to the selection and answers 1.
int CallExtensionConditionOnObject(std::uint8_t* record, DecodedConditionRoutine routine, RunObject* o) {
    if (!record || !routine || !o) return 0;
    const DecodedRecordScope scope(record);
    o->runFlags |= ObjectInConditionWalk;
    if (!EvaluateDecodedCondition(record, routine, o)) return 0;
    AddObjectToSelection(o);
    return 1;
}

// The routine gets the object and the token, and its result replaces the expression's top value;
// without an object or a routine the top becomes integer 0.
void CallExtensionExpression(DecodedExpressionRoutine routine) {
    const std::uint8_t* token = CurrentToken();
    RunObject* o = token ? GetExpressionObject(token) : nullptr;
    if (!o || !routine) {
        SetTopInt(0);
        return;
    }
    o->resultFlags = 0;
    // The routine number is the token's high half less CommonNumbers, the same index
    // ExpressionDispatch used to find the routine.
    o->currentNumber = (GetI32(token) >> 16) - CommonNumbers;
    const std::intptr_t result = routine(o, token);
    if (o->resultFlags & ExpressionResultString) {
        // Static, so a null string result still becomes a lasting empty string.
        static win32::WCHAR empty[1] = {0};
        win32::WCHAR* text = ExtensionTakesNarrowStrings(o)
                                 ? WideTemporaryString(reinterpret_cast<const char*>(result))
                                 : reinterpret_cast<win32::WCHAR*>(result);
        ExpressionTop() = TypedValue::String(text ? text : empty);
    } else {
        ExpressionTop() = ResultValue(o, result, TypeInteger);
    }
    // Cleared so the result type does not carry into the object's next call.
    o->resultFlags = 0;
}

} // namespace vtrrt
