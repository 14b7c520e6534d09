/*
 * Runs a nested application, the child, inside a run object of the sub-application kind. Creating
 * the object reads its definition and starts the child, each pass of the parent's loop steps the
 * child once, and destroying the object frees it. StartSubApplication finds the data file, loads
 * the child with window styles built from the option flags, sizes and places its window, and runs
 * a first step. FreeChild takes the child down from whatever run state it is in. Children drawn
 * into the parent's surface sit in a per-frame list, which DrawEmbeddedSubApps draws from and
 * EmbeddedSubAppAt hit-tests.
 */
#include "builtin/sub_application.h"
#include "core/hosts.h"

#include "core/error_message.h"
#include "core/frame_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "objects/display_list.h"
#include "objects/run_objects.h"
#include "startup/application_paths.h"
#include "startup/display_mode.h"
#include "startup/object_infos.h"

#include "vtrs2/app_window.h"
#include "vtrs2/containers.h"
#include "vtrs2/memory.h"
#include "vtrs2/surface.h"
#include "win32/kernel.h"
#include "win32/user.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Window style bits: SubAppWindowStyleOf picks the child or popup base and adds the others for
// each option flag that is set.
constexpr DWORD ChildWindowStyle = 0x42000000;
constexpr DWORD ChildWindowExStyle = 4;
constexpr DWORD PopupWindowStyle = 0x82000000;
constexpr DWORD CaptionStyle = 0x00C00000;
constexpr DWORD SystemMenuStyle = 0x00080000;
constexpr DWORD BorderStyle = 0x00800000;
constexpr DWORD SizingBorderStyle = 0x00040000;
constexpr DWORD DialogFrameStyle = 0x00400000;
constexpr DWORD ClipSiblingsStyle = 0x04000000;
constexpr DWORD ToolWindowExStyle = 0x80;

// Little-endian read of four bytes starting at byte at; the caller keeps at + 4 within b.
std::uint32_t U32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Little-endian read of two bytes; the byte at at is the low one.
std::uint16_t U16At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Counts parent links up to the root, so a top-level application gives 0 and its direct child
// gives 1; null gives 0.
int DepthOf(const ApplicationRecord* app) {
    int depth = 0;
    for (; app && app->parent; app = app->parent)
        ++depth;
    return depth;
}

// Only the path side is lowered, and only for ASCII capitals, before it is compared with the
// lower-case extension, so a name ending in ".VTG" matches.
bool EndsWithDataExtension(std::u16string_view path) {
    constexpr std::u16string_view Extension = u".vtg";
    if (path.size() < Extension.size()) return false;
    const std::u16string_view tail = path.substr(path.size() - Extension.size());
    return std::equal(tail.begin(), tail.end(), Extension.begin(),
                      [](char16_t a, char16_t b) { return (a >= u'A' && a <= u'Z' ? a + 32 : a) == b; });
}

// A leading slash or backslash, or a colon as the second unit (a drive letter), counts as
// absolute; an empty path is relative.
bool IsAbsolute(std::u16string_view path) {
    return !path.empty() && (path[0] == u'/' || path[0] == u'\\' || (path.size() > 1 && path[1] == u':'));
}

// A file name as the runtime's other data paths are taken: relocated as the application asks, and a relative
// one under the application's folder. Empty when no such file is there.
std::u16string ResolveDataFile(const ApplicationRecord& parent, const WCHAR* name) {
    WCHAR buffer[PathUnits] = {};
    // A longer name is cut to PathUnits - 1 units, so the zeroed buffer keeps its terminating
    // unit.
    const std::size_t length = std::min(std::char_traits<char16_t>::length(name), PathUnits - 1);
    std::copy_n(name, length, buffer);
    // Relocation rewrites the buffer in place before any folder is joined, so a relocated absolute
    // path is used as it stands.
    RelocatePathToTempFolder(parent, buffer);
    std::u16string path(buffer);
    // A relative name is put after the folder part of the parent's data file, up to and including
    // its last separator; with no separator it stays relative to the working directory.
    if (!IsAbsolute(path) && parent.dataFilePath) {
        const std::u16string_view data(parent.dataFilePath);
        const std::size_t slash = data.find_last_of(u"/\\");
        if (slash != std::u16string_view::npos) path = std::u16string(data.substr(0, slash + 1)) + path;
    }
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The name may come from a saved position: its control characters would split the line or reach
        // the terminal.
        ReportErrorLine(u"the sub-application file " + PrintableName(path) +
                        u" is not there: its object runs no application");
        return {};
    }
    return path;
}

// GetClientRect gives a 0,0 origin, so the size is simply right and bottom.
SIZE ClientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Where the child's window goes: in the frame window's client area for a child window, on the screen for a
// popup.
POINT WindowPlace(RunObject* o, const ApplicationRecord& parent) {
    const FrameRunState* s = o->runState;
    // The object's frame position minus the frame's scroll; with no run state no scroll is taken.
    // Example: x 300 with scrollX 120 places the window at 180.
    POINT at{o->x - (s ? s->scrollX : 0), o->y - (s ? s->scrollY : 0)};
    // A popup is placed in screen coordinates, so the client point is converted through the
    // parent's frame window.
    if ((SubAppOf(o)->options & SubAppPopup) && parent.frameWindow) ClientToScreen(parent.frameWindow, &at);
    return at;
}

// The window's top-left corner in the coordinates WindowPlace gives.
POINT WindowCorner(HWND window, bool popup) {
    RECT r{};
    GetWindowRect(window, &r);
    POINT corner{r.left, r.top};
    // A child window's screen rectangle is mapped into its owner's client area so it compares with
    // WindowPlace; a popup keeps screen coordinates.
    if (!popup)
        if (HWND owner = GetParent(window)) ScreenToClient(owner, &corner);
    return corner;
}

// Picks the child's client size, records it and the object's position in the child record, then
// sizes, moves and gives an icon to the window. The size comes, first match wins, from the size
// given, the object's size, the dock, the parent's client area, or the child's header.
void PlaceSubApplicationWindow(RunObject* o, ApplicationRecord& child, std::int32_t width,
                               std::int32_t height, std::span<const std::uint8_t> iconBitmap) {
    SubAppPart* p = SubAppOf(o);
    const HWND window = child.frameWindow;
    const std::uint32_t options = child.subAppOptions;
    if (width > 0 && height > 0) {
        // The size of the window it replaces.
    } else if (options & SubAppSizedByObject) {
        // The object's current size is used when positive; otherwise the definition's size stored
        // in the part.
        width = o->width > 0 ? o->width : p->width;
        height = o->height > 0 ? o->height : p->height;
    } else if (options & SubAppDocked) {
        width = p->width;
        height = p->height;
        RECT client{};
        if (Services().mainWindow) GetClientRect(Services().mainWindow, &client);
        // Docked top or bottom spans the main window's client width and keeps the definition's
        // height; other sides span its height. Without a main window the rectangle stays zero and
        // the spanned side gets 0.
        const std::uint32_t side = options & SubAppDockSides;
        if (side == SubAppDockTop || side == SubAppDockBottom)
            width = client.right - client.left;
        else
            height = client.bottom - client.top;
    } else if ((options & SubAppInParentSurface) && child.parent && child.parent->frameWindow) {
        // Drawn into the parent's surface, the child's window stands for the parent window's client area,
        // which its picture is put into.
        const SIZE area = ClientSize(child.parent->frameWindow);
        width = area.cx;
        height = area.cy;
    } else {
        width = child.header.windowWidth;
        height = child.header.windowHeight;
    }
    // Recorded even when there is no window, so the record always holds the chosen size and place.
    child.subAppWidth = width;
    child.subAppHeight = height;
    child.subAppX = o->x;
    child.subAppY = o->y;
    // A child with no frame window keeps only what was recorded above.
    if (!window) return;
    SizeSubApplicationWindow(child);
    DragAcceptFiles(window, TRUE);
    if (options & SubAppDocked) {
        // A docked window is put at 0,0, then the docked layout arranges every docked child.
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ApplicationWindows().LayoutDockedSubApps();
    } else if (!(options & SubAppPopup) || !IsZoomed(window)) {
        const POINT at = WindowPlace(o, *child.parent);
        SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The window's icon: the definition's bitmap, else the child's own; the record keeps it while it runs.
    HICON icon = iconBitmap.empty() ? nullptr : CreateIconFromDib(iconBitmap.data(), iconBitmap.size());
    if (!icon && child.iconDib.data) icon = CreateIconFromDib(child.iconDib.data, child.iconDib.size);
    if (!icon) return;
    // The earlier icon is destroyed only once a new one exists; a failed icon leaves the old one
    // set.
    if (child.subAppIcon) DestroyIcon(child.subAppIcon);
    child.subAppIcon = icon;
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

// Frees what a child made, with it current, whatever state it is in.
void FreeChild(RunObject* o, SubAppPart& p) {
    ApplicationRecord* child = p.child;
    ApplicationRecord* parent = child->parent;
    SetCurrentApplication(child);
    switch (child->runState) {
    case StateFadeIn:
        // A fade-in still in its transition has the transition ended before any frame is ended.
        if (RunningApplication().StepFrameTransition()) RunningApplication().EndFrameTransition(child, false);
        if (child->run.frame) RunningApplication().EndCurrentFrame();
        break;
    case StateRunFrame:
        if (child->run.frame) RunningApplication().EndCurrentFrame();
        break;
    case StateFadeOut:
        RunningApplication().EndFrameTransition(child, true);
        break;
    default:
        break;
    }
    // Checked after the switch, so a child that was in StateEndFrame, or reached it through the
    // calls above, and still holds a frame ends it too.
    if (child->runState == StateEndFrame && child->run.frame) RunningApplication().EndCurrentFrame();
    RunningApplication().FreeLoadedFrame(*child);
    // Removed from the list in the object's own frame, so an embedded child is no longer drawn or
    // hit-tested.
    RemoveEmbeddedSubApp(o->runState, o);
    RunningApplication().EndApplication(child);
    up::CloseApplication(child);
    p.child = nullptr;
    // -1 is the same no-frame value set at creation.
    p.currentFrame = -1;
    // Freed only after the record is closed, since the record names this path without owning it.
    FreeMemory(&p.childPath);
    SetCurrentApplication(parent);
}

// A child that ended by itself: freed, and the place it took drawn again.
void FreeFinishedChild(RunObject* o, SubAppPart& p) {
    // Read before FreeChild, which clears p.child.
    const bool embedded = p.child->subAppOptions & SubAppInParentSurface;
    ApplicationRecord* parent = p.child->parent;
    FreeChild(o, p);
    // An embedded child's picture is part of the parent's surface, so the whole frame is redrawn;
    // a windowed child only leaves its area of the parent's window to repaint.
    if (embedded)
        RequestFullRedraw();
    else if (parent && parent->frameWindow)
        InvalidateRect(parent->frameWindow, nullptr, TRUE);
}

// A modal child's loop goes on while no application above it is ending and the run is not asked to end.
bool ModalLoopGoesOn(const ApplicationRecord* parent) {
    if (Services().endRequested) return false;
    // Walks from the parent up to the root; any ancestor whose frame is ending the application, or
    // ending on an error, stops the modal child's loop.
    for (const ApplicationRecord* a = parent; a; a = a->parent) {
        const FrameRunState* s = a->run.frame ? a->run.frame->runState : nullptr;
        if (s && (s->exitCode == ExitError || s->exitCode == ExitEndApplication)) return false;
    }
    return true;
}

// Moves a child window where its object stands now; true when it moved.
bool FollowObject(RunObject* o, const ApplicationRecord& child) {
    const HWND window = child.frameWindow;
    // Windows that are missing, marked not moved, docked (the docked layout places them) or
    // minimized are not moved.
    if (!window || (child.subAppOptions & SubAppNotMoved) || (child.subAppOptions & SubAppDocked) ||
        IsIconic(window))
        return false;
    const POINT at = WindowPlace(o, *child.parent);
    const POINT now = WindowCorner(window, child.subAppOptions & SubAppPopup);
    // An unchanged place returns false, so the caller skips redrawing the child's window.
    if (at.x == now.x && at.y == now.y) return false;
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// The child's window takes the object's size.
void FollowSize(RunObject* o, const ApplicationRecord& child) {
    const HWND window = child.frameWindow;
    // Only windows sized by the object follow it; a window whose client size already matches is
    // left alone.
    if (!window || !IsWindow(window) || !(child.subAppOptions & SubAppSizedByObject) || IsIconic(window))
        return;
    const SIZE now = ClientSize(window);
    if (now.cx != o->width || now.cy != o->height)
        SetWindowPos(window, nullptr, 0, 0, o->width, o->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CIndexList* EmbeddedListOf(const FrameRunState* s) {
    // The frame's list of embedded children, stored untyped in the frame record; null when there
    // is no run state, no frame or no list yet.
    return s && s->frame ? static_cast<CIndexList*>(s->frame->subApplications) : nullptr;
}

// --- kind routines ---

std::uint16_t SubAppRecordSize(const std::uint8_t*) {
    // The kind's record size, with room for the SubAppPart.
    return KindRecordSizeWith(TypeSubApplication, sizeof(SubAppPart));
}

int CreateSubApplication(RunObject* o, const std::uint8_t*, const ObjectCreationParams*) {
    // Returns 1 when the object has no part or its definition cannot be read; the part is zeroed
    // only after that check.
    SubAppPart* p = SubAppOf(o);
    SubAppDefinition d;
    if (!p || !ReadSubAppDefinition(ObjectDefinitionOf(o), d)) return 1;
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    // -1 marks no frame seen yet, so FrameChanged stays false until the child runs a frame.
    p->previousFrame = p->currentFrame = -1;
    p->width = d.width;
    p->height = d.height;
    p->options = d.options;
    p->startFrame = d.startFrame;
    std::copy(d.fileName.begin(), d.fileName.end(), p->fileName);
    // The application of the object's frame, else whichever is current.
    const ApplicationRecord* app = o->runState ? o->runState->application : CurrentApplication();
    // A position being loaded starts the child itself, at the frame it was saved in.
    if (app && app->run.loadingPosition) {
        o->width = d.width;
        o->height = d.height;
        return 0;
    }
    // Frame -1 lets StartSubApplication choose the start frame from the options.
    StartSubApplication(o, true, -1);
    return 0;
}

// The frame numbers of the previous pass and of this one, and the child's step.
int HandleSubApplication(RunObject* o) {
    SubAppPart* p = SubAppOf(o);
    if (!p || !p->child) return 0;
    // Keeping the old value first makes FrameChanged true for exactly one pass. Example: the child
    // goes from index 2 to 3, so this pass has 2 and 3 and the next has 3 and 3.
    p->previousFrame = p->currentFrame;
    if (p->child->run.frame) p->currentFrame = p->child->currentFrameIndex;
    // The child's step, once in each loop of the parent: as the kind's display routine it would run again
    // each time the parent's frame scrolls or is redrawn whole (every object's display routine is called
    // then), and the child would run faster whenever its parent does either.
    RunSubApplicationStep(o);
    return 0;
}

void DestroySubApplication(RunObject* o, int) {
    // The int argument is not used.
    EndSubApplication(o);
}

void ZeroHotSpot(RunObject* o) {
    // The hot spot is the object's top-left corner.
    o->hotSpotX = o->hotSpotY = 0;
}

} // namespace

// Reads the type-data block whose offset the definition stores. It fails when the offset is zero
// or past the end, or when the block is too short to reach the file name, and when the name has no
// zero unit before the data or PathUnits units run out.
bool ReadSubAppDefinition(std::span<const std::uint8_t> def, SubAppDefinition& out) {
    const std::size_t block = DefU16(def, DefTypeData);
    if (block == 0 || block > def.size() || def.size() - block < SubAppFileNameAt) return false;
    const std::span<const std::uint8_t> d = def.subspan(block);
    // Reset so nothing from an earlier read remains in out.
    out = SubAppDefinition{};
    out.width = static_cast<std::int32_t>(U32At(d, SubAppWidthAt));
    out.height = static_cast<std::int32_t>(U32At(d, SubAppHeightAt));
    out.startFrame = U16At(d, SubAppStartFrameAt);
    out.options = U32At(d, SubAppOptionsAt);
    // The name ends inside the definition and within its 260 units.
    bool ended = false;
    for (std::size_t at = SubAppFileNameAt; at + 2 <= d.size() && (at - SubAppFileNameAt) / 2 < PathUnits;
         at += 2) {
        const char16_t unit = U16At(d, at);
        if (unit == 0) {
            ended = true;
            break;
        }
        out.fileName.push_back(unit);
    }
    if (!ended) return false;
    // The icon offset counts from the start of the block; zero, negative or past-the-end offsets
    // give no icon.
    const auto icon = static_cast<std::int32_t>(U32At(d, SubAppIconAt));
    // The bitmap's own sizes are checked against these bytes when the icon is made; one that does not
    // hold together gives none.
    if (icon > 0 && static_cast<std::size_t>(icon) < d.size())
        out.icon = d.subspan(static_cast<std::size_t>(icon));
    return true;
}

void SizeSubApplicationWindow(ApplicationRecord& child) {
    const HWND window = child.frameWindow;
    // Nothing is done without a window or with a zero or negative size.
    if (!window || child.subAppWidth <= 0 || child.subAppHeight <= 0) return;
    RECT r{0, 0, child.subAppWidth, child.subAppHeight};
    // The stored size is that of the client area, which the window's frame goes around.
    if (!(child.subAppOptions & SubAppKeepsGivenSize))
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    // Cleared after one use, so every later resize grows the client size by the frame again.
    child.subAppOptions &= ~SubAppKeepsGivenSize;
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SubAppWindowStyle SubAppWindowStyleOf(std::uint32_t options) {
    SubAppWindowStyle w;
    // A popup gets the popup base; otherwise the child base and its extended style. The system
    // menu and tool window flags count only with a caption.
    if (options & SubAppPopup) {
        w.style = PopupWindowStyle;
    } else {
        w.style = ChildWindowStyle;
        w.exStyle = ChildWindowExStyle;
    }
    if (options & SubAppCaption) {
        w.style |= CaptionStyle;
        if (options & SubAppSystemMenu) w.style |= SystemMenuStyle;
        if (options & SubAppToolWindow) w.exStyle |= ToolWindowExStyle;
    }
    if (options & SubAppBorder) w.style |= BorderStyle;
    if (options & SubAppSizingBorder) w.style |= SizingBorderStyle;
    if (options & SubAppDialogFrame) w.style |= DialogFrameStyle;
    if (options & SubAppClipSiblings) w.style |= ClipSiblingsStyle;
    return w;
}

SubAppPart* SubAppOf(RunObject* o) {
    // Null for a null object or one of another kind, so callers may pass any object and test the
    // result.
    if (!o || o->objectType != TypeSubApplication) return nullptr;
    return reinterpret_cast<SubAppPart*>(KindDataOf(o, sizeof(SubAppPart)));
}

ApplicationRecord* SubApplicationChild(RunObject* o) {
    const SubAppPart* p = SubAppOf(o);
    return p ? p->child : nullptr;
}

// Starts nothing when the object has no part, already has a child, or is not in a frame of an
// application. Width and height count as given only when both are positive.
void StartSubApplication(RunObject* o, bool firstStart, std::int32_t frame, std::int32_t width,
                         std::int32_t height) {
    SubAppPart* p = SubAppOf(o);
    FrameRunState* s = o ? o->runState : nullptr;
    ApplicationRecord* parent = s ? s->application : nullptr;
    if (!p || p->child || !parent) return;
    if (firstStart) {
        o->width = p->width;
        o->height = p->height;
        // Following the object's size implies being sized by it.
        if (p->options & SubAppFollowsSize) p->options |= SubAppSizedByObject;
    }
    const std::uint32_t options = p->options;
    // Frame -1 picks the definition's start frame for the parent's own data, else frame 0 of the
    // named file.
    if (frame == -1) frame = (options & SubAppOwnData) ? p->startFrame : 0;
    if (frame < 0) return;
    // With no file name only the parent's own data can run, and then only a frame that exists and
    // is not the one the parent is running now.
    if (!p->fileName[0] && (!(options & SubAppOwnData) || frame >= parent->header.frameCount ||
                            frame == parent->currentFrameIndex))
        return;
    // The child would sit one level below the parent.
    if (DepthOf(parent) + 1 > MaxSubApplicationDepth) {
        ReportErrorLine(u"sub-applications nest deeper than 8 applications: the deepest is not started");
        return;
    }
    std::u16string path;
    // For own data, the path is set only when the parent reads a separate data file from offset 0;
    // otherwise it stays empty and nothing is allocated.
    if (options & SubAppOwnData) {
        // The parent's own data: its file, or the data packed behind the program.
        if (parent->dataFilePath && parent->dataBaseOffset == 0 &&
            EndsWithDataExtension(parent->dataFilePath))
            path = parent->dataFilePath;
    } else {
        path = ResolveDataFile(*parent, p->fileName);
        if (path.empty()) return;
    }
    // The child's record names the path it was read from without owning it.
    if (!path.empty()) {
        // The bytes include the terminating unit, which the copy below takes too.
        const std::size_t bytes = (path.size() + 1) * sizeof(WCHAR);
        if (!AllocMemory(bytes, &p->childPath)) return;
        std::copy(path.c_str(), path.c_str() + path.size() + 1, p->childPath);
    }
    // Restored on every way out from here, since loading and starting change which application is
    // current.
    ApplicationRecord* previous = CurrentApplication();
    // Read while the parent, whose object infos hold the definition, is current.
    SubAppDefinition definition;
    // A definition that cannot be read only costs the icon; the child still starts.
    if (!ReadSubAppDefinition(ObjectDefinitionOf(o), definition)) definition.icon = {};
    const SubAppWindowStyle style = SubAppWindowStyleOf(options);
    // A given size reaches the loader as SubAppKeepsGivenSize, so SizeSubApplicationWindow sets it
    // once without growing it.
    const bool given = width > 0 && height > 0;
    ApplicationRecord* child =
        up::LoadSubApplication(p->childPath, frame, parent, options | (given ? SubAppKeepsGivenSize : 0),
                               style.style, style.exStyle);
    if (!child) {
        FreeMemory(&p->childPath);
        SetCurrentApplication(previous);
        return;
    }
    // Object and child are linked both ways before the window is placed.
    child->subAppObject = o;
    child->subAppFlags[0] = (options & SubAppModal) ? SubAppModalFlag : 0;
    // Visible when the object's definition has the visible-at-start option.
    child->subAppVisible = (o->definition && o->definition[DefOptions] & OptionVisibleAtStart) ? 1 : 0;
    p->child = child;
    // Zero sizes when none was given let PlaceSubApplicationWindow choose one.
    PlaceSubApplicationWindow(o, *child, given ? width : 0, given ? height : 0, definition.icon);
    // An embedded child joins the frame's list before its first step, so it can be drawn from the
    // start.
    if (options & SubAppInParentSurface) AddEmbeddedSubApp(*s, o);
    // A failure to start or to run the first step (the 1 argument) frees the child, leaving
    // p->child null.
    if (!RunningApplication().StartApplication(child) || !RunningApplication().RunApplicationStep(child, 1))
        FreeChild(o, *p);
    SetCurrentApplication(previous);
    // -1 when the child was freed above.
    p->currentFrame = p->child ? p->child->currentFrameIndex : -1;
}

// Moves the window with the object, re-shows it when its countdown ends, runs one child step (or a
// whole modal loop), matches the window to the object's size, frees a child that finished, and
// makes the parent current again.
void RunSubApplicationStep(RunObject* o) {
    SubAppPart* p = SubAppOf(o);
    ApplicationRecord* child = p ? p->child : nullptr;
    if (!child) return;
    ApplicationRecord* parent = child->parent;
    const bool moved = FollowObject(o, *child);
    // The countdown drops by one per call; when it reaches zero, a visible child with its own
    // window is hidden and shown again.
    if (child->showCountdown > 0 && --child->showCountdown == 0 && child->frameWindow &&
        child->subAppVisible && !(child->subAppOptions & SubAppInParentSurface)) {
        ShowWindow(child->frameWindow, SW_HIDE);
        ShowWindow(child->frameWindow, SW_SHOW);
    }
    // Only a visible modal child blocks; a hidden one steps like any other child.
    const bool modal = child->subAppVisible && (child->subAppOptions & SubAppModal);
    if (modal) {
        // For the whole modal loop the global modal count is raised and the parent is paused; both
        // are undone below.
        ++Services().modalSubApplications;
        RunningApplication().Pause();
    }
    SetCurrentApplication(child);
    // A window that just moved has its picture put back from its surface before the step.
    if (moved && child->frameLibraryWindow) UpdateWindowFromSurface(child->frameLibraryWindow);
    int running = RunningApplication().RunApplicationStep(child, 0);
    if (modal) {
        // Steps once per frame tick until the child ends, is hidden, or an ancestor or the whole
        // run is ending.
        while (running && child->subAppVisible && ModalLoopGoesOn(parent)) {
            RunningApplication().WaitForFrameTick();
            running = RunningApplication().RunApplicationStep(child, 0);
        }
        --Services().modalSubApplications;
    }
    FollowSize(o, *child);
    if (!running) FreeFinishedChild(o, *p);
    // Also needed after FreeFinishedChild, since the child was current for its step.
    SetCurrentApplication(parent);
    // Resumed with the parent current again, the same application that was paused above.
    if (modal) RunningApplication().Resume();
}

void EndSubApplication(RunObject* o) {
    SubAppPart* p = SubAppOf(o);
    if (!p || !p->child) return;
    ApplicationRecord* previous = CurrentApplication();
    ApplicationRecord* parent = p->child->parent;
    FreeChild(o, *p);
    // Restores whatever was current before; if nothing was, the child's parent.
    SetCurrentApplication(previous ? previous : parent);
}

void AddEmbeddedSubApp(FrameRunState& s, RunObject* o) {
    if (!s.frame) return;
    auto* list = static_cast<CIndexList*>(s.frame->subApplications);
    // The list is made on the first embedded child and kept in the frame record; if allocation
    // fails the child runs but is neither drawn nor hit-tested. An object already listed is not
    // added twice.
    if (!list) {
        list = new (std::nothrow) CIndexList();
        if (!list) return;
        s.frame->subApplications = list;
    }
    if (!list->Find(o)) list->Add(o);
}

void RemoveEmbeddedSubApp(FrameRunState* s, RunObject* o) {
    if (CIndexList* list = EmbeddedListOf(s))
        if (const int index = list->Find(o)) list->Remove(index);
}

// Draws each listed child's window surface into the frame window's surface at the object's
// scrolled place, and marks each drawn rectangle for update.
void DrawEmbeddedSubApps() {
    const FrameRunState* s = CurrentRunState();
    CIndexList* list = EmbeddedListOf(s);
    AppWindow* window = Services().frameLibraryWindow;
    cSurface* target = window ? GetWindowSurface(window, 0) : nullptr;
    if (!list || !target) return;
    int cursor = list->GetHead();
    while (void* item = list->Next(cursor)) {
        auto* o = static_cast<RunObject*>(item);
        const ApplicationRecord* child = SubApplicationChild(o);
        cSurface* picture =
            child && child->frameLibraryWindow ? GetWindowSurface(child->frameLibraryWindow, 0) : nullptr;
        // Children that have ended or have no window surface are skipped.
        if (!picture) continue;
        const int x = o->x - s->scrollX, y = o->y - s->scrollY;
        RECT drawn{x, y, x + picture->GetWidth(), y + picture->GetHeight()};
        // Following the size stretches the whole picture to the object's size. Sized by the object
        // clips to the smaller of picture and recorded size. Example: a 400 by 300 picture with a
        // recorded 320 by 240 draws its top-left 320 by 240.
        if (child->subAppOptions & SubAppFollowsSize) {
            picture->StretchBlitWhole(*target, x, y, o->width, o->height, 0);
            drawn.right = x + o->width;
            drawn.bottom = y + o->height;
        } else if (child->subAppOptions & SubAppSizedByObject) {
            const int w = std::min(picture->GetWidth(), child->subAppWidth);
            const int h = std::min(picture->GetHeight(), child->subAppHeight);
            picture->Blit(*target, x, y, 0, 0, w, h, 0);
            drawn.right = x + w;
            drawn.bottom = y + h;
        } else {
            // Otherwise the picture is drawn at its own size, which the rectangle set above
            // already covers.
            picture->BlitWhole(*target, x, y, 0);
        }
        AddUpdateRect(window, &drawn);
    }
}

// Returns the first listed object, in list order, whose scrolled box at the object's size holds
// the point and which still has a child; the point uses the same scrolled coordinates as the
// drawing.
RunObject* EmbeddedSubAppAt(std::int32_t x, std::int32_t y) {
    const FrameRunState* s = CurrentRunState();
    CIndexList* list = EmbeddedListOf(s);
    if (!list) return nullptr;
    int cursor = list->GetHead();
    while (void* item = list->Next(cursor)) {
        auto* o = static_cast<RunObject*>(item);
        const RECT box{o->x - s->scrollX, o->y - s->scrollY, o->x - s->scrollX + o->width,
                       o->y - s->scrollY + o->height};
        if (SubApplicationChild(o) && PtInRect(&box, POINT{x, y})) return o;
    }
    return nullptr;
}

void InstallSubApplicationRoutines() {
    ObjectKindRoutines& kind = KindRoutines()[TypeSubApplication];
    kind.recordSize = SubAppRecordSize;
    kind.create = CreateSubApplication;
    kind.handle = HandleSubApplication;
    kind.display = nullptr;
    kind.destroy = DestroySubApplication;
    // The zone routine only puts the hot spot at the top-left corner.
    kind.zone = ZeroHotSpot;
    InstallSubApplicationEvents();
}

} // namespace vtrrt
