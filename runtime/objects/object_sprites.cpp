/*
 * Keeps each run object's on-screen form. InitObjectSpriteBlock fills the sprite block from the
 * creation parameters and the run entry. ShowNewObject then either starts an appearing transition
 * sprite or calls CreateObjectSprite, which gives animated objects an image sprite, gives
 * saved-background objects no sprite, and gives every other object an owner-drawn sprite,
 * installing the matching display and restore routines. UpdateObjectVisibility runs once per loop
 * to revive parked objects, finish fades, toggle flashing, run the movement, and park or destroy
 * objects that leave the activity limits. The block's zOrder and firstSpriteFlags carry over
 * whenever one sprite replaces another, so the new sprite keeps the old depth and base flags.
 */
#include "objects/object_sprites.h"

#include "events/extension_host.h"
#include "startup/event_program.h"

#include "core/application_record.h"
#include "core/runtime_services.h"
#include "objects/animations.h"
#include "objects/display_list.h"
#include "objects/movements.h"
#include "objects/object_transitions.h"
#include "objects/run_objects.h"
#include "startup/frame_object_infos.h"
#include "startup/ink_effects.h"
#include "startup/object_infos.h"

#include "vtrs2/app_window.h"
#include "vtrs2/effect.h"
#include "vtrs2/sprite_drawing.h"
#include "vtrs2/sprites.h"

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Object info option bits. Box-only is bit 2 of the definition's collision word; the run entry carries no
// option byte or colour of its own yet, so the other two read as 0.
constexpr std::uint8_t InfoOptionSavesBackground = 0x01;
constexpr std::uint8_t InfoOptionEraseWithColour = 0x02;
constexpr std::uint8_t InfoOptionBoxOnly = 0x04;
// Collision flag of a run entry: its events test the object's overlaps. Entries read all flags set until the
// events are prepared, so that the objects made before then collide until the preparation says otherwise.
constexpr std::uint16_t EntryTestsOverlaps = 0x100;
// Flags that CreateObjectSprite gives every owner-drawn sprite; OwnerDrawnUntracked is added on
// top only when the sprite is not box-only.
constexpr DWORD OwnerDrawnFlags = SpriteOwnerDrawn | SpriteShown;
constexpr DWORD OwnerDrawnUntracked = 0x800000;
// StartObjectTransitionSprite ors these into the block's flags and strips collidable, shown and
// no-save, so a transition sprite draws itself and saves its background through its routine.
constexpr DWORD TransitionSpriteFlags = SpriteOwnerDrawn | SpriteRoutineSaves;

// The two per-object records that the routines here need; either may be null, and most callers
// check both before using them.
struct Parts {
    RunObjectExtended* x;
    ObjectSpriteBlock* block;
};

// Looks up both records in one call so callers can unpack them with a structured binding.
Parts PartsOf(RunObject* o) {
    return {ExtendedOf(o), SpriteBlockOf(o)};
}

// A null extended record yields no sprite rather than a dereference.
Sprite* SpriteOf(RunObjectExtended* x) {
    return x ? static_cast<Sprite*>(x->sprite) : nullptr;
}

// The mask keeps only the box-only bit of the definition's collision word, so the result is either
// 0 or InfoOptionBoxOnly. An unknown info handle also gives 0.
std::uint8_t InfoOptions(const RunObject* o) {
    const ObjectInfo* info = GetObjectInfoByHandle(static_cast<std::uint16_t>(o->objectInfo));
    return info ? static_cast<std::uint8_t>(DefU16(info->definition, DefObstacle) & InfoOptionBoxOnly) : 0;
}

// The box is measured from the hot spot in frame coordinates, without scrolling. An object at
// x=100 with hotSpotX=8 and width 32 spans 92 to 124.
RECT ObjectBox(const RunObject* o) {
    const LONG left = o->x - o->hotSpotX, top = o->y - o->hotSpotY;
    return {left, top, left + o->width, top + o->height};
}

// The overlap test is inclusive: boxes that only share an edge, such as right 50 against left 50,
// count as meeting.
bool Meets(const RECT& box, const RECT& area) {
    return box.right >= area.left && box.left <= area.right && box.bottom >= area.top &&
           box.top <= area.bottom;
}

// Without a run state there is no scroll, so screen and frame positions coincide.
std::int32_t ScrollX(const RunObject* o) {
    return o->runState ? o->runState->scrollX : 0;
}
std::int32_t ScrollY(const RunObject* o) {
    return o->runState ? o->runState->scrollY : 0;
}

// The sprite goes; its z-order stays with the object for the sprite that replaces it.
void DropSprite(RunObject* o, bool now) {
    auto [x, block] = PartsOf(o);
    Sprite* sprite = SpriteOf(x);
    if (!sprite) return;
    block->zOrder = sprite->zOrder;
    // Decided before the call, because the sprite is freed or deleted just below. Only a deferred
    // deletion of an owner-drawn sprite stays pending.
    const bool pending = !now && (sprite->flags & SpriteOwnerDrawn);
    if (now)
        FreeSprite(SpritesOfFrame(), sprite);
    else
        DeleteSprite(SpritesOfFrame(), sprite);
    // A deleted owner-drawn sprite calls back when the pool frees it: the record keeps it until then, so
    // that it can be detached from it should the record be freed first.
    if (!pending) x->sprite = nullptr;
    // The effect object stays in the block after the sprite goes, so only its link to a surface is
    // dropped here.
    if ((block->inkEffect & InkCodeMask) == InkEffectObject && block->inkParameter)
        static_cast<CEffectEx*>(block->inkParameter)->DetachFromSurface(0);
}

// When the handle is in range, the object's routine in the frame's object table is cleared first,
// so the table stops calling it while the object waits for the destruction marked here.
void QueueForDestruction(RunObject* o) {
    if (FrameRunState* s = o->runState; s && s->objects && o->handle >= 0 && o->handle < s->maxObjects)
        s->objects[o->handle].routine = nullptr;
    MarkObjectForDestroy(o->handle);
}

// Keeps an object that has left the active area but is still inside the outer limits. The parked
// flag makes UpdateObjectVisibility skip it until its box meets the active limits again. Its
// sprite is freed at once; an object without a sprite instead loses its saved background.
void Park(RunObject* o) {
    auto [x, block] = PartsOf(o);
    block->displayFlags |= DisplayParked;
    if (SpriteOf(x))
        DropSprite(o, true);
    else
        KillObjectBackground(o);
}

} // namespace

// Returns 1 in every case, even when a record is missing. The spriteFlags built here are copied
// into firstSpriteFlags at the end, and that copy is the base that transitions and fades restore
// the block to.
int InitObjectSpriteBlock(RunObject* o, const ObjectCreationParams* params) {
    auto [x, block] = PartsOf(o);
    if (!x || !block) return 1;
    const std::uint8_t options = InfoOptions(o);
    block->layerKey = params ? params->layer : 0;
    block->zOrder = params ? params->order : 0;
    const ObjectInfoRunEntry* entry = o->objectInfoEntry;
    // Before the events are prepared the entry reads all bits set, so the object starts out
    // collidable.
    block->spriteFlags = (entry && (entry->collisionFlags & EntryTestsOverlaps)) ? SpriteCollidable : 0;
    block->eraseColour = 0;
    // An object that does not save its window rectangle, or whose info asks to save the
    // background, loses the window-rect flag and draws with no sprite save.
    if (!(o->objectFlags & ObjectSavesWindowRect) || (options & InfoOptionSavesBackground)) {
        o->objectFlags &= ~ObjectSavesWindowRect;
        block->spriteFlags |= SpriteNoSave;
        if (options & InfoOptionEraseWithColour) block->spriteFlags |= SpriteEraseFill;
    }
    if (o->objectFlags & ObjectOwnBackground) block->spriteFlags |= SpriteRoutineSaves;
    if (options & InfoOptionBoxOnly) block->spriteFlags |= SpriteBoxOnly;
    if (params && (params->creationFlags & CreateHidden)) {
        block->spriteFlags |= SpriteHidden;
        // This is an assignment, not an or: a hidden object starts with DisplayFlashShown clear,
        // so its first flash toggle calls ShowObject.
        block->displayFlags = DisplayHidden;
        if (o->objectType == TypeText) o->runFlags |= ObjectTextHidden;
    } else {
        block->displayFlags = DisplayFlashShown;
    }
    block->inkEffect = entry ? entry->inkEffect : 0;
    // Holds the entry's integer parameter in pointer form; only an effect-object ink replaces it
    // with a real pointer below.
    block->inkParameter =
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(entry ? entry->inkParameter : 0));
    // An effect object is made from the object info's effect values; the stored parameter is its RGBA
    // coefficient.
    if ((block->inkEffect & InkCodeMask) == InkEffectObject) {
        const ObjectInfo* info = GetObjectInfoByHandle(static_cast<std::uint16_t>(o->objectInfo));
        const ApplicationRecord* app = CurrentApplication();
        // When either the object info or the application is missing, the block holds no effect at
        // all.
        block->inkParameter =
            info && app ? CreateEffectWithParameters(
                              ObjectEffectValues(*info, {app->effectBank.data, app->effectBank.size}),
                              entry ? entry->inkParameter : 0xFFFFFFFF)
                        : nullptr;
    }
    // Static objects are marked shown from the start.
    if (x->movementType == MovementStatic) {
        block->displayFlags |= DisplayStatic;
        block->spriteFlags |= SpriteShown;
    }
    // Narrowed to 16 bits, so only the low flag bits survive in the restore copy.
    block->firstSpriteFlags = static_cast<std::uint16_t>(block->spriteFlags);
    return 1;
}

void ShowNewObject(RunObject* o) {
    // The appearing transition takes precedence; its sprite stands in for the object's own sprite
    // until FinishObjectFadeIn replaces it.
    if (!StartObjectTransitionSprite(o, false)) CreateObjectSprite(o, nullptr);
}

// When behind is given, the new sprite is placed behind it, as FinishObjectFadeIn does with the
// outgoing transition sprite. Returns null on failure, and also for saved-background objects,
// which draw without a sprite.
Sprite* CreateObjectSprite(RunObject* o, Sprite* behind) {
    auto [x, block] = PartsOf(o);
    SpriteWindow* window = SpritesOfFrame();
    if (!x || !block) return nullptr;
    const auto user = reinterpret_cast<LONG_PTR>(o);
    if (o->objectFlags & ObjectHasAnimation) {
        Sprite* sprite =
            CreateSprite(window, o->x - ScrollX(o), o->y - ScrollY(o), static_cast<DWORD>(x->image),
                         block->layerKey, block->zOrder, block->eraseColour, block->spriteFlags, user);
        if (!sprite) return nullptr;
        o->runFlags |= ObjectImageSprite;
        x->sprite = sprite;
        SetSpriteEffect(window, sprite, block->inkEffect, reinterpret_cast<LONG_PTR>(block->inkParameter));
        if (behind) MoveSpriteBehind(window, sprite, behind);
        o->displayRoutine = o->restoreDisplayRoutine = DisplayImageSprite;
        return sprite;
    }
    if (o->objectFlags & ObjectSavedBackground) {
        o->displayRoutine = o->restoreDisplayRoutine = QueueBackgroundRestore;
        // The link records the object's place on the saved-background list; a hidden object is
        // marked hidden, and ShowObject turns that mark back to unlisted.
        o->savedBackgroundLink =
            (block->spriteFlags & SpriteHidden) ? SavedBackgroundHidden : SavedBackgroundUnlisted;
        return nullptr; // drawn without a sprite, which is no failure
    }
    block->spriteFlags |= OwnerDrawnFlags;
    if (!(block->spriteFlags & SpriteBoxOnly)) block->spriteFlags |= OwnerDrawnUntracked;
    block->displayFlags |= DisplayStatic;
    o->runFlags |= ObjectOwnerDrawn;
    // The owner-drawn sprite takes the object's display rectangle, so that rectangle must be
    // brought up to date before the sprite is created.
    UpdateDisplayRect(o);
    Sprite* sprite = CreateSpriteEx(window, o->displayLeft, o->displayTop, o->displayRight, o->displayBottom,
                                    block->layerKey, block->zOrder, block->eraseColour, block->spriteFlags,
                                    user, SpriteManagerCallback);
    if (!sprite) return nullptr;
    x->sprite = sprite;
    if (behind) MoveSpriteBehind(window, sprite, behind);
    o->displayRoutine = DisplayOwnerDrawnSprite;
    o->restoreDisplayRoutine = RestoreOwnerDrawnSprite;
    return sprite;
}

// Both running flags are cleared first, so a failed start leaves neither set. Returns null when
// the definition has no offset for the direction, when the transition cannot start, or when the
// sprite cannot be made.
Sprite* StartObjectTransitionSprite(RunObject* o, bool fadeOut) {
    constexpr std::uint16_t Running = ObjectAppearingRunning | ObjectDisappearingRunning;
    o->runFlags &= static_cast<std::uint16_t>(~Running);
    const ObjectInfo* info = GetObjectInfoByHandle(static_cast<std::uint16_t>(o->objectInfo));
    // A descriptor offset of 0 means the object has no transition in this direction.
    if (!info || DefU32(info->definition, fadeOut ? DefDisappearing : DefAppearing) == 0) return nullptr;
    auto [x, block] = PartsOf(o);
    if (!x || !block) return nullptr;
    // The running flag is set before StartObjectTransition and cleared again if the start fails.
    o->runFlags |= fadeOut ? ObjectDisappearingRunning : ObjectAppearingRunning;
    if (!StartObjectTransition(o, fadeOut)) {
        o->runFlags &= static_cast<std::uint16_t>(~Running);
        return nullptr;
    }
    SpriteWindow* window = SpritesOfFrame();
    Sprite* old = SpriteOf(x);
    RECT r{};
    if (old) {
        // The transition draws where the sprite it replaces stood.
        GetSpriteRect(window, old, &r);
        o->displayLeft = r.left, o->displayTop = r.top, o->displayRight = r.right,
        o->displayBottom = r.bottom;
        // The transition sprite takes the old sprite's depth.
        block->zOrder = old->zOrder;
    } else {
        UpdateDisplayRect(o);
        r = {o->displayLeft, o->displayTop, o->displayRight, o->displayBottom};
    }
    // The transition sprite draws itself and keeps what lies under it; it neither collides nor waits for
    // changes. The block holds its flags while it runs.
    block->spriteFlags =
        (block->spriteFlags | TransitionSpriteFlags) & ~(SpriteCollidable | SpriteShown | SpriteNoSave);
    Sprite* sprite = CreateSpriteEx(window, r.left, r.top, r.right, r.bottom, block->layerKey, block->zOrder,
                                    block->eraseColour, block->spriteFlags, reinterpret_cast<LONG_PTR>(o),
                                    SpriteManagerCallback);
    // On failure the transition state is freed and the block's flags return to firstSpriteFlags,
    // undoing the transition flags set above.
    if (!sprite) {
        FreeObjectTransitions(o);
        block->spriteFlags = block->firstSpriteFlags;
        o->runFlags &= static_cast<std::uint16_t>(~Running);
        return nullptr;
    }
    sprite->flags |= SpriteRecordInTransition;
    // The transition knows its sprite, so that the sprite can let go of the record should the record go
    // while the sprite waits for the pool to free it.
    if (auto* state =
            static_cast<ObjectTransitionState*>(fadeOut ? x->disappearingTransition : x->appearingTransition))
        state->sprite = sprite;
    o->runFlags |= ObjectImageSprite;
    SetSpriteEffect(window, sprite, block->inkEffect, reinterpret_cast<LONG_PTR>(block->inkParameter));
    // The new sprite goes behind the old one before the old is deleted, so it takes the same place
    // in the drawing order.
    if (old) {
        MoveSpriteBehind(window, sprite, old);
        DeleteSprite(window, old);
    }
    x->sprite = sprite;
    o->displayRoutine = DisplayOwnerDrawnSprite;
    o->restoreDisplayRoutine = RestoreOwnerDrawnSprite;
    // An extension object stands still while its picture fades.
    if (o->objectType >= FirstExtensionType) PauseExtensionObject(o);
    // An object that starts a transition is no longer parked.
    block->displayFlags &= static_cast<std::uint16_t>(~DisplayParked);
    return sprite;
}

// Only mode 1 frees the sprite at once; any other value deletes it through the pool.
void DestroyObjectSprite(RunObject* o, int mode) {
    DropSprite(o, mode == 1);
}

// Frees the sprite immediately and drops both the object's background and its place on the
// saved-background list.
void ReleaseObjectSprite(RunObject* o) {
    DropSprite(o, true);
    KillObjectBackground(o);
    if (o->objectFlags & ObjectSavedBackground) RemoveFromSavedBackgroundList(o);
}

// A saved rectangle is freed first. An object that had an image or owner-drawn sprite then gets a
// new one, trying the transition first, and finally its restore routine runs.
void RestoreObjectSprite(RunObject* o) {
    auto [x, block] = PartsOf(o);
    if (!x || !block) return;
    if (SavedRect* saved = SavedRectOf(o, false)) FreeSavedRect(saved);
    if ((o->runFlags & (ObjectImageSprite | ObjectOwnerDrawn)) && !StartObjectTransitionSprite(o, false))
        CreateObjectSprite(o, nullptr);
    if (o->restoreDisplayRoutine) o->restoreDisplayRoutine(o);
}

// Does nothing without a sprite. Otherwise it sends position, image, scale, resampling, angle and
// antialiasing to the sprite in one ModifySpriteEx call.
void DisplayImageSprite(RunObject* o) {
    auto [x, block] = PartsOf(o);
    if (!x || !block || !x->sprite) return;
    ModifySpriteEx(SpritesOfFrame(), SpriteOf(x), o->x - ScrollX(o), o->y - ScrollY(o),
                   static_cast<DWORD>(x->image), x->scaleX, x->scaleY,
                   (block->displayFlags & DisplayResample) ? 1 : 0, x->angle,
                   (block->displayFlags & DisplayAntialias) ? 1 : 0);
}

void DisplayOwnerDrawnSprite(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    // The display rectangle is recomputed even when there is no sprite to move.
    UpdateDisplayRect(o);
    if (Sprite* sprite = SpriteOf(x))
        SetSpriteRect(SpritesOfFrame(), sprite, o->displayLeft, o->displayTop, o->displayRight,
                      o->displayBottom);
}

void RestoreOwnerDrawnSprite(RunObject* o) {
    if (Sprite* sprite = SpriteOf(ExtendedOf(o))) SetSpriteState(SpritesOfFrame(), sprite, 1);
}

// Returns at once if the object is already hidden. The hidden bit also goes into firstSpriteFlags,
// so a sprite rebuilt after a fade starts hidden too.
void HideObject(RunObject* o) {
    auto [x, block] = PartsOf(o);
    if (!x || !block || (block->displayFlags & DisplayHidden)) return;
    block->spriteFlags |= SpriteHidden;
    block->firstSpriteFlags |= SpriteHidden;
    block->displayFlags |= DisplayHidden;
    // Marked changed whether or not a sprite exists.
    x->changed = 1;
    if (Sprite* sprite = SpriteOf(x))
        ShowSprite(SpritesOfFrame(), sprite, 0);
    else if (o->objectFlags & ObjectSavedBackground)
        QueueBackgroundRestore(o);
}

void ShowObject(RunObject* o) {
    auto [x, block] = PartsOf(o);
    if (!x || !block || !(block->displayFlags & DisplayHidden)) return;
    // An object on a layer whose settings flags, under this mask, are anything but the single 0x10
    // bit stays hidden. An object whose layer index is out of range skips the test.
    if (FrameRecord* frame = o->runState ? o->runState->frame : nullptr;
        frame && o->layer >= 0 && o->layer < frame->layerCount &&
        (frame->layers[o->layer].settings.flags & 0x20010) != 0x10)
        return;
    block->spriteFlags &= ~SpriteHidden;
    // The hidden bit is also cleared in firstSpriteFlags, so a sprite rebuilt after a fade comes
    // back shown.
    block->firstSpriteFlags &= static_cast<std::uint16_t>(~SpriteHidden);
    block->displayFlags &= static_cast<std::uint16_t>(~DisplayHidden);
    o->runFlags &= static_cast<std::uint16_t>(~ObjectTextHidden);
    x->changed = 1;
    if (Sprite* sprite = SpriteOf(x)) {
        ShowSprite(SpritesOfFrame(), sprite, 1);
    } else if (o->objectFlags & ObjectSavedBackground) {
        // A saved-background object marked hidden is relisted before its background restore is
        // queued.
        if (o->savedBackgroundLink == SavedBackgroundHidden) o->savedBackgroundLink = SavedBackgroundUnlisted;
        QueueBackgroundRestore(o);
    }
}

// Returns true for as long as the appearing transition runs, so UpdateObjectVisibility skips the
// rest of that loop, movement included. Returns false only when no fade-in is running.
bool FinishObjectFadeIn(RunObject* o) {
    if (!(o->runFlags & ObjectAppearingRunning)) return false;
    if (!ObjectTransitionDone(o, false)) return true;
    EndObjectTransition(o, false);
    // ObjectImageSprite is cleared here; CreateObjectSprite sets it again for animated objects.
    o->runFlags &= static_cast<std::uint16_t>(~(ObjectAppearingRunning | ObjectImageSprite));
    auto [x, block] = PartsOf(o);
    if (!x || !block) return true;
    Sprite* transitionSprite = SpriteOf(x);
    if (transitionSprite) {
        // The depth is taken so that the replacement sprite sits at the same level, behind the
        // transition sprite, which lingers until the pool frees it.
        block->zOrder = transitionSprite->zOrder;
        // The pool frees it later: its routine then frees the transition, not the object.
        transitionSprite->flags |= SpriteRecordKeepsObject;
        DeleteSprite(SpritesOfFrame(), transitionSprite);
    }
    x->sprite = nullptr;
    // Returns the block to its base flags, dropping the transition flags.
    block->spriteFlags = block->firstSpriteFlags;
    CreateObjectSprite(o, transitionSprite);
    if (o->objectType >= FirstExtensionType) ContinueExtensionObject(o);
    return true;
}

// Returns false while a fade-out is still running, so the object keeps flashing and moving. Once
// the fade-out is done, the object is queued for destruction.
bool FinishObjectFadeOut(RunObject* o) {
    if (!(o->runFlags & ObjectDisappearingRunning) || !ObjectTransitionDone(o, true)) return false;
    EndObjectTransition(o, true);
    QueueForDestruction(o);
    return true;
}

void UpdateObjectVisibility(RunObject* o) {
    auto [x, block] = PartsOf(o);
    FrameRunState* s = o->runState;
    if (!x || !block || !s) return;
    const RECT box = ObjectBox(o);
    // A parked object only checks whether it is back inside the active limits; on return it is
    // shown again, through its appearing transition if it has one.
    if (block->displayFlags & DisplayParked) {
        if (Meets(box, s->activeLimits)) {
            block->displayFlags &= static_cast<std::uint16_t>(~DisplayParked);
            ShowNewObject(o);
        }
        return;
    }
    if (FinishObjectFadeIn(o) || FinishObjectFadeOut(o)) return;
    if (block->flashInterval) {
        // The countdown drops by the loop time. After a reset to an interval of 200 with loops of
        // 20, it reaches 0 after ten loops and goes negative on the eleventh, which toggles the
        // object.
        block->flashCountdown -= static_cast<std::int32_t>(s->loopTime);
        if (block->flashCountdown < 0) {
            block->flashCountdown = block->flashInterval;
            if (block->displayFlags & DisplayFlashShown) {
                block->displayFlags &= static_cast<std::uint16_t>(~DisplayFlashShown);
                HideObject(o);
            } else {
                block->displayFlags |= DisplayFlashShown;
                ShowObject(o);
            }
        }
    }
    // The movement runs before the area tests, so the tests see the position after the move.
    if (x->movementRoutine) x->movementRoutine(o);
    // Objects with a nonzero player, or flagged as never tested, skip the area checks.
    if (x->player != 0 || (o->objectFlags & ObjectNeverTested)) return;
    const RECT moved = ObjectBox(o);
    if (Meets(moved, s->activeLimits)) return;
    // An object outside the active limits but inside the outer ones is parked; one outside both is
    // destroyed unless it is flagged to be kept.
    if (Meets(moved, s->outerLimits)) {
        Park(o);
        return;
    }
    if (!(o->objectFlags & ObjectKeptOutsideZone)) QueueForDestruction(o);
}

} // namespace vtrrt
