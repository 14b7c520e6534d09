// Rebuilding a program stored with 8-bit strings into one with UTF-16 strings: every string parameter is
// widened to its fixed UTF-16 field, every size is recomputed and group references are moved along.
#include "startup/event_program.h"

#include "win32/kernel.h"

#include <algorithm>
#include <map>
#include <new>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// A visitor that rebuilds the program into out_ as WalkEventProgram feeds it: each group, record
// and parameter is appended in its UTF-16 form. A record's or group's size is written only when
// the next one starts or Finish runs, since only then is its new length known. Group positions are
// mapped from old to new so that group pointers can be moved once every group is placed. Finish
// must follow a successful walk, and Take then hands over the bytes.
class Converter : public EventVisitor {
public:
    Converter(std::span<const std::uint8_t> old, std::uint32_t codePage) : old_(old), codePage_(codePage) {}

    bool Group(const EventGroupView& g) override {
        // A new group first closes the open record and group.
        FinishRecord();
        FinishGroup();
        groupStart_ = out_.size();
        groupMap_[g.offset] = groupStart_;
        Copy(g.offset, GroupHeaderBytes);
        return true;
    }
    bool Record(const EventGroupView&, const EventRecordView& r) override {
        FinishRecord();
        recordStart_ = out_.size();
        // The record header is copied as it is, and FinishRecord rewrites its size.
        Copy(r.offset, r.isCondition ? ConditionHeaderBytes : ActionHeaderBytes);
        return true;
    }
    bool Parameter(const EventRecordView&, const EventParameterView& p) override {
        const std::size_t start = out_.size();
        const std::uint8_t* src = old_.data() + p.offset;
        const std::size_t size = p.size;
        switch (p.code) {
        // For sound parameters the head up to the name is kept, the name is widened into its fixed
        // field, and the size is set to the wide form's.
        case ParamSample:
        case ParamMusic:
        case ParamSample2:
        case ParamMusic2:
            Head(p, start, SoundParamName.narrowAt);
            Text(src, size, SoundParamName);
            return End(start, SoundParamForms.wide);
        case ParamShortAndString:
            Head(p, start, ShortStringParamTextAt);
            return End(start, ShortStringParamTextAt + VariableText(src, size, ShortStringParamTextAt));
        case ParamProgram:
            Head(p, start, ProgramParamPath.narrowAt);
            // The path is held to its narrow field, since the command line follows it in the same
            // parameter; the command line runs to the parameter's end.
            Text(src, size, ProgramParamPath, ProgramParamPath.narrowBytes);
            Text(src, size, ProgramParamCommandLine);
            return End(start, ProgramParamForms.wide);
        case ParamGroup:
            Head(p, start, GroupParamTitle.narrowAt);
            Text(src, size, GroupParamTitle, GroupParamTitle.narrowBytes);
            Text(src, size, GroupParamPassword, GroupParamPassword.narrowBytes);
            // The identifier after the two texts is copied from the narrow form's tail only when
            // the old parameter reaches that far; otherwise End leaves zeros there.
            Pad(start + GroupParamIdentifierAt.wide);
            if (size >= GroupParamForms.narrow)
                out_.insert(out_.end(), src + GroupParamIdentifierAt.narrow, src + GroupParamForms.narrow);
            return End(start, GroupParamForms.wide);
        case ParamFile:
        case ParamFile2:
            Copy(p.offset, FileParamName.narrowAt);
            Text(src, size, FileParamName);
            return End(start, FileParamForms.wide);
        case ParamShortAndName:
            Head(p, start, NamedParamName.narrowAt);
            Text(src, size, NamedParamName);
            return End(start, NamedParamForms.wide);
        case ParamString:
            Copy(p.offset, StringParamTextAt);
            return End(start, StringParamTextAt + VariableText(src, size, StringParamTextAt));
        // A group pointer holds an offset relative to its own parameter. The old target, the
        // parameter start plus that offset, is recorded and resolved in Finish.
        case ParamGroupPointer:
            Copy(p.offset, size);
            if (size >= GroupPointerParamOffsetAt + 4)
                references_.push_back(
                    {start, p.offset + static_cast<std::size_t>(GetI32(src + GroupPointerParamOffsetAt))});
            return End(start, size);
        default:
            break;
        }
        // Expression parameters are rebuilt token by token; any other code is copied unchanged.
        if (IsExpressionCode(p.code)) return Expression(p, start);
        Copy(p.offset, size);
        return End(start, size);
    }

    // Sizes of the last record and group, the terminator, and the group references; false when a
    // reference does not reach a group.
    bool Finish() {
        FinishRecord();
        FinishGroup();
        if (overflow_) return false;
        out_.resize(out_.size() + TerminatorBytes);
        PutU16(out_.data() + out_.size() - 4, 0);
        PutU16(out_.data() + out_.size() - 2, 0xFFFF);
        // Example: a pointer at old 100 holding 40 targets old 140; if that group now starts at
        // 300 and the parameter at 220, 80 is written.
        for (const auto& ref : references_) {
            const auto it = groupMap_.find(ref.oldTarget);
            // A target that is not a group start makes the whole conversion fail.
            if (it == groupMap_.end()) return false;
            PutI32(out_.data() + ref.newParam + GroupPointerParamOffsetAt,
                   static_cast<std::int32_t>(static_cast<std::ptrdiff_t>(it->second) -
                                             static_cast<std::ptrdiff_t>(ref.newParam)));
        }
        return true;
    }
    std::vector<std::uint8_t> Take() { return std::move(out_); }

private:
    struct Reference {
        std::size_t newParam;
        std::size_t oldTarget;
    };

    void Copy(std::size_t from, std::size_t n) {
        out_.insert(out_.end(), old_.begin() + static_cast<std::ptrdiff_t>(from),
                    old_.begin() + static_cast<std::ptrdiff_t>(from + n));
    }
    void Pad(std::size_t to) {
        if (out_.size() < to) out_.resize(to, 0);
    }
    // The parameter's fixed part before its texts, the same in both forms.
    void Head(const EventParameterView& p, std::size_t start, std::size_t bytes) {
        // The copy stops at the parameter's end when the parameter is shorter than its head, and
        // Pad zero-fills the rest.
        Copy(p.offset, std::min(p.size, bytes));
        Pad(start + bytes);
    }
    // The field's 8-bit string (at most `maxBytes`, else up to the parameter's end), converted into its
    // zero-ended field of UTF-16 units.
    void Text(const std::uint8_t* src, std::size_t size, const ParamTextField& field,
              std::size_t maxBytes = SIZE_MAX) {
        std::u16string wide = Widen(src, size, field.narrowAt, maxBytes);
        // units counts the terminator. With 260 units, a 300-unit text is cut to 259 units and one
        // zero is added, and a short text is zero-filled, so exactly units * 2 bytes are written.
        if (wide.size() >= field.units) wide.resize(field.units - 1);
        wide.resize(field.units, u'\0');
        for (char16_t c : wide) {
            // Units are written low byte first.
            out_.push_back(static_cast<std::uint8_t>(c));
            out_.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }
    // A string of its own length; returns the bytes written.
    std::size_t VariableText(const std::uint8_t* src, std::size_t size, std::size_t at) {
        std::u16string wide = Widen(src, size, at, SIZE_MAX);
        wide.push_back(u'\0');
        for (char16_t c : wide) {
            out_.push_back(static_cast<std::uint8_t>(c));
            out_.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return wide.size() * 2;
    }
    std::u16string Widen(const std::uint8_t* src, std::size_t size, std::size_t at, std::size_t maxBytes) {
        // An offset past the parameter gives an empty text, so the field is written as zeros.
        if (at >= size) return {};
        const std::size_t limit = std::min(size - at, maxBytes);
        const auto* begin = src + at;
        const auto* end = std::find(begin, begin + limit, std::uint8_t{0});
        const int bytes = static_cast<int>(end - begin);
        if (bytes == 0) return {};
        const auto* text = reinterpret_cast<LPCSTR>(begin);
        // The first call sizes the result and the second fills it; a conversion failure gives an
        // empty text, not an error.
        const int units = MultiByteToWideChar(codePage_, 0, text, bytes, nullptr, 0);
        if (units <= 0) return {};
        std::u16string wide(static_cast<std::size_t>(units), u'\0');
        MultiByteToWideChar(codePage_, 0, text, bytes, wide.data(), units);
        return wide;
    }
    bool Expression(const EventParameterView& p, std::size_t start) {
        auto* src = const_cast<std::uint8_t*>(old_.data() + p.offset);
        Copy(p.offset, TokenHeaderBytes);
        const bool ok =
            ForEachToken(src, p.size, [&](std::int32_t code, std::uint8_t* token, std::size_t size) {
                if (code != TokenString) {
                    out_.insert(out_.end(), token, token + size);
                    return true;
                }
                // A string token's size field is rewritten after its text is widened: the header,
                // then the text with its terminator, then two more zero bytes.
                const std::size_t tokenStart = out_.size();
                out_.insert(out_.end(), token, token + TokenHeaderBytes);
                const std::size_t textBytes = VariableText(token, size, TokenHeaderBytes);
                out_.push_back(0);
                out_.push_back(0);
                const std::size_t tokenSize = TokenHeaderBytes + textBytes + 2;
                if (tokenSize > 0x7FFF) return false;
                PutU16(out_.data() + tokenStart + TokenSizeAt, static_cast<std::uint16_t>(tokenSize));
                return true;
            });
        if (!ok) return false;
        // The end: a 32-bit 0 and a 16-bit 0.
        out_.insert(out_.end(), {0, 0, 0, 0, 0, 0});
        return End(start, out_.size() - start);
    }
    bool End(std::size_t start, std::size_t size) {
        // End sets the parameter to exactly size bytes, padding or cutting what was appended, and
        // stores the size in its first 16 bits; sizes above 0x7FFF fail.
        if (size > 0x7FFF) return false;
        Pad(start + size);
        out_.resize(start + size);
        PutU16(out_.data() + start, static_cast<std::uint16_t>(size));
        return true;
    }
    void FinishRecord() {
        if (recordStart_ == SIZE_MAX) return;
        // Overflow is only noted here, with the cut size still written, and Finish then fails.
        if (out_.size() - recordStart_ > 0x7FFF) overflow_ = true;
        PutU16(out_.data() + recordStart_, static_cast<std::uint16_t>(out_.size() - recordStart_));
        recordStart_ = SIZE_MAX;
    }
    void FinishGroup() {
        if (groupStart_ == SIZE_MAX) return;
        const auto size = static_cast<int>(out_.size() - groupStart_);
        if (size > 0x7FFF) overflow_ = true;
        // Groups store their size negated, as WalkEventProgram expects: a 50-byte group is written
        // as -50.
        PutU16(out_.data() + groupStart_, static_cast<std::uint16_t>(-size));
        groupStart_ = SIZE_MAX;
    }

    std::span<const std::uint8_t> old_;
    std::uint32_t codePage_;
    std::vector<std::uint8_t> out_;
    std::size_t groupStart_ = SIZE_MAX;
    std::size_t recordStart_ = SIZE_MAX;
    bool overflow_ = false;
    std::map<std::size_t, std::size_t> groupMap_;
    std::vector<Reference> references_;
};

} // namespace

int ConvertEventsToUnicode(FrameEvents& events, std::uint32_t codePage) {
    try {
        // The converter keeps a span into old, so old must outlive it.
        std::vector<std::uint8_t> old = events.stored;
        Converter converter(old, codePage);
        int result = WalkEventProgram(old, converter);
        // Finish runs only after a clean walk; a reference it cannot resolve marks the program
        // damaged.
        if (result == EventsOk && !converter.Finish()) result = EventsDamaged;
        std::vector<std::uint8_t> rebuilt = converter.Take();
        // A record or group that grew beyond what a 16-bit size holds cannot be stored.
        if (result == EventsOk && WholeGroupsLength(rebuilt) + TerminatorBytes != rebuilt.size())
            result = EventsDamaged;
        // Any failure leaves the frame with no program, not a half-converted one.
        if (result != EventsOk) {
            events.stored.clear();
            return result;
        }
        events.stored = std::move(rebuilt);
        return EventsOk;
    } catch (const std::bad_alloc&) {
        events.stored.clear();
        return EventsOutOfMemory;
    }
}

} // namespace vtrrt
