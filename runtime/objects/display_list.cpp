/*
 * Runs the per-loop display of the current frame's run state. DisplayFrame first handles any
 * pending redraw request. It then erases the window's sprites, restores the backgrounds of listed
 * objects and frees killed ones, runs the deferred background draws, saves fresh backgrounds,
 * commits sprite changes, draws the listed objects and draws the sprites. Objects reach these
 * passes through a singly linked list threaded by handle through each record's
 * savedBackgroundLink, with head and tail in the run state; negative link values mark a record as
 * last, hidden or unlisted. Under a display driver the whole scene is cleared and presented each
 * loop, and the place where the top-level frame was last presented is kept so a frame standing
 * still can be redrawn when its window changes. SpriteManagerCallback is the sprite library's way
 * back into this code for drawing, backgrounds, transitions, release and collision masks.
 */
#include "objects/display_list.h"
#include "core/hosts.h"

#include "core/application_record.h"
#include "core/frame_record.h"
#include "core/runtime_services.h"
#include "events/extension_host.h"
#include "objects/backgrounds.h"
#include "objects/movements.h"
#include "objects/object_sprites.h"
#include "objects/object_transitions.h"
#include "objects/run_objects.h"
#include "startup/display_mode.h"
#include "startup/event_program.h"
#include "startup/object_infos.h"

#include "vtrs2/app_window.h"
#include "vtrs2/memory.h"
#include "vtrs2/sprite_drawing.h"
#include "vtrs2/sprites.h"
#include "vtrs2/surface.h"

#include <cmath>
#include <new>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Margins by which the activity rectangle reaches past the visible window area on each side;
// ScrollFrame applies them.
constexpr std::int32_t ActivityMarginX = 64;
constexpr std::int32_t ActivityMarginY = 16;
// Mask value that ends an ObjectFlagRoutine table; CallObjectRoutines stops its walk at the entry
// holding it.
constexpr std::uint32_t FlagRoutinesEnd = 0xFFFF;

FrameRunState* Run() {
    return CurrentRunState();
}

// True when the services' display flags select a display driver, which clears and presents the
// whole scene each loop instead of keeping a window surface.
bool DriverDraws() {
    return (Services().displayFlags & DisplayDriverFlag) != 0;
}

// Where the top-level frame shows in the main window, as far as a driver's scene is drawn for it.
struct FramePlace {
    bool fullScreen = false;
    bool frameShown = false;
    RECT client{}; // the main window's client area
    RECT frame{};  // the frame window, in the main window's client area
};

// When either window is missing, only fullScreen is filled in and both rectangles stay zeroed, so
// two such places compare equal unless the full-screen state differs.
FramePlace PlaceOfFrame() {
    FramePlace place;
    const HWND main = Services().mainWindow, frame = Services().frameWindow;
    place.fullScreen = Services().fullScreen != 0;
    if (!main || !frame) return place;
    place.frameShown = IsWindowVisible(frame);
    GetClientRect(main, &place.client);
    GetWindowRect(frame, &place.frame);
    // GetWindowRect gives screen coordinates; mapping both corners (two POINTs) into the main
    // window's client space makes the rectangle comparable across calls.
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&place.frame), 2);
    return place;
}

bool SamePlace(const FramePlace& a, const FramePlace& b) {
    return a.fullScreen == b.fullScreen && a.frameShown == b.frameShown && EqualRect(&a.client, &b.client) &&
           EqualRect(&a.frame, &b.frame);
}

// Function-local static shared by NoteDrawnPlace and FollowFramePlace; it stays zeroed until the
// first present under a driver.
FramePlace& DrawnPlace() {
    static FramePlace place;
    return place;
}

// Only an application record without a parent counts, so sub-applications never update or test the
// drawn place.
bool TopLevelFrame() {
    const ApplicationRecord* app = CurrentApplication();
    return app && !app->parent;
}

// The driver's scene of the top-level frame was just drawn where it shows now.
void NoteDrawnPlace() {
    if (TopLevelFrame()) DrawnPlace() = PlaceOfFrame();
}

// Returns null for a missing table, for a negative handle (which covers the link markers) and for
// a handle at or past maxObjects, so list walks stop on a bad link instead of indexing out of
// range.
RunObject* At(FrameRunState* s, std::int16_t handle) {
    if (!s || !s->objects || handle < 0 || handle >= s->maxObjects) return nullptr;
    return s->objects[handle].object;
}

// Visits occupied slots in slot order and skips empty ones; a null run state or table visits none.
template <typename F> void ForEachObject(FrameRunState* s, F&& f) {
    if (!s || !s->objects) return;
    for (std::int32_t slot = 0; slot < s->maxObjects; ++slot)
        if (RunObject* o = s->objects[slot].object) f(o);
}

// Walks the saved-background list; `f` may unlink the object it is given.
template <typename F> void ForEachListed(FrameRunState* s, F&& f) {
    for (std::int16_t h = s->savedListHead; h != NoListedObject;) {
        RunObject* o = At(s, h);
        // A stale handle ends the walk rather than dereferencing a null record.
        if (!o) break;
        // The link is read before f runs because f may unlink o, which resets its link to
        // SavedBackgroundUnlisted; any negative link, including SavedBackgroundLast, ends the
        // walk.
        const std::int16_t link = o->savedBackgroundLink;
        f(o);
        h = link >= 0 ? link : NoListedObject;
    }
}

// Only head and tail are reset. Callers first reset each member's link; otherwise
// QueueBackgroundRestore, which accepts only unlisted records, would refuse to list them again.
void ClearSavedList(FrameRunState* s) {
    s->savedListHead = s->savedListTail = NoListedObject;
}

// Built-in kinds occupy one contiguous range of object types; types from FirstExtensionType up are
// extensions.
bool IsKind(const RunObject* o) {
    return o->objectType >= FirstKindType && o->objectType <= LastKindType;
}

bool IsExtension(const RunObject* o) {
    return o->objectType >= FirstExtensionType;
}

// Draws the object by its kind's display routine, or its extension's surface or display entry.
void DisplayByKind(RunObject* o) {
    if (IsExtension(o)) {
        DisplayExtensionObject(o);
        return;
    }
    // A kind whose table entry has no display routine draws nothing.
    if (IsKind(o))
        if (auto display = KindRoutines()[static_cast<std::size_t>(o->objectType)].display) display(o);
}

// Bits of the definition's options byte: 0x02 lets an own-background extension restore its
// background, and the two bits of 0x30 choose when a collision-mask extension asks for extension
// redraws (see RequestFrameRedraw).
constexpr std::uint8_t OptionRestoresBackground = 0x02;
constexpr std::uint8_t OptionRedrawBits = 0x30;

// A record without a definition reads as having no options set.
std::uint8_t DefinitionOptions(const RunObject* o) {
    return o->definition ? o->definition[DefOptions] : 0;
}

void FreeRecordNow(FrameRunState* s, RunObject* o) {
    FreeObjectTransitions(o);
    if (SavedRect* saved = SavedRectOf(o, false)) {
        FreeSavedRect(saved);
        FreeMemoryBlock(saved);
        o->savedBackground = nullptr;
    }
    // The slot is cleared and the count lowered only when the slot still holds this record, so a
    // slot already taken by another record is left alone.
    if (s->objects && o->handle >= 0 && o->handle < s->maxObjects && s->objects[o->handle].object == o) {
        s->objects[o->handle].object = nullptr;
        s->objects[o->handle].routine = nullptr;
        --s->objectCount;
    }
    FreeMemoryBlock(o);
}

} // namespace

// A zeroed SavedRect is allocated only when create is set and none exists; on allocation failure
// the object keeps none and null is returned, which every caller checks.
SavedRect* SavedRectOf(RunObject* o, bool create) {
    if (!o->savedBackground && create) {
        SavedRect* saved = nullptr;
        if (AllocZeroedMemory(sizeof(SavedRect), &saved)) o->savedBackground = saved;
    }
    return static_cast<SavedRect*>(o->savedBackground);
}

// The zone routine of the kind or extension refreshes size and hot spot first. The window
// rectangle is then position minus scroll minus hot spot, with right and bottom exclusive: x 200,
// scrollX 50, hotSpotX 10 and width 32 give left 140 and right 172. Without a run state the scroll
// counts as zero.
void UpdateDisplayRect(RunObject* o) {
    if (IsExtension(o))
        UpdateExtensionZone(o);
    else if (IsKind(o))
        if (auto zone = KindRoutines()[static_cast<std::size_t>(o->objectType)].zone) zone(o);
    FrameRunState* s = o->runState;
    const std::int32_t scrollX = s ? s->scrollX : 0, scrollY = s ? s->scrollY : 0;
    o->displayLeft = o->x - scrollX - o->hotSpotX;
    o->displayTop = o->y - scrollY - o->hotSpotY;
    o->displayRight = o->displayLeft + o->width;
    o->displayBottom = o->displayTop + o->height;
}

// Appends the record at the tail and marks it SavedBackgroundLast. Only unlisted records are
// taken, so queuing twice in a loop is harmless and a hidden record is not relisted. An empty list
// has tail NoListedObject, which At rejects, so the record becomes the head.
void QueueBackgroundRestore(RunObject* o) {
    FrameRunState* s = o->runState;
    if (!s || o->savedBackgroundLink != SavedBackgroundUnlisted) return;
    o->savedBackgroundLink = SavedBackgroundLast;
    if (RunObject* tail = At(s, s->savedListTail))
        tail->savedBackgroundLink = o->handle;
    else
        s->savedListHead = o->handle;
    s->savedListTail = o->handle;
}

// Searches from the head while tracking the predecessor. Unlinking rewrites the predecessor's link
// or the head, moves the tail back when needed and marks the record unlisted; a record that is not
// found, or a broken link, leaves the list as it is.
void RemoveFromSavedBackgroundList(RunObject* o) {
    FrameRunState* s = o->runState;
    if (!s) return;
    RunObject* previous = nullptr;
    for (std::int16_t h = s->savedListHead; h != NoListedObject;) {
        RunObject* current = At(s, h);
        if (!current) return;
        const std::int16_t next =
            current->savedBackgroundLink >= 0 ? current->savedBackgroundLink : NoListedObject;
        if (current == o) {
            if (previous)
                previous->savedBackgroundLink = next == NoListedObject ? SavedBackgroundLast : next;
            else
                s->savedListHead = next;
            if (s->savedListTail == o->handle)
                s->savedListTail = previous ? previous->handle : NoListedObject;
            o->savedBackgroundLink = SavedBackgroundUnlisted;
            return;
        }
        previous = current;
        h = next;
    }
}

void RestoreObjectBackground(RunObject* o) {
    // The kinds' own background routines are empty: only extensions restore their own.
    const bool own = (o->objectFlags & ObjectOwnBackground) != 0;
    // Window-rect savers get their saved pixels back, or an own-background extension restores its
    // own; the other branches handle own-background extensions by their options and then
    // erase-filled sprites.
    if (o->objectFlags & ObjectSavesWindowRect) {
        if (!own) {
            if (SavedRect* saved = SavedRectOf(o, false)) RestoreWindowRect(SpritesOfFrame(), saved);
        } else if (IsExtension(o)) {
            RestoreExtensionBackground(o);
        }
        return;
    }
    if (IsExtension(o) && own) {
        if (DefinitionOptions(o) & OptionRestoresBackground) RestoreExtensionBackground(o);
        return;
    }
    // Right and bottom are exclusive, so the fill is given right - 1 and bottom - 1 as its
    // inclusive corner.
    if (ObjectSpriteBlock* block = SpriteBlockOf(o); block && (block->spriteFlags & SpriteEraseFill))
        FillWindowRect(Services().frameLibraryWindow, o->displayLeft, o->displayTop, o->displayRight - 1,
                       o->displayBottom - 1, block->eraseColour);
}

void SaveObjectBackground(RunObject* o) {
    if (o->objectFlags & ObjectOwnBackground) {
        if (IsExtension(o)) SaveExtensionBackground(o);
        return;
    }
    // A zero-width or zero-height zone saves nothing, so no SavedRect is allocated for an empty
    // zone.
    if (o->displayLeft == o->displayRight || o->displayTop == o->displayBottom) return;
    if (SavedRect* saved = SavedRectOf(o, true))
        SaveWindowRect(SpritesOfFrame(), saved, o->displayLeft, o->displayTop, o->displayRight - 1,
                       o->displayBottom - 1);
}

// Releases the saved pixels but keeps the SavedRect block itself; FreeRecordNow frees the block.
void KillObjectBackground(RunObject* o) {
    if (o->objectFlags & ObjectOwnBackground) {
        if (IsExtension(o)) KillExtensionBackground(o);
        return;
    }
    if (SavedRect* saved = SavedRectOf(o, false)) FreeSavedRect(saved);
}

void FreeKilledObjects() {
    FrameRunState* s = Run();
    if (!s) return;
    // Each listed object gets its background back. A record whose creationNumber is zero is
    // destroyed: it is unlinked first, so the walk's cached link stays valid, then its background
    // is killed and the record freed. Live records stay listed for the save pass.
    ForEachListed(s, [&](RunObject* o) {
        RestoreObjectBackground(o);
        if (o->creationNumber != 0) return;
        RemoveFromSavedBackgroundList(o);
        KillObjectBackground(o);
        FreeRecordNow(s, o);
    });
}

void SaveListedBackgrounds() {
    FrameRunState* s = Run();
    if (!s) return;
    ForEachListed(s, [&](RunObject* o) {
        const ObjectSpriteBlock* block = SpriteBlockOf(o);
        // Hidden or parked objects keep whatever they saved before; the others get fresh
        // rectangles, and window-rect savers copy the pixels beneath before the draw pass covers
        // them.
        if (block && (block->displayFlags & (DisplayHidden | DisplayParked))) return;
        UpdateDisplayRect(o);
        if (o->objectFlags & ObjectSavesWindowRect) SaveObjectBackground(o);
    });
}

void DisplayObjectList() {
    FrameRunState* s = Run();
    if (!s) return;
    ForEachListed(s, [&](RunObject* o) {
        const ObjectSpriteBlock* block = SpriteBlockOf(o);
        // Hidden or parked records are marked SavedBackgroundHidden, which QueueBackgroundRestore
        // refuses, so they are not queued again through it; drawn records go back to unlisted so
        // they can be queued for the next loop.
        if (block && (block->displayFlags & (DisplayHidden | DisplayParked))) {
            o->savedBackgroundLink = SavedBackgroundHidden;
            return;
        }
        DisplayByKind(o);
        o->savedBackgroundLink = SavedBackgroundUnlisted;
    });
    ClearSavedList(s);
}

void QueueBackgroundDraw(void (*routine)(BackgroundQueueNode*), std::int32_t a1, std::int32_t a2,
                         std::int32_t a3, std::int32_t a4, std::int32_t a5, CEffectEx* effect) {
    FrameRunState* s = Run();
    BackgroundQueueNode* node = nullptr;
    // Without a run state, or when allocation fails, the draw is dropped without notice.
    if (!s || !AllocZeroedMemory(sizeof(BackgroundQueueNode), &node)) return;
    node->routine = routine;
    node->arguments[0] = a1, node->arguments[1] = a2, node->arguments[2] = a3, node->arguments[3] = a4;
    node->arguments[4] = a5;
    node->effect = effect;
    if (s->backgroundQueueTail)
        s->backgroundQueueTail->next = node;
    else
        s->backgroundQueueHead = node;
    s->backgroundQueueTail = node;
}

// The queue is detached before it runs, so a routine that queues another draw adds it to a fresh
// queue for the next run. next is read only after the routine returns, so a routine must leave its
// own node alive.
void RunBackgroundQueue() {
    FrameRunState* s = Run();
    if (!s) return;
    BackgroundQueueNode* node = s->backgroundQueueHead;
    s->backgroundQueueHead = s->backgroundQueueTail = nullptr;
    while (node) {
        if (node->routine) node->routine(node);
        BackgroundQueueNode* next = node->next;
        FreeMemoryBlock(node);
        node = next;
    }
}

// Drops pending draws without running their routines.
void FreeBackgroundQueue() {
    FrameRunState* s = Run();
    if (!s) return;
    for (BackgroundQueueNode* node = s->backgroundQueueHead; node;) {
        BackgroundQueueNode* next = node->next;
        FreeMemoryBlock(node);
        node = next;
    }
    s->backgroundQueueHead = s->backgroundQueueTail = nullptr;
}

void RefreshChangedObjects() {
    ForEachObject(Run(), [](RunObject* o) {
        RunObjectExtended* x = ExtendedOf(o);
        // Objects without an extended header, or not marked changed, are skipped; the mark is
        // cleared after the redraw.
        if (!x || !x->changed) return;
        if (o->displayRoutine) o->displayRoutine(o);
        x->changed = 0;
    });
}

void RedisplayAllObjects() {
    ForEachObject(Run(), [](RunObject* o) {
        // Objects with either flag and a display routine are redrawn, except those flagged as
        // image sprites.
        if ((o->objectFlags & (ObjectExtendedHeader | ObjectUncountedAtEnd)) &&
            !(o->runFlags & ObjectImageSprite) && o->displayRoutine)
            o->displayRoutine(o);
    });
}

void RequestFrameRedraw(RunObject* o) {
    // Without an object the current run state is used; a frame redraw is always requested.
    FrameRunState* s = o ? o->runState : Run();
    if (!s) return;
    s->redrawRequest |= RedrawRequestFrame;
    // An extension that is part of the background's collisions also has what it drew redrawn.
    if (o && IsExtension(o) && ObjectEntryOf(o, extension::EntryGetRunObjectCollisionMask)) {
        const std::uint8_t redraw = DefinitionOptions(o) & OptionRedrawBits;
        // On a layer other than 0 the redraw bits must be exactly 0x10 or 0x20; on layer 0 any
        // value qualifies except both bits set. Bits 0x00 qualify on layer 0 but not on layer 2.
        if (o->layer != 0 ? (redraw == 0x10 || redraw == 0x20) : redraw != OptionRedrawBits)
            s->redrawRequest |= RedrawRequestExtensions;
    }
}

void RequestFullRedraw() {
    if (FrameRunState* s = Run()) s->redrawRequest |= RedrawRequestFrame | RedrawRequestExtensions;
}

RunObject* FindObjectByFrameItem(std::int32_t index) {
    RunObject* found = nullptr;
    ForEachObject(Run(), [&](RunObject* o) {
        // The first match in slot order is kept; null is returned when no object matches.
        if (!found && o->frameItem == index) found = o;
    });
    return found;
}

void SetLayerObjectsVisible(std::int32_t layer, bool show) {
    FrameRunState* s = Run();
    if (!s) return;
    ForEachObject(s, [&](RunObject* o) {
        // Layer -1 selects every layer; objects without a sprite, an extended header or a sprite
        // block are skipped.
        if (!(o->objectFlags & ObjectHasSprite) || (layer != -1 && o->layer != layer)) return;
        RunObjectExtended* x = ExtendedOf(o);
        ObjectSpriteBlock* block = SpriteBlockOf(o);
        if (!x || !block) return;
        if (x->sprite) SetSpriteState(SpritesOfFrame(), static_cast<Sprite*>(x->sprite), 1);
        if (!show) {
            HideObject(o);
        } else if (block->displayFlags & DisplayFlashShown) {
            FrameLayer* l = s->frame && o->layer >= 0 && o->layer < s->frame->layerCount
                                ? &s->frame->layers[o->layer]
                                : nullptr;
            const std::uint32_t kept = l ? l->settings.flags : 0;
            // The layer's flags are altered only for the ShowObject call and restored right after,
            // so the layer's settings end as they began.
            if (l) l->settings.flags = (kept & ~0x60000u) | 0x10u;
            ShowObject(o);
            if (l) l->settings.flags = kept;
        }
        // Zeroed in both the hide and show cases, so no object touched here keeps flashing.
        block->flashInterval = 0;
    });
}

void CallObjectRoutines(const ObjectKindRoutine* kinds, int selector, const ObjectFlagRoutine* flagRoutines) {
    ForEachObject(Run(), [&](RunObject* o) {
        // A flag routine runs, with 0, when its mask shares any bit with the object flags; a null
        // table runs none.
        for (const ObjectFlagRoutine* r = flagRoutines; r && r->mask != FlagRoutinesEnd; ++r)
            if ((r->mask & o->objectFlags) && r->routine) r->routine(o, 0);
        if (kinds && IsKind(o)) {
            // Kind objects are handled only when a table is given, and the table is indexed by
            // object type. Extensions reach only their pause or continue entries, and only for
            // those two selectors.
            if (ObjectKindRoutine routine = kinds[o->objectType]) routine(o, selector);
        } else if (IsExtension(o) && selector == PauseSelector) {
            PauseExtensionObject(o);
        } else if (IsExtension(o) && selector == ContinueSelector) {
            ContinueExtensionObject(o);
        }
    });
}

void ScrollFrame(std::int32_t x, std::int32_t y) {
    FrameRunState* s = Run();
    if (!s || !s->frame) return;
    FrameRecord& frame = *s->frame;
    // The delta is taken before scrollX and scrollY are overwritten; layer repositioning below
    // needs both the old and the new values.
    s->scrollDeltaX = x - s->scrollX;
    s->scrollDeltaY = y - s->scrollY;
    // A layer with its own pending scroll offset also counts as movement, so objects are
    // repositioned even when the frame position stays the same.
    bool moved = s->scrollDeltaX != 0 || s->scrollDeltaY != 0;
    for (std::int32_t i = 0; i < frame.layerCount && !moved; ++i)
        moved = frame.layers[i].scroll[0] != 0 || frame.layers[i].scroll[1] != 0;
    const std::int32_t oldX = s->scrollX, oldY = s->scrollY;
    s->scrollX = x;
    s->scrollY = y;
    RECT& inner = s->activeLimits;
    const RECT& outer = s->outerLimits;
    // Each edge is the window area widened by its margin, clamped to the outer limit when it would
    // leave the frame. x 100 gives left 36 and x 30 gives outer.left; x 100 with width 640 gives
    // right 804 in a 1000-wide frame, but outer.right in a 780-wide one.
    inner.left = x - ActivityMarginX < 0 ? outer.left : x - ActivityMarginX;
    inner.top = y - ActivityMarginY < 0 ? outer.top : y - ActivityMarginY;
    inner.right = x + s->windowAreaWidth + ActivityMarginX > frame.width
                      ? outer.right
                      : x + s->windowAreaWidth + ActivityMarginX;
    inner.bottom = y + s->windowAreaHeight + ActivityMarginY > frame.height
                       ? outer.bottom
                       : y + s->windowAreaHeight + ActivityMarginY;
    // Listed records are dropped without restoring their backgrounds, since the whole view moves;
    // hidden records keep their hidden mark.
    ForEachListed(s, [](RunObject* o) {
        if (o->savedBackgroundLink != SavedBackgroundHidden) o->savedBackgroundLink = SavedBackgroundUnlisted;
    });
    ClearSavedList(s);
    ForEachObject(s, [&](RunObject* o) {
        if (moved) {
            // Objects that follow the window move by the full delta, so they keep their place in
            // the window.
            if (o->objectFlags & ObjectFollowsWindow) {
                o->x += s->scrollDeltaX;
                o->y += s->scrollDeltaY;
            } else if (o->layer >= 0 && o->layer < frame.layerCount) {
                const FrameLayer& l = frame.layers[o->layer];
                // The parallax offset of a scroll position on one axis: the position times the
                // layer's coefficient, truncated toward zero, or the plain position when the layer
                // does not scroll on that axis.
                const auto term = [](std::int32_t scroll, bool scrolls, float c) {
                    return scrolls ? static_cast<std::int32_t>(static_cast<float>(scroll) * c) : scroll;
                };
                const bool sx = l.settings.flags & LayerScrollsX, sy = l.settings.flags & LayerScrollsY;
                // The old parallax offset is swapped for the new one and the frame delta added.
                // With coefficient 0.5, scroll 100 to 140 and x 500, the new x is 500 - 70 + 50 +
                // 40 = 520, so the object moves 20 left in the window, half the scroll.
                const std::int32_t nx = o->x - l.scroll[0] - term(x, sx, l.settings.xCoefficient) +
                                        term(oldX, sx, l.settings.xCoefficient) + s->scrollDeltaX;
                const std::int32_t ny = o->y - l.scroll[1] - term(y, sy, l.settings.yCoefficient) +
                                        term(oldY, sy, l.settings.yCoefficient) + s->scrollDeltaY;
                // Objects with a movement are placed through SetObjectPosition so the movement
                // sees the new position.
                if (o->objectFlags & ObjectHasMovement) {
                    SetObjectPosition(o, nx, ny);
                } else {
                    o->x = nx;
                    o->y = ny;
                }
            }
            // Objects that redraw the frame are not redrawn here; when nothing moved, the other
            // objects get restoreDisplayRoutine instead.
            if (!(o->objectFlags & ObjectRedrawsFrame) && o->displayRoutine) o->displayRoutine(o);
        } else if (!(o->objectFlags & ObjectRedrawsFrame) && o->restoreDisplayRoutine) {
            o->restoreDisplayRoutine(o);
        }
    });
    EraseSprites(SpritesOfFrame());
    FreeKilledObjects();
}

void DisplayFrame(int) {
    FrameRunState* s = Run();
    if (!s) return;
    bool scrolledSurfaces = false;
    // The request is cleared before any redraw runs, so requests raised during the redraw wait for
    // the next loop. The mask-keeping whole redraw is chosen only when no extension redraw is
    // requested and the frame keeps collisions per layer.
    if (const std::uint8_t request = s->redrawRequest; request && s->frame) {
        s->redrawRequest = 0;
        FrameRecord& frame = *s->frame;
        const bool scrolled = frame.scrollX != s->previousScrollX || frame.scrollY != s->previousScrollY;
        if (request & RedrawRequestFrame) {
            if (scrolled) UpdateFrameScrollPosition();
            RedrawFrame((request & RedrawRequestExtensions) || !(frame.flags & FrameCollisionsPerLayer)
                            ? RedrawWholeFrame
                            : RedrawWholeFrameKeepMask);
        } else if (!(request & RedrawRequestScrolled)) {
            // Returns before the sprite passes: this loop only redraws the changed layers.
            RedrawFrame(RedrawChangedLayers);
            return;
        } else if (!scrolled) {
            RedrawFrame(RedrawWholeFrame);
        } else {
            // The surfaces move and their uncovered strips are drawn, with every sprite erased: the
            // sprites are drawn again and the window shown below, or a display that scrolls in every loop
            // would never reach the screen.
            ScrollFrameSurfaces(frame);
            s->previousScrollX = s->scrollX;
            s->previousScrollY = s->scrollY;
            scrolledSurfaces = true;
        }
        // Every branch except the surface scroll records the scroll and returns without the sprite
        // passes this loop.
        if (!scrolledSurfaces) {
            s->previousScrollX = s->scrollX;
            s->previousScrollY = s->scrollY;
            return;
        }
    }
    // Order matters: sprites are erased before killed objects are freed and backgrounds restored;
    // queued background draws land on that background; backgrounds are saved before commit and
    // drawing, so saved pixels never include the objects drawn over them.
    SpriteWindow* sprites = SpritesOfFrame();
    // A display driver's screen draws the whole scene again each loop, in one scene cleared to the frame's
    // background colour.
    const bool driver = (Services().displayFlags & DisplayDriverFlag) && s->frame;
    if (driver) ApplicationWindows().ClearFrameSurfaces(1);
    EraseSprites(sprites);
    FreeKilledObjects();
    RunBackgroundQueue();
    SaveListedBackgrounds();
    CommitSpriteChanges(sprites);
    DisplayObjectList();
    DrawSprites(sprites);
    // Sub-applications drawn into the frame go over it; through a display driver the present draws them.
    if (!driver) up::DrawEmbeddedSubApps();
    if (driver) {
        ApplicationWindows().PresentFrameSurface();
        NoteDrawnPlace();
    }
    // The first display of a run state skips the window update; every later one copies the surface
    // to the window.
    if (!s->firstDisplayDone)
        s->firstDisplayDone = 1;
    else
        UpdateWindowFromSurface(Services().frameLibraryWindow);
}

void RedrawDriverScene() {
    FrameRunState* s = Run();
    // Skips the erase, free, background-queue and save passes, so no object or list changes state;
    // only the sprites are drawn again and presented.
    if (!s || !s->frame || !DriverDraws()) return;
    ApplicationWindows().ClearFrameSurfaces(1);
    DrawSprites(SpritesOfFrame());
    ApplicationWindows().PresentFrameSurface();
    NoteDrawnPlace();
    UpdateWindowFromSurface(Services().frameLibraryWindow);
}

void FollowFramePlace() {
    // Only a top-level frame under a driver whose place differs from the last presented one is
    // redrawn, so repeated calls while nothing changes draw nothing.
    if (!DriverDraws() || !TopLevelFrame() || SamePlace(PlaceOfFrame(), DrawnPlace())) return;
    RedrawDriverScene();
}

LONG_PTR SpriteManagerCallback(Sprite* sprite, int code, LONG_PTR argument) {
    FrameRunState* s = Run();
    if (!s || !s->frame || !sprite) return 0;
    // The sprite's user data holds the object record; a sprite without one is ignored.
    auto* o = reinterpret_cast<RunObject*>(sprite->userData);
    if (!o) return 0;
    // Transition sprites step a fade-out while the object is disappearing and a fade-in otherwise;
    // for every code but 3 the step's result is returned and the normal handling below is skipped.
    if (sprite->flags & SpriteRecordInTransition) {
        const int done = (o->runFlags & ObjectDisappearingRunning) ? StepObjectFadeOut(o, code)
                                                                   : StepObjectFadeIn(o, code);
        if (code != 3) return done;
    }
    switch (code) {
    case 0:
        DisplayByKind(o);
        return 0;
    case 1:
        if (IsExtension(o)) RestoreExtensionBackground(o);
        return 0;
    case 2:
        if (IsExtension(o)) SaveExtensionBackground(o);
        return 0;
    case 3: {
        KillObjectBackground(o);
        // A transition sprite that leaves its object frees it all the same when the object was destroyed
        // while the sprite waited, and has no sprite of its own left to wait for.
        RunObjectExtended* x = ExtendedOf(o);
        // The record is left alone when the sprite does not keep the object, or the object has no
        // extended header or no sprite of its own.
        const bool leftAlone = !(sprite->flags & SpriteRecordKeepsObject) || !x || !x->sprite;
        if (leftAlone && o->creationNumber == 0) {
            // The object's sprite pointer is cleared only when it points at this sprite, then the
            // record is freed.
            if (x && x->sprite == sprite) x->sprite = nullptr;
            FreeRecordNow(s, o);
        }
        return 0;
    }
    case 4:
        // Only extensions supply a collision mask, built from the argument; other objects return
        // 0.
        return IsExtension(o) ? reinterpret_cast<LONG_PTR>(ExtensionCollisionMask(o, argument)) : 0;
    default:
        return 0;
    }
}

} // namespace vtrrt
