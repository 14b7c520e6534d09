/*
 * Turns RTF bytes into the paragraphs, fonts, colours and page size of an RtfDocument.
 * RtfReadToken splits the input into tokens: runs of text, single delimiters, and control words
 * each with a hash and an optional parameter. Reader::Parse pulls tokens one at a time. A stack of
 * format states follows the groups, and the font, colour and style tables are read in place of
 * their groups. Text goes into a paragraph opened lazily with the format on top of the stack. The
 * document's placeLater is set while reading, so pages are placed once, by RtfPlacePages, at the
 * end.
 */
#include "richtext/rtf_reader.h"

#include "win32/user.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Reading stops, keeping what was read, below this many nested groups.
constexpr int MaximumDepth = 256;
// Longest font or style name kept, in bytes; longer text is cut.
constexpr std::size_t FontNameBytes = 31;
constexpr std::size_t StyleNameBytes = 31;
// Tab positions are clamped to this many twips, and \deftab is bounded by it too, so a stop plus
// the default spacing of every later stop stays within int32.
constexpr std::int32_t MaximumTabTwips = 0x7FFFFF;
// The basedOn of a state that did not come from a stylesheet entry.
constexpr std::int32_t NoStyleBase = 222;

// Usable in constant expressions, so control words can be switch case labels and table keys.
constexpr std::int32_t H(std::string_view word) {
    return RtfHashControlWord(word);
}

// Words the reader knows only by their hashes.
constexpr std::int32_t HashMarker = 3252657;  // flag 0x80
constexpr std::int32_t HashShading = 9980455; // flag 0x200
// Matched on its own only to fall into the default branch of Token.
constexpr std::int32_t HashIgnored = 495;

// The build fails if the hash function stops giving these values.
static_assert(H("\\outlcolor") == 58485916 && H("\\hatchcolor") == 30505853);
static_assert(H("\\marker") == HashMarker && H("\\*") == 134 && H("\\qc") == 114 && H("\\pc") == 113);

// ASCII only; the bytes are already OEM-translated when the charset is not ANSI.
bool Letter(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool Digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// -1 marks a byte that is not a hex digit, which ends a \' escape.
int HexValue(std::uint8_t c) {
    if (Digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The ANSI byte of every OEM byte, made once.
const std::array<std::uint8_t, 256>& OemTable() {
    // Each byte is translated alone with OemToCharA. Byte 0, and any byte whose call fails, maps
    // to itself.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char in[2] = {static_cast<char>(b), 0};
            char out[2] = {static_cast<char>(b), 0};
            t[static_cast<std::size_t>(b)] =
                b && OemToCharA(in, out) ? static_cast<std::uint8_t>(out[0]) : static_cast<std::uint8_t>(b);
        }
        return t;
    }();
    return table;
}

// Every byte passes through here, so a non-ANSI charset's translation also covers the letters of
// control words.
bool ReadByte(RtfInput& in, std::uint8_t& b) {
    if (!in.reader.U8(b)) return false;
    if (in.oem) b = OemTable()[b];
    return true;
}

// Reads and seeks back, so the byte is seen already translated, just as ReadByte would give it.
bool PeekByte(RtfInput& in, std::uint8_t& b) {
    const std::size_t at = in.reader.Position();
    const bool ok = ReadByte(in, b);
    in.reader.Seek(at);
    return ok;
}

// Assumes the last read took exactly one byte, as ReadByte always does.
void Unread(RtfInput& in) {
    in.reader.Seek(in.reader.Position() - 1);
}

// A control word after its backslash: its letters, then an optional "-" and digits, then one space.
void ReadControlWord(RtfInput& in, RtfToken& t) {
    // Letters are added after the backslash that RtfReadToken already put in word.
    std::uint8_t b = 0;
    while (PeekByte(in, b) && Letter(b)) {
        ReadByte(in, b);
        t.word.push_back(static_cast<char>(b));
    }
    bool negative = false;
    // A "-" counts as a sign only before a digit. Otherwise it is put back and becomes text.
    if (PeekByte(in, b) && b == '-') {
        ReadByte(in, b);
        std::uint8_t next = 0;
        if (PeekByte(in, next) && Digit(next))
            negative = true;
        else
            Unread(in);
    }
    std::int64_t value = 0;
    bool digits = false;
    while (PeekByte(in, b) && Digit(b)) {
        ReadByte(in, b);
        digits = true;
        // Clamped at each digit, so a very long number gives INT32_MAX instead of overflowing. For
        // example, "\fs24 " gives word "\fs" and parameter 24, and its space is consumed.
        value = std::min<std::int64_t>(value * 10 + (b - '0'), INT32_MAX);
    }
    // Without digits, parameter keeps the -1 that RtfReadToken set, which the format words treat
    // as "on".
    if (digits) t.parameter = static_cast<std::int32_t>(negative ? -value : value);
    if (PeekByte(in, b) && b == ' ') ReadByte(in, b);
    t.hash = H(t.word);
}

// A control symbol that stands for text adds it; any other symbol is a token of its own. True when the
// symbol became text.
bool ReadControlSymbol(RtfInput& in, RtfToken& t, std::uint8_t symbol) {
    switch (symbol) {
    case '\'': {
        // At most two hex digits are read. For example, \'e9 gives 14*16+9 = 233 as one text byte,
        // and a \' with no hex digit adds nothing.
        int value = 0, digits = 0;
        std::uint8_t b = 0;
        while (digits < 2 && PeekByte(in, b) && HexValue(b) >= 0) {
            ReadByte(in, b);
            value = value * 16 + HexValue(b);
            ++digits;
        }
        if (digits) t.text.push_back(static_cast<char>(value));
        return true;
    }
    // Each of these symbols adds one fixed byte to the text.
    case '-':
        t.text.push_back(27);
        return true;
    case '_':
        t.text.push_back(26);
        return true;
    case '~':
        t.text.push_back(static_cast<char>(202));
        return true;
    case '\\':
    case '{':
    case '}':
        t.text.push_back(static_cast<char>(symbol));
        return true;
    default:
        // Any other symbol becomes a two-character control word with its own hash. It is not text,
        // so the caller returns it as a token.
        t.word = std::string{'\\', static_cast<char>(symbol)};
        t.hash = H(t.word);
        return false;
    }
}

} // namespace

// Returns the token's kind. TokenText is for a run of text up to TokenTextBytes. TokenEnd is for
// the input's end with nothing gathered. A delimiter's byte value is for "{", "}" or ";".
// Otherwise it is a control word's hash.
std::int32_t RtfReadToken(RtfInput& in, RtfToken& t) {
    t.hash = TokenText;
    t.parameter = -1;
    t.word.clear();
    t.text.clear();
    std::uint8_t b = 0;
    while (t.text.size() < TokenTextBytes) {
        if (!ReadByte(in, b)) {
            if (t.text.empty()) t.hash = TokenEnd;
            return t.hash;
        }
        // Line breaks and NUL bytes in the input are never text; RTF marks breaks with \par and
        // \line.
        if (b == '\r' || b == '\n' || b == 0) continue;
        if (b == '{' || b == '}' || b == ';' || b == '\\') {
            // A delimiter after gathered text is put back, so the text is returned first and the
            // delimiter starts the next token.
            if (!t.text.empty()) {
                Unread(in);
                return t.hash;
            }
            if (b != '\\') return t.hash = b;
            std::uint8_t next = 0;
            if (!PeekByte(in, next)) return t.hash = TokenEnd;
            // A backslash and a letter start a control word. A backslash with anything else is a
            // control symbol, which may simply add to the text and carry on.
            if (Letter(next)) {
                t.word = "\\";
                ReadControlWord(in, t);
                return t.hash;
            }
            ReadByte(in, next);
            if (!ReadControlSymbol(in, t, next)) return t.hash;
            continue;
        }
        t.text.push_back(static_cast<char>(b));
    }
    return t.hash;
}

// Only the first five bytes are compared, case-sensitively; whatever follows "{\rtf" is not
// checked.
bool LooksLikeRtf(std::span<const std::uint8_t> text) {
    constexpr std::string_view Start = "{\\rtf";
    return text.size() >= Start.size() && std::equal(Start.begin(), Start.end(), text.begin());
}

namespace {

// Only Ansi turns off the OEM byte translation; each of the other three reads through OemTable.
enum class Charset { Ansi, Pc, Pca, Mac };

// Words that turn a character flag on (off with a parameter of 0).
struct FlagWord {
    std::int32_t hash;
    std::uint32_t flag;
};
constexpr std::array FlagWords{FlagWord{H("\\b"), RtfBold},          FlagWord{H("\\i"), RtfItalic},
                               FlagWord{H("\\v"), RtfHidden},        FlagWord{H("\\strike"), RtfStrikeOut},
                               FlagWord{H("\\scaps"), RtfSmallCaps}, FlagWord{H("\\caps"), RtfCaps},
                               FlagWord{HashMarker, RtfMarker},      FlagWord{HashShading, RtfShading},
                               FlagWord{H("\\ul"), RtfUnderline},    FlagWord{H("\\uld"), RtfUnderline},
                               FlagWord{H("\\ulw"), RtfUnderline},   FlagWord{H("\\uldb"), RtfUnderline}};

// Words that set a paragraph distance in twips.
struct DistanceWord {
    std::int32_t hash;
    // A pointer to a member, so one loop can set any of the five distances.
    std::int16_t RtfParagraphFormat::*field;
};
constexpr std::array DistanceWords{DistanceWord{H("\\fi"), &RtfParagraphFormat::firstIndent},
                                   DistanceWord{H("\\li"), &RtfParagraphFormat::leftIndent},
                                   DistanceWord{H("\\ri"), &RtfParagraphFormat::rightIndent},
                                   DistanceWord{H("\\sb"), &RtfParagraphFormat::spaceBefore},
                                   DistanceWord{H("\\sa"), &RtfParagraphFormat::spaceAfter}};

// Words with a value of their own: an alignment, the kind of the next tab stop, a character set.
struct ValueWord {
    std::int32_t hash;
    std::int16_t value;
};
constexpr std::array AlignmentWords{ValueWord{H("\\ql"), AlignLeft}, ValueWord{H("\\qr"), AlignRight},
                                    ValueWord{H("\\qc"), AlignCentre}, ValueWord{H("\\qj"), AlignJustified}};
constexpr std::array TabKindWords{ValueWord{H("\\tqr"), 1}, ValueWord{H("\\tqc"), 2},
                                  ValueWord{H("\\tqdec"), 3}};
constexpr std::array CharsetWords{ValueWord{H("\\ansi"), static_cast<std::int16_t>(Charset::Ansi)},
                                  ValueWord{H("\\pc"), static_cast<std::int16_t>(Charset::Pc)},
                                  ValueWord{H("\\pca"), static_cast<std::int16_t>(Charset::Pca)},
                                  ValueWord{H("\\mac"), static_cast<std::int16_t>(Charset::Mac)}};

// The font families of the font table.
constexpr std::array FamilyWords{ValueWord{H("\\fnil"), 0},
                                 ValueWord{H("\\ftech"), 0},
                                 ValueWord{H("\\froman"), FF_ROMAN},
                                 ValueWord{H("\\fswiss"), FF_SWISS},
                                 ValueWord{H("\\fmodern"), FF_MODERN},
                                 ValueWord{H("\\fscript"), FF_SCRIPT},
                                 ValueWord{H("\\fdecor"), FF_DECORATIVE}};

// Words that set a field of the page in twips.
struct PageWord {
    std::int32_t hash;
    std::int32_t RtfDocument::*field;
};
constexpr std::array PageWords{
    PageWord{H("\\paperw"), &RtfDocument::pageWidth}, PageWord{H("\\paperh"), &RtfDocument::pageHeight},
    PageWord{H("\\margl"), &RtfDocument::marginLeft}, PageWord{H("\\margr"), &RtfDocument::marginRight},
    PageWord{H("\\margt"), &RtfDocument::marginTop},  PageWord{H("\\margb"), &RtfDocument::marginBottom}};

// The entry of a table whose word has the hash, or null.
template <typename Table> auto Known(const Table& table, std::int32_t hash) -> decltype(&table[0]) {
    for (const auto& entry : table)
        if (entry.hash == hash) return &entry;
    return nullptr;
}

class Reader {
public:
    Reader(RtfDocument& document, std::span<const std::uint8_t> text) : d_(document), in_(text) {}

    int Parse() {
        // Colours already in the document lose their RTF numbers, so only a colour named in this
        // input's table can be found by ColourIndex.
        for (RtfColorEntry& c : d_.colors)
            c.rtfIndex = -1;
        // Page defaults in twips, in effect unless \paperw, \margl and the like are read: 12240 by
        // 15840 is 8.5 by 11 inches at 1440 twips to the inch.
        d_.pageWidth = 12240;
        d_.pageHeight = 15840;
        d_.marginLeft = d_.marginRight = 1800;
        d_.marginTop = d_.marginBottom = 1440;
        stack_.push_back(Fresh());
        // The input must open with "{" and a control word hashing as \rtf; "\rtf1" matches, since
        // its digit is the parameter. Otherwise nothing is read and the result is 0.
        if (Next() != '{' || Next() != H("\\rtf")) return 0;
        depth_ = 1;
        d_.placeLater = true;
        // Reading also stops when Token returns false: at the closing brace, the depth limit, or
        // input that ends inside a table or skipped group. What was read is kept, and the result
        // is still 1.
        while (Next() != TokenEnd && Token())
            ;
        if (open_) EndParagraph();
        d_.placeLater = false;
        RtfPlacePages(d_);
        return 1;
    }

private:
    std::int32_t Next() {
        // The charset in force is applied before each token, so a charset word changes how the
        // next token's bytes are read.
        in_.oem = charset_ != Charset::Ansi;
        return RtfReadToken(in_, t_);
    }

    RtfFormatState& Top() { return stack_.back(); }

    // The default format uses the current \deftab and \deff, so states made after those words pick
    // them up.
    RtfFormatState Fresh() const {
        RtfFormatState s;
        s.basedOn = NoStyleBase;
        s.paragraph = RtfDefaultParagraph(defaultTab_);
        s.chars.font = FontIndex(defaultFont_);
        return s;
    }

    // Maps an RTF font number to its position in d_.fonts. An unknown number gives 0, the first
    // font.
    std::int16_t FontIndex(std::int32_t number) const {
        for (std::size_t i = 0; i < d_.fonts.size(); ++i)
            if (d_.fonts[i].number == number) return static_cast<std::int16_t>(i);
        return 0;
    }

    std::int16_t ColourIndex(std::int32_t n) const {
        // Colour 0 and any number not in the colour table both give index 0, which SetColour
        // treats as "no colour".
        if (n == 0) return 0;
        for (std::size_t i = 0; i < d_.colors.size(); ++i)
            if (d_.colors[i].rtfIndex == n) return static_cast<std::int16_t>(i);
        return 0;
    }

    static std::int16_t Short(std::int32_t v) {
        // Clamps instead of wrapping: \li40000 gives 32767.
        return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
    }

    // A flag word: on, or off with a parameter of 0.
    static void Switch(RtfCharFormat& c, std::uint32_t flag, std::int32_t n) {
        if (n == 0)
            c.flags &= ~flag;
        else
            c.flags |= flag;
    }

    static void SetColour(RtfCharFormat& c, std::uint32_t flag, std::int16_t& field, std::int16_t index) {
        field = index;
        if (index == 0)
            c.flags &= ~flag;
        else
            c.flags |= flag;
    }

    // Fills every later stop at default spacing from this one, so a paragraph always has stops
    // past its last explicit one. For example, with defaultTab_ 720 and a first \tx1000, stops 1
    // and 2 become 1720 and 2440. The next stop's kind is reset because a kind word applies only
    // to the stop it precedes.
    void AddTab(RtfParagraphFormat& p, std::int32_t n) {
        if (p.tabCount >= TabStopCount) return;
        const auto k = static_cast<std::size_t>(p.tabCount);
        const std::int32_t at = std::clamp(n, 0, MaximumTabTwips);
        p.tabs[k].position = at;
        if (k + 1 < TabStopCount) {
            for (std::size_t j = k + 1; j < TabStopCount; ++j)
                p.tabs[j].position = at + static_cast<std::int32_t>(j - k) * defaultTab_;
            p.tabs[k + 1].kind = 0;
        }
        ++p.tabCount;
    }

    void NextTabKind(RtfParagraphFormat& p, std::int16_t kind) {
        // RTF puts \tqr and the like before their \tx, so the kind goes into the slot the next
        // AddTab will fill.
        if (p.tabCount < TabStopCount) p.tabs[static_cast<std::size_t>(p.tabCount)].kind = kind;
    }

    void ApplyStyle(RtfFormatState& s, std::int32_t number) {
        // The style number is kept even when no stylesheet entry has it.
        s.style = number;
        const auto style = std::find_if(styles_.begin(), styles_.end(),
                                        [&](const RtfFormatState& st) { return st.style == number; });
        if (style == styles_.end()) return;
        // The paragraph format is replaced whole, but character flags already set stay: the
        // style's flags are added and only their values copied.
        s.paragraph = style->paragraph;
        s.chars.flags |= style->chars.flags;
        RtfCopyFormatValues(s.chars, style->chars, style->chars.flags);
    }

    // The character and paragraph words, on a format state; false for any other word.
    bool FormatWord(RtfFormatState& s, std::int32_t hash, std::int32_t n) {
        RtfCharFormat& c = s.chars;
        RtfParagraphFormat& p = s.paragraph;
        // The tables are tried first, then the switch; a word in none of them returns false so
        // Token can try the document words.
        if (const FlagWord* w = Known(FlagWords, hash)) {
            Switch(c, w->flag, n);
            return true;
        }
        if (const DistanceWord* w = Known(DistanceWords, hash)) {
            p.*(w->field) = Short(n);
            return true;
        }
        if (const ValueWord* w = Known(AlignmentWords, hash)) {
            // Ignored inside a table row.
            if (!inRow_) p.alignment = w->value;
            return true;
        }
        if (const ValueWord* w = Known(TabKindWords, hash)) {
            NextTabKind(p, w->value);
            return true;
        }
        switch (hash) {
        case H("\\ulnone"):
            c.flags &= ~RtfUnderline;
            break;
        case H("\\f"):
            c.font = FontIndex(n);
            c.flags |= RtfFontSet;
            break;
        case H("\\fs"):
            c.size = static_cast<std::int16_t>(std::clamp(n, 0, 32767));
            c.flags |= RtfSizeSet;
            break;
        case H("\\outl"):
            if (n == 0) {
                c.flags &= ~RtfOutline;
            } else {
                // A bare \outl counts as 15 twips. Twips become pixels rounded at 15 per pixel:
                // \outl45 gives (45+7)/15 = 3. The colour is reset, so \outlcolor has to come
                // after \outl.
                const std::int64_t twips = n == -1 ? 15 : n;
                c.flags |= RtfOutline;
                c.outlineThickness =
                    static_cast<std::int16_t>(std::clamp<std::int64_t>((twips + 7) / 15, 0, 32767));
                c.outlineColour = 0;
            }
            break;
        case H("\\outlcolor"):
            c.outlineColour = ColourIndex(n);
            break;
        case H("\\hatch"):
            Switch(c, RtfHatch, n);
            // Turning hatching on resets its colour; as with outlines, \hatchcolor must follow.
            if (n != 0) c.hatchColour = 0;
            break;
        case H("\\hatchcolor"):
            c.hatchColour = ColourIndex(n);
            break;
        case H("\\cf"):
            SetColour(c, RtfTextColour, c.textColour, ColourIndex(n));
            break;
        case H("\\cb"):
        case H("\\highlight"):
            SetColour(c, RtfBackColour, c.backColour, ColourIndex(n));
            break;
        case H("\\sl"):
            p.lineSpacing = n;
            break;
        case H("\\tx"):
        case H("\\cellx"):
            AddTab(p, n);
            break;
        case H("\\pard"):
            // Inside a table row \pard keeps the row's tab stops and alignment.
            if (!inRow_) p = RtfDefaultParagraph(defaultTab_);
            break;
        case H("\\plain"):
            // Resets every character flag, including RtfFontSet, though the default font is put
            // back.
            c = RtfCharFormat{};
            c.font = FontIndex(defaultFont_);
            break;
        case H("\\s"):
            ApplyStyle(s, n);
            break;
        default:
            return false;
        }
        return true;
    }

    RtfParagraph& OpenParagraph() {
        // The paragraph takes the top format when its first text arrives. Paragraph words read
        // after that, before \par, do not change it.
        std::vector<RtfParagraph>& paragraphs = d_.Page().paragraphs;
        if (!open_) {
            paragraphs.emplace_back();
            paragraphs.back().format = Top().paragraph;
            open_ = true;
        }
        return paragraphs.back();
    }

    void Append(std::string_view text) { RtfAppendText(d_, OpenParagraph(), text, Top().chars); }

    void EndParagraph() {
        // Opening first means \par with nothing before it still gives an empty paragraph.
        RtfParagraph& p = OpenParagraph();
        RtfCharFormat mark = Top().chars;
        mark.flags |= RtfEndOfParagraph;
        RtfAppendText(d_, p, "\n", mark);
        RtfFinishParagraph(d_, p);
        open_ = false;
    }

    void Push() {
        ++depth_;
        // The new level starts as a copy of the enclosing format, so everything a group changes is
        // undone at its "}".
        stack_.push_back(Top());
    }

    // A group's end: false when it ends the document.
    bool Pop() {
        // The bottom state is never removed; a stray "}" leaves the format as it is.
        if (stack_.size() > 1) stack_.pop_back();
        return --depth_ > 0;
    }

    // Reads up to the end of the group being read, braces counted; false at the end of the input.
    bool SkipGroup() {
        // Called after a word that follows the group's "{": nested groups are counted and the
        // group's own "}" is consumed.
        for (int nest = 0;;) {
            const std::int32_t h = Next();
            if (h == TokenEnd) return false;
            if (h == '{') ++nest;
            if (h == '}' && nest-- == 0) return true;
        }
    }

    // The document token just read; false when reading ends.
    bool Token() {
        const std::int32_t h = t_.hash;
        const std::int32_t n = t_.parameter;
        if (h == TokenText) {
            Append(t_.text);
            return true;
        }
        if (h == '{') {
            // Returning false stops reading; Parse still closes the open paragraph and places the
            // pages.
            if (depth_ >= MaximumDepth) return false;
            Push();
            return true;
        }
        if (h == '}') return Pop();
        if (h == ';') {
            // Outside the tables a semicolon is the author's text: dropped, it would be lost from every
            // sentence that has one.
            Append(";");
            return true;
        }
        if (FormatWord(Top(), h, n)) return true;
        if (const ValueWord* w = Known(CharsetWords, h)) {
            charset_ = static_cast<Charset>(w->value);
            return true;
        }
        if (const PageWord* w = Known(PageWords, h)) {
            d_.*(w->field) = std::max(0, n);
            return true;
        }
        switch (h) {
        case H("\\deff"):
            defaultFont_ = n;
            break;
        case H("\\deftab"):
            defaultTab_ = std::clamp(n, 1, MaximumTabTwips / TabStopCount);
            break;
        case H("\\par"):
            EndParagraph();
            break;
        case H("\\row"):
            // The row's end opens the next paragraph at once, in the format in force here: what follows
            // the table takes it, and a table that ends the text leaves an empty paragraph after it.
            if (open_) EndParagraph();
            OpenParagraph();
            break;
        case H("\\line"):
            Append("\n");
            break;
        case H("\\tab"):
        case H("\\cell"):
            Append("\t");
            break;
        case H("\\lquote"):
        case H("\\rquote"):
            Append("'");
            break;
        case H("\\ldblquote"):
        case H("\\rdblquote"):
            Append("\"");
            break;
        case H("\\trowd"):
            inRow_ = true;
            break;
        case H("\\fonttbl"):
            return Table(&Reader::FontTable);
        case H("\\colortbl"):
            return Table(&Reader::ColourTable);
        case H("\\stylesheet"):
            return Table(&Reader::StyleSheet);
        case H("\\*"):
        case H("\\info"):
        case H("\\footnote"):
        case H("\\pict"):
        case H("\\object"):
            // The formatting in force after the group is the one before it.
            return SkipGroup() && Pop();
        case HashIgnored:
        default:
            // \rtf, \page, \sect, \column, \pagebb, \chftn (one page only), and every unknown word.
            break;
        }
        return true;
    }

    // A table is read in place of its group: the level its "{" pushed is taken back first.
    bool Table(bool (Reader::*read)()) {
        // Table words come right after their group's "{", as in "{\fonttbl". The table reader
        // consumes through the matching "}", so the level and depth are undone here as Pop would.
        if (stack_.size() > 1) stack_.pop_back();
        if (!(this->*read)()) return false;
        return --depth_ > 0;
    }

    void AddFont(RtfFontEntry& font, bool& have) {
        if (!have) return;
        // Only this exact name is replaced.
        if (font.name == "Times Roman") font.name = "Times New Roman";
        // Font indices are int16, so the table stops growing at INT16_MAX.
        if (d_.fonts.size() < INT16_MAX) d_.fonts.push_back(font);
        font = RtfFontEntry{};
        have = false;
    }

    // Up to the table's closing brace; false at the end of the input.
    bool FontTable() {
        // Entries come either in their own groups, "{\f0\froman Name;}", or one after another. A
        // new \f or a "}" ends the entry being built.
        RtfFontEntry font;
        bool have = false;
        for (int nest = 0;;) {
            const std::int32_t h = Next();
            switch (h) {
            case TokenEnd:
                return false;
            case '{':
                ++nest;
                break;
            case '}':
                AddFont(font, have);
                if (nest-- == 0) {
                    for (RtfFormatState& s : stack_)
                        s.chars.font = FontIndex(defaultFont_);
                    return true;
                }
                break;
            case ';':
                break;
            case TokenText:
                if (!have) {
                    have = true;
                    // A name with no \f before it gets number -1, which no \f word in the text can
                    // select.
                    font.number = -1;
                }
                font.name.append(
                    t_.text.substr(0, FontNameBytes - std::min(FontNameBytes, font.name.size())));
                break;
            case H("\\f"):
                AddFont(font, have);
                have = true;
                font.number = Short(t_.parameter);
                break;
            case H("\\*"):
                // An alternative name or a panose number: read as the font's text, it would end the font
                // at its "}" and leave the real name a font of no number.
                if (!SkipGroup()) return false;
                // SkipGroup consumed the "}" whose "{" raised nest here. If the group sat at the
                // table's own level, nest drops below zero and the table ends.
                --nest;
                break;
            default:
                if (const ValueWord* family = Known(FamilyWords, h))
                    font.family = static_cast<std::uint8_t>(family->value);
                break;
            }
            if (nest < 0) return true;
        }
    }

    bool ColourTable() {
        std::int32_t red = 0, green = 0, blue = 0;
        // An entry's number is its position, counted from 0, in the table. A ";" with no colour
        // words before it gives black.
        std::int32_t index = 0;
        for (int nest = 0;;) {
            const std::int32_t h = Next();
            switch (h) {
            case TokenEnd:
                return false;
            case '{':
                ++nest;
                break;
            case '}':
                if (nest-- == 0) return true;
                break;
            case ';': {
                // Red is in the low byte, green next and blue above it, with bit 0x02000000 also
                // set.
                const std::uint32_t value = 0x02000000u | static_cast<std::uint32_t>(blue) << 16 |
                                            static_cast<std::uint32_t>(green) << 8 |
                                            static_cast<std::uint32_t>(red);
                const auto found = std::find_if(d_.colors.begin(), d_.colors.end(),
                                                [&](const RtfColorEntry& c) { return c.value == value; });
                // An equal colour already present is reused, taking this entry's number instead of
                // adding a duplicate.
                if (found != d_.colors.end())
                    found->rtfIndex = Short(index);
                else if (d_.colors.size() < INT16_MAX)
                    d_.colors.push_back({value, Short(index)});
                ++index;
                // Components not named in the next entry are 0.
                red = green = blue = 0;
                break;
            }
            case H("\\red"):
                red = std::clamp(t_.parameter, 0, 255);
                break;
            case H("\\green"):
                green = std::clamp(t_.parameter, 0, 255);
                break;
            case H("\\blue"):
                blue = std::clamp(t_.parameter, 0, 255);
                break;
            default:
                break;
            }
        }
    }

    bool StyleSheet() {
        // Each style starts from the default format, and its format words go through FormatWord,
        // like text. A ";" stores it.
        RtfFormatState style = Fresh();
        for (int nest = 0;;) {
            const std::int32_t h = Next();
            switch (h) {
            case TokenEnd:
                return false;
            case '{':
                ++nest;
                break;
            case '}':
                if (nest-- == 0) return true;
                break;
            case ';':
                styles_.push_back(style);
                style = Fresh();
                break;
            case TokenText:
                style.name.append(
                    t_.text.substr(0, StyleNameBytes - std::min(StyleNameBytes, style.name.size())));
                break;
            case H("\\s"):
                // Handled here, not by FormatWord, so \s numbers the style instead of applying
                // one.
                style.style = t_.parameter;
                break;
            case H("\\sbasedon"):
                style.basedOn = t_.parameter;
                break;
            case H("\\snext"):
                style.next = t_.parameter;
                break;
            case H("\\*"):
                // A character or table style: read as a style, it would become style 0 with its own
                // format, which \s0 would then give to the text.
                if (!SkipGroup()) return false;
                --nest;
                break;
            default:
                FormatWord(style, h, t_.parameter);
                break;
            }
            if (nest < 0) return true;
        }
    }

    // Reading state: the token just read, the group depth counted from the "{" of \rtf, whether a
    // table row or a paragraph is open, the format stack, and the stored styles.
    RtfDocument& d_;
    RtfInput in_;
    RtfToken t_;
    std::int32_t defaultFont_ = 0;
    Charset charset_ = Charset::Ansi;
    std::int32_t defaultTab_ = DefaultTabTwips;
    int depth_ = 0;
    bool inRow_ = false;
    bool open_ = false;
    std::vector<RtfFormatState> stack_;
    std::vector<RtfFormatState> styles_;
};

} // namespace

// Returns 0 when the input does not start with "{\rtf", otherwise 1.
int RtfParseDocument(RtfDocument& document, std::span<const std::uint8_t> text) {
    return Reader(document, text).Parse();
}

} // namespace vtrrt
