// The keyboard and mouse object: keys, clicks, the pointer over zones and objects, its visibility and the
// wheel; hiding and showing the pointer; the pointer position and the wheel delta.
#include "builtin/keyboard_mouse_object.h"
#include "core/hosts.h"

#include "builtin/system_objects.h"
#include "core/frame_run_state.h"
#include "events/dispatch.h"
#include "events/event_preparation.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "events/selection.h"
#include "objects/object_sprites.h"
#include "objects/run_objects.h"
#include "plugin/run_object.h"
#include "startup/event_program.h"

#include "vtrs2/sprite_collisions.h"
#include "vtrs2/sprites.h"
#include "win32/user.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Layer argument that SpritesUnderPointer passes to FindSpriteAtPoint.
constexpr int PointerLayersAll = -1;

// Down, with one of the application's windows active; a key another program gets is not down.
bool KeyDown(const EventRunState* s, std::int32_t key) {
    // A recording played back holds the keys.
    if (const std::optional<bool> played = RunningApplication().PlayedKeyState(key)) return *played;
    // The high bit of GetKeyState's result is set while the key is down.
    if (!(static_cast<std::uint16_t>(GetKeyState(key)) & 0x8000)) return false;
    const HWND active = GetActiveWindow();
    const FrameRunState& run = *s->run;
    // Only the frame, main or top window counts; a null active window means none of the
    // application's windows is active.
    return active && (active == run.frameWindow || active == run.mainWindow || active == run.topWindow);
}

std::int32_t KeyOf(std::uint8_t* record) {
    return GetIntParameter(ParameterAt(record, 0));
}

int KeyPressed(std::uint8_t* record) {
    EventRunState* s = State();
    if (!s) return 0;
    if (!KeyDown(s, KeyOf(record))) return Negatable(record, false);
    // True when the key went down, or the condition was not evaluated on the previous loop.
    std::uint8_t* g = s->currentGroup;
    // Outside a group there is nowhere to keep the counter, so a key that is down is true every
    // time.
    if (!g) return 1;
    // The group's first counter keeps the loop on which the key was last seen down here. Seen on
    // loops 10 and 11, the call on loop 11 finds 10 = loop - 1 and gives 0. Last seen on loop 8,
    // it gives 1 again. A key that is up never updates the counter.
    const std::int32_t previous = GetI32(g + GroupCounterA);
    const auto loop = static_cast<std::int32_t>(s->run->loopCount);
    PutI32(g + GroupCounterA, loop);
    return previous != loop && previous != loop - 1 ? 1 : 0;
}

int KeyIsDown(std::uint8_t* record) {
    EventRunState* s = State();
    return s ? Negatable(record, KeyDown(s, KeyOf(record))) : 0;
}

// A zone of four 16-bit edges: left and top inclusive, right and bottom exclusive.
bool PointerInZone(const EventRunState* s, const std::uint8_t* zone) {
    const StoredParameter parameter(zone);
    // A parameter too short for the four edges never matches.
    if (!parameter.HoldsPayload(ZonePayloadBytes)) return false;
    const StoredZone z = ZoneOf(parameter);
    const std::int32_t x = s->run->mouseX, y = s->run->mouseY;
    // A zone from 10 to 20 holds x = 10 but not x = 20.
    return z.left <= x && x < z.right && z.top <= y && y < z.bottom;
}

int PointerInZoneCondition(std::uint8_t* record) {
    EventRunState* s = State();
    return s ? Negatable(record, PointerInZone(s, ParameterAt(record, 0))) : 0;
}

std::int32_t ClickCodeOf(std::uint8_t* record) {
    return GetIntParameter(ParameterAt(record, 0));
}

// The raised forms compare the click with clickCode; the over-selection forms compare it with
// lastClick.
int MouseClickedRaised(std::uint8_t* record) {
    EventRunState* s = State();
    return s && ClickCodeOf(record) == s->clickCode ? 1 : 0;
}
int MouseClicked(std::uint8_t* record) {
    EventRunState* s = State();
    return s && ClickCodeOf(record) == s->lastClick ? 1 : 0;
}
int MouseClickedInZoneRaised(std::uint8_t* record) {
    EventRunState* s = State();
    return s && ClickCodeOf(record) == s->clickCode && PointerInZone(s, ParameterAt(record, 1)) ? 1 : 0;
}
int MouseClickedInZone(std::uint8_t* record) {
    EventRunState* s = State();
    return s && ClickCodeOf(record) == s->lastClick && PointerInZone(s, ParameterAt(record, 1)) ? 1 : 0;
}

// Whether the pointer lies over an object of the reference, thinning its selection; negated, whether none
// of its selected objects lies there (the selection is left as it is).
bool PointerOverSelection(EventRunState* s, std::uint16_t ref, bool negated) {
    // The objects under the pointer are gathered once per call, and each selected object is looked
    // up in that list.
    const std::vector<RunObject*> under = ObjectsUnderPointer();
    const auto isUnder = [&](RunObject* o) {
        return std::find(under.begin(), under.end(), o) != under.end();
    };
    // Negated, the first selected object under the pointer makes the result false at once, and no
    // object is dropped.
    if (negated) {
        for (RunObject* o = FirstConditionObject(ref, nullptr); o; o = NextConditionObject())
            if (isUnder(o)) return false;
        return true;
    }
    bool any = false;
    for (RunObject* o = FirstConditionObject(ref, nullptr); o; o = NextConditionObject()) {
        // Objects not under the pointer leave the selection, so only those under it stay selected.
        if (isUnder(o))
            any = true;
        else
            DropConditionObject();
    }
    (void)s;
    return any;
}

int PointerOverObject(std::uint8_t* record) {
    EventRunState* s = State();
    return s && PointerOverSelection(s, StoredParameter(ParameterAt(record, 0)).ObjectReference(NoObjectInfo),
                                     IsNegated(record))
               ? 1
               : 0;
}

// The click raised lands on the clicked object when it belongs to the parameter's object info (or to one of
// its qualifier's members): that object joins its selection.
int ClickedOnObjectRaised(std::uint8_t* record) {
    EventRunState* s = State();
    if (!s || ClickCodeOf(record) != s->clickCode || !s->clickedObject) return 0;
    // The stored handle must still resolve to the clicked object; otherwise the condition fails.
    RunObject* clicked = ObjectOfHandle(s->clickedHandle);
    if (clicked != s->clickedObject) return 0;
    const std::uint16_t ref = StoredParameter(ParameterAt(record, 1)).ObjectReference(NoObjectInfo);
    if (ref == NoObjectInfo) return 0;
    // A qualifier reference accepts the clicked object when its object info is among the members.
    // A plain reference must be in range and name the very object info entry the clicked object
    // points to.
    if (ref & QualifierBit) {
        bool member = false;
        // Members come in pairs ending at a negative value; the first of each pair is compared
        // with the clicked object's info.
        if (s->events)
            for (const std::int16_t* m = QualifierMembers(*s->events, ref); m && m[0] >= 0; m += 2)
                member = member || m[0] == clicked->objectInfo;
        if (!member) return 0;
        // The qualifier's selections are emptied before the clicked object is added to the
        // selection.
        EmptyQualifierSelections(ref);
    } else if (!clicked->objectInfoEntry || ref >= s->run->objectInfoCount ||
               &s->run->objectInfos[ref] != clicked->objectInfoEntry) {
        return 0;
    }
    AddObjectToSelection(clicked);
    return 1;
}

int ClickedOnObject(std::uint8_t* record) {
    EventRunState* s = State();
    // Outside the raised path, the click is matched against lastClick, and objects are chosen by
    // the pointer's position rather than by the clicked object.
    if (!s || ClickCodeOf(record) != s->lastClick) return 0;
    return PointerOverSelection(s, StoredParameter(ParameterAt(record, 1)).ObjectReference(NoObjectInfo),
                                false)
               ? 1
               : 0;
}

int Raised(std::uint8_t*) {
    return 1;
}
int Never(std::uint8_t*) {
    return 0;
}

int PointerVisible(std::uint8_t* record) {
    EventRunState* s = State();
    // ShowCursor keeps a display counter; the pointer counts as visible while the stored count is
    // not negative.
    return s ? Negatable(record, s->run->pointerShowCount >= 0) : 0;
}

int WheelUp(std::uint8_t*) {
    EventRunState* s = State();
    // The wheel counts only when its last movement was recorded on the previous loop: with
    // loopCount 50, wheelLoop must be 49.
    return s && s->wheelLoop == s->run->loopCount - 1 && s->wheelDelta > 0 ? 1 : 0;
}
int WheelDown(std::uint8_t*) {
    EventRunState* s = State();
    return s && s->wheelLoop == s->run->loopCount - 1 && s->wheelDelta < 0 ? 1 : 0;
}

void HidePointerAction(std::uint8_t*) {
    EventRunState* s = State();
    // While the mouse is disabled, the pointer stays as it is.
    if (!s || s->mouseDisabled) return;
    int count = s->run->pointerShowCount;
    // ShowCursor(FALSE) lowers the counter and returns it; the loop stops once the counter is
    // negative, whatever level it started from.
    while (count >= 0)
        count = ShowCursor(FALSE);
    s->run->pointerShowCount = static_cast<std::int16_t>(count);
}

void ShowPointerAction(std::uint8_t*) {
    EventRunState* s = State();
    if (!s || s->mouseDisabled) return;
    int count = s->run->pointerShowCount;
    // ShowCursor(TRUE) raises the counter until it is no longer negative.
    while (count < 0)
        count = ShowCursor(TRUE);
    s->run->pointerShowCount = static_cast<std::int16_t>(count);
}

void PointerXExpression() {
    EventRunState* s = State();
    // Gives 0 while the mouse is disabled.
    SetTopInt(s && !s->mouseDisabled ? s->run->mouseX : 0);
}
void PointerYExpression() {
    EventRunState* s = State();
    SetTopInt(s && !s->mouseDisabled ? s->run->mouseY : 0);
}
void WheelDeltaExpression() {
    EventRunState* s = State();
    SetTopInt(s ? s->wheelDelta : 0);
}

// A keyboard-mouse condition number with its over-selection routine and its raised routine, which
// is null when there is none.
struct ConditionEntry {
    std::int16_t number;
    ConditionRoutine overSelection;
    ConditionOnObjectRoutine raised;
};

} // namespace

RunObject* LiveObjectOfSprite(Sprite* sprite) {
    EventRunState* s = State();
    if (!s || !sprite || !s->run->objects) return nullptr;
    // The sprite's user data is only a candidate; it is returned only if some object slot still
    // holds that pointer, so a sprite whose object is gone gives null.
    const auto* candidate = reinterpret_cast<const RunObject*>(sprite->userData);
    for (std::int32_t slot = 0; slot < s->run->maxObjects; ++slot)
        if (s->run->objects[slot].object && s->run->objects[slot].object == candidate)
            return s->run->objects[slot].object;
    return nullptr;
}

std::vector<Sprite*> SpritesUnderPointer() {
    std::vector<Sprite*> sprites;
    EventRunState* s = State();
    SpriteWindow* window = SpritesOfFrame();
    if (!s || !window) return sprites;
    // The pointer is shifted by the scroll into sprite coordinates: mouse x 300 with scroll 100
    // searches at 200.
    const LONG x = s->run->mouseX - s->run->scrollX, y = s->run->mouseY - s->run->scrollY;
    // At most twice the object slots plus one sprites are gathered, which bounds the loop even if
    // the search keeps finding sprites.
    const auto limit = static_cast<std::size_t>(std::max(s->run->maxObjects, 0)) * 2 + 1;
    // Each search resumes after the sprite found last.
    for (Sprite* sprite = FindSpriteAtPoint(window, nullptr, PointerLayersAll, x, y, 0);
         sprite && sprites.size() < limit;
         sprite = FindSpriteAtPoint(window, sprite, PointerLayersAll, x, y, 0))
        sprites.push_back(sprite);
    return sprites;
}

bool PointerInBox(const RunObject* o) {
    EventRunState* s = State();
    if (!s) return false;
    // The box starts at the hot spot's offset: x 100, hot spot 10 and width 32 cover 90 up to 121.
    const std::int32_t left = o->x - o->hotSpotX, top = o->y - o->hotSpotY;
    const std::int32_t x = s->run->mouseX, y = s->run->mouseY;
    return left <= x && x < left + o->width && top <= y && y < top + o->height;
}

std::vector<RunObject*> ObjectsUnderPointer() {
    std::vector<RunObject*> under;
    EventRunState* s = State();
    if (!s) return under;
    // Objects drawn by sprites are found through their sprites, with disappearing ones left out.
    for (Sprite* sprite : SpritesUnderPointer())
        if (RunObject* o = LiveObjectOfSprite(sprite); o && !(o->runFlags & ObjectDisappearing))
            under.push_back(o);
    for (std::int32_t slot = 0; slot < s->run->maxObjects && s->run->objects; ++slot) {
        RunObject* o = s->run->objects[slot].object;
        // Objects not drawn by sprites are tested against their boxes; sprite-drawn objects are
        // skipped in this pass.
        if (o && !(o->runFlags & (DrawnBySprite | ObjectDisappearing)) && PointerInBox(o)) under.push_back(o);
    }
    return under;
}

void InstallKeyboardMouseRoutines() {
    // Numbers -3, -8 and -10 are used as they stand. -8 shares KeyIsDown, and the any-key
    // condition is never true over a selection but always true when raised.
    static constexpr std::array<ConditionEntry, 12> Conditions{{
        {ConditionKeyPressed, KeyPressed, nullptr},
        {ConditionKeyIsDown, KeyIsDown, nullptr},
        {-3, PointerInZoneCondition, nullptr},
        {ConditionPointerOver, PointerOverObject, nullptr},
        {ConditionClicked, MouseClicked, OnObject<MouseClickedRaised>},
        {ConditionClickedInZone, MouseClickedInZone, OnObject<MouseClickedInZoneRaised>},
        {ConditionClickOnObject, ClickedOnObject, OnObject<ClickedOnObjectRaised>},
        {-8, KeyIsDown, nullptr},
        {ConditionAnyKey, Never, OnObject<Raised>},
        {-10, PointerVisible, nullptr},
        {ConditionWheelUp, WheelUp, OnObject<Raised>},
        {ConditionWheelDown, WheelDown, OnObject<Raised>},
    }};
    for (const ConditionEntry& c : Conditions)
        SetConditionRoutine(TypeKeyboardMouse, c.number, c.overSelection, c.raised);
    // Actions 0 and 1 hide and show the pointer; expressions 0 to 2 give its x, its y and the
    // wheel delta.
    SetActionRoutine(TypeKeyboardMouse, 0, HidePointerAction);
    SetActionRoutine(TypeKeyboardMouse, 1, ShowPointerAction);
    SetExpressionRoutine(TypeKeyboardMouse, 0, PointerXExpression);
    SetExpressionRoutine(TypeKeyboardMouse, 1, PointerYExpression);
    SetExpressionRoutine(TypeKeyboardMouse, 2, WheelDeltaExpression);
}

} // namespace vtrrt
