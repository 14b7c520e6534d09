// The stored form of an event program: header sizes, the fields of groups, records (conditions and actions),
// parameters and expression tokens, their flags and codes, and small bounded views that name the fields.
#pragma once

#include "vtrformat/bytes.h"
#include "vtrformat/chunks.h"
#include "vtrformat/codes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vtrformat {

constexpr int EventObjectTypeCount = 17; // -7 to 9
constexpr std::uint16_t MinFrameObjects = 300;
constexpr std::size_t EventHeaderBytes = 42;

constexpr std::size_t GroupHeaderBytes = 16;
constexpr std::size_t ConditionHeaderBytes = 16;
constexpr std::size_t ActionHeaderBytes = 14;
constexpr std::size_t ParameterHeaderBytes = 4;
constexpr std::size_t TokenHeaderBytes = 6;
constexpr std::size_t TerminatorBytes = 4;

// Offsets inside a group.
constexpr std::size_t GroupSizeAt = 0; // stored negative
constexpr std::size_t GroupConditionCount = 2;
constexpr std::size_t GroupActionCount = 3;
constexpr std::size_t GroupFlags = 4;
constexpr std::size_t GroupCounterA = 8;
constexpr std::size_t GroupCounterB = 12;

// Offsets inside a record.
constexpr std::size_t RecordSizeAt = 0;
constexpr std::size_t RecordType = 2;
constexpr std::size_t RecordNumber = 4;
constexpr std::size_t RecordObjectInfo = 6;
constexpr std::size_t RecordResolved = 8;
constexpr std::size_t RecordRunFlags = 10;
constexpr std::size_t RecordNegation = 11;
constexpr std::size_t RecordParameterCount = 12;
constexpr std::size_t ConditionIdentifier = 14; // conditions only

// Offsets inside a parameter, and of the payload that follows its header.
constexpr std::size_t ParameterSizeAt = 0;
constexpr std::size_t ParameterCodeAt = 2;
constexpr std::size_t ParameterPayloadAt = 4;

// Fields of parameter payloads, by offset from the parameter's start.
constexpr std::size_t ParamValueAt = 4;          // a 16- or 32-bit value
constexpr std::size_t ObjectParamResolvedAt = 4; // code 1: written by the preparation
constexpr std::size_t ObjectParamHandleAt = 6;
constexpr std::size_t ObjectParamTypeAt = 8;
constexpr std::size_t ObjectParamBytes = 10;
constexpr std::size_t SoundParamHandleAt = 4; // codes 6, 7, 35, 36
constexpr std::size_t SoundParamFlagsAt = 6;
constexpr std::size_t SoundParamNameAt = 8;
constexpr std::size_t SoundParamBytes = 8;       // what the speaker reads of them
constexpr std::size_t PositionParamParentAt = 4; // codes 9, 16, 18, 21: i16 object-info handle, -1 absolute
constexpr std::size_t PositionParamFlagsAt = 6;
constexpr std::size_t PositionParamXAt = 8;
constexpr std::size_t PositionParamYAt = 10;
constexpr std::size_t PositionParamDistanceAt = 12;
constexpr std::size_t PositionParamAngleAt = 14;
constexpr std::size_t PositionParamDirectionsAt = 16; // u32 mask a direction is drawn from
constexpr std::size_t PositionParamParentTypeAt = 20;
constexpr std::size_t PositionParamResolvedAt = 22; // written by the preparation; bit 15 a qualifier
constexpr std::size_t PositionParamLayerAt = 24;
constexpr std::size_t PositionParamBytes = 26;
constexpr std::size_t PositionParamInstanceAt = 26; // codes 18 and 21: the frame item, from the preparation
constexpr std::size_t CreateParamObjectInfoAt = 28; // code 21: the object info created
constexpr std::size_t CreateParamBytes = 30;
constexpr std::size_t ShootParamObjectInfoAt = 28; // code 18: the object info shot
constexpr std::size_t ShootParamSpeedAt = 30;
constexpr std::size_t ShootParamBytes = 32;
constexpr std::size_t ExpressionParamComparisonAt = 4;
constexpr std::size_t ExpressionParamTokensAt = 6;
constexpr std::size_t GroupPointerParamOffsetAt = 4;  // code 39: from the parameter to its group
constexpr std::size_t ProgramParamFlagsAt = 4;        // code 33
constexpr std::size_t ConstantParamComparisonAt = 12; // code 42, after the i32 value at 4
constexpr std::size_t ConstantParamBytes = 14;
constexpr std::size_t ZoneParamLeftAt = 4; // code 13: i16 left, top, right, bottom
constexpr std::size_t ZoneParamTopAt = 6;
constexpr std::size_t ZoneParamRightAt = 8;
constexpr std::size_t ZoneParamBottomAt = 10;
constexpr std::size_t ZoneParamBytes = 12;
constexpr std::size_t InkParamCodeAt = 4; // an ink effect and its parameter
constexpr std::size_t InkParamParameterAt = 8;

// Codes 10 and 64: a text of its own length follows the fixed part, ended by 0.
constexpr std::size_t ShortStringParamTextAt = 6;
constexpr std::size_t StringParamTextAt = ParameterPayloadAt;

// Fields of an object token's payload, by offset from the token's start.
constexpr std::size_t TokenObjectHandleAt = 6;
constexpr std::size_t TokenObjectResolvedAt = 8;
constexpr std::size_t TokenObjectConstantAt = 10;

// Offsets inside an expression token.
constexpr std::size_t TokenCodeAt = 0;
constexpr std::size_t TokenSizeAt = 4;
constexpr std::size_t TokenPayloadAt = 6;

// Group flags.
constexpr std::uint16_t GroupKeepFlag1 = 0x0001;
constexpr std::uint16_t GroupOnlyOnce = 0x0002;
constexpr std::uint16_t GroupCounted = 0x0004;
constexpr std::uint16_t GroupTimed = 0x0008;
constexpr std::uint16_t GroupHasSwap = 0x0010;
constexpr std::uint16_t GroupHasOr = 0x0400;
constexpr std::uint16_t GroupHasCreateOrDestroy = 0x0800;
constexpr std::uint16_t GroupLogicalOr = 0x1000;
constexpr std::uint16_t GroupInactive = 0x4000;
constexpr std::uint16_t GroupPreparedClear = 0x081F;

// Record run flags.
constexpr std::uint8_t RecordRepeat = 0x01;
constexpr std::uint8_t RecordSkipInRestart = 0x08;
constexpr std::uint8_t RecordNoObjectFound = 0x10;
constexpr std::uint8_t RecordEveryLoop = 0x20;
constexpr std::uint8_t RecordDisabled = 0x80;

// The bit of a record's object-info word that makes it a qualifier (or a resolved qualifier list).
constexpr std::uint16_t QualifierBit = 0x8000;

// Parameter codes.
enum EventParameterCode : std::int16_t {
    ParamObject = 1,
    ParamTime = 2,
    ParamShort = 3,
    ParamSample = 6,
    ParamMusic = 7,
    ParamPosition = 9,
    ParamShortAndString = 10,
    ParamZone = 13,
    ParamKey = 14, // a virtual key
    ParamCreate = 16,
    ParamShoot = 18,
    ParamCreateInstance = 21,
    ParamExpression = 22,
    ParamZeroed = 25,
    ParamFrameHandle = 26,
    ParamDirections = 29, // a 32-bit mask of directions
    ParamParagraphConstant = 31,
    ParamProgram = 33,
    ParamSample2 = 35,
    ParamMusic2 = 36,
    ParamGroup = 38,
    ParamGroupPointer = 39,
    ParamFile = 40,
    ParamConstantComparison = 42,
    ParamObstacle = 43,
    ParamInkEffect = 44,
    ParamStringExpression = 45,
    ParamStringComparison = 46,
    ParamGlobalValueNumber = 52,
    ParamShortAndName = 57,
    ParamGlobalStringNumber = 59,
    ParamFile2 = 63,
    ParamString = 64,
    ParamConstant67 = 67,
};

// Token codes: object type in the low half, number in the high half.
constexpr std::int32_t TokenEnd = 0;
constexpr std::int32_t TokenIntegerCode = 0x0000FFFF; // special object, number 0
constexpr std::int32_t TokenString = 0x0003FFFF;      // special object, number 3
constexpr std::int32_t TokenDoubleCode = 0x0017FFFF;  // special object, number 23
constexpr std::int32_t TokenGlobalValueCode = 0x0018FFFF;
// The evaluator ends a (sub-)expression at any code above LastOperatorCode where an operator is due: ")" and
// "," are the first two such codes of object type 0.
constexpr std::int32_t TokenCloseCode = 0x00140000;
constexpr std::int32_t TokenCommaCode = 0x00160000;

// Operator codes (object type 0); the routine is chosen by code >> 17.
constexpr std::int32_t OperatorAddCode = 0x00020000;
constexpr std::int32_t OperatorSubtractCode = 0x00040000;
constexpr std::int32_t OperatorMultiplyCode = 0x00060000;
constexpr std::int32_t OperatorDivideCode = 0x00080000;
constexpr std::int32_t OperatorModuloCode = 0x000A0000;
constexpr std::int32_t OperatorPowerCode = 0x000C0000;
constexpr std::int32_t OperatorAndCode = 0x000E0000;
constexpr std::int32_t OperatorOrCode = 0x00100000;
constexpr std::int32_t OperatorXorCode = 0x00120000;
constexpr std::int32_t LastOperatorCode = 0x0013FFFF;
constexpr std::int32_t UnaryMinusCode = 0x00040000; // the subtract code where an operand is due
constexpr std::int32_t ParenthesisCode = -1;        // special object, number -1

// A text field of fixed width in a parameter, at its place in each of the two string forms a program is
// stored in: `units` UTF-16 units, or `narrowBytes` 8-bit bytes, the terminator included. The 8-bit form is
// widened into the UTF-16 one when a program is read.
struct ParamTextField {
    std::size_t wideAt, units, narrowAt, narrowBytes;
};
// A size or an offset in each of the two forms.
struct ParamForms {
    std::size_t wide, narrow;
};
constexpr ParamTextField SoundParamName{SoundParamNameAt, 64, SoundParamNameAt, 64}; // codes 6, 7, 35, 36
constexpr ParamForms SoundParamForms{136, 72};
constexpr ParamTextField FileParamName{ParameterPayloadAt, 260, ParameterPayloadAt, 260}; // codes 40, 63
constexpr ParamForms FileParamForms{524, 264};
constexpr ParamTextField ProgramParamPath{6, 260, 6, 260}; // code 33, after its flags
constexpr ParamTextField ProgramParamCommandLine{526, 108, 266, 108};
constexpr ParamForms ProgramParamForms{742, 374};
constexpr std::size_t GroupParamFlagsAt = 4; // code 38: u16 flags, u16
constexpr ParamTextField GroupParamTitle{8, 80, 8, 80};
constexpr ParamTextField GroupParamPassword{168, 16, 88, 16};
constexpr ParamForms GroupParamIdentifierAt{200, 104}; // u32, last in the parameter
constexpr ParamForms GroupParamForms{204, 108};
constexpr std::size_t GroupParamHeadBytes = 8;         // the header and the u32 before the title
constexpr ParamTextField NamedParamName{6, 32, 6, 32}; // code 57, after its u16 value
constexpr ParamForms NamedParamForms{70, 38};
// A view over stored bytes bounded by their own size field (at offset 0): a field that does not lie within
// that size reads as 0, so a damaged size never reads past its record. Bytes the event program's walk has
// checked are given by their first byte.
class SizedView {
public:
    explicit SizedView(const std::uint8_t* first) : first_(first) {}
    SizedView(const std::uint8_t* first, std::size_t sizeOffset, bool storedNegative = false)
        : first_(first), sizeOffset_(sizeOffset), storedNegative_(storedNegative) {}

    bool Valid() const { return first_ != nullptr; }
    // The size field as stored (a group's is negative).
    std::int16_t StoredSize() const { return first_ ? GetI16(first_ + sizeOffset_) : 0; }
    // The size in bytes; a size of the wrong sign is damage and bounds nothing.
    std::size_t Size() const {
        const int size = storedNegative_ ? -StoredSize() : StoredSize();
        return size > 0 ? static_cast<std::size_t>(size) : 0;
    }
    bool Holds(std::size_t bytes) const { return first_ && bytes <= Size(); }
    // Whether a field of type T at `offset` lies within the size.
    template <typename T> bool HoldsField(std::size_t offset) const { return Holds(offset + sizeof(T)); }
    // The field of type T at `offset`, or `otherwise` when it does not lie within the size.
    template <typename T> T At(std::size_t offset, T otherwise = T{}) const {
        return HoldsField<T>(offset) ? LoadLE<T>(first_ + offset) : otherwise;
    }
    const std::uint8_t* Bytes() const { return first_; }

private:
    const std::uint8_t* first_;
    std::size_t sizeOffset_ = 0;
    bool storedNegative_ = false;
};

// One event group: its counts, flags and counters.
class StoredGroup : public SizedView {
public:
    explicit StoredGroup(const std::uint8_t* first) : SizedView(first, GroupSizeAt, true) {}
    int Conditions() const { return At<std::uint8_t>(GroupConditionCount); }
    int Actions() const { return At<std::uint8_t>(GroupActionCount); }
    std::uint16_t Flags() const { return At<std::uint16_t>(GroupFlags); }
    std::int32_t CounterA() const { return At<std::int32_t>(GroupCounterA); }
    std::int32_t CounterB() const { return At<std::int32_t>(GroupCounterB); }
};

// One condition or action.
class StoredRecord : public SizedView {
public:
    using SizedView::SizedView;
    std::int16_t Type() const { return At<std::int16_t>(RecordType); }
    std::int16_t Number() const { return At<std::int16_t>(RecordNumber); }
    // Number in the high half, type in the low half: negative exactly for conditions.
    std::int32_t Code() const { return At<std::int32_t>(RecordType); }
    bool IsCondition() const { return Number() < 0; }
    std::uint16_t ObjectInfo() const { return At<std::uint16_t>(RecordObjectInfo); }
    std::uint16_t Resolved() const { return At<std::uint16_t>(RecordResolved); }
    std::uint8_t RunFlags() const { return At<std::uint8_t>(RecordRunFlags); }
    bool Negated() const { return At<std::uint8_t>(RecordNegation) & 1; }
    int ParameterCount() const { return At<std::int8_t>(RecordParameterCount); }
    std::uint16_t Identifier() const { return At<std::uint16_t>(ConditionIdentifier); }
    std::size_t HeaderBytes() const { return IsCondition() ? ConditionHeaderBytes : ActionHeaderBytes; }
};

// One parameter: its code and the fields of its payload, by offset from the parameter's start.
class StoredParameter : public SizedView {
public:
    using SizedView::SizedView;
    std::int16_t Code() const { return At<std::int16_t>(ParameterCodeAt); }
    // The payload's fields, by offset from the payload's start.
    std::int16_t PayloadI16(std::size_t at) const { return At<std::int16_t>(ParameterPayloadAt + at); }
    std::uint16_t PayloadU16(std::size_t at) const { return At<std::uint16_t>(ParameterPayloadAt + at); }
    std::int32_t PayloadI32(std::size_t at) const { return At<std::int32_t>(ParameterPayloadAt + at); }
    bool HoldsPayload(std::size_t bytes) const { return Holds(ParameterPayloadAt + bytes); }
    // The UTF-16 text of a fixed field of a program in memory, up to its terminator, the field's end or the
    // parameter's.
    std::u16string Text(const ParamTextField& field) const {
        std::u16string text;
        for (std::size_t i = 0, at = field.wideAt; i < field.units && HoldsField<std::uint16_t>(at);
             ++i, at += 2) {
            const auto unit = static_cast<char16_t>(At<std::uint16_t>(at));
            if (!unit) break;
            text.push_back(unit);
        }
        return text;
    }
    // An object parameter's object-info reference, as the preparation resolved it; `none` for any other.
    std::uint16_t ObjectReference(std::uint16_t none) const {
        return Code() == ParamObject ? At<std::uint16_t>(ObjectParamResolvedAt, none) : none;
    }
};

// One expression token: the size field sits after the 32-bit code.
class StoredToken : public SizedView {
public:
    explicit StoredToken(const std::uint8_t* first) : SizedView(first, TokenSizeAt) {}
    std::int32_t Code() const { return Bytes() ? GetI32(Bytes() + TokenCodeAt) : 0; }
    std::int16_t PayloadI16(std::size_t at) const { return At<std::int16_t>(TokenPayloadAt + at); }
    std::uint16_t PayloadU16(std::size_t at) const { return At<std::uint16_t>(TokenPayloadAt + at); }
    std::int32_t PayloadI32(std::size_t at) const { return At<std::int32_t>(TokenPayloadAt + at); }
    bool HoldsPayload(std::size_t bytes) const { return Holds(TokenPayloadAt + bytes); }
};

// The stored zone of a zone parameter: left, top, right, bottom.
struct StoredZone {
    std::int16_t left, top, right, bottom;
};
constexpr std::size_t ZonePayloadBytes = ZoneParamBytes - ParameterPayloadAt;
inline StoredZone ZoneOf(const StoredParameter& p) {
    return {p.At<std::int16_t>(ZoneParamLeftAt), p.At<std::int16_t>(ZoneParamTopAt),
            p.At<std::int16_t>(ZoneParamRightAt), p.At<std::int16_t>(ZoneParamBottomAt)};
}

} // namespace vtrformat
