/*
 * Reads the parameters stored after an event record's header: finding the first, next or n-th one
 * with bounds checks against the record's stored size, then decoding it as an integer, typed
 * value, string, comparison or object. Parameters whose code is in the expression set are
 * evaluated, not read directly. Object parameters and action objects are resolved through the
 * selection walks, and the record's run-flag byte is marked when no object was found or another
 * pass is needed.
 */
#include "events/parameters.h"

#include "events/expression.h"
#include "events/selection.h"
#include "startup/event_program.h"

namespace vtrrt {

using namespace vtrformat;

namespace {

// Returns the parameter only when its header and whole stored size lie inside the record; a stored
// size below the header size, zero or negative included, is refused, so a walk can neither stall
// nor step backwards.
const std::uint8_t* Checked(const std::uint8_t* record, const std::uint8_t* parameter) {
    const std::uint8_t* end = record + StoredRecord(record).StoredSize();
    if (parameter + ParameterHeaderBytes > end) return nullptr;
    const std::int16_t size = StoredParameter(parameter).StoredSize();
    if (size < static_cast<std::int16_t>(ParameterHeaderBytes) || parameter + size > end) return nullptr;
    return parameter;
}

} // namespace

bool IsExpressionParameterCode(std::int16_t code) {
    switch (code) {
    case 15:
    case 22:
    case 23:
    case 27:
    case 28:
    case 45:
    case 46:
    case 52:
    case 53:
    case 54:
    case 59:
    case 62:
        return true;
    default:
        return false;
    }
}

const std::uint8_t* FirstParameter(const std::uint8_t* record) {
    const StoredRecord r(record);
    if (!record || r.ParameterCount() <= 0) return nullptr;
    return Checked(record, record + r.HeaderBytes());
}

const std::uint8_t* NextParameter(const std::uint8_t* record, const std::uint8_t* parameter) {
    if (!record || !parameter) return nullptr;
    // Steps by the current parameter's stored size; running past the record's end gives null,
    // which ends a walk.
    return Checked(record, parameter + StoredParameter(parameter).StoredSize());
}

const std::uint8_t* ParameterAt(const std::uint8_t* record, int n) {
    // n is checked against the stored count first; a null step part-way, from a bad size, also
    // gives null. For n = 2 this is First, then Next twice.
    if (!record || n < 0 || n >= StoredRecord(record).ParameterCount()) return nullptr;
    const std::uint8_t* p = FirstParameter(record);
    for (int i = 0; p && i < n; ++i)
        p = NextParameter(record, p);
    return p;
}

std::int16_t ParameterCode(const std::uint8_t* parameter) {
    return StoredParameter(parameter).Code();
}

std::int32_t GetIntParameter(const std::uint8_t* parameter) {
    const StoredParameter p(parameter);
    const std::int16_t code = p.Code();
    if (IsExpressionParameterCode(code)) return EvaluateExpressionParameter(parameter)->ToInt();
    // These two codes store a 32-bit value at the value offset; every other plain code stores a
    // 16-bit one, sign-extended.
    if (code == ParamTime || code == 24) return p.At<std::int32_t>(ParamValueAt);
    return p.At<std::int16_t>(ParamValueAt);
}

TypedValue GetValueParameter(const std::uint8_t* parameter) {
    if (IsExpressionParameterCode(ParameterCode(parameter))) return *EvaluateExpressionParameter(parameter);
    return TypedValue::Int(GetIntParameter(parameter));
}

const win32::WCHAR* GetStringParameter(const std::uint8_t* parameter) {
    static const win32::WCHAR empty[1] = {0};
    const std::int16_t code = ParameterCode(parameter);
    if (IsExpressionParameterCode(code)) return EvaluateStringParameter(parameter);
    // Only file and string codes hold inline text; any other code gets the shared empty string,
    // never null.
    if (code != ParamFile && code != ParamFile2 && code != ParamString) return empty;
    // The text must end inside the parameter.
    const StoredParameter p(parameter);
    for (std::size_t at = StringParamTextAt; p.HoldsField<std::uint16_t>(at); at += 2)
        if (p.At<std::uint16_t>(at) == 0)
            return reinterpret_cast<const win32::WCHAR*>(parameter + StringParamTextAt);
    return empty;
}

bool GetComparisonParameter(const std::uint8_t* parameter, int* op, TypedValue* value) {
    const StoredParameter p(parameter);
    const std::int16_t code = p.Code();
    // Constant form: a signed 16-bit operator and a 32-bit value. Expression form: an unsigned
    // 16-bit operator and the evaluated value. A missing operator field fails and leaves op and
    // value untouched.
    if (code == ParamConstantComparison) {
        if (!p.HoldsField<std::int16_t>(ConstantParamComparisonAt)) return false;
        *op = p.At<std::int16_t>(ConstantParamComparisonAt);
        *value = TypedValue::Int(p.At<std::int32_t>(ParamValueAt));
        return true;
    }
    if (!IsExpressionParameterCode(code) || !p.HoldsField<std::uint16_t>(ExpressionParamComparisonAt))
        return false;
    *op = p.At<std::uint16_t>(ExpressionParamComparisonAt);
    *value = *EvaluateExpressionParameter(parameter);
    return true;
}

bool CompareWithParameter(const TypedValue& value, const std::uint8_t* parameter) {
    int op = 0;
    TypedValue other{};
    if (!GetComparisonParameter(parameter, &op, &other)) return false;
    return CompareTypedValues(value, other, op);
}

namespace {
// Marks the action record with what its object search found: none, or one with more to follow (another
// pass is asked for).
RunObject* TakeActionObject(EventRunState* s, std::uint8_t* record, RunObject* o, bool more) {
    if (!o) {
        record[RecordRunFlags] |= RecordNoObjectFound;
        return nullptr;
    }
    if (more) {
        record[RecordRunFlags] |= RecordRepeat;
        s->repeatRequest = 1;
    }
    return o;
}

RunObject* SearchActionObject(EventRunState* s, std::uint8_t* record, std::uint16_t ref) {
    bool more = false;
    RunObject* o = GetActionObjectOf(ref, &more);
    return TakeActionObject(s, record, o, more);
}
} // namespace

RunObject* ActionObjectOf(std::uint8_t* record) {
    EventRunState* s = CurrentEventState();
    if (!s || !record) return nullptr;
    // The previous pass's no-object mark is cleared first. With emptyMeansNone set, an emptied
    // selection yields no object instead of falling back to all instances.
    record[RecordRunFlags] &= static_cast<std::uint8_t>(~RecordNoObjectFound);
    s->emptyMeansNone = 255;
    const std::uint16_t ref = StoredRecord(record).Resolved();
    // A pass driven over this object info's walk already holds its object.
    if (static_cast<std::int32_t>(ref) != s->passEntry || s->passStamp != s->actionStamp ||
        s->passNumber != s->repeatPass)
        return SearchActionObject(s, record, ref);
    // The held slot is checked against the run's object list; an out-of-range slot or missing list
    // gives null, which marks the record as finding no object.
    const auto slot = static_cast<std::uint32_t>(static_cast<std::int32_t>(s->passObject));
    const ObjectListEntry* slots = s->run->objects;
    RunObject* o =
        slots && slot < static_cast<std::uint32_t>(s->run->maxObjects) ? slots[slot].object : nullptr;
    return TakeActionObject(s, record, o, s->passMore);
}

RunObject* GetObjectParameter(const std::uint8_t* parameter, std::uint8_t* record) {
    // Any other code gives null without touching the record.
    if (ParameterCode(parameter) != ParamObject) return nullptr;
    return GetParameterObject(parameter, record);
}

} // namespace vtrrt
