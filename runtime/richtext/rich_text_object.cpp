/*
 * A rich text object kind. Each object owns an RtfDocument, read from its stored RTF, from plain
 * text or from a file, and draws it into the frame window, either directly or through a surface
 * that is blitted with the object's ink. Handle sets bits in RichTextPart::redraw. Display uses
 * them to place the view and the child scroll bar windows, draws, and then clears them. Actions
 * and expressions are two tables of routines, numbered from 80, that select, find, format, scroll
 * and measure words, lines and paragraphs. Scrolling also arrives through RtfObjectScrollHook (bar
 * messages, the wheel and the paging keys) and through the scroll and zoom state written to saved
 * positions.
 */
#include "richtext/rich_text_object.h"

#include "core/application_record.h"
#include "core/frame_record.h"
#include "core/hosts.h"
#include "core/runtime_services.h"
#include "events/dispatch.h"
#include "events/expression.h"
#include "objects/display_list.h"
#include "objects/object_sprites.h"
#include "objects/run_objects.h"
#include "richtext/rtf_drawing.h"
#include "richtext/rtf_reader.h"
#include "startup/display_mode.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"

#include "vtrs2/app_window.h"
#include "vtrs2/raw_files.h"
#include "vtrs2/sprites.h"
#include "vtrs2/surface.h"
#include "vtrs2/surface_prototypes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// The kind's object data, from the definition's type data.

// Files above this size are refused.
constexpr std::uint32_t MaximumFileBytes = 16u << 20;
// The search text is kept to 255 bytes: the Find action narrows the event's text to this length,
// and RtfFind cuts it again.
constexpr std::size_t SearchBytes = 255;
// WordText returns at most this many bytes of a word.
constexpr std::size_t WordTextBytes = 127;
// The pixels one bar arrow click scrolls. The wheel moves three vertical lines per notch, so 36
// pixels for a delta of 120.
constexpr std::int32_t HorizontalLine = 8, VerticalLine = 12;
// Added to the redraw flags of every RtfDrawDocument call made here.
constexpr std::uint32_t DrawnAlways = DrawPage | DrawClipToView | DrawFillView;
// Which object a bar belongs to: the object's handle plus one.
constexpr const WCHAR* BarOwner = u"vtrRichTextObject";

// What the object shows when its stored text is not RTF.
constexpr std::string_view EmptyDocument = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036{\\fonttbl{"
                                           "\\f0\\fswiss\\fcharset0 Arial;}}{\\*\\generator "
                                           "Msftedit 5.41.15.1507;}\\viewkind4\\uc1\\pard\\f0\\fs20\\par}";

// Views the characters as bytes without copying them, so the span is valid only while `text`
// lives.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Prefers the running frame's application, then the current one, then the system ANSI code page.
UINT CodePage() {
    const FrameRunState* s = CurrentRunState();
    const ApplicationRecord* app = s && s->application ? s->application : CurrentApplication();
    return app ? app->codePage : CP_ACP;
}

// An object without a sprite block counts as shown.
bool Hidden(RunObject* o) {
    const ObjectSpriteBlock* block = SpriteBlockOf(o);
    return block && (block->displayFlags & DisplayHidden);
}

HWND FrameWindowOf(RunObject* o) {
    return o->runState && o->runState->frameWindow ? o->runState->frameWindow : Services().frameWindow;
}

// The ink is taken from the sprite block first, else from the object info entry, whose integer
// parameter is widened to a pointer. The low 16 bits are the ink effect (callers mask them with
// 0xFFFF), and the higher bits carry flags such as InkAntialiased.
std::uint32_t InkOf(RunObject* o, void** parameter) {
    if (const ObjectSpriteBlock* block = SpriteBlockOf(o)) {
        *parameter = block->inkParameter;
        return block->inkEffect;
    }
    *parameter = nullptr;
    if (o->objectInfoEntry) {
        *parameter = reinterpret_cast<void*>(static_cast<std::uintptr_t>(o->objectInfoEntry->inkParameter));
        return o->objectInfoEntry->inkEffect;
    }
    return 0;
}

bool DrawsThroughSurfaces() {
    return (Services().displayFlags & DisplayDriverFlag) != 0;
}

// The window the bars are children of: the frame window, or its parent (the main window) while a display
// driver's full screen keeps the frame window hidden and shows the frame's picture there: children of a
// hidden window would neither show nor take input.
HWND BarParent(RunObject* o) {
    const HWND frame = FrameWindowOf(o);
    const HWND parent = frame ? GetParent(frame) : nullptr;
    const bool hidden = frame && !(GetWindowLongPtrW(frame, GWL_STYLE) & WS_VISIBLE);
    // The parent window is used only when all four conditions hold. Otherwise the bars go on the
    // frame window, which may be null.
    return hidden && DriverFullScreen() && parent && parent == Services().mainWindow ? parent : frame;
}

// A device context to measure and draw with while laying out: the private surface's, the window's work
// surface's, or none (the document then measures with one of its own).
class LayoutDc {
public:
    explicit LayoutDc(RichTextPart& r) {
        // The private surface is used only when it gives a device context. A surface that gives
        // none falls through to the window.
        if (r.surface && (dc_ = r.surface->GetDeviceContext())) {
            surface_ = r.surface;
        } else if ((window_ = Services().frameLibraryWindow)) {
            dc_ = GetWindowSurfaceDC(window_);
        }
    }
    // Releases the context through whichever source it came from. window_ is set even when
    // GetWindowSurfaceDC returned null, so the null check on dc_ matters.
    ~LayoutDc() {
        if (surface_)
            surface_->ReleaseDeviceContext(dc_);
        else if (window_ && dc_)
            ReleaseWindowSurfaceDC(window_, dc_);
    }
    // A copy would release the same device context twice.
    LayoutDc(const LayoutDc&) = delete;
    LayoutDc& operator=(const LayoutDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_ = nullptr;
    cSurface* surface_ = nullptr;
    AppWindow* window_ = nullptr;
};

std::int32_t ViewWidth(const RichTextPart& r) {
    // The view minus the vertical bar when that bar is asked for: a view 200 wide with a 17-pixel
    // bar leaves 183. The result is never below 0.
    return std::max(0, r.viewWidth - ((r.options & RtfVerticalBar) ? r.barWidth : 0));
}

std::int32_t ViewHeight(const RichTextPart& r) {
    return std::max(0, r.viewHeight - ((r.options & RtfHorizontalBar) ? r.barHeight : 0));
}

std::unique_ptr<RtfDocument> NewDocument(RunObject* o, const RichTextPart& r) {
    // The view sits at the object's display place and is sized without the bars. The options and
    // background are copied into the document.
    std::unique_ptr<RtfDocument> d = RtfNewContext(CodePage());
    d->view =
        RECT{o->displayLeft, o->displayTop, o->displayLeft + ViewWidth(r), o->displayTop + ViewHeight(r)};
    d->flags = r.options;
    d->background = r.background;
    return d;
}

// Reads RTF, or plain text when it is not RTF, into a new document; null when it does not read.
std::unique_ptr<RtfDocument> ReadDocument(RunObject* o, RichTextPart& r, std::span<const std::uint8_t> text) {
    std::unique_ptr<RtfDocument> d = NewDocument(o, r);
    LayoutDc dc(r);
    // The scope lends the device context to the document while it reads, so the document can
    // measure its text.
    RtfDcScope scope(*d, dc.Get());
    const bool read = LooksLikeRtf(text) ? RtfParseDocument(*d, text) != 0 : RtfSetPlainText(*d, text);
    return read ? std::move(d) : nullptr;
}

void Replace(RunObject* o, RichTextPart& r, std::unique_ptr<RtfDocument> document) {
    // The old document stays alive until this function returns, after r.document already points at
    // the new one. r.document owns its document as a raw pointer.
    std::unique_ptr<RtfDocument> old(r.document);
    r.document = document.release();
    // All three bits are set, so the next Display resizes the view, moves the bars and draws
    // everything.
    r.redraw = RedrawDocument | RedrawMoved | RedrawResized;
    RtfObjectUpdateScrollBars(o);
    void* parameter = nullptr;
    // Only the object's own transparency option or a nonzero ink effect counts; the flags above
    // bit 15 of the ink do not.
    if ((r.options & RtfTransparent) || (InkOf(o, &parameter) & 0xFFFF) != 0) {
        o->objectFlags |= ObjectSavesWindowRect;
        // An object that shows what lies under it (its background transparent, or drawn with an ink) is drawn
        // in the display pass, after what lay under it is put back: drawn again over its own last picture
        // every loop, a blend would turn opaque within a few loops and an inverting ink would flicker.
        if (!(o->objectFlags & ObjectRedrawsFrame))
            o->displayRoutine = o->restoreDisplayRoutine = QueueBackgroundRestore;
    } else {
        o->objectFlags &= ~ObjectSavesWindowRect;
    }
}

// The object's stored text, or the fixed empty document when it is not RTF; false when no document could
// be made at all.
bool LoadStoredRtf(RunObject* o, RichTextPart& r, std::span<const std::uint8_t> text) {
    // Both attempts share one device context. The stored text is read only as RTF, never as plain
    // text, and the fixed document is the fallback.
    LayoutDc dc(r);
    const auto parsed = [&](std::span<const std::uint8_t> bytes) {
        std::unique_ptr<RtfDocument> d = NewDocument(o, r);
        RtfDcScope scope(*d, dc.Get());
        return RtfParseDocument(*d, bytes) ? std::move(d) : nullptr;
    };
    std::unique_ptr<RtfDocument> d = parsed(text);
    if (!d) d = parsed(Bytes(EmptyDocument));
    if (!d) return false;
    Replace(o, r, std::move(d));
    return true;
}

// A document replaces the object's only when it reads (a text that is not RTF is read as plain text).
bool LoadRtf(RunObject* o, RichTextPart& r, std::span<const std::uint8_t> text) {
    std::unique_ptr<RtfDocument> d = ReadDocument(o, r, text);
    if (!d) return false;
    Replace(o, r, std::move(d));
    return true;
}

bool InsertRtf(RunObject* o, RichTextPart& r, std::span<const std::uint8_t> text) {
    // Insertion needs a selection and the object's own document, and it goes at the first range.
    if (!r.document || r.document->selection.empty()) return false;
    const std::unique_ptr<RtfDocument> other = ReadDocument(o, r, text);
    if (!other) return false;
    RtfPosition at = r.document->selection.front().start;
    const RtfPosition& end = r.document->selection.front().end;
    // A range selected backwards has its end before its start, so the earlier of the two positions
    // is used.
    if (end.paragraph < at.paragraph || (end.paragraph == at.paragraph && end.offset < at.offset)) at = end;
    {
        LayoutDc dc(r);
        RtfDcScope scope(*r.document, dc.Get());
        // On failure the document's redraw flags and bars are left as they were.
        if (!RtfInsertDocument(*r.document, at, *other)) return false;
    }
    r.redraw = RedrawDocument | RedrawMoved | RedrawResized;
    RtfObjectUpdateScrollBars(o);
    return true;
}

// A whole file through the embedded-file service; empty when it cannot be read whole or is too large.
bool ReadWholeFile(const WCHAR* name, std::vector<std::uint8_t>& out) {
    // A null or empty name is refused before the service is called.
    if (!name || !*name) return false;
    std::uint32_t size = 0;
    const HANDLE file = ApplicationWindows().OpenEmbeddedFile(name, &size);
    // Both a null handle and INVALID_HANDLE_VALUE count as failure.
    if (!file || file == INVALID_HANDLE_VALUE) return false;
    // A file over MaximumFileBytes (16 MiB) is refused, but it is still closed below.
    bool ok = size <= MaximumFileBytes;
    if (ok) {
        out.resize(size);
        // A zero-byte file reads nothing and succeeds with an empty vector. A nonzero result from
        // FileReadRaw counts as failure.
        ok = size == 0 || FileReadRaw(file, out.data(), static_cast<LONG>(size)) == 0;
    }
    ApplicationWindows().CloseEmbeddedFile(file);
    return ok;
}

std::string Narrow(std::u16string_view text, std::size_t limit = SIZE_MAX) {
    if (text.empty()) return {};
    const UINT cp = CodePage();
    // The length is capped at INT32_MAX / 4 units, so the count fits the int the API takes.
    const int units = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX / 4));
    // Two calls: the first measures the converted bytes, and the second writes them into a string
    // of that size.
    const int bytes = WideCharToMultiByte(cp, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(0, bytes)), '\0');
    if (bytes > 0) WideCharToMultiByte(cp, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
    // The text is cut after conversion, so `limit` counts code-page bytes, not UTF-16 units.
    if (out.size() > limit) out.resize(limit);
    return out;
}

// --- scroll bars ---

// A rectangle of the play area in the frame window's pixels, which a stretched frame scales.
RECT ToWindow(RECT r) {
    AppWindow* window = Services().frameLibraryWindow;
    const HWND handle = window ? GetAppWindowHandle(window) : nullptr;
    if (!handle) return r;
    RECT area{}, client{};
    GetAppWindowArea(window, &area);
    GetClientRect(handle, &client);
    const std::int64_t aw = area.right - area.left, ah = area.bottom - area.top;
    const std::int64_t cw = client.right - client.left, ch = client.bottom - client.top;
    // The rectangle is returned unscaled when there is no window, the area is empty, or the client
    // matches the area.
    if (aw <= 0 || ah <= 0 || (aw == cw && ah == ch)) return r;
    // Each edge is scaled by client size over area size, using 64-bit products. With an area of
    // 640x480 and a client of 1280x960, a left edge of 100 becomes 200.
    return RECT{static_cast<LONG>(r.left * cw / aw), static_cast<LONG>(r.top * ch / ah),
                static_cast<LONG>(r.right * cw / aw), static_cast<LONG>(r.bottom * ch / ah)};
}

// A rectangle of the frame window's pixels in the bars' parent's.
RECT InBarParent(RunObject* o, RECT r) {
    const HWND frame = FrameWindowOf(o), parent = BarParent(o);
    // Maps both corners of the rectangle, read as two POINTs, only when the bars live in another
    // window.
    if (frame && parent != frame) MapWindowPoints(frame, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void PlaceBarRects(RunObject* o, RichTextPart& r) {
    // The full view size is used, because the bars lie inside the object's rectangle.
    const RECT d{o->displayLeft, o->displayTop, o->displayLeft + r.viewWidth, o->displayTop + r.viewHeight};
    const bool vertical = r.options & RtfVerticalBar, horizontal = r.options & RtfHorizontalBar;
    // The vertical bar runs down the right edge and stops above the horizontal bar when both
    // exist. For a 200x100 view at (10, 20) with 17-pixel bars, it spans x 193 to 210 and y 20 to
    // 103.
    r.verticalRect = InBarParent(
        o, ToWindow(RECT{d.right - r.barWidth, d.top, d.right, d.bottom - (horizontal ? r.barHeight : 0)}));
    r.horizontalRect = InBarParent(
        o, ToWindow(RECT{d.left, d.bottom - r.barHeight, d.right - (vertical ? r.barWidth : 0), d.bottom}));
}

void MoveBar(HWND bar, const RECT& rect) {
    // TRUE repaints the bar at its new place.
    if (bar) MoveWindow(bar, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void ShowBars(RichTextPart& r, int command) {
    for (HWND bar : {r.verticalBar, r.horizontalBar})
        if (bar) ShowWindow(bar, command);
}

void DestroyBar(HWND& bar) {
    // The handle is nulled so that later checks see no bar.
    if (bar) DestroyWindow(bar);
    bar = nullptr;
}

bool BarsElsewhere(RunObject* o, const RichTextPart& r) {
    // True when a bar's parent is no longer the window BarParent now picks, as happens when full
    // screen comes or goes.
    const HWND parent = BarParent(o);
    for (HWND bar : {r.verticalBar, r.horizontalBar})
        if (bar && GetParent(bar) != parent) return true;
    return false;
}

std::int32_t PageRange(const RtfDocument& d, bool vertical) {
    // How far the view can scroll: the extent's bottom (or right) edge minus the view's size,
    // clamped to 0 and INT32_MAX. A page 1000 high with a view 300 high gives 700.
    const RECT& extent = d.Page().extent;
    const std::int64_t page = vertical ? extent.bottom : extent.right;
    const std::int64_t view = vertical ? d.view.bottom - d.view.top : d.view.right - d.view.left;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(page - view, 0, INT32_MAX));
}

// The thumb's place for a scroll position, within the bar's range.
void SetThumb(RichTextPart& r, bool vertical, std::int32_t position) {
    const HWND bar = vertical ? r.verticalBar : r.horizontalBar;
    if (!bar || !r.document) return;
    // Only the thumb is clamped. The document's position may lie outside the range.
    SetScrollPos(bar, SB_CTL, std::clamp(position, 0, PageRange(*r.document, vertical)), TRUE);
}

void Redisplay(RunObject* o, RichTextPart& r) {
    r.redraw |= RedrawDocument;
    // Draws at once through the routine that Replace may have set to QueueBackgroundRestore.
    if (o->displayRoutine) o->displayRoutine(o);
}

// --- kind routines ---

std::uint16_t RecordSize(const std::uint8_t*) {
    return KindRecordSizeWith(TypeRichText, sizeof(RichTextPart));
}

// Returns 0 when the object is ready and 1 when it is not.
int Create(RunObject* o, const std::uint8_t*, const ObjectCreationParams*) {
    RichTextPart* r = RichTextOf(o);
    if (!r) return 1;
    // Zeroing the whole part starts the document, surface and bar pointers as null, which Destroy
    // and the other routines rely on.
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    const RichTextData data = ReadRichTextData(ObjectDefinitionOf(o));
    // A negative width or height from the definition becomes 0.
    r->viewWidth = o->width = std::max(0, data.width);
    r->viewHeight = o->height = std::max(0, data.height);
    o->hotSpotX = o->hotSpotY = 0;
    r->options = data.options;
    r->background = data.background;
    r->barWidth = GetSystemMetrics(SM_CXVSCROLL);
    r->barHeight = GetSystemMetrics(SM_CYHSCROLL);
    // Any position other than 0x7FFF on both axes makes the first Handle see a move.
    r->lastX = r->lastY = 0x7FFF;
    // A private surface is made only for drawing through surfaces and a view with area. Its depth
    // comes from the window's work surface, else the application, else 32.
    if (DrawsThroughSurfaces()) {
        cSurface* prototype = nullptr;
        const ApplicationRecord* app = CurrentApplication();
        AppWindow* window = Services().frameLibraryWindow;
        const cSurface* work = window ? GetWindowSurface(window, 0) : nullptr;
        const int depth = work ? work->GetDepth() : (app ? app->surfaceDepth : 32);
        GetSurfacePrototype(&prototype, depth, PublicTypeDib, DriverKindNone);
        if (prototype && ViewWidth(*r) > 0 && ViewHeight(*r) > 0) {
            r->surface = NewSurface();
            // When creation fails, the surface is deleted and Display makes a temporary one for
            // each draw.
            if (r->surface && !r->surface->Create(ViewWidth(*r), ViewHeight(*r), prototype)) {
                DeleteSurface(r->surface);
                r->surface = nullptr;
            }
        }
    }
    return LoadStoredRtf(o, *r, data.text) ? 0 : 1;
}

void Destroy(RunObject* o, int) {
    RichTextPart* r = RichTextOf(o);
    if (!r) return;
    DestroyBar(r->horizontalBar);
    DestroyBar(r->verticalBar);
    // The document is deleted when this function returns.
    std::unique_ptr<RtfDocument> document(r->document);
    r->document = nullptr;
    if (r->surface) DeleteSurface(r->surface);
    r->surface = nullptr;
}

void Zone(RunObject* o) {
    if (const RichTextPart* r = RichTextOf(o)) {
        // The object's size is reset to the view's, bars included.
        o->width = r->viewWidth;
        o->height = r->viewHeight;
        o->hotSpotX = o->hotSpotY = 0;
    }
}

int Handle(RunObject* o) {
    RichTextPart* r = RichTextOf(o);
    if (!r) return 0;
    // Display returns early for hidden objects, so their bars are hidden here. A shown object asks
    // for a move, a resize and shown bars on every loop.
    if (Hidden(o))
        ShowBars(*r, SW_HIDE);
    else
        r->redraw |= RedrawMoved | RedrawResized | RedrawShowBars;
    if (o->x != r->lastX || o->y != r->lastY) {
        r->lastX = o->x;
        r->lastY = o->y;
        r->redraw |= RedrawMoved;
    }
    // 2 asks for a redraw, and 0 says nothing changed.
    return r->redraw ? 2 : 0;
}

// Draws through a surface: the private one, or one made for the draw; then blits it with the object's ink.
void DisplayThroughSurface(RichTextPart& r, RtfDocument& d, std::uint32_t ink, void* parameter) {
    AppWindow* window = Services().frameLibraryWindow;
    cSurface* work = window ? GetWindowSurface(window, 0) : nullptr;
    if (!work) return;
    cSurface* surface = r.surface;
    cSurface* made = nullptr;
    if (!surface) {
        cSurface* prototype = nullptr;
        GetSurfacePrototype(&prototype, work->GetDepth(), PublicTypeDib, DriverKindNone);
        made = prototype ? NewSurface() : nullptr;
        // The temporary surface is at least 1x1. If it cannot be made, nothing is drawn.
        if (!made || !made->Create(std::max(1, ViewWidth(r)), std::max(1, ViewHeight(r)), prototype)) {
            if (made) DeleteSurface(made);
            return;
        }
        surface = made;
    }
    const bool transparent = r.options & RtfTransparent;
    surface->Fill(r.background);
    // The colour key makes background pixels transparent in the blit below.
    if (transparent) surface->SetColorKey(r.background);
    if (HDC dc = surface->GetDeviceContext()) {
        const RECT view = d.view;
        // The view is moved to 0,0 so the document draws at the surface's origin, and then it is
        // put back. The page is blitted to the view's place afterwards.
        RtfSetProperty(d, 0, 0, PropertyMoveView);
        RtfDrawDocument(d, dc, r.redraw | DrawnAlways);
        RtfSetProperty(d, view.left, view.top, PropertyMoveView);
        surface->ReleaseDeviceContext(dc);
    }
    const int antialias = (ink & InkAntialiased) ? 1 : 0;
    // The blit takes the ink effect from the low 16 bits and the antialias flag from the higher
    // bits.
    surface->BlitWhole(*work, d.view.left, d.view.top, transparent ? 1 : 0, static_cast<int>(ink & 0xFFFF),
                       reinterpret_cast<LPARAM>(parameter), antialias);
    if (made) DeleteSurface(made);
}

// A display driver clears its scene and draws it whole in each loop's display pass: drawn at another time the
// document would be lost with the next clear.
bool OutsideTheDriversScene() {
    const FrameRecord* frame = Services().frame;
    return DrawsThroughSurfaces() && frame && !frame->drawingOpen;
}

void Display(RunObject* o) {
    RichTextPart* r = RichTextOf(o);
    if (!r || !r->document) return;
    RtfDocument& d = *r->document;
    if (Hidden(o)) {
        // The flags are dropped while hidden, and Handle sets them again once the object shows.
        r->redraw = 0;
        return;
    }
    // The object joins the objects that the display pass draws, its redraw flags kept for then.
    if (OutsideTheDriversScene()) {
        QueueBackgroundRestore(o);
        return;
    }
    // Drawn without a sprite: the object's place on the window is worked out here.
    UpdateDisplayRect(o);
    // The bar rectangles are worked out again from the place UpdateDisplayRect just set.
    if (r->redraw & (RedrawMoved | RedrawResized)) PlaceBarRects(o, *r);
    // Full screen came or went: the bars are made again in the window that now shows the frame.
    if (BarsElsewhere(o, *r)) {
        DestroyBar(r->verticalBar);
        DestroyBar(r->horizontalBar);
        PlaceBarRects(o, *r);
        RtfObjectUpdateScrollBars(o);
        r->redraw |= RedrawShowBars;
    }
    if (r->redraw & RedrawResized) {
        LayoutDc dc(*r);
        RtfDcScope scope(d, dc.Get());
        // A view whose size changed alters the scroll ranges, so the bars are updated as well.
        if (RtfSetProperty(d, ViewWidth(*r), ViewHeight(*r), PropertyViewSize)) RtfObjectUpdateScrollBars(o);
        MoveBar(r->verticalBar, r->verticalRect);
        MoveBar(r->horizontalBar, r->horizontalRect);
    }
    if (r->redraw & RedrawMoved) {
        RtfSetProperty(d, o->displayLeft, o->displayTop, PropertyMoveView);
        MoveBar(r->verticalBar, r->verticalRect);
        MoveBar(r->horizontalBar, r->horizontalRect);
    }
    if (r->redraw & RedrawShowBars) ShowBars(*r, SW_SHOWNA);
    const ApplicationRecord* app = CurrentApplication();
    // At 8 bits or fewer, the palette is handed to the document before it draws.
    if (app && app->surfaceDepth <= 8) {
        RtfSetProperty(d, reinterpret_cast<std::intptr_t>(Services().palette), 0, PropertyPalette);
        RtfSetProperty(d, 0x02000000, 0, PropertyBlack);
    }
    void* parameter = nullptr;
    const std::uint32_t ink = InkOf(o, &parameter);
    AppWindow* window = Services().frameLibraryWindow;
    // Drawing goes through a surface when the display driver needs it or an ink is set. Otherwise
    // it draws straight onto the window surface's device context.
    if (DrawsThroughSurfaces() || (ink & 0xFFFF) != 0) {
        DisplayThroughSurface(*r, d, ink, parameter);
    } else if (window) {
        if (HDC dc = GetWindowSurfaceDC(window)) {
            RtfDrawDocument(d, dc, r->redraw | DrawnAlways);
            ReleaseWindowSurfaceDC(window, dc);
        }
    }
    // Marks the view's rectangle of the window to be refreshed.
    if (window) AddUpdateRect(window, &d.view);
    r->redraw = 0;
}

// --- selections ---

RichTextPart* PartWithDocument(RunObject* o) {
    RichTextPart* r = RichTextOf(o);
    return r && r->document ? r : nullptr;
}

// Appends a range: earlier ranges stay, so selections add up until ClearSelection.
void Select(RichTextPart& r, RtfPosition start, RtfPosition end) {
    r.document->selection.push_back({start, end});
}

// A word without the spaces that follow it.
std::int32_t WordEnd(const RtfParagraph& p, const RtfWord& w) {
    // At least one character is kept. For "hi  " (start 0, length 4) the end is 2.
    std::int32_t end = w.start + w.length;
    while (end > w.start + 1 && p.text[static_cast<std::size_t>(end - 1)] == ' ')
        --end;
    return end;
}

const RtfParagraph& ParagraphOf(const RtfDocument& d, const RtfPosition& p) {
    return d.Page().paragraphs[static_cast<std::size_t>(p.paragraph)];
}

// Words are numbered from 1 across the page. The range ends after the last word's letters, without
// its trailing spaces.
bool SelectWords(RichTextPart& r, std::int32_t first, std::int32_t last) {
    const RtfDocument& d = *r.document;
    RtfPosition a, b;
    if (first < 1 || last < first || !RtfFindWord(d, first, a) || !RtfFindWord(d, last, b)) return false;
    const RtfParagraph& p = ParagraphOf(d, b);
    RtfPosition end = b;
    end.offset = WordEnd(p, p.words[static_cast<std::size_t>(b.word)]);
    Select(r, a, end);
    return true;
}

bool SelectLine(RichTextPart& r, std::int32_t n) {
    const RtfDocument& d = *r.document;
    RtfPosition at;
    if (!RtfFindLine(d, n, at)) return false;
    const RtfParagraph& p = ParagraphOf(d, at);
    const RtfLine& line = p.lines[static_cast<std::size_t>(at.line)];
    // An empty line is refused rather than selected.
    if (line.wordCount == 0) return false;
    const RtfWord& last = p.words[static_cast<std::size_t>(line.firstWord + line.wordCount - 1)];
    RtfPosition end = at;
    // Unlike SelectWords, the end falls after the last word's trailing spaces.
    end.offset = last.start + last.length;
    Select(r, at, end);
    return true;
}

// A paragraph without its paragraph mark: the mark is its one byte after the text, so leaving a second byte
// out would keep the paragraph's last character out of every format given to the selection.
bool SelectParagraph(RichTextPart& r, std::int32_t n) {
    const std::vector<RtfParagraph>& paragraphs = r.document->Page().paragraphs;
    if (n < 1 || n > static_cast<std::int32_t>(paragraphs.size())) return false;
    const RtfParagraph& p = paragraphs[static_cast<std::size_t>(n - 1)];
    // One byte back from its end leaves the mark out.
    RtfPosition end{r.document->currentPage, n - 1, 0, 0, static_cast<std::int32_t>(p.text.size())};
    RtfStepBack(*r.document, end);
    Select(r, RtfPosition{r.document->currentPage, n - 1, 0, 0, 0}, end);
    return true;
}

bool SelectPage(RichTextPart& r) {
    // Unlike SelectParagraph, the last paragraph's mark is included.
    const std::vector<RtfParagraph>& paragraphs = r.document->Page().paragraphs;
    if (paragraphs.empty()) return false;
    const auto last = static_cast<std::int32_t>(paragraphs.size()) - 1;
    Select(r, RtfPosition{r.document->currentPage, 0, 0, 0, 0},
           RtfPosition{r.document->currentPage, last, 0, 0,
                       static_cast<std::int32_t>(paragraphs.back().text.size())});
    return true;
}

bool SameLetters(char a, char b, UINT codePage) {
    // Compares case-insensitively through the document's code page.
    return RtfUpper(a, codePage) == RtfUpper(b, codePage);
}

bool LetterOrDigit(std::uint8_t c, UINT codePage) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // The Latin letters of 1252 (and of the code pages that share its upper half).
    return codePage != CP_UTF8 && c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// The offset of a hit in a word, or -1.
std::int32_t HitInWord(const RtfDocument& d, const RtfParagraph& p, const RtfWord& w, std::string_view text,
                       bool wholeWord) {
    const auto n = static_cast<std::int32_t>(text.size());
    // A word shorter than the text cannot hold it.
    if (w.length < n) return -1;
    const auto matches = [&](std::int32_t at) {
        for (std::int32_t k = 0; k < n; ++k)
            if (!SameLetters(p.text[static_cast<std::size_t>(at + k)], text[static_cast<std::size_t>(k)],
                             d.codePage))
                return false;
        return true;
    };
    if (wholeWord) {
        // Counts the word's leading run of letters and digits. A whole-word match needs that run
        // to be exactly the text's length and to match: "cat," has a run of 3 and so matches
        // "cat".
        std::int32_t letters = 0;
        while (letters < w.length &&
               LetterOrDigit(static_cast<std::uint8_t>(p.text[static_cast<std::size_t>(w.start + letters)]),
                             d.codePage))
            ++letters;
        return letters == n && matches(w.start) ? w.start : -1;
    }
    // Otherwise returns the first offset where the text matches, anywhere in the word's bytes.
    for (std::int32_t at = w.start; at + n <= w.start + w.length; ++at)
        if (matches(at)) return at;
    return -1;
}

std::int32_t IntValue(std::intptr_t v) {
    // The event's value is truncated to 32 bits.
    return static_cast<std::int32_t>(v);
}

std::u16string_view StringValue(std::intptr_t v) {
    const auto* text = reinterpret_cast<const char16_t*>(v);
    // A null value reads as an empty string.
    return text ? std::u16string_view(text) : std::u16string_view();
}

// --- actions ---

using Action = std::int32_t (*)(RunObject*, std::intptr_t, std::intptr_t);

// The position is kept as given, below 0 or past the page too (the text then moves into the view from the
// side, which a game may show on purpose); only the bar's thumb stays within its range.
template <bool Vertical> std::int32_t SetScroll(RunObject* o, std::intptr_t value, std::intptr_t) {
    RichTextPart* r = PartWithDocument(o);
    if (!r) return 0;
    const std::int32_t v = IntValue(value);
    // Only the thumb below is clamped; the document takes the value as given.
    RtfSetProperty(*r->document, v, 0, Vertical ? PropertyScrollY : PropertyScrollX);
    Redisplay(o, *r);
    SetThumb(*r, Vertical, v);
    return 0;
}

void ApplyZoom(RunObject* o, RichTextPart& r, std::int32_t zoom) {
    std::int32_t changed = 0;
    {
        LayoutDc dc(r);
        RtfDcScope scope(*r.document, dc.Get());
        // The zoom lays the text out again, so it needs a device context. The bars and the redraw
        // follow only when the zoom changed.
        changed = RtfSetProperty(*r.document, zoom, 0, PropertyZoom);
    }
    if (!changed) return;
    RtfObjectUpdateScrollBars(o);
    Redisplay(o, r);
}

std::int32_t SetZoom(RunObject* o, std::intptr_t value, std::intptr_t) {
    if (RichTextPart* r = PartWithDocument(o)) ApplyZoom(o, *r, IntValue(value));
    return 0;
}

std::int32_t ClearSelection(RunObject* o, std::intptr_t, std::intptr_t) {
    RichTextPart* r = PartWithDocument(o);
    if (!r) return 0;
    // Redraws the object even when nothing was selected.
    r->document->selection.clear();
    Redisplay(o, *r);
    return 0;
}

template <RtfFindMode Mode> std::int32_t Find(RunObject* o, std::intptr_t text, std::intptr_t wholeWord) {
    RichTextPart* r = PartWithDocument(o);
    if (!r) return 0;
    // Next repeats the stored search from where the last hit left off. First and All store a new
    // text, narrowed to 255 bytes.
    if (Mode == RtfFindMode::Next)
        RtfFind(*r->document, r->document->search.text, r->document->search.wholeWord, Mode);
    else
        RtfFind(*r->document, Narrow(StringValue(text), SearchBytes), IntValue(wholeWord) != 0, Mode);
    Redisplay(o, *r);
    return 0;
}

// Selection actions: a selection that took place redraws the object.
template <bool (*Choose)(RichTextPart&, std::int32_t, std::int32_t)>
std::int32_t Selecting(RunObject* o, std::intptr_t a, std::intptr_t b) {
    RichTextPart* r = PartWithDocument(o);
    // The object is redrawn only when the choice succeeded.
    if (r && Choose(*r, IntValue(a), IntValue(b))) Redisplay(o, *r);
    return 0;
}

bool ChooseWord(RichTextPart& r, std::int32_t n, std::int32_t) {
    return SelectWords(r, n, n);
}
bool ChooseLine(RichTextPart& r, std::int32_t n, std::int32_t) {
    return SelectLine(r, n);
}
bool ChooseParagraph(RichTextPart& r, std::int32_t n, std::int32_t) {
    return SelectParagraph(r, n);
}
// One page: only page 1 is there.
bool ChoosePage(RichTextPart& r, std::int32_t n, std::int32_t) {
    // Only page 1 exists, so any other number selects nothing.
    return n == 1 && SelectPage(r);
}
bool ChooseFirstPage(RichTextPart& r, std::int32_t, std::int32_t) {
    return SelectPage(r);
}
bool ChooseWords(RichTextPart& r, std::int32_t a, std::int32_t b) {
    return SelectWords(r, a, b);
}

bool CursorOn(RichTextPart& r, std::int32_t n) {
    // Words are numbered from 1 up to the page's word count.
    if (n < 1 || n > RtfCountWords(*r.document)) return false;
    r.document->cursor = RtfWordCursor{true, n};
    return true;
}
bool ShowCursor(RichTextPart& r, std::int32_t n, std::int32_t) {
    return CursorOn(r, n);
}
bool CursorBack(RichTextPart& r, std::int32_t, std::int32_t) {
    // Stops at word 1 and does not wrap around.
    return r.document->cursor.word > 1 && CursorOn(r, r.document->cursor.word - 1);
}
bool CursorForward(RichTextPart& r, std::int32_t, std::int32_t) {
    // Refused past the last word, because CursorOn checks the count.
    return CursorOn(r, r.document->cursor.word + 1);
}
bool HideCursor(RichTextPart& r, std::int32_t, std::int32_t) {
    // A default cursor hides it and sets its word to 0.
    r.document->cursor = RtfWordCursor{};
    return true;
}

void Format(RunObject* o, const RtfFormatChange& change) {
    RichTextPart* r = PartWithDocument(o);
    if (!r) return;
    RtfDocument& d = *r->document;
    {
        LayoutDc dc(*r);
        RtfDcScope scope(d, dc.Get());
        for (const RtfRange& range : d.selection) {
            // The document's damaged rectangle grows to the union of every range's change,
            // starting from the first non-empty one.
            const RECT changed = RtfApplyFormat(d, range, change);
            if (IsRectEmpty(&d.damaged))
                d.damaged = changed;
            else if (!IsRectEmpty(&changed))
                UnionRect(&d.damaged, &d.damaged, &changed);
        }
    }
    RtfObjectUpdateScrollBars(o);
    Redisplay(o, *r);
}

template <std::uint32_t Flag> std::int32_t FlagOn(RunObject* o, std::intptr_t, std::intptr_t) {
    RtfFormatChange change;
    // The mask and the flags are equal, so only this flag is turned on.
    change.mask = change.flags = Flag;
    Format(o, change);
    return 0;
}

// Reset: italic, underline, outline, 0x80, 0x100, 0x200 and both colours off, and the paragraphs to the
// left; bold, strike-through and capitals keep their state.
std::int32_t ResetFormat(RunObject* o, std::intptr_t, std::intptr_t) {
    RtfFormatChange change;
    // The flags stay 0, so each masked format is turned off.
    change.mask = 0xFC6;
    change.alignment = AlignLeft;
    Format(o, change);
    return 0;
}

// The colour-table index of an event's colour in the object's document.
std::int16_t ColourOf(RunObject* o, std::intptr_t value) {
    RichTextPart* r = PartWithDocument(o);
    // Without a document the colour index is 0.
    return r ? RtfColorIndex(*r->document, static_cast<COLORREF>(value)) : 0;
}

// A flag on with its colour, an event's colour taken into the document's table.
template <std::uint32_t Flag, std::int16_t RtfCharFormat::*Field>
std::int32_t ColourOn(RunObject* o, std::intptr_t value, std::intptr_t) {
    RtfFormatChange change;
    change.mask = change.flags = Flag;
    // The colour is taken into the document's colour table and stored by its index.
    change.values.*Field = ColourOf(o, value);
    Format(o, change);
    return 0;
}

std::int32_t Outline(RunObject* o, std::intptr_t colour, std::intptr_t thickness) {
    RtfFormatChange change;
    change.mask = change.flags = RtfOutline;
    change.values.outlineColour = ColourOf(o, colour);
    // The thickness is clamped to 1 through 32767 so it fits the 16-bit field.
    change.values.outlineThickness = static_cast<std::int16_t>(std::clamp(IntValue(thickness), 1, 32767));
    Format(o, change);
    return 0;
}

std::int32_t RedrawAction(RunObject* o, std::intptr_t, std::intptr_t) {
    if (RichTextPart* r = PartWithDocument(o)) Redisplay(o, *r);
    return 0;
}

std::int32_t Nothing(RunObject*, std::intptr_t, std::intptr_t) {
    // Actions 93, 110 and 111 do nothing.
    return 0;
}

std::int32_t InsertString(RunObject* o, std::intptr_t text, std::intptr_t) {
    RichTextPart* r = PartWithDocument(o);
    if (!r) return 0;
    // The event's text is converted to the code page; it is read as RTF when it looks like RTF,
    // else as plain text.
    const std::string bytes = Narrow(StringValue(text));
    if (!InsertRtf(o, *r, Bytes(bytes))) return 0;
    Redisplay(o, *r);
    // Returns 1 when text was inserted, else 0.
    return 1;
}

std::int32_t LoadFile(RunObject* o, std::intptr_t path, std::intptr_t) {
    RichTextPart* r = RichTextOf(o);
    std::vector<std::uint8_t> bytes;
    const std::u16string name(StringValue(path));
    // RichTextOf is used rather than PartWithDocument, so a file can be loaded into an object with
    // no document. A failed read or parse keeps the current document.
    if (!r || !ReadWholeFile(name.c_str(), bytes) || !LoadRtf(o, *r, bytes)) return 0;
    Redisplay(o, *r);
    return 1;
}

std::int32_t InsertFile(RunObject* o, std::intptr_t path, std::intptr_t) {
    RichTextPart* r = PartWithDocument(o);
    std::vector<std::uint8_t> bytes;
    const std::u16string name(StringValue(path));
    // Needs a document with a selection, because InsertRtf places the file's text at the first
    // range.
    if (!r || r->document->selection.empty() || !ReadWholeFile(name.c_str(), bytes) ||
        !InsertRtf(o, *r, bytes))
        return 0;
    Redisplay(o, *r);
    return 1;
}

// Entry i handles action 80 + i. Actions 101 and 102 share the same routine.
constexpr std::array<Action, 35> Actions{
    SetScroll<false>,                                    // 80
    SetScroll<true>,                                     // 81
    SetZoom,                                             // 82
    ClearSelection,                                      // 83
    Find<RtfFindMode::First>,                            // 84
    Find<RtfFindMode::Next>,                             // 85
    Find<RtfFindMode::All>,                              // 86
    Selecting<ChooseWord>,                               // 87
    Selecting<ChooseLine>,                               // 88
    Selecting<ChooseParagraph>,                          // 89
    Selecting<ChoosePage>,                               // 90
    Selecting<ChooseFirstPage>,                          // 91
    Selecting<ChooseWords>,                              // 92
    Nothing,                                             // 93
    Selecting<ShowCursor>,                               // 94
    ResetFormat,                                         // 95
    ColourOn<RtfTextColour, &RtfCharFormat::textColour>, // 96
    FlagOn<RtfBold>,                                     // 97
    FlagOn<RtfItalic>,                                   // 98
    FlagOn<RtfUnderline>,                                // 99
    Outline,                                             // 100
    ColourOn<RtfBackColour, &RtfCharFormat::backColour>, // 101
    ColourOn<RtfBackColour, &RtfCharFormat::backColour>, // 102
    FlagOn<RtfMarker>,                                   // 103
    ColourOn<RtfHatch, &RtfCharFormat::hatchColour>,     // 104
    FlagOn<RtfShading>,                                  // 105
    RedrawAction,                                        // 106
    Selecting<CursorBack>,                               // 107
    Selecting<CursorForward>,                            // 108
    Selecting<HideCursor>,                               // 109
    Nothing,                                             // 110
    Nothing,                                             // 111
    InsertString,                                        // 112
    LoadFile,                                            // 113
    InsertFile,                                          // 114
};

// --- expressions ---

using Expression = std::intptr_t (*)(RunObject*, const std::uint8_t*);

std::int32_t Argument() {
    // Steps past the current token and evaluates the next parameter, so parameters are consumed in
    // the order of the calls.
    StepToken();
    return EvaluateExpression()->ToInt();
}

// The frame's point under the mouse.
POINT Mouse() {
    const FrameRunState* s = CurrentRunState();
    return s ? POINT{s->mouseX, s->mouseY} : POINT{};
}

POINT FramePoint() {
    // x and y are read in separate statements so that x is always the first parameter; the
    // evaluation order of function arguments is not fixed.
    const std::int32_t x = Argument();
    const std::int32_t y = Argument();
    return POINT{x, y};
}

// The object's top-left corner in the frame.
POINT Corner(RunObject* o) {
    // The hot spot is subtracted from the position; Create and Zone set it to 0,0.
    return POINT{o->x - o->hotSpotX, o->y - o->hotSpotY};
}

// The number of the unit under a frame point, or 0.
std::int32_t UnitAt(RunObject* o, int kind, POINT frame) {
    RichTextPart* r = PartWithDocument(o);
    if (!r) return 0;
    const RtfDocument& d = *r->document;
    const POINT corner = Corner(o);
    // A frame point becomes a document point by subtracting the corner and adding the scroll.
    // Frame x 150, corner 100 and scrollX 40 give 90.
    const std::int64_t x = std::int64_t{frame.x} - corner.x + d.scrollX;
    const std::int64_t y = std::int64_t{frame.y} - corner.y + d.scrollY;
    // Computed in 64 bits; points outside the 32-bit range give 0.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return 0;
    RtfPosition at;
    if (!RtfHitTest(d, at, kind, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) return 0;
    switch (kind) {
    case UnitWord:
        return RtfWordNumber(d, at);
    case UnitLine:
        return RtfLineNumber(d, at);
    default:
        // Word, line and paragraph numbers are all counted from 1.
        return at.paragraph + 1;
    }
}

template <int Kind> std::intptr_t UnderMouse(RunObject* o, const std::uint8_t*) {
    return UnitAt(o, Kind, Mouse());
}

template <int Kind> std::intptr_t AtPoint(RunObject* o, const std::uint8_t*) {
    return UnitAt(o, Kind, FramePoint());
}

// The rectangle of unit n in page pixels; numbers of 0 or less count as 1.
bool UnitRect(RunObject* o, int kind, std::int32_t n, RECT& out) {
    RichTextPart* r = PartWithDocument(o);
    if (!r) return false;
    const RtfDocument& d = *r->document;
    // A number of 0 or less is read as 1.
    n = std::max(1, n);
    RtfPosition at;
    switch (kind) {
    case UnitWord:
        if (!RtfFindWord(d, n, at)) return false;
        break;
    case UnitLine:
        if (!RtfFindLine(d, n, at)) return false;
        break;
    default:
        // Paragraphs are indexed directly, so a number past the page fails here.
        if (n > static_cast<std::int32_t>(d.Page().paragraphs.size())) return false;
        at.paragraph = n - 1;
        break;
    }
    return RtfGetRect(d, out, at, kind);
}

enum class Measure { X, Y, Width, Height };

// A place in the frame, whatever the scroll positions: within what an expression's 32-bit value holds.
std::int32_t InRange(std::int64_t v) {
    // Clamps rather than wrapping, so far-off values saturate at the int32 limits.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// A measure of unit n: in the frame (the object's place and the scroll positions counted) or in the
// document.
template <int Kind, Measure What, bool InFrame> std::intptr_t UnitMeasure(RunObject* o, const std::uint8_t*) {
    // The parameter is read before any early return, so it is consumed even when the unit is
    // missing.
    const std::int32_t n = Argument();
    RECT rect{};
    if (!UnitRect(o, Kind, n, rect)) return 0;
    // UnitRect succeeded, so the object has a document.
    const RtfDocument& d = *RichTextOf(o)->document;
    const POINT corner = Corner(o);
    switch (What) {
    case Measure::X:
        // In the frame: the corner plus the page position minus the scroll. With corner 100, left
        // 250 and scrollX 200, the result is 150.
        return InFrame ? InRange(std::int64_t{corner.x} + rect.left - d.scrollX) : rect.left;
    case Measure::Y:
        return InFrame ? InRange(std::int64_t{corner.y} + rect.top - d.scrollY) : rect.top;
    case Measure::Width:
        return rect.right - rect.left;
    default:
        return rect.bottom - rect.top;
    }
}

template <typename F> std::intptr_t WithDocument(RunObject* o, F&& f) {
    RichTextPart* r = PartWithDocument(o);
    // Returns 0 when there is no document.
    return r ? static_cast<std::intptr_t>(f(*r->document)) : 0;
}

std::intptr_t ScrollX(RunObject* o, const std::uint8_t*) {
    return WithDocument(o, [](const RtfDocument& d) { return d.scrollX; });
}
std::intptr_t ScrollY(RunObject* o, const std::uint8_t*) {
    return WithDocument(o, [](const RtfDocument& d) { return d.scrollY; });
}
std::intptr_t PageWidth(RunObject* o, const std::uint8_t*) {
    return WithDocument(o, [](const RtfDocument& d) { return d.Page().extent.right - d.Page().extent.left; });
}
std::intptr_t PageHeight(RunObject* o, const std::uint8_t*) {
    return WithDocument(o, [](const RtfDocument& d) { return d.Page().extent.bottom - d.Page().extent.top; });
}
std::intptr_t Zoom(RunObject* o, const std::uint8_t*) {
    return WithDocument(o, [](const RtfDocument& d) { return d.zoom; });
}
std::intptr_t Memory(RunObject* o, const std::uint8_t*) {
    return WithDocument(o, [](const RtfDocument& d) {
        // Memory above INT32_MAX is reported as INT32_MAX.
        return static_cast<std::int32_t>(std::min<std::int64_t>(RtfMemoryUsed(d), INT32_MAX));
    });
}
std::intptr_t CursorWord(RunObject* o, const std::uint8_t*) {
    return WithDocument(o, [](const RtfDocument& d) { return d.cursor.word; });
}

// The text of word n: at most 127 bytes, without the characters after its last letter or digit.
std::intptr_t WordText(RunObject* o, const std::uint8_t*) {
    const std::int32_t n = Argument();
    // Marks the result as a string, even for the empty result.
    o->resultFlags |= ExpressionResultString;
    // A static buffer, so the returned pointer outlives the call.
    static WCHAR empty[1] = {0};
    RichTextPart* r = PartWithDocument(o);
    RtfPosition at;
    if (!r || !RtfFindWord(*r->document, n, at)) return reinterpret_cast<std::intptr_t>(empty);
    const RtfDocument& d = *r->document;
    const RtfParagraph& p = ParagraphOf(d, at);
    const RtfWord& w = p.words[static_cast<std::size_t>(at.word)];
    // At most 127 bytes, then trailing bytes that are not letters or digits are dropped: "word, "
    // becomes "word".
    std::int32_t end =
        std::min<std::int32_t>(w.start + w.length, w.start + static_cast<std::int32_t>(WordTextBytes));
    while (end > w.start &&
           !LetterOrDigit(static_cast<std::uint8_t>(p.text[static_cast<std::size_t>(end - 1)]), d.codePage))
        --end;
    std::u16string text;
    for (std::int32_t i = w.start; i < end; ++i)
        text.push_back(d.byteChars[static_cast<std::uint8_t>(p.text[static_cast<std::size_t>(i)])]);
    WCHAR* copy = text.empty() ? nullptr : MakeTemporaryString(text);
    return reinterpret_cast<std::intptr_t>(copy ? copy : empty);
}

// Entry i handles expression 80 + i.
constexpr std::array<Expression, 32> Expressions{
    ScrollX,                                           // 80
    ScrollY,                                           // 81
    PageWidth,                                         // 82
    PageHeight,                                        // 83
    Zoom,                                              // 84
    UnderMouse<UnitWord>,                              // 85
    AtPoint<UnitWord>,                                 // 86
    WordText,                                          // 87
    UnitMeasure<UnitWord, Measure::X, true>,           // 88
    UnitMeasure<UnitWord, Measure::Y, true>,           // 89
    UnitMeasure<UnitWord, Measure::Width, true>,       // 90
    UnitMeasure<UnitWord, Measure::Height, true>,      // 91
    UnderMouse<UnitLine>,                              // 92
    AtPoint<UnitLine>,                                 // 93
    UnitMeasure<UnitLine, Measure::X, true>,           // 94
    UnitMeasure<UnitLine, Measure::Y, true>,           // 95
    UnitMeasure<UnitLine, Measure::Width, true>,       // 96
    UnitMeasure<UnitLine, Measure::Height, true>,      // 97
    UnderMouse<UnitParagraph>,                         // 98
    AtPoint<UnitParagraph>,                            // 99
    UnitMeasure<UnitParagraph, Measure::X, true>,      // 100
    UnitMeasure<UnitParagraph, Measure::Y, true>,      // 101
    UnitMeasure<UnitParagraph, Measure::Width, true>,  // 102
    UnitMeasure<UnitParagraph, Measure::Height, true>, // 103
    UnitMeasure<UnitWord, Measure::X, false>,          // 104
    UnitMeasure<UnitWord, Measure::Y, false>,          // 105
    UnitMeasure<UnitLine, Measure::X, false>,          // 106
    UnitMeasure<UnitLine, Measure::Y, false>,          // 107
    UnitMeasure<UnitParagraph, Measure::X, false>,     // 108
    UnitMeasure<UnitParagraph, Measure::Y, false>,     // 109
    Memory,                                            // 110
    CursorWord,                                        // 111
};

} // namespace

RichTextData ReadRichTextData(std::span<const std::uint8_t> def) {
    RichTextData data;
    const std::size_t block = DefU16(def, DefTypeData);
    // Default data (no text) is returned when the type data's offset is 0, lies past the
    // definition's end, or leaves too few bytes to reach the text.
    if (block == 0 || block > def.size() || def.size() - block < vtrformat::RichTextTextAt) return data;
    const std::span<const std::uint8_t> bytes = def.subspan(block);
    // Each field is read at a fixed offset from the start of the type data block.
    data.options = vtrformat::FieldAt<std::uint32_t>(bytes, vtrformat::RichTextOptionsAt);
    data.background = vtrformat::FieldAt<std::uint32_t>(bytes, vtrformat::RichTextBackgroundAt);
    data.width = vtrformat::FieldAt<std::int16_t>(bytes, vtrformat::RichTextWidthAt);
    data.height = vtrformat::FieldAt<std::int16_t>(bytes, vtrformat::RichTextHeightAt);
    const std::uint32_t length = vtrformat::FieldAt<std::uint32_t>(bytes, vtrformat::RichTextLengthAt);
    // A length past the definition's end leaves no text: the object then shows the empty document.
    if (length <= bytes.size() - vtrformat::RichTextTextAt)
        data.text = bytes.subspan(vtrformat::RichTextTextAt, length);
    return data;
}

RichTextPart* RichTextOf(RunObject* o) {
    if (!o || o->objectType != TypeRichText) return nullptr;
    // Objects of other types get null, so every routine here checks the result.
    return reinterpret_cast<RichTextPart*>(KindDataOf(o, sizeof(RichTextPart)));
}

bool RtfObjectUpdateScrollBars(RunObject* o) {
    RichTextPart* r = RichTextOf(o);
    if (!r || !r->document) return false;
    bool ok = true;
    for (const bool vertical : {true, false}) {
        HWND& bar = vertical ? r->verticalBar : r->horizontalBar;
        const std::uint32_t asked = vertical ? RtfVerticalBar : RtfHorizontalBar;
        const std::int32_t range = PageRange(*r->document, vertical);
        // A bar that was not asked for, or that has nothing to scroll, is destroyed. It is made
        // again once the page outgrows the view.
        if (!(r->options & asked) || range <= 0) {
            DestroyBar(bar);
            continue;
        }
        if (!bar) {
            // The bar is made without WS_VISIBLE, and ShowBars shows it when Display runs.
            bar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | (vertical ? SBS_VERT : SBS_HORZ), 0, 0, 16,
                                  16, BarParent(o), nullptr, nullptr, nullptr);
            if (!bar) {
                ok = false;
                continue;
            }
            // The handle is stored plus one, so object handle 0 is not a null property.
            SetPropW(bar, BarOwner, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(o->handle) + 1));
            MoveBar(bar, vertical ? r->verticalRect : r->horizontalRect);
        }
        const RtfDocument& d = *r->document;
        const std::int32_t view = vertical ? d.view.bottom - d.view.top : d.view.right - d.view.left;
        const std::int32_t position = std::clamp(vertical ? d.scrollY : d.scrollX, 0, range);
        // The range runs from 0 to range + view - 1 with a page of view, so the thumb's highest
        // position equals range. With range 700 and view 300, the maximum is 999 and the thumb
        // stops at 700.
        SCROLLINFO info{sizeof info,
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        range + view - 1,
                        static_cast<UINT>(std::max(1, view)),
                        position,
                        0};
        SetScrollInfo(bar, SB_CTL, &info, TRUE);
    }
    // False when any bar could not be created.
    return ok;
}

void RtfFind(RtfDocument& d, std::string_view text, bool wholeWord, RtfFindMode mode) {
    if (mode != RtfFindMode::Next) {
        d.search.text.assign(text.substr(0, SearchBytes));
        d.search.wholeWord = wholeWord;
        // search.word counts words from 1 across the page and is the first word a search examines.
        d.search.word = 1;
    }
    const std::string needle = d.search.text;
    if (needle.empty()) return;
    std::int32_t number = 0;
    const std::vector<RtfParagraph>& paragraphs = d.Page().paragraphs;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const RtfParagraph& p = paragraphs[i];
        for (std::size_t w = 0; w < p.words.size(); ++w) {
            // Skips the words before the stored start.
            if (++number < d.search.word) continue;
            const std::int32_t at = HitInWord(d, p, p.words[w], needle, d.search.wholeWord);
            if (at < 0) continue;
            const auto paragraph = static_cast<std::int32_t>(i);
            const std::int32_t line = std::max(0, RtfLineOfWord(p, static_cast<std::int32_t>(w)));
            // Each hit is added to the selection, and earlier ranges are kept.
            d.selection.push_back(
                {RtfPosition{d.currentPage, paragraph, line, static_cast<std::int32_t>(w), at},
                 RtfPosition{d.currentPage, paragraph, line, static_cast<std::int32_t>(w),
                             at + static_cast<std::int32_t>(needle.size())}});
            if (mode != RtfFindMode::All) {
                // A single hit stops here, and the next search starts with the following word.
                d.search.word = number + 1;
                return;
            }
        }
    }
    // After a full pass, the start lies past the last word, so a later Next finds nothing until
    // First or All runs.
    d.search.word = number + 1;
}

namespace {

// Moves the document to a scroll position (kept within its page) and the bar's thumb with it.
void ScrollTo(RunObject* o, RichTextPart& r, bool vertical, std::int64_t next) {
    RtfDocument& d = *r.document;
    const std::int64_t now = vertical ? d.scrollY : d.scrollX;
    // Unlike SetScroll, the position is clamped to the page, and an unchanged position causes no
    // redraw.
    next = std::clamp<std::int64_t>(next, 0, PageRange(d, vertical));
    if (next == now) return;
    RtfSetProperty(d, next, 0, vertical ? PropertyScrollY : PropertyScrollX);
    SetThumb(r, vertical, static_cast<std::int32_t>(next));
    Redisplay(o, r);
}

// The frame's rich text object that the wheel or the paging keys scroll: one whose vertical bar shows, for
// the wheel the one the pointer (in the frame window's pixels) is over.
RunObject* ScrolledByInput(FrameRunState& s, const POINT* pointer) {
    for (std::int32_t slot = 0; slot < s.maxObjects && s.objects; ++slot) {
        RunObject* o = s.objects[slot].object;
        // Only rich text objects with a document and a visible vertical bar take the input.
        RichTextPart* r = o && o->identifier == RichTextIdentifier ? PartWithDocument(o) : nullptr;
        if (!r || !r->verticalBar || !IsWindowVisible(r->verticalBar)) continue;
        const RECT box = ToWindow(RECT{o->displayLeft, o->displayTop, o->displayLeft + r->viewWidth,
                                       o->displayTop + r->viewHeight});
        // The first such object in slot order is chosen. Paging keys pass no pointer and so take
        // the first regardless of place.
        if (!pointer || PtInRect(&box, *pointer)) return o;
    }
    return nullptr;
}

// The wheel by three lines a notch, Page Up and Page Down by the view's height, Home and End to the ends:
// what a window with a scroll bar does with them.
void ScrollByInput(FrameRunState& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr std::int64_t WheelLines = 3;
    POINT pointer{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The wheel's position arrives in screen coordinates and is made client-relative.
    if (message == WM_MOUSEWHEEL) ScreenToClient(window, &pointer);
    RunObject* o = ScrolledByInput(s, message == WM_MOUSEWHEEL ? &pointer : nullptr);
    if (!o) return;
    RichTextPart& r = *PartWithDocument(o);
    const RtfDocument& d = *r.document;
    const std::int64_t page = d.view.bottom - d.view.top;
    std::int64_t next = d.scrollY;
    if (message == WM_MOUSEWHEEL) {
        // One notch (delta 120) moves 3 × 12 = 36 pixels, upwards for a positive delta.
        next -= GET_WHEEL_DELTA_WPARAM(wParam) * WheelLines * VerticalLine / WHEEL_DELTA;
    } else {
        switch (wParam) {
        case VK_PRIOR:
            next -= page;
            break;
        case VK_NEXT:
            next += page;
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = PageRange(d, true);
            break;
        default:
            // Keys other than the four paging keys are ignored.
            return;
        }
    }
    ScrollTo(o, r, true, next);
}

} // namespace

std::uint16_t RtfObjectScrollHook(FrameRunState* s, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Always returns 0, whether or not the message was used.
    if (!s) return 0;
    if (message == WM_MOUSEWHEEL || message == WM_KEYDOWN) {
        ScrollByInput(*s, window, message, wParam, lParam);
        return 0;
    }
    if (message != WM_HSCROLL && message != WM_VSCROLL) return 0;
    const auto bar = reinterpret_cast<HWND>(lParam);
    if (!bar || !IsWindow(bar)) return 0;
    // The object is found again by its handle and identifier: the bar may outlive it.
    const std::intptr_t handle = reinterpret_cast<std::intptr_t>(GetPropW(bar, BarOwner)) - 1;
    // The handle must name a slot of this run state's object list.
    if (handle < 0 || handle >= s->maxObjects || !s->objects) return 0;
    RunObject* o = s->objects[handle].object;
    // Slots with no object, a creation number of 0 or another kind of object are passed over.
    if (!o || !o->creationNumber || o->identifier != RichTextIdentifier) return 0;
    RichTextPart* r = PartWithDocument(o);
    // The bar must still be one of this object's own bars.
    if (!r || (bar != r->verticalBar && bar != r->horizontalBar)) return 0;
    RtfDocument& d = *r->document;
    const bool vertical = bar == r->verticalBar;
    const std::int64_t now = vertical ? d.scrollY : d.scrollX;
    const std::int64_t line = vertical ? VerticalLine : HorizontalLine;
    const std::int64_t page = vertical ? d.view.bottom - d.view.top : d.view.right - d.view.left;
    std::int64_t next = now;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        next = now - line;
        break;
    case SB_LINEDOWN:
        next = now + line;
        break;
    case SB_PAGEUP:
        next = now - page;
        break;
    case SB_PAGEDOWN:
        next = now + page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The bar's own 32-bit track position: the message carries only 16 bits of it.
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        // When GetScrollInfo fails, the 16-bit position in the message is used.
        next = GetScrollInfo(bar, SB_CTL, &info) ? info.nTrackPos : HIWORD(wParam);
        break;
    }
    default:
        // Other codes keep the current position, and ScrollTo then does nothing.
        break;
    }
    ScrollTo(o, *r, vertical, next);
    return 0;
}

bool FrameUsesRichText(const FrameRunState&) {
    // The run state's own list of object infos is built after its hooks: the frame's are walked.
    for (const ObjectInfo* info = FirstFrameObjectInfo(); info; info = NextFrameObjectInfo())
        if (info->objectType == TypeRichText) return true;
    return false;
}

void WriteRichTextState(RunObject* o, std::vector<std::uint8_t>& out) {
    const RichTextPart* r = RichTextOf(o);
    if (!r || !r->document) return;
    const RtfDocument& d = *r->document;
    // Writes 12 bytes: scrollX, scrollY and zoom, as 4-byte values in that order. An object
    // without a document writes nothing.
    for (const std::int32_t v : {d.scrollX, d.scrollY, d.zoom}) {
        const std::size_t at = out.size();
        out.resize(at + 4);
        vtrformat::PutI32(out.data() + at, v);
    }
}

bool ReadRichTextState(RunObject* o, std::span<const std::uint8_t> state) {
    RichTextPart* r = PartWithDocument(o);
    // State shorter than RichTextStateBytes, or an object with no document, is refused with
    // nothing changed.
    if (!r || state.size() < RichTextStateBytes) return false;
    const std::int32_t x = vtrformat::GetI32(state.data());
    const std::int32_t y = vtrformat::GetI32(state.data() + 4);
    const std::int32_t zoom = vtrformat::GetI32(state.data() + 8);
    // The zoom first, as it scales the scroll positions in force.
    ApplyZoom(o, *r, zoom);
    // The positions are applied as saved, without clamping to the page.
    SetScroll<false>(o, x, 0);
    SetScroll<true>(o, y, 0);
    return true;
}

void InstallRichTextRoutines() {
    ObjectKindRoutines& kind = KindRoutines()[TypeRichText];
    kind.recordSize = RecordSize;
    kind.create = Create;
    kind.handle = Handle;
    kind.display = Display;
    kind.destroy = Destroy;
    kind.zone = Zone;
    DecodedRoutines routines;
    // The action and expression tables are handed over with their sizes, so numbering from 80 is
    // left to the receiver.
    routines.actions = Actions.data();
    routines.actionCount = static_cast<std::int32_t>(Actions.size());
    routines.expressions = Expressions.data();
    routines.expressionCount = static_cast<std::int32_t>(Expressions.size());
    SetDecodedRoutines(TypeRichText, routines);
}

} // namespace vtrrt
