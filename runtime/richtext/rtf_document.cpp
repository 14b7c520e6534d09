/*
 * Lays out and edits the paragraphs of an RTF document for display: text goes into runs of equal
 * character format, each paragraph is split into words, broken greedily into lines in twips at the
 * view's width and zoom, then placed on its page as pixel rectangles. Fonts are realised on demand
 * into the document's realFonts array, and runs refer to them by index, so whatever clears that
 * array must reset every run's index too, as ForgetFonts does. Each edit (plain text load,
 * appending, format changes, inserting another document) ends by re-splitting and re-laying out
 * the paragraphs it touched and re-placing pages, while view size, zoom and symbol changes in
 * RtfSetProperty trigger a full relayout. The navigation helpers count words and lines across the
 * paragraphs of the page that Page() returns, numbering from 1.
 */
#include "richtext/rtf_document.h"

#include "win32/kernel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>

namespace vtrrt {

using namespace win32;

namespace {

// Marks a slot of a realised font's width table that has not been measured yet; RtfCharWidth
// replaces it the first time that byte is asked for.
constexpr std::int32_t UnmeasuredWidth = -1;

// The UTF-16 character of every byte of a code page, made once per code page; bytes it does not map
// become "?".
const std::array<char16_t, 256>& ByteCharsOf(UINT codePage) {
    // The tables are shared by every document, so they are filled under one lock; a std::map never
    // moves its nodes, so the reference returned below stays valid after later code pages are
    // added.
    static std::mutex lock;
    static std::map<UINT, std::array<char16_t, 256>> tables;
    std::lock_guard guard(lock);
    auto [entry, added] = tables.try_emplace(codePage);
    if (added) {
        std::array<char16_t, 256>& table = entry->second;
        // Byte 0 is left as 0 and never converted.
        table[0] = 0;
        for (int b = 1; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            WCHAR wide = 0;
            // The conversion must produce exactly one UTF-16 unit; a failure, or any other count,
            // gives "?" instead.
            table[static_cast<std::size_t>(b)] =
                MultiByteToWideChar(codePage, 0, &byte, 1, &wide, 1) == 1 ? wide : u'?';
        }
    }
    // The table is written only once, under the lock, so callers can read it afterwards through
    // the reference without locking.
    return entry->second;
}

// Saturates a 64-bit intermediate to the 32-bit fields of the layout, e.g. 3,000,000,000 becomes
// INT32_MAX instead of wrapping.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Hidden text is measured and laid out only while symbols are shown; otherwise it has zero width
// and no effect on line height.
bool HiddenFromView(const RtfDocument& d, const RtfRun& run) {
    return (run.flags & RtfHidden) && !(d.flags & RtfShowSymbols);
}

} // namespace

// Upper-cases one byte: a to z in every code page, and the other letters only for code page 1252,
// where 0xE0 to 0xFE except 0xF7 move down by 32 (0xE9 becomes 0xC9), 0x9A, 0x9C and 0x9E move
// down by 16, and 0xFF becomes 0x9F; every other byte is returned unchanged.
char RtfUpper(char c, UINT codePage) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    if (codePage != 1252) return c;
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
    switch (b) {
    case 0x9A:
    case 0x9C:
    case 0x9E:
        return static_cast<char>(b - 16);
    case 0xFF:
        return static_cast<char>(0x9F);
    default:
        return c;
    }
}

namespace {

// What one word measures, in pixels of the realised fonts: all of it, and up to the end of what it shows
// (without its trailing spaces, and nothing of a line break or the paragraph's mark), which is what has to
// fit on a line.
struct Measured {
    // In pixels, trailing spaces, a line break and the paragraph mark included.
    std::int64_t width = 0;
    // The width up to and including the last byte that is neither a space nor "\n"; zero when the
    // word is only blanks or a break.
    std::int64_t shown = 0;
    // Largest ascent and height among the realised fonts of the word's visible runs; hidden runs
    // add nothing here.
    std::int32_t ascent = 0;
    std::int32_t height = 0;
};

// Walks the word's bytes from the run that holds its first byte; x is the word's start in twips,
// and each byte's width is asked for at x plus what the word has measured so far, so that a tab
// inside the word finds its stop from its own position. When no run covers the word's start, the
// result is all zero.
Measured MeasureWord(RtfDocument& d, RtfParagraph& p, const RtfWord& w, std::int64_t x) {
    Measured m;
    std::int32_t r = RtfRunAt(p, w.start);
    for (std::int32_t i = w.start; i < w.start + w.length && r >= 0; ++i) {
        // Runs follow each other in text order, so the run index only moves forward as the byte
        // index grows.
        while (r < static_cast<std::int32_t>(p.runs.size()) &&
               i >= p.runs[static_cast<std::size_t>(r)].start + p.runs[static_cast<std::size_t>(r)].count)
            ++r;
        if (r >= static_cast<std::int32_t>(p.runs.size())) break;
        RtfRun& run = p.runs[static_cast<std::size_t>(r)];
        const auto byte = static_cast<std::uint8_t>(p.text[static_cast<std::size_t>(i)]);
        m.width += RtfCharWidth(d, p, run, byte, x + PixelsToTwips(m.width, d.zoom));
        if (byte != ' ' && byte != '\n') m.shown = m.width;
        // Width and shown are already updated for a hidden byte (as zero), so skipping here only
        // keeps its font out of the word's height.
        if (HiddenFromView(d, run)) continue;
        if (run.realFont < 0) run.realFont = RtfRealizeFont(d, run);
        const RtfRealFont& f = d.realFonts[static_cast<std::size_t>(run.realFont)];
        m.ascent = std::max(m.ascent, f.ascent);
        m.height = std::max(m.height, f.height);
    }
    return m;
}

// A word that ends with a line break inside its paragraph (\line) sends the next word to a new line.
bool EndsWithBreak(const RtfParagraph& p, const RtfWord& w) {
    const std::size_t last = static_cast<std::size_t>(w.start + w.length - 1);
    return w.length > 0 && last + 1 < p.text.size() && p.text[last] == '\n';
}

// Cuts the run that holds offset into two runs of the same format meeting at offset, so a format
// range can start or end on a run boundary. E.g. a run at 0 with count 10 split at 4 becomes 0/4
// and 4/6. It does nothing when offset already starts a run or lies in no run (such as the text's
// end).
void SplitRunAt(RtfParagraph& p, std::int32_t offset) {
    const std::int32_t r = RtfRunAt(p, offset);
    if (r < 0) return;
    RtfRun& run = p.runs[static_cast<std::size_t>(r)];
    if (run.start == offset) return;
    RtfRun tail = run;
    tail.start = offset;
    tail.count = run.start + run.count - offset;
    run.count = offset - run.start;
    p.runs.insert(p.runs.begin() + r + 1, tail);
}

// Joins neighbours whose character format compares equal, adding up their counts; the joined run
// keeps the first one's start and realised font index.
void MergeEqualRuns(RtfParagraph& p) {
    std::vector<RtfRun> merged;
    for (const RtfRun& run : p.runs) {
        if (!merged.empty() && static_cast<const RtfCharFormat&>(merged.back()) == run) {
            merged.back().count += run.count;
            continue;
        }
        merged.push_back(run);
    }
    p.runs.swap(merged);
}

// Gives up the run's share of its realised font and detaches it, so the next measurement realises
// a font for its current format; an out-of-range index is only detached.
void ReleaseFont(RtfDocument& d, RtfRun& run) {
    if (run.realFont >= 0 && run.realFont < static_cast<std::int32_t>(d.realFonts.size()))
        --d.realFonts[static_cast<std::size_t>(run.realFont)].uses;
    run.realFont = -1;
}

// Accumulates a redraw rectangle that starts out empty: the first rectangle is taken as it is
// instead of being united with the empty one.
void Unite(RECT& into, const RECT& r) {
    if (IsRectEmpty(&into))
        into = r;
    else
        UnionRect(&into, &into, &r);
}

// Case-insensitive, byte by byte, and equal lengths required; used to match font names between
// documents.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// Tab stops at even steps: stop i sits at (i + 1) times tabTwips, e.g. 720 gives 720, 1440, 2160
// and so on, clamped so a huge step cannot overflow.
RtfParagraphFormat RtfDefaultParagraph(std::int32_t tabTwips) {
    RtfParagraphFormat f;
    for (int i = 0; i < TabStopCount; ++i)
        f.tabs[static_cast<std::size_t>(i)].position = Clamp32(std::int64_t{i + 1} * tabTwips);
    return f;
}

// Copies only the values whose flag is set in flags; a change that carries only RtfTextColour
// leaves font, size and the other colours as they were.
void RtfCopyFormatValues(RtfCharFormat& to, const RtfCharFormat& from, std::uint32_t flags) {
    if (flags & RtfOutline) {
        to.outlineThickness = from.outlineThickness;
        to.outlineColour = from.outlineColour;
    }
    if (flags & RtfHatch) to.hatchColour = from.hatchColour;
    if (flags & RtfTextColour) to.textColour = from.textColour;
    if (flags & RtfBackColour) to.backColour = from.backColour;
    if (flags & RtfFontSet) to.font = from.font;
    if (flags & RtfSizeSet) to.size = from.size;
}

// At zoom 100 each pixel is TwipsPerPixel twips; other zooms scale by 100 / zoom, so at zoom 200
// ten pixels cover half the twips they do at 100. A zoom of 0 or less is treated as 1 to avoid
// dividing by zero.
std::int32_t PixelsToTwips(std::int64_t pixels, std::int32_t zoom) {
    if (zoom == 100) return Clamp32(pixels * TwipsPerPixel);
    return Clamp32(pixels * TwipsPerPixel * 100 / std::max(1, zoom));
}

// Starts with the system window colour as its background and one empty page.
RtfDocument::RtfDocument(UINT page)
    : background(GetSysColor(COLOR_WINDOW)), codePage(page), byteChars(ByteCharsOf(page)) {
    pages.emplace_back();
}

// Deletes the realised fonts and only the DC it created itself, never the dc supplied from
// outside.
RtfDocument::~RtfDocument() {
    ForgetFonts();
    if (ownDc_) DeleteDC(ownDc_);
}

// Deletes every realised font and sets each run's index back to -1; both must happen together, or
// runs would point into a cleared array.
void RtfDocument::ForgetFonts() {
    for (RtfRealFont& f : realFonts)
        if (f.font) DeleteFont(f.font);
    realFonts.clear();
    for (RtfPage& page : pages)
        for (RtfParagraph& p : page.paragraphs)
            for (RtfRun& run : p.runs)
                run.realFont = -1;
}

// Uses the DC supplied in dc when there is one; otherwise it creates a memory DC compatible with
// the screen on first use and keeps it until the document is destroyed.
HDC RtfDocument::MeasuringDc() {
    if (dc) return dc;
    if (!ownDc_) ownDc_ = CreateCompatibleDC(nullptr);
    return ownDc_;
}

std::unique_ptr<RtfDocument> RtfNewContext(UINT codePage) {
    return std::make_unique<RtfDocument>(codePage);
}

// Applies one property and returns 1 when it changed something, 0 when it did not
// (PropertyGetFlags instead returns the flags). The set helper clamps the value to the field's
// type before comparing it.
std::int32_t RtfSetProperty(RtfDocument& d, std::int64_t a, std::int64_t b, int code) {
    const auto set = [](auto& field, std::int64_t value) {
        const auto v = static_cast<std::remove_reference_t<decltype(field)>>(Clamp32(value));
        if (field == v) return 0;
        field = v;
        return 1;
    };
    switch (code) {
    // Moves the view's top-left corner to (a, b) and keeps its width and height.
    case PropertyMoveView: {
        const std::int32_t width = d.view.right - d.view.left, height = d.view.bottom - d.view.top;
        const RECT moved{Clamp32(a), Clamp32(b), Clamp32(a + width), Clamp32(b + height)};
        if (EqualRect(&moved, &d.view)) return 0;
        d.view = moved;
        return 1;
    }
    // Negative sizes become 0; a change of height alone only resizes the view, because line
    // breaking depends on width alone.
    case PropertyViewSize: {
        const std::int32_t width = Clamp32(std::max<std::int64_t>(0, a));
        const std::int32_t height = Clamp32(std::max<std::int64_t>(0, b));
        if (d.view.right - d.view.left == width && d.view.bottom - d.view.top == height) return 0;
        const bool wider = d.view.right - d.view.left != width;
        d.view.right = Clamp32(std::int64_t{d.view.left} + width);
        d.view.bottom = Clamp32(std::int64_t{d.view.top} + height);
        // Lines break at the view's width.
        if (wider) RtfLayoutDocument(d);
        return 1;
    }
    case PropertyScrollX:
        return set(d.scrollX, a);
    case PropertyScrollY:
        return set(d.scrollY, a);
    case PropertyScroll:
        return set(d.scrollX, a) | set(d.scrollY, b);
    // Zooms outside the allowed range, or equal to the current one, are ignored. The scroll
    // position scales with the zoom, e.g. scrollY 300 at 100 becomes 600 at 200. The new zoom is
    // stored before the fonts are forgotten and the document laid out, because realising a font
    // reads d.zoom.
    case PropertyZoom: {
        if (a < MinimumZoom || a > MaximumZoom || a == d.zoom) return 0;
        const std::int64_t old = d.zoom;
        d.scrollX = Clamp32(d.scrollX * a / old);
        d.scrollY = Clamp32(d.scrollY * a / old);
        d.zoom = static_cast<std::int32_t>(a);
        d.ForgetFonts();
        RtfLayoutDocument(d);
        return 1;
    }
    case PropertyBackground:
        return set(d.background, a);
    // The palette handle travels in the 64-bit argument and is stored as it is; only a different
    // handle counts as a change.
    case PropertyPalette: {
        const auto palette = reinterpret_cast<HPALETTE>(static_cast<std::intptr_t>(a));
        if (d.palette == palette) return 0;
        d.palette = palette;
        return 1;
    }
    case PropertyBlack:
        return set(d.black, a);
    case PropertyGetFlags:
        return static_cast<std::int32_t>(d.flags);
    // Every other code replaces the whole flags word with a.
    default: {
        const auto flags = static_cast<std::uint32_t>(a);
        if (d.flags == flags) return 0;
        const bool symbols = (d.flags ^ flags) & RtfShowSymbols;
        d.flags = flags;
        // Hidden text takes room only while it is shown.
        if (symbols) RtfLayoutDocument(d);
        return 1;
    }
    }
}

// Realises the GDI font for a character format, or reuses an identical one. The size is in
// half-points (DefaultHalfPoints when unset), turned into pixels by 25/36 and then scaled by zoom:
// 24 half-points give 16 pixels, and 24 at zoom 150. The height is clamped to 1..MaximumFontPixels
// and passed negated, which asks for character height instead of cell height.
std::int32_t RtfRealizeFont(RtfDocument& d, const RtfCharFormat& format) {
    // Zero-initialised so that the unused bytes of the face name are zero and the byte-wise
    // comparison below finds equal requests.
    LOGFONTW lf{};
    const std::int64_t halfPoints = format.size > 0 ? format.size : DefaultHalfPoints;
    std::int64_t height = std::max<std::int64_t>(1, halfPoints * 25 / 36);
    if (d.zoom != 100) height = height * d.zoom / 100;
    lf.lfHeight = -static_cast<LONG>(std::clamp<std::int64_t>(height, 1, MaximumFontPixels));
    lf.lfWeight = (format.flags & RtfBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (format.flags & RtfItalic) ? 1 : 0;
    lf.lfUnderline = (format.flags & RtfUnderline) ? 1 : 0;
    lf.lfStrikeOut = (format.flags & RtfStrikeOut) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = PROOF_QUALITY;
    if (format.font >= 0 && format.font < static_cast<std::int32_t>(d.fonts.size())) {
        const RtfFontEntry& entry = d.fonts[static_cast<std::size_t>(format.font)];
        lf.lfPitchAndFamily = entry.family;
        // The face name is converted from the document's code page and cut at LF_FACESIZE - 1
        // units, so the zeroed last unit stays a terminator.
        if (!entry.name.empty())
            MultiByteToWideChar(d.codePage, 0, entry.name.data(), static_cast<int>(entry.name.size()),
                                lf.lfFaceName, LF_FACESIZE - 1);
    }
    // An identical request shares the existing entry and counts one more use instead of creating
    // another GDI font.
    for (std::size_t i = 0; i < d.realFonts.size(); ++i)
        if (std::memcmp(&d.realFonts[i].logFont, &lf, sizeof lf) == 0) {
            ++d.realFonts[i].uses;
            return static_cast<std::int32_t>(i);
        }
    RtfRealFont f;
    f.logFont = lf;
    f.font = CreateFontIndirectW(&lf);
    f.uses = 1;
    const HDC dc = d.MeasuringDc();
    // When the font cannot be created, the stock system font is measured in its place; font then
    // stays null, which ForgetFonts skips.
    const HFONT chosen = f.font ? f.font : GetStockFont(SYSTEM_FONT);
    const HFONT previous = SelectFont(dc, chosen);
    TEXTMETRICW m{};
    GetTextMetricsW(dc, &m);
    f.height = m.tmHeight;
    f.ascent = m.tmAscent;
    INT width = 0;
    GetCharWidthW(dc, m.tmDefaultChar, m.tmDefaultChar, &width);
    f.defaultWidth = width;
    // The width table is indexed by byte value, so the font's character range is capped at 255.
    f.first = std::min<int>(m.tmFirstChar, 255);
    const int last = std::min<int>(m.tmLastChar, 255);
    // Each byte's width is measured when first asked for: the same widths, without rendering every
    // character of a large font that a document uses a few of.
    f.widths.assign(static_cast<std::size_t>(std::max(0, last - f.first + 1)), UnmeasuredWidth);
    if (previous) SelectFont(dc, previous);
    d.realFonts.push_back(std::move(f));
    return static_cast<std::int32_t>(d.realFonts.size() - 1);
}

// Splits the text into words: a word is a run of non-blank bytes together with the spaces that
// follow it, so a new word starts at a non-blank after a blank. E.g. "ab  cd\n" gives "ab  " at 0
// (length 4), "cd" at 4 (length 2) and "\n" at 6. Leading spaces form a word of their own.
void RtfSplitWords(RtfParagraph& p) {
    p.words.clear();
    const auto size = static_cast<std::int32_t>(p.text.size());
    std::int32_t start = 0;
    const auto blank = [&](std::int32_t i) { return p.text[static_cast<std::size_t>(i)] == ' '; };
    for (std::int32_t i = 0; i < size;) {
        const char c = p.text[static_cast<std::size_t>(i)];
        // A tab, a line break and the final "\n" are words of their own.
        if (c == '\t' || c == '\n') {
            if (i > start) p.words.push_back({0, 0, 0, 0, start, i - start});
            p.words.push_back({0, 0, 0, 0, i, 1});
            start = ++i;
            continue;
        }
        if (i > start && !blank(i) && blank(i - 1)) {
            p.words.push_back({0, 0, 0, 0, start, i - start});
            start = i;
        }
        ++i;
    }
    if (size > start) p.words.push_back({0, 0, 0, 0, start, size - start});
}

// Returns a byte's width in pixels at x twips from the paragraph's left edge. A tab before the
// left indent reaches the indent, otherwise the first stop past x in the tab array: at x 1000 with
// stops at 720 and 1440 it spans 440 twips in pixels, and at least 1 pixel. Past every stop it
// takes no width.
std::int32_t RtfCharWidth(RtfDocument& d, const RtfParagraph& p, RtfRun& run, std::uint8_t byte,
                          std::int64_t x) {
    if (HiddenFromView(d, run)) return 0;
    if (byte == '\t') {
        const RtfParagraphFormat& f = p.format;
        std::int64_t target = x;
        if (x < f.leftIndent) {
            target = f.leftIndent;
        } else {
            for (const RtfTabStop& stop : f.tabs)
                if (stop.position > x) {
                    target = stop.position;
                    break;
                }
        }
        if (target == x) return 0;
        return std::max(1, TwipsToPixels(target - x, d.zoom));
    }
    // Bytes outside the font's measured range take its default width.
    if (run.realFont < 0) run.realFont = RtfRealizeFont(d, run);
    RtfRealFont& f = d.realFonts[static_cast<std::size_t>(run.realFont)];
    const std::int32_t at = byte - f.first;
    if (at < 0 || at >= static_cast<std::int32_t>(f.widths.size())) return f.defaultWidth;
    std::int32_t& width = f.widths[static_cast<std::size_t>(at)];
    // Measured once per byte and font through the code page's UTF-16 character; if GetCharWidthW
    // fails the default width is stored, so it is not asked again.
    if (width == UnmeasuredWidth) {
        const HDC dc = d.MeasuringDc();
        const HFONT previous = SelectFont(dc, f.font ? f.font : GetStockFont(SYSTEM_FONT));
        const char16_t c = d.byteChars[byte];
        INT measured = 0;
        width = GetCharWidthW(dc, c, c, &measured) ? measured : f.defaultWidth;
        if (previous) SelectFont(dc, previous);
    }
    return width;
}

// Breaks a paragraph into lines greedily in twips. g is the right limit (view width minus the
// right indent), s is where the current line starts (first plus left indent on the first line, the
// left indent after it), and e is where the placed words end. A word goes onto the line when its
// shown part still ends within g; the first word of a line is always placed, so a word wider than
// the view overflows instead of looping.
void RtfLayoutParagraph(RtfDocument& d, RtfParagraph& p) {
    const RtfParagraphFormat& f = p.format;
    p.lines.clear();
    const std::int64_t g = std::int64_t{PixelsToTwips(d.view.right - d.view.left, d.zoom)} - f.rightIndent;
    std::int64_t s = std::int64_t{f.firstIndent} + f.leftIndent;
    std::int64_t e = s;
    // Where the line's last word that shows something ends.
    std::int64_t shownEnd = s;
    std::int64_t y = 0;
    RtfLine line;
    // Closes the current line: its height is that of its tallest word, and every word on it takes
    // the line's largest ascent so all share one baseline.
    const auto close = [&] {
        std::int32_t ascent = 0;
        for (std::int32_t i = line.firstWord; i < line.firstWord + line.wordCount; ++i) {
            const RtfWord& w = p.words[static_cast<std::size_t>(i)];
            line.height = std::max(line.height, w.height);
            ascent = std::max(ascent, w.ascent);
        }
        for (std::int32_t i = line.firstWord; i < line.firstWord + line.wordCount; ++i)
            p.words[static_cast<std::size_t>(i)].ascent = ascent;
        line.y = Clamp32(y);
        y += line.height;
        // What hangs past the width (trailing spaces, a break, the mark) is not the line's: it would
        // otherwise widen the page past the view for nothing to see.
        const std::int64_t end = e > g && shownEnd <= g ? g : e;
        // Lines are placed from the paragraph's left edge, which is its left indent already: counted again
        // in a line's width or room, a right-aligned line would stop short of the margin by the indent.
        const std::int64_t width = end - s;
        line.width = Clamp32(width);
        // E.g. g 6000, left indent 500 and width 4000 leave room 1500: right alignment puts the
        // line at 1500, centring at 750, and a negative room places it at 0.
        const std::int64_t room = g - f.leftIndent - width;
        switch (f.alignment) {
        case AlignRight:
            line.x = Clamp32(std::max<std::int64_t>(0, room));
            break;
        case AlignCentre:
            line.x = Clamp32(std::max<std::int64_t>(0, room / 2));
            break;
        default:
            // The first-line indent for the first line only: later lines were broken for the width from the
            // left indent, and moved by it they would run past the view's edge.
            line.x = Clamp32(s - f.leftIndent);
            break;
        }
        p.lines.push_back(line);
    };
    bool breakAfter = false;
    for (std::size_t i = 0; i < p.words.size(); ++i) {
        RtfWord& w = p.words[i];
        // The word is measured where the current line ends, so a tab knows its stop.
        Measured m = MeasureWord(d, p, w, e);
        std::int64_t width = PixelsToTwips(m.width, d.zoom);
        // A word fits when what it shows ends within the width; its trailing spaces, a line break and the
        // paragraph's mark take no room there, so a line that ends at the width is not broken once more.
        if (line.wordCount > 0 && (breakAfter || e + PixelsToTwips(m.shown, d.zoom) > g)) {
            close();
            line = RtfLine{};
            line.firstWord = static_cast<std::int32_t>(i);
            s = f.leftIndent;
            e = shownEnd = s;
            // A tab measures again from where the new line starts.
            m = MeasureWord(d, p, w, e);
            width = PixelsToTwips(m.width, d.zoom);
        }
        // Only words that show something move shownEnd, so a word of blanks or a break cannot
        // widen the line.
        if (m.shown > 0) shownEnd = e + PixelsToTwips(m.shown, d.zoom);
        // Word positions are relative to the start of their line.
        w.x = Clamp32(e - s);
        w.width = Clamp32(width);
        w.ascent = PixelsToTwips(m.ascent, d.zoom);
        w.height = PixelsToTwips(m.height, d.zoom);
        e += width;
        ++line.wordCount;
        // A word ending in an in-paragraph line break forces the next word onto a new line even if
        // it would fit.
        breakAfter = EndsWithBreak(p, w);
    }
    if (line.wordCount > 0) close();
    std::int64_t widest = 0;
    for (const RtfLine& l : p.lines)
        widest = std::max<std::int64_t>(widest, std::int64_t{l.x} + l.width);
    // From the left indent, where the paragraph's rectangle starts.
    p.width = Clamp32(widest);
    p.left = f.leftIndent;
    p.top = f.spaceBefore;
    // The paragraph's height is its space before and after plus the heights of all its lines.
    p.height = Clamp32(std::int64_t{f.spaceBefore} + f.spaceAfter + y);
}

// Completes a paragraph whose last run is its mark: the mark takes the font and size of the run
// before it, so the closing line is as tall as the text, and its flags become the mark flags. Its
// realised font is released because its format changed. Unless placeLater is set, pages are placed
// at once; a caller that sets it must call RtfPlacePages afterwards.
void RtfFinishParagraph(RtfDocument& d, RtfParagraph& p) {
    if (!p.runs.empty()) {
        RtfRun& mark = p.runs.back();
        ReleaseFont(d, mark);
        if (p.runs.size() > 1) {
            const RtfRun& before = p.runs[p.runs.size() - 2];
            mark.font = before.font;
            mark.size = before.size;
        }
        mark.flags = RtfParagraphMarkFlags;
    }
    RtfSplitWords(p);
    RtfLayoutParagraph(d, p);
    if (!d.placeLater) RtfPlacePages(d);
}

// Stacks each page's paragraphs from top to bottom in twips and turns each edge into pixels at the
// current zoom. Every edge is converted from the running twips total, so the rounding of one
// paragraph never shifts the ones below. The page's extent is the widest right edge and the total
// height.
void RtfPlacePages(RtfDocument& d) {
    for (RtfPage& page : d.pages) {
        std::int64_t y = 0;
        LONG right = 0;
        for (RtfParagraph& p : page.paragraphs) {
            p.pageTop = y;
            p.rect = RECT{TwipsToPixels(p.left, d.zoom), TwipsToPixels(y, d.zoom),
                          TwipsToPixels(std::int64_t{p.left} + p.width, d.zoom),
                          TwipsToPixels(y + p.height, d.zoom)};
            y += p.height;
            right = std::max(right, p.rect.right);
        }
        page.extent = RECT{0, 0, right, TwipsToPixels(y, d.zoom)};
    }
}

void RtfLayoutDocument(RtfDocument& d) {
    for (RtfPage& page : d.pages)
        for (RtfParagraph& p : page.paragraphs)
            RtfLayoutParagraph(d, p);
    RtfPlacePages(d);
}

// Adds text to the paragraph: to the last run when the format is equal, otherwise to a new run
// starting at the current end. Empty text, and text that would take the paragraph past INT32_MAX
// bytes, change nothing.
void RtfAppendText(RtfDocument& d, RtfParagraph& p, std::string_view text, const RtfCharFormat& format) {
    if (text.empty()) return;
    if (p.text.size() + text.size() > INT32_MAX) return;
    if (p.runs.empty() || static_cast<const RtfCharFormat&>(p.runs.back()) != format) {
        RtfRun run;
        static_cast<RtfCharFormat&>(run) = format;
        run.start = static_cast<std::int32_t>(p.text.size());
        p.runs.push_back(run);
    }
    const std::size_t at = p.text.size();
    p.text.append(text);
    // Caps and small caps are stored upper-cased, so the stored text, and anything that reads it
    // later, sees upper-case bytes.
    if (format.flags & (RtfCaps | RtfSmallCaps))
        for (std::size_t i = at; i < p.text.size(); ++i)
            p.text[i] = RtfUpper(p.text[i], d.codePage);
    p.runs.back().count += static_cast<std::int32_t>(text.size());
}

// Loads plain text, one paragraph per line, into the page that Page() returns. CR, LF, a CR LF
// pair (once) and form feed end a paragraph; each paragraph gets default tabs, plain format and a
// "\n" mark flagged as end of paragraph. Text after the last line end is a paragraph of its own,
// while text ending in a line end adds no empty one; "\n\n" gives two paragraphs holding only
// their marks. Any other control byte below 32 except tab returns false, and paragraphs finished
// before it stay in the page.
bool RtfSetPlainText(RtfDocument& d, std::span<const std::uint8_t> text) {
    const RtfCharFormat plain;
    RtfPage& page = d.Page();
    std::string pending;
    bool open = false;
    const auto finish = [&] {
        page.paragraphs.emplace_back();
        RtfParagraph& p = page.paragraphs.back();
        p.format = RtfDefaultParagraph(DefaultTabTwips);
        RtfAppendText(d, p, pending, plain);
        RtfCharFormat mark = plain;
        mark.flags |= RtfEndOfParagraph;
        RtfAppendText(d, p, "\n", mark);
        RtfFinishParagraph(d, p);
        pending.clear();
        open = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t c = text[i];
        if (c == '\t' || c >= 32) {
            pending.push_back(static_cast<char>(c));
            open = true;
        } else if (c == '\r' || c == '\n' || c == '\f') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            finish();
        } else {
            return false;
        }
    }
    if (open) finish();
    return true;
}

// Applies a format change to a range that may run backwards, clamped to the page's paragraphs and
// each paragraph's text. Runs are split at the range's ends so that only runs lying wholly inside
// change: flags only under the change's mask, values by RtfCopyFormatValues. Each affected
// paragraph is then merged, re-split and laid out again. Returns the union of their pixel
// rectangles for redrawing, empty when the page has no paragraphs.
RECT RtfApplyFormat(RtfDocument& d, const RtfRange& range, const RtfFormatChange& change) {
    RECT united{};
    RtfRange r = range;
    const auto before = [](const RtfPosition& a, const RtfPosition& b) {
        return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.offset < b.offset;
    };
    if (before(r.end, r.start)) std::swap(r.start, r.end);
    std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    const auto count = static_cast<std::int32_t>(paragraphs.size());
    const std::int32_t first = std::max(0, r.start.paragraph), last = std::min(count - 1, r.end.paragraph);
    for (std::int32_t i = first; i <= last; ++i) {
        RtfParagraph& p = paragraphs[static_cast<std::size_t>(i)];
        const auto size = static_cast<std::int32_t>(p.text.size());
        const std::int32_t from = i == r.start.paragraph ? std::clamp(r.start.offset, 0, size) : 0;
        const std::int32_t to = i == r.end.paragraph ? std::clamp(r.end.offset, 0, size) : size;
        SplitRunAt(p, from);
        SplitRunAt(p, to);
        for (RtfRun& run : p.runs) {
            if (run.start < from || run.start + run.count > to || run.count == 0) continue;
            ReleaseFont(d, run);
            run.flags = (run.flags & ~change.mask) | (change.flags & change.mask);
            RtfCopyFormatValues(run, change.values, change.mask);
        }
        MergeEqualRuns(p);
        // A negative alignment leaves the alignment unchanged; any other value applies to each
        // paragraph in the range.
        if (change.alignment >= 0) p.format.alignment = change.alignment;
        RtfSplitWords(p);
        RtfLayoutParagraph(d, p);
    }
    // Pages are placed before the rectangles are united, because only then do they hold the new
    // layout.
    RtfPlacePages(d);
    for (std::int32_t i = first; i <= last; ++i)
        Unite(united, paragraphs[static_cast<std::size_t>(i)].rect);
    return united;
}

// Inserts the other document's paragraphs at a position. Its fonts are matched to this document's
// by case-insensitive name, and unmatched ones are appended; its colours go through RtfColorIndex.
// Fails only when the font table is full, before any paragraph is touched, though fonts appended
// up to then stay.
bool RtfInsertDocument(RtfDocument& d, const RtfPosition& at, const RtfDocument& other) {
    const std::vector<RtfParagraph>& source = other.Page().paragraphs;
    if (source.empty()) return true;
    std::vector<std::int16_t> fontMap, colourMap;
    for (const RtfFontEntry& f : other.fonts) {
        auto found = std::find_if(d.fonts.begin(), d.fonts.end(),
                                  [&](const RtfFontEntry& mine) { return SameName(mine.name, f.name); });
        if (found == d.fonts.end()) {
            if (d.fonts.size() >= INT16_MAX) return false;
            d.fonts.push_back({f.name, f.family, -1});
            found = d.fonts.end() - 1;
        }
        fontMap.push_back(static_cast<std::int16_t>(found - d.fonts.begin()));
    }
    for (const RtfColorEntry& c : other.colors)
        colourMap.push_back(RtfColorIndex(d, c.value));
    // Rewrites a copied run's font and colour indexes through the maps (indexes outside a map
    // become 0), detaches it from realised fonts of the other document and shifts its start.
    const auto mapped = [&](RtfRun run, std::int32_t shift) {
        const auto map = [](const std::vector<std::int16_t>& table, std::int16_t index) {
            return index >= 0 && static_cast<std::size_t>(index) < table.size()
                       ? table[static_cast<std::size_t>(index)]
                       : std::int16_t{0};
        };
        run.font = map(fontMap, run.font);
        run.textColour = map(colourMap, run.textColour);
        run.backColour = map(colourMap, run.backColour);
        run.outlineColour = map(colourMap, run.outlineColour);
        run.hatchColour = map(colourMap, run.hatchColour);
        run.realFont = -1;
        run.start += shift;
        return run;
    };
    const auto copy = [&](const RtfParagraph& from) {
        RtfParagraph p;
        p.format = from.format;
        p.text = from.text;
        for (const RtfRun& run : from.runs)
            p.runs.push_back(mapped(run, 0));
        return p;
    };
    std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    std::vector<RtfParagraph> made;
    std::size_t index = paragraphs.size();
    // The target paragraph is split at the clamped offset: the text before it joins the first
    // inserted paragraph, which keeps the target's paragraph format; when nothing comes before it,
    // the first inserted paragraph is copied with its own format.
    if (!paragraphs.empty()) {
        index = static_cast<std::size_t>(
            std::clamp<std::int32_t>(at.paragraph, 0, static_cast<std::int32_t>(paragraphs.size()) - 1));
        RtfParagraph& target = paragraphs[index];
        const auto size = static_cast<std::int32_t>(target.text.size());
        const std::int32_t split = std::clamp(at.offset, 0, size);
        SplitRunAt(target, split);
        // The part before the position takes the first inserted paragraph's text; the rest follows the
        // inserted paragraphs as a paragraph of its own.
        RtfParagraph head, tail;
        head.format = tail.format = target.format;
        head.text = target.text.substr(0, static_cast<std::size_t>(split));
        tail.text = target.text.substr(static_cast<std::size_t>(split));
        // Each run is taken by value, so releasing it only drops its share of the realised font;
        // runs from the split point on are rebased to start at 0 in the tail.
        for (RtfRun run : target.runs) {
            ReleaseFont(d, run);
            if (run.start < split) {
                head.runs.push_back(run);
            } else {
                run.start -= split;
                tail.runs.push_back(run);
            }
        }
        if (head.text.empty()) {
            head = copy(source.front());
        } else {
            const auto shift = static_cast<std::int32_t>(head.text.size());
            head.text += source.front().text;
            for (const RtfRun& run : source.front().runs)
                head.runs.push_back(mapped(run, shift));
        }
        made.push_back(std::move(head));
        for (std::size_t i = 1; i < source.size(); ++i)
            made.push_back(copy(source[i]));
        if (!tail.text.empty()) made.push_back(std::move(tail));
        // The target is removed here and replaced by the new paragraphs at the same index below.
        paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        // An empty page takes all the paragraphs as copies, at index 0.
        for (const RtfParagraph& p : source)
            made.push_back(copy(p));
    }
    for (RtfParagraph& p : made) {
        RtfSplitWords(p);
        RtfLayoutParagraph(d, p);
    }
    paragraphs.insert(paragraphs.begin() + static_cast<std::ptrdiff_t>(index),
                      std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    RtfPlacePages(d);
    return true;
}

// Returns the index of the colour in the colour table, appending it when absent. Entries hold the
// low 24 bits of the colour with 0x02000000 set, and lookups compare that form; a full table gives
// index 0.
std::int16_t RtfColorIndex(RtfDocument& d, COLORREF colour) {
    const std::uint32_t value = 0x02000000 | (colour & 0xFFFFFF);
    for (std::size_t i = 0; i < d.colors.size(); ++i)
        if (d.colors[i].value == value) return static_cast<std::int16_t>(i);
    if (d.colors.size() >= INT16_MAX) return 0;
    d.colors.push_back({value, -1});
    return static_cast<std::int16_t>(d.colors.size() - 1);
}

// Linear search for the run whose range holds offset; -1 when none does, such as at the text's
// end.
std::int32_t RtfRunAt(const RtfParagraph& p, std::int32_t offset) {
    for (std::size_t i = 0; i < p.runs.size(); ++i)
        if (offset >= p.runs[i].start && offset < p.runs[i].start + p.runs[i].count)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t RtfWordAt(const RtfParagraph& p, std::int32_t offset) {
    for (std::size_t i = 0; i < p.words.size(); ++i)
        if (offset >= p.words[i].start && offset < p.words[i].start + p.words[i].length)
            return static_cast<std::int32_t>(i);
    return -1;
}

// The line whose word range holds the word index, or -1.
std::int32_t RtfLineOfWord(const RtfParagraph& p, std::int32_t word) {
    for (std::size_t i = 0; i < p.lines.size(); ++i)
        if (word >= p.lines[i].firstWord && word < p.lines[i].firstWord + p.lines[i].wordCount)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Moves the position one byte back, from a paragraph's start to the last byte (its mark) of the
// previous paragraph, and recomputes word and line, using 0 when they are not found. False at the
// document's start or for a paragraph that does not exist.
bool RtfStepBack(const RtfDocument& d, RtfPosition& pos) {
    const std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    if (pos.paragraph < 0 || pos.paragraph >= static_cast<std::int32_t>(paragraphs.size())) return false;
    if (pos.offset > 0) {
        --pos.offset;
    } else {
        // One page: before the first paragraph is the document's start.
        if (pos.paragraph == 0) return false;
        --pos.paragraph;
        pos.offset = std::max<std::int32_t>(
            0,
            static_cast<std::int32_t>(paragraphs[static_cast<std::size_t>(pos.paragraph)].text.size()) - 1);
    }
    const RtfParagraph& p = paragraphs[static_cast<std::size_t>(pos.paragraph)];
    pos.word = std::max(0, RtfWordAt(p, pos.offset));
    pos.line = std::max(0, RtfLineOfWord(p, pos.word));
    return true;
}

// Tabs, line breaks and paragraph marks are words of their own (see RtfSplitWords), so they count
// here too.
std::int32_t RtfCountWords(const RtfDocument& d) {
    std::int64_t n = 0;
    for (const RtfParagraph& p : d.Page().paragraphs)
        n += static_cast<std::int64_t>(p.words.size());
    return Clamp32(n);
}

// Finds word number (from 1) over the whole page. E.g. paragraphs of 3 and 5 words with number 5
// skip the first paragraph and land on word 1 of paragraph 1. False for numbers below 1 or past
// the last word.
bool RtfFindWord(const RtfDocument& d, std::int32_t number, RtfPosition& out) {
    if (number < 1) return false;
    std::int64_t left = number - 1;
    const std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const RtfParagraph& p = paragraphs[i];
        if (left < static_cast<std::int64_t>(p.words.size())) {
            const auto word = static_cast<std::int32_t>(left);
            out =
                RtfPosition{d.currentPage, static_cast<std::int32_t>(i), std::max(0, RtfLineOfWord(p, word)),
                            word, p.words[static_cast<std::size_t>(word)].start};
            return true;
        }
        left -= static_cast<std::int64_t>(p.words.size());
    }
    return false;
}

// Like RtfFindWord but for lines; a line without words gives offset 0.
bool RtfFindLine(const RtfDocument& d, std::int32_t number, RtfPosition& out) {
    if (number < 1) return false;
    std::int64_t left = number - 1;
    const std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const RtfParagraph& p = paragraphs[i];
        if (left < static_cast<std::int64_t>(p.lines.size())) {
            const RtfLine& line = p.lines[static_cast<std::size_t>(left)];
            const std::int32_t offset =
                line.wordCount > 0 ? p.words[static_cast<std::size_t>(line.firstWord)].start : 0;
            out = RtfPosition{d.currentPage, static_cast<std::int32_t>(i), static_cast<std::int32_t>(left),
                              line.firstWord, offset};
            return true;
        }
        left -= static_cast<std::int64_t>(p.lines.size());
    }
    return false;
}

// Inverse of RtfFindWord: words of earlier paragraphs, plus the position's word, plus 1;
// paragraphs beyond the page are not counted.
std::int32_t RtfWordNumber(const RtfDocument& d, const RtfPosition& pos) {
    std::int64_t n = 0;
    const std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    for (std::int32_t i = 0; i < pos.paragraph && i < static_cast<std::int32_t>(paragraphs.size()); ++i)
        n += static_cast<std::int64_t>(paragraphs[static_cast<std::size_t>(i)].words.size());
    return Clamp32(n + pos.word + 1);
}

std::int32_t RtfLineNumber(const RtfDocument& d, const RtfPosition& pos) {
    std::int64_t n = 0;
    const std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    for (std::int32_t i = 0; i < pos.paragraph && i < static_cast<std::int32_t>(paragraphs.size()); ++i)
        n += static_cast<std::int64_t>(paragraphs[static_cast<std::size_t>(i)].lines.size());
    return Clamp32(n + pos.line + 1);
}

// An estimate from fixed sizes per document, page, paragraph, run, word and line plus the text
// bytes, not a measurement of memory. E.g. one page holding a paragraph of 3 bytes with 1 run, 2
// words and 1 line gives 644 + 24 + 284 + 28 + 24 + 16 + 3 = 1023.
std::int64_t RtfMemoryUsed(const RtfDocument& d) {
    constexpr std::int64_t Document = 644, PerPage = 24, PerParagraph = 284, PerRun = 28, PerWord = 12,
                           PerLine = 16;
    std::int64_t total = Document;
    for (const RtfPage& page : d.pages) {
        total += PerPage;
        for (const RtfParagraph& p : page.paragraphs)
            total += PerParagraph + PerRun * static_cast<std::int64_t>(p.runs.size()) +
                     PerWord * static_cast<std::int64_t>(p.words.size()) +
                     PerLine * static_cast<std::int64_t>(p.lines.size()) +
                     static_cast<std::int64_t>(p.text.size());
    }
    return total;
}

} // namespace vtrrt
