/*
 * Turns window input (keys, clicks, the wheel, menu commands, close requests, dropped files, a
 * resume) and the loop's changed player controls into system conditions on the current event
 * state. InstallEventRaisers fills the shell's empty raiser slots with these entry points, and
 * GameLoopStep calls RaisePlayerControls once it has worked out the changed player bits. Most
 * raisers go through Ready, so nothing is raised before the events are prepared or while the
 * application is paused. TriggerKeyDown and TriggerResumed check readiness themselves, because a
 * key pressed during a pause resumes the application instead of raising a key event.
 */
#include "loop/input_events.h"

#include "builtin/keyboard_mouse_object.h"
#include "core/frame_run_state.h"
#include "events/event_evaluation.h"
#include "loop/game_loop.h"
#include "loop/pause.h"
#include "objects/run_objects.h"
#include "plugin/run_object.h"
#include "shell/shell_events.h"
#include "startup/event_program.h"

#include <new>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// The high nibble of each of the four player bytes; the low nibble of each byte holds the
// directions.
constexpr std::uint32_t ButtonBits = 0xF0F0F0F0;
constexpr std::uint32_t DirectionByte = 0x0F;
constexpr std::uint32_t ButtonByte = 0xF0;

bool Prepared(const EventRunState* s) {
    return s->events && s->events->prepared;
}

// The state to raise input in: prepared events and a running application.
EventRunState* Ready() {
    EventRunState* s = State();
    return s && Prepared(s) && !ApplicationPaused() ? s : nullptr;
}

std::int64_t FrameTimeNow(const EventRunState* s) {
    return s->run->frameClock;
}

struct ClickCode {
    UINT message;
    std::int32_t code;
};
// A double click's code is its button's code plus 256: left 0, middle 1, right 2.
constexpr ClickCode ClickCodes[] = {{WM_LBUTTONDOWN, 0}, {WM_LBUTTONDBLCLK, 256},
                                    {WM_RBUTTONDOWN, 2}, {WM_RBUTTONDBLCLK, 258},
                                    {WM_MBUTTONDOWN, 1}, {WM_MBUTTONDBLCLK, 257}};

void ClickedObject(EventRunState* s, RunObject* o) {
    if (o->runFlags & ObjectDisappearing) return;
    s->eventParameter2 = o->objectInfo;
    s->clickedObject = o;
    s->clickedHandle = o->handle;
    RaiseSystemConditionWithCode(o, EventCodeOf(TypeKeyboardMouse, ConditionClickOnObject));
}

void RaisePlayerList(EventRunState* s, std::uint32_t bits) {
    s->raisedControls = bits;
    s->eventCode = EventCodeOf(TypePlayer, ConditionPlayerControls);
    if (const std::int32_t* list = SystemList(TypePlayer, ConditionPlayerControls))
        HandleTriggeredEvents(list, nullptr, true);
}

} // namespace

bool TriggerMenuCommand(std::int32_t id, std::int32_t value) {
    EventRunState* s = Ready();
    if (!s) return false;
    // Only the low 16 bits are kept: id 0x12345 gives 0x2345.
    s->eventParameter1 = id & 0xFFFF;
    s->menuCommand = id & 0xFFFF;
    s->menuValue = value & 0xFFFF;
    // Cleared so that only an event run by this trigger can set it; the result tells the shell
    // whether the command was taken.
    s->handled = 0;
    TriggerSystemCondition(EventCodeOf(TypeSpecial, ConditionMenuCommand));
    return s->handled != 0;
}

bool TriggerQuitRequest() {
    EventRunState* s = Ready();
    if (!s) return false;
    s->quitLoop = s->run->loopCount;
    s->handled = 0;
    TriggerSystemCondition(EventCodeOf(TypeSpecial, ConditionCloseRequested));
    return s->handled != 0;
}

void TriggerMouseWheel(std::int32_t delta) {
    EventRunState* s = Ready();
    if (!s) return;
    s->wheelLoop = s->run->loopCount;
    // The sign picks the condition: -120 raises wheel down, while 120 or 0 raises wheel up.
    s->wheelDelta = static_cast<std::int16_t>(delta);
    TriggerSystemCondition(
        EventCodeOf(TypeKeyboardMouse, s->wheelDelta < 0 ? ConditionWheelDown : ConditionWheelUp));
}

void TriggerKeyDown(std::int32_t key) {
    EventRunState* s = State();
    if (!s || !Prepared(s)) return;
    if (ApplicationPaused()) {
        // With resumeKey at -1 any key resumes; otherwise only that key does, and a resuming key
        // raises no any-key condition.
        if (s->resumeKey != -1 && s->resumeKey != key) return;
        ResumeApplication();
        TriggerResumed();
        return;
    }
    s->idleBase = FrameTimeNow(s);
    TriggerSystemCondition(EventCodeOf(TypeKeyboardMouse, ConditionAnyKey));
}

void TriggerResumed() {
    EventRunState* s = State();
    if (!s || !Prepared(s)) return;
    s->resumeLoop = s->run->loopCount;
    TriggerSystemCondition(EventCodeOf(TypeStoryboard, ConditionResumed));
}

void OnFilesDropped(HDROP drop) {
    EventRunState* s = Ready();
    if (!s || !drop) return;
    // The index 0xFFFFFFFF makes DragQueryFileW return the number of files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    try {
        std::vector<std::u16string> names;
        for (UINT i = 0; i < count; ++i) {
            const UINT units = DragQueryFileW(drop, i, nullptr, 0);
            // One unit more than the name leaves room for the terminator DragQueryFileW writes;
            // the resize drops it again.
            std::u16string name(units + 1, u'\0');
            DragQueryFileW(drop, i, name.data(), units + 1);
            name.resize(units);
            names.push_back(std::move(name));
        }
        // The list is stored only once every name has been read, so a failed allocation leaves no
        // partial list behind.
        s->droppedFiles = std::move(names);
    } catch (const std::bad_alloc&) {
        // No names, no event.
        s->droppedFiles.clear();
        return;
    }
    s->filesDropped = 1;
    TriggerSystemCondition(EventCodeOf(TypeSpecial, ConditionFilesDropped));
}

void ResetUserIdleTime() {
    if (EventRunState* s = Ready()) s->idleBase = FrameTimeNow(s);
}

void TriggerMouseClick(UINT message) {
    std::int32_t code = -1;
    for (const ClickCode& c : ClickCodes)
        if (c.message == message) code = c.code;
    EventRunState* s = Ready();
    if (code < 0 || !s) return;
    // The window procedure has recorded the click while input is recorded.
    s->idleBase = FrameTimeNow(s);
    // With the mouse disabled, a click still counts as user activity but raises no condition.
    if (s->mouseDisabled) return;
    s->eventParameter1 = code;
    s->clickCode = code;
    s->lastClick = code;
    // Refreshed so that the zone and object tests use the pointer's position at the click.
    UpdateMousePosition();
    TriggerSystemCondition(EventCodeOf(TypeKeyboardMouse, ConditionClicked));
    TriggerSystemCondition(EventCodeOf(TypeKeyboardMouse, ConditionClickedInZone));
    // With no event testing a click on an object, the object search is skipped.
    if (!SystemList(TypeKeyboardMouse, ConditionClickOnObject)) return;
    for (Sprite* sprite : SpritesUnderPointer())
        if (RunObject* o = LiveObjectOfSprite(sprite)) ClickedObject(s, o);
    FrameRunState& run = *s->run;
    for (std::int32_t slot = 0; slot < run.maxObjects && run.objects; ++slot) {
        RunObject* o = run.objects[slot].object;
        // Sprite-drawn objects are left out here because the sprite loop above has already reached
        // them.
        if (o && !(o->runFlags & DrawnBySprite) && PointerInBox(o)) ClickedObject(s, o);
    }
}

void RaisePlayerControls() {
    EventRunState* s = State();
    if (!s || !Prepared(s)) return;
    const FrameRunState& run = *s->run;
    const std::uint32_t changed = run.changedPlayerBits;
    if (!changed) return;
    // When the changes hold no newly pressed button, only releases or moves, the list runs once
    // with false and no player set.
    if (!(run.playerBits & changed & ButtonBits)) {
        if (const std::int32_t* list = SystemList(TypePlayer, ConditionPlayerControls))
            HandleTriggeredEvents(list, nullptr, false);
        return;
    }
    // A player byte with both a button and a direction change raises the list twice with the same
    // bits: changed 0x1100 gives player 1 the bits 0x11.
    for (int p = 0; p < run.playerCount && p < 4; ++p) {
        s->raisedPlayer = p;
        const std::uint32_t bits = (changed >> (8 * p)) & 0xFF;
        if (bits & ButtonByte) RaisePlayerList(s, bits);
        if (bits & DirectionByte) RaisePlayerList(s, bits);
    }
}

void InstallEventRaisers() {
    // A raiser already in a slot (one a test put there) is kept.
    ShellEventRaisers& r = EventRaisers();
    if (!r.keyDown) r.keyDown = [](int key) { TriggerKeyDown(key); };
    if (!r.mouseClick) r.mouseClick = [](UINT message, int, int) { TriggerMouseClick(message); };
    if (!r.mouseWheel) r.mouseWheel = [](int delta) { TriggerMouseWheel(delta); };
    if (!r.menuCommand) r.menuCommand = [](int id) { return TriggerMenuCommand(id, id); };
    if (!r.quitRequest) r.quitRequest = [] { return TriggerQuitRequest(); };
    if (!r.resetUserIdleTime) r.resetUserIdleTime = [] { ResetUserIdleTime(); };
    if (!r.filesDropped) r.filesDropped = [](HDROP drop) { OnFilesDropped(drop); };
    if (!r.resumed) r.resumed = [] { TriggerResumed(); };
}

} // namespace vtrrt
