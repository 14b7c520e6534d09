/*
 * Assembles event programs. Free functions build parameter descriptions: a code and payload, plus,
 * as needed, fixed-size text fields, trailing text, an expression or a group reference.
 * ExpressionBuilder collects tokens and encodes them once the string form is known.
 * EventProgramBuilder lays groups out as a header followed by condition and action records. Group
 * references take two passes: GroupOffsets lays the groups out without offsets to learn where each
 * one starts, then Groups runs again so each group-pointer parameter stores a relative distance.
 * ChunkPayload wraps the result in tagged items, optionally split into pieces.
 */
#include "appwriter/event_program_builder.h"

#include "appwriter/byte_writer.h"

#include <algorithm>

using namespace vtrformat;

namespace appwriter {

namespace {

// A field of a parameter, named by its offset from the parameter's start, in the payload that follows the
// parameter's header.
template <typename T> void PutParam(Bytes& payload, std::size_t at, T v) {
    // The format's offsets count from the parameter's start, header included. Subtracting
    // ParameterPayloadAt gives the position within the payload alone.
    PutAt(payload, at - ParameterPayloadAt, v);
}

// The same for an expression token's payload.
template <typename T> void PutToken(Bytes& payload, std::size_t at, T v) {
    PutAt(payload, at - TokenPayloadAt, v);
}

// The zeroed payload of a parameter `bytes` long, its header included.
Bytes ParamPayload(std::size_t bytes) {
    // `bytes` is the parameter's whole stored length, so the header's share is removed here.
    return Bytes(bytes - ParameterPayloadAt, 0);
}

// Text without its terminator in the given form.
Bytes Encode(std::u16string_view text, StringForm form) {
    // Used for fixed-width fields, whose terminator comes from the field's zero padding.
    Bytes b = EncodeString(text, form);
    b.resize(b.size() - (form == StringForm::Wide ? 2 : 1));
    return b;
}

EventParameterDesc Param(std::int16_t code, Bytes payload) {
    EventParameterDesc p;
    p.code = code;
    p.payload = std::move(payload);
    return p;
}

// A parameter of a single value at its start.
template <typename T> EventParameterDesc ValueParam(std::int16_t code, T value) {
    Bytes b;
    PutParam(b, ParamValueAt, value);
    return Param(code, std::move(b));
}

// `sizes` gives the parameter's full stored length in each form, and `fields` places texts at
// form-specific positions. Parameter() applies both.
EventParameterDesc WithFields(std::int16_t code, Bytes payload, ParamForms sizes,
                              std::vector<EventParameterDesc::Field> fields) {
    EventParameterDesc p;
    p.code = code;
    p.payload = std::move(payload);
    p.sizes = sizes;
    p.fields = std::move(fields);
    return p;
}

} // namespace

ExpressionBuilder& ExpressionBuilder::Integer(std::int32_t value) {
    ByteWriter w;
    w.I32(value);
    return Raw(TokenIntegerCode, w.Take());
}

// Kept as text and encoded only in Build, once the form is known.
ExpressionBuilder& ExpressionBuilder::String(std::u16string text) {
    tokens_.push_back({TokenString, {}, std::move(text), true});
    return *this;
}

ExpressionBuilder& ExpressionBuilder::Operator(std::int32_t code) {
    return Raw(code, {});
}

ExpressionBuilder& ExpressionBuilder::Open() {
    return Raw(ParenthesisCode, {});
}

ExpressionBuilder& ExpressionBuilder::Close() {
    return Raw(TokenCloseCode, {});
}

ExpressionBuilder& ExpressionBuilder::Comma() {
    return Raw(TokenCommaCode, {});
}

// The code packs the number into the high 16 bits and the type into the low 16 bits. For example,
// type 2 with number 5 gives 0x00050002, and type -1 gives 0xFFFF in the low half.
ExpressionBuilder& ExpressionBuilder::Object(std::int16_t type, std::int16_t number,
                                             std::uint16_t objectInfo) {
    Bytes payload;
    PutToken<std::uint16_t>(payload, TokenObjectHandleAt, objectInfo);
    PutToken<std::uint16_t>(payload, TokenObjectResolvedAt, 0); // written by the preparation
    const auto code =
        static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(number)) << 16) |
                                  static_cast<std::uint16_t>(type));
    return Raw(code, std::move(payload));
}

ExpressionBuilder& ExpressionBuilder::Object(std::int16_t type, std::int16_t number, std::uint16_t objectInfo,
                                             std::int16_t constant) {
    Object(type, number, objectInfo);
    // Patches the token the three-argument overload just appended.
    PutToken(tokens_.back().payload, TokenObjectConstantAt, constant);
    return *this;
}

ExpressionBuilder& ExpressionBuilder::Raw(std::int32_t code, Bytes payload) {
    tokens_.push_back({code, std::move(payload), {}, false});
    return *this;
}

// Each token's size covers its header plus payload. For example, wide u"A" is 4 encoded bytes plus
// 2 more, so its size is TokenHeaderBytes + 6.
Bytes ExpressionBuilder::Build(StringForm form) const {
    ByteWriter w;
    for (const Token& t : tokens_) {
        Bytes payload = t.payload;
        if (t.isString) {
            payload = EncodeString(t.text, form);
            // Wide tokens carry two more bytes after the terminator.
            if (form == StringForm::Wide) payload.insert(payload.end(), {0, 0});
        }
        Bytes header(TokenHeaderBytes, 0);
        PutAt(header, TokenCodeAt, t.code);
        PutAt(header, TokenSizeAt, static_cast<std::uint16_t>(TokenHeaderBytes + payload.size()));
        w.Bytes(header);
        w.Bytes(payload);
    }
    // The end: its code in a header of its own, sized 0.
    Bytes end(TokenHeaderBytes, 0);
    PutAt(end, TokenCodeAt, TokenEnd);
    w.Bytes(end);
    return w.Take();
}

// The resolved slot is left at 0 for the preparation to fill in.
EventParameterDesc ObjectParameter(std::uint16_t objectInfo, std::int16_t type) {
    Bytes b = ParamPayload(ObjectParamBytes);
    PutParam<std::uint16_t>(b, ObjectParamResolvedAt, 0); // written by the preparation
    PutParam(b, ObjectParamHandleAt, objectInfo);
    PutParam(b, ObjectParamTypeAt, type);
    return Param(ParamObject, std::move(b));
}

EventParameterDesc ShortParameter(std::int16_t code, std::int16_t value) {
    return ValueParam(code, value);
}

EventParameterDesc IntParameter(std::int16_t code, std::int32_t value) {
    return ValueParam(code, value);
}

// The payload holds only the comparison. Parameter() appends the built tokens behind it.
EventParameterDesc ExpressionParameter(std::int16_t code, ExpressionBuilder expression,
                                       std::uint16_t comparison) {
    Bytes b;
    PutParam(b, ExpressionParamComparisonAt, comparison);
    EventParameterDesc p = Param(code, std::move(b));
    p.expression = std::move(expression); // from ExpressionParamTokensAt
    p.isExpression = true;
    return p;
}

EventParameterDesc PositionParameter(std::int16_t code, std::uint16_t parent, std::int16_t parentType) {
    // What the preparation reads: the parent, its type, the index it resolves and (code 21) the frame item.
    const bool creates = code == ParamCreateInstance;
    // The stored length stops 2 bytes past the instance field for code 21, or past the resolved
    // field otherwise.
    Bytes b = ParamPayload(creates ? PositionParamInstanceAt + 2 : PositionParamResolvedAt + 2);
    PutParam(b, PositionParamParentAt, parent);
    PutParam(b, PositionParamParentTypeAt, parentType);
    if (creates) PutParam<std::uint16_t>(b, PositionParamInstanceAt, 0xFFFF);
    return Param(code, std::move(b));
}

EventParameterDesc PositionParameter(std::int16_t code, const PositionDesc& position) {
    // Codes 18 and 21 carry an object after the position, and are stored at the longer size.
    const bool carriesObject = code == ParamCreateInstance || code == ParamShoot;
    Bytes b = ParamPayload(carriesObject ? ShootParamBytes : PositionParamBytes);
    PutParam(b, PositionParamParentAt, position.parent);
    PutParam(b, PositionParamFlagsAt, position.flags);
    PutParam(b, PositionParamXAt, position.x);
    PutParam(b, PositionParamYAt, position.y);
    PutParam(b, PositionParamDistanceAt, position.distance);
    PutParam(b, PositionParamAngleAt, position.angle);
    PutParam(b, PositionParamDirectionsAt, position.directions);
    PutParam(b, PositionParamParentTypeAt, position.parentType);
    PutParam(b, PositionParamLayerAt, position.layer);
    if (carriesObject) PutParam<std::uint16_t>(b, PositionParamInstanceAt, 0xFFFF);
    return Param(code, std::move(b));
}

EventParameterDesc CreateParameter(std::uint16_t objectInfo, const PositionDesc& position) {
    EventParameterDesc p = PositionParameter(ParamCreateInstance, position);
    // Written after the position fields, which PositionParameter already sized for an object.
    PutParam(p.payload, CreateParamObjectInfoAt, objectInfo);
    return p;
}

EventParameterDesc ShootParameter(std::uint16_t objectInfo, std::int16_t speed,
                                  const PositionDesc& position) {
    EventParameterDesc p = PositionParameter(ParamShoot, position);
    PutParam(p.payload, ShootParamObjectInfoAt, objectInfo);
    PutParam(p.payload, ShootParamSpeedAt, speed);
    return p;
}

EventParameterDesc ConstantComparisonParameter(std::int32_t value, std::int16_t comparison) {
    Bytes b = ParamPayload(ConstantParamBytes);
    PutParam(b, ParamValueAt, value);
    PutParam(b, ConstantParamComparisonAt, comparison);
    return Param(ParamConstantComparison, std::move(b));
}

EventParameterDesc ZoneParameter(std::int16_t left, std::int16_t top, std::int16_t right,
                                 std::int16_t bottom) {
    Bytes b = ParamPayload(ZoneParamBytes);
    PutParam(b, ZoneParamLeftAt, left);
    PutParam(b, ZoneParamTopAt, top);
    PutParam(b, ZoneParamRightAt, right);
    PutParam(b, ZoneParamBottomAt, bottom);
    return Param(ParamZone, std::move(b));
}

EventParameterDesc InkParameter(std::uint32_t ink, std::uint32_t parameter) {
    Bytes b;
    PutParam(b, InkParamCodeAt, ink);
    PutParam(b, InkParamParameterAt, parameter);
    return Param(ParamInkEffect, std::move(b));
}

EventParameterDesc SampleParameter(std::int16_t code, std::uint16_t handle, std::uint16_t flags,
                                   std::u16string name) {
    Bytes b;
    PutParam(b, SoundParamHandleAt, handle);
    PutParam(b, SoundParamFlagsAt, flags);
    return WithFields(code, std::move(b), SoundParamForms, {{SoundParamName, std::move(name)}});
}

EventParameterDesc FileParameter(std::int16_t code, std::u16string name) {
    return WithFields(code, {}, FileParamForms, {{FileParamName, std::move(name)}});
}

EventParameterDesc ProgramParameter(std::uint16_t flags, std::u16string path, std::u16string commandLine) {
    Bytes b;
    PutParam(b, ProgramParamFlagsAt, flags);
    return WithFields(
        ParamProgram, std::move(b), ProgramParamForms,
        {{ProgramParamPath, std::move(path)}, {ProgramParamCommandLine, std::move(commandLine)}});
}

// The identifier travels in `text` as two units, low half first, while hasText stays false.
// Parameter() reassembles it. For example, 0x00012345 becomes the units 0x2345 and 0x0001.
EventParameterDesc GroupParameter(std::u16string title, std::u16string password, std::uint32_t identifier) {
    EventParameterDesc p =
        WithFields(ParamGroup, ParamPayload(GroupParamHeadBytes), GroupParamForms,
                   {{GroupParamTitle, std::move(title)}, {GroupParamPassword, std::move(password)}});
    p.text.assign(1, static_cast<char16_t>(identifier & 0xFFFF));
    p.text.push_back(static_cast<char16_t>(identifier >> 16));
    return p;
}

EventParameterDesc GroupReferenceParameter(int groupIndex) {
    // The offset slot stays zero until Parameter() resolves the group index.
    EventParameterDesc p = Param(ParamGroupPointer, ParamPayload(GroupPointerParamOffsetAt + 4));
    p.groupReference = groupIndex;
    return p;
}

EventParameterDesc Named57Parameter(std::uint16_t value, std::u16string name) {
    Bytes b;
    PutParam(b, ParamValueAt, value);
    return WithFields(ParamShortAndName, std::move(b), NamedParamForms, {{NamedParamName, std::move(name)}});
}

EventParameterDesc StringParameter(std::u16string text) {
    EventParameterDesc p = Param(ParamString, {}); // the text from StringParamTextAt
    p.text = std::move(text);
    p.hasText = true;
    return p;
}

EventParameterDesc ShortStringParameter(std::uint16_t value, std::u16string text) {
    EventParameterDesc p = ValueParam(ParamShortAndString, value); // the text from ShortStringParamTextAt
    p.text = std::move(text);
    p.hasText = true;
    return p;
}

int EventProgramBuilder::AddGroup(EventGroupDesc group) {
    groups_.push_back(std::move(group));
    // The returned index is what GroupReferenceParameter expects.
    return static_cast<int>(groups_.size() - 1);
}

// The header is zeroed and filled last. With fields, the buffer is set to the form's full length,
// and each text is cut to leave one terminator's room. For example, a 16-unit wide field keeps at
// most 30 bytes.
Bytes EventProgramBuilder::Parameter(const EventParameterDesc& p, std::size_t paramOffset,
                                     const std::vector<std::size_t>& groupOffsets) const {
    Bytes b(ParameterHeaderBytes, 0);
    b.insert(b.end(), p.payload.begin(), p.payload.end());
    if (!p.fields.empty()) {
        const bool wide = form_ == StringForm::Wide;
        b.resize(wide ? p.sizes.wide : p.sizes.narrow, 0);
        for (const auto& f : p.fields) {
            Bytes text = Encode(f.text, form_);
            const std::size_t limit = wide ? (f.place.units - 1) * 2 : f.place.narrowBytes - 1;
            text.resize(std::min(text.size(), limit));
            std::copy(text.begin(), text.end(),
                      b.begin() + static_cast<std::ptrdiff_t>(wide ? f.place.wideAt : f.place.narrowAt));
        }
        if (p.code == ParamGroup && p.text.size() == 2) {
            const std::uint32_t id = p.text[0] | (static_cast<std::uint32_t>(p.text[1]) << 16);
            PutAt(b, wide ? GroupParamIdentifierAt.wide : GroupParamIdentifierAt.narrow, id);
        }
    }
    if (p.hasText) {
        const Bytes text = EncodeString(p.text, form_);
        b.insert(b.end(), text.begin(), text.end());
    }
    if (p.isExpression) {
        const Bytes e = p.expression.Build(form_);
        b.insert(b.end(), e.begin(), e.end());
    }
    // Stores the distance from this parameter's start to the group's start, which is negative for
    // an earlier group. An index with no known offset leaves the slot zero.
    if (p.groupReference >= 0 && static_cast<std::size_t>(p.groupReference) < groupOffsets.size())
        PutAt(b, GroupPointerParamOffsetAt,
              static_cast<std::int32_t>(static_cast<std::int64_t>(groupOffsets[p.groupReference]) -
                                        static_cast<std::int64_t>(paramOffset)));
    // Size and code are written last, because the size is known only once everything is appended.
    PutAt(b, ParameterSizeAt, static_cast<std::uint16_t>(b.size()));
    PutAt(b, ParameterCodeAt, p.code);
    return b;
}

// Each record's size is patched after its parameters are appended. A group's size is stored
// negated, so a 40-byte group stores -40. Overrides replace the computed counts and sizes without
// changing the bytes written.
Bytes EventProgramBuilder::Groups(const std::vector<std::size_t>& groupOffsets) const {
    Bytes out;
    for (const EventGroupDesc& g : groups_) {
        const std::size_t start = out.size();
        out.resize(start + GroupHeaderBytes, 0);
        PutAt(out, start + GroupConditionCount, static_cast<std::uint8_t>(g.conditions.size()));
        PutAt(out, start + GroupActionCount, static_cast<std::uint8_t>(g.actions.size()));
        PutAt(out, start + GroupFlags, g.flags);
        PutAt(out, start + GroupCounterA, g.counterA);
        PutAt(out, start + GroupCounterB, g.counterB);
        auto writeRecord = [&](const EventRecordDesc& r, bool condition) {
            const std::size_t rs = out.size();
            out.resize(rs + (condition ? ConditionHeaderBytes : ActionHeaderBytes), 0);
            PutAt(out, rs + RecordType, r.type);
            PutAt(out, rs + RecordNumber, r.number);
            PutAt(out, rs + RecordObjectInfo, r.objectInfo);
            PutAt(out, rs + RecordRunFlags, r.runFlags);
            PutAt(out, rs + RecordNegation, r.negation);
            PutAt(out, rs + RecordParameterCount,
                  r.countOverride.value_or(static_cast<std::int8_t>(r.parameters.size())));
            if (condition) PutAt(out, rs + ConditionIdentifier, r.identifier);
            for (const auto& p : r.parameters) {
                // out.size() is the parameter's position in the whole output, the same frame of
                // reference GroupOffsets measures in.
                const Bytes pb = Parameter(p, out.size(), groupOffsets);
                out.insert(out.end(), pb.begin(), pb.end());
            }
            PutAt(out, rs + RecordSizeAt,
                  r.sizeOverride.value_or(static_cast<std::int16_t>(out.size() - rs)));
        };
        for (const auto& c : g.conditions)
            writeRecord(c, true);
        for (const auto& a : g.actions)
            writeRecord(a, false);
        const auto size = static_cast<std::int16_t>(-static_cast<int>(out.size() - start));
        PutAt(out, start + GroupSizeAt, g.sizeOverride.value_or(size));
    }
    return out;
}

// Group-pointer payloads have a fixed length, so this pass without offsets yields the final
// layout. The walk follows the stored negated sizes, stops at a non-negative one, and a size
// override shifts the offsets that follow.
std::vector<std::size_t> EventProgramBuilder::GroupOffsets() const {
    std::vector<std::size_t> offsets;
    const Bytes plain = Groups({});
    std::size_t pos = 0;
    for (std::size_t i = 0; i < groups_.size() && pos + GroupSizeAt + 2 <= plain.size(); ++i) {
        offsets.push_back(pos);
        const std::int16_t size = GetI16(plain.data() + pos + GroupSizeAt);
        if (size >= 0) break;
        pos += static_cast<std::size_t>(-static_cast<int>(size));
    }
    return offsets;
}

Bytes EventProgramBuilder::Program() const {
    Bytes out = Groups(GroupOffsets());
    out.insert(out.end(), {0, 0, 0xFF, 0xFF});
    return out;
}

Bytes EventProgramBuilder::HeaderItem() const {
    ByteWriter w;
    w.U32(EventTagHeader);
    w.U16(maxObjects);
    w.U16(objectInfoCount);
    w.U16(runtimeCount);
    for (std::int16_t c : conditionCounts)
        w.U16(static_cast<std::uint16_t>(c));
    w.U16(static_cast<std::uint16_t>(qualifiers.size()));
    for (const auto& q : qualifiers) {
        w.U16(q.qualifier);
        w.U16(static_cast<std::uint16_t>(q.objectType));
    }
    return w.Take();
}

// The groups are split into chunks of ceil(size / pieces) bytes, at least 1, and a split may fall
// inside a record. For example, 100 bytes in 3 pieces gives 34, 34 and 32. Pieces below 1 count as
// 1, and empty groups produce no group item.
Bytes EventProgramBuilder::ChunkPayload(int pieces) const {
    const Bytes groups = Groups(GroupOffsets());
    ByteWriter w;
    w.Bytes(HeaderItem());
    w.U32(EventTagSize);
    w.U32(static_cast<std::uint32_t>(groups.size()));
    pieces = std::max(1, pieces);
    const std::size_t step = std::max<std::size_t>(1, (groups.size() + static_cast<std::size_t>(pieces) - 1) /
                                                          static_cast<std::size_t>(pieces));
    for (std::size_t at = 0; at < groups.size(); at += step) {
        const std::size_t n = std::min(step, groups.size() - at);
        w.U32(EventTagGroups);
        w.U32(static_cast<std::uint32_t>(n));
        w.Bytes(std::span(groups).subspan(at, n));
    }
    w.U32(EventTagEnd);
    return w.Take();
}

} // namespace appwriter
