/*
 * Builds and tears down the run state of the current frame. CreateFrameRunState allocates a zeroed
 * FrameRunState and, from the frame's maximum object count, its object slots, object-info run
 * entries, object bit area and a two-part event buffer, then links it from both the services and
 * the frame. BuildObjectInfoList fills one run entry per marked object info, collecting
 * mouse-driven players and the machine-independent speed flag, and CreateFrameObjects creates the
 * placed objects while the frame window's painting is held off. StartFrameEvents prepares the
 * events and attaches an event state. EndFrameEvents and FreeFrameRunState undo this, clearing
 * only those links from services and frame that still point at the state being freed.
 */
#include "objects/frame_run_state_setup.h"
#include "core/hosts.h"

#include "events/extension_host.h"
#include "startup/event_program.h"

#include "core/application_record.h"
#include "core/event_state.h"
#include "core/frame_clock.h"
#include "events/event_preparation.h"
#include "events/event_state.h"
#include "objects/animations.h"
#include "objects/backgrounds.h"
#include "objects/display_list.h"
#include "objects/run_objects.h"
#include "startup/frame_loader.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"

#include "vtrs2/app_window.h"
#include "vtrs2/collision_mask.h"
#include "vtrs2/memory.h"
#include "win32/user.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <new>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Bit of the application header's flags1 that asks for machine-independent speed;
// BuildObjectInfoList reads it only when the services set no speed override.
constexpr std::uint16_t HeaderFlags1MachineIndependent = 0x8;
constexpr std::int32_t MinEventBufferKb = 12;
constexpr std::int32_t CursorCentreStart = 100;

// About 50 bytes per object, rounded down to kilobytes plus one, and never under 12 KB. For
// example 1000 objects give (50000 >> 10) + 1 = 49 KB, while 100 objects give 5 and are raised to
// 12; the 64-bit product keeps large counts from overflowing.
std::int32_t EventBufferKb(std::int32_t maxObjects) {
    return std::max(MinEventBufferKb, static_cast<std::int32_t>(((std::int64_t{maxObjects} * 50) >> 10) + 1));
}

// Rounds one bit per object down to a multiple of 8 bytes and adds 16, so the result is a multiple
// of 8 that still covers every object. For example 500 objects give (62 & ~7) + 16 = 72 bytes for
// 500 bits.
std::size_t ObjectBitBytes(std::int32_t maxObjects) {
    return static_cast<std::size_t>((maxObjects / 8) & ~7) + 16;
}

// Follows GetParent until a window has no parent; a null window gives null.
HWND OutermostParent(HWND window) {
    HWND top = window;
    while (top) {
        HWND parent = GetParent(top);
        if (!parent) break;
        top = parent;
    }
    return top;
}

// The run list holds one entry per object info of the frame and its end.
bool Allocate(FrameRunState& s, std::int32_t objectInfos) {
    // Each block is zeroed. A failed step returns false and leaves the earlier blocks in place,
    // for the caller to free with FreeFrameRunState.
    const auto slots = static_cast<std::size_t>(s.maxObjects);
    const std::size_t bufferBytes = static_cast<std::size_t>(s.eventBufferKb) * 1024;
    const std::size_t entries = static_cast<std::size_t>(objectInfos) + 1;
    if (!AllocZeroedMemory(slots * sizeof(ObjectListEntry), &s.objects)) return false;
    if (!AllocZeroedMemory(entries * sizeof(ObjectInfoRunEntry), &s.objectInfos)) return false;
    s.objectInfoCapacity = static_cast<std::int32_t>(entries);
    if (!AllocZeroedMemory(s.objectBitBytes, &s.objectBits)) return false;
    // One block holds two event buffers of equal size.
    if (!AllocZeroedMemory(2 * bufferBytes, &s.eventBufferBlock)) return false;
    s.eventBufferStart = s.eventBufferBlock;
    s.eventBufferCurrent = s.eventBufferStart;
    // The previous buffer starts at the second half, and the current buffer fills the first half
    // up to the limit.
    s.eventBufferPreviousStart = s.eventBufferStart + bufferBytes;
    s.eventBufferLimit = s.eventBufferStart + bufferBytes;
    return true;
}

// Null when the frame has no library window.
SpriteWindow* FrameSprites(const FrameRunState& s) {
    const auto* window = static_cast<const AppWindow*>(s.frameLibraryWindow);
    return window ? window->sprites : nullptr;
}

// Movement type value of a movement driven by the mouse.
constexpr std::uint32_t MovementPlayerMouse = 1;

// Objects moved by the mouse make the frame capture it: one bit per player they follow.
std::uint8_t MousePlayersOf(std::span<const std::uint8_t> def) {
    std::uint8_t players = 0;
    const std::size_t list = DefU16(def, DefMovements);
    // Offsets in the movement list are relative to the list itself, including each entry's data
    // offset. A player number n from 1 to 4 sets bit n - 1, so player 3 gives 0b100; other player
    // numbers are ignored.
    if (list == 0) return 0;
    const std::uint32_t count = DefU32(def, list + MovementListCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = list + MovementListEntries + MovementEntryBytes * i;
        // An entry that would run past the definition ends the scan.
        if (entry + MovementEntryBytes > def.size()) break;
        const std::size_t data = list + DefU32(def, entry + MovementEntryData);
        const std::uint16_t player = DefU16(def, data + MovementDataPlayer);
        const std::uint16_t type = DefU16(def, data + MovementDataType);
        if (type == MovementPlayerMouse && player >= 1 && player <= 4)
            players = static_cast<std::uint8_t>(players | (1u << (player - 1)));
    }
    return players;
}

// The frame item of the frame's first instance of the object info, or -1.
std::int16_t FirstFrameItemOf(const FrameRecord& frame, std::uint16_t handle) {
    // The result is the index in frame.instances. A frame without instances gives -1.
    for (std::int32_t i = 0; i < frame.instanceCount && frame.instances; ++i)
        if (frame.instances[i].objectInfo == handle) return static_cast<std::int16_t>(i);
    return -1;
}

void FillRunEntry(FrameRunState& s, ObjectInfoRunEntry& e, ObjectInfo& info) {
    const std::span<const std::uint8_t> def(info.definition);
    // The run entry starts with no instances linked and takes its flags, ink and qualifiers from
    // the definition; the qualifiers are read as consecutive 16-bit values.
    e.handle = static_cast<std::int16_t>(info.handle);
    e.objectType = info.objectType;
    e.firstInstance = NoInstanceLink;
    // The name is cut to leave room for the terminator. With a 32-unit buffer, a 40-unit name
    // keeps 31 units and a 0 at index 31.
    const std::size_t units = std::min<std::size_t>(info.name.size(), std::size(e.name) - 1);
    std::copy_n(info.name.data(), units, e.name);
    e.name[units] = 0;
    e.instanceCount = 0;
    ++e.instanceChanges;
    e.objectFlags = DefU32(def, DefObjectFlags);
    e.flags = (e.objectFlags & ObjectHasValues) ? RunEntryHasValues : 0;
    e.definition = def.empty() ? nullptr : def.data();
    e.inkEffect = info.inkEffect;
    e.inkParameter = info.inkParameter;
    e.wrapMask = 0;
    for (std::size_t q = 0; q < std::size(e.qualifiers); ++q)
        e.qualifiers[q] = static_cast<std::int16_t>(DefU16(def, DefQualifiers + 2 * q));
    // A frame item is remembered only for object types 3 and 4.
    e.rememberedFrameItem =
        (info.objectType == 3 || info.objectType == 4) ? FirstFrameItemOf(*s.frame, info.handle) : -1;
    // Mouse players are OR-ed into the frame total, which BuildObjectInfoList clears before its
    // loop.
    if (e.objectFlags & ObjectHasMovement) s.mousePlayers |= MousePlayersOf(def);
    if (e.objectFlags & ObjectHasAnimation) CompleteAnimationDirections(info.definition);
}

} // namespace

std::int32_t MarkAndCountFrameObjectInfos() {
    // Marking comes first, so the iteration that follows walks only the marked object infos.
    MarkFrameObjectInfos();
    std::int32_t count = 0;
    for (ObjectInfo* info = FirstFrameObjectInfo(); info; info = NextFrameObjectInfo())
        ++count;
    return count;
}

std::int32_t FrameObjectCapacity(const FrameRecord& frame) {
    // Only instances whose object type is above 1 count as placed objects.
    std::int32_t placed = 0;
    for (std::int32_t i = 0; i < frame.instanceCount && frame.instances; ++i)
        if (frame.instances[i].objectType > 1) ++placed;
    // The events give the frame's maximum, which leaves room for the objects created while it runs; a frame
    // without events still has room for everything it places.
    const std::int32_t events = frame.events && frame.events->hasHeader ? frame.events->header.maxObjects : 0;
    // The capacity is the largest of the four numbers. For example a frame maximum of 100, an
    // event maximum of 250, 40 object infos and 90 placed objects give 250. Calling this also
    // marks the frame's object infos.
    return std::max({frame.maxObjects, events, 1 + MarkAndCountFrameObjectInfos(), 1 + placed});
}

int CreateFrameRunState() {
    RuntimeServices& services = Services();
    ApplicationRecord* app = services.application;
    FrameRecord* frame = services.frame;
    if (!app || !frame) return -1;
    // Only the RunKeptAcrossRestarts bits of an earlier run state are carried into the new one.
    const std::uint16_t keptFlags = frame->runState ? frame->runState->runFlags : 0;
    FrameRunState* s = nullptr;
    if (!AllocZeroedMemory(sizeof(FrameRunState), &s)) return -1;
    s->application = app;
    s->frame = frame;
    s->extensionRoutines = app->extensionRoutines;
    s->extensionCount = app->extensionCount;
    // The count is kept at least 1, so the buffer and bit sizes are never computed from 0.
    s->maxObjects = std::max(1, frame->maxObjects);
    s->eventBufferKb = EventBufferKb(s->maxObjects);
    s->objectBitBytes = ObjectBitBytes(s->maxObjects);
    // The state is freed here before any link to it exists, so nothing is left pointing at it on
    // failure.
    if (!Allocate(*s, MarkAndCountFrameObjectInfos())) {
        FreeFrameRunState(s);
        return -1;
    }
    services.runState = s;
    frame->runState = s;
    s->mainWindow = services.mainWindow;
    s->frameWindow = services.frameWindow;
    s->mainLibraryWindow = services.mainLibraryWindow;
    s->frameLibraryWindow = services.frameLibraryWindow;
    s->libraryContext = services.libraryContext;
    s->topWindow = OutermostParent(s->mainWindow);
    // For example 0 players become 1 and 6 become 4.
    s->playerCount = std::clamp<std::uint8_t>(frame->playerCount, 1, 4);
    s->scrollX = frame->virtualRect.left;
    s->scrollY = frame->virtualRect.top;
    // A right or bottom edge of -1 means the virtual area has no limit in that direction.
    s->virtualWidth = frame->virtualRect.right == -1 ? VirtualSizeUnbounded : frame->virtualRect.right;
    s->virtualHeight = frame->virtualRect.bottom == -1 ? VirtualSizeUnbounded : frame->virtualRect.bottom;
    s->runFlags =
        static_cast<std::uint16_t>((keptFlags & RunKeptAcrossRestarts) | RunCreated | RunScalesPointer);
    s->cursorCentreX = s->cursorCentreY = CursorCentreStart;
    ApplicationWindows().BuildWindowHookList(*s);
    s->savedListHead = s->savedListTail = NoListedObject;
    // A seed of -1 takes the low 16 bits of the clock, so each run differs.
    s->randomSeed = frame->randomSeed == -1 ? static_cast<std::uint16_t>(ClockNow())
                                            : static_cast<std::uint16_t>(frame->randomSeed);
    // ShowCursor returns the display counter after each change, so hiding and then showing leaves
    // the counter as it was and records its value.
    ShowCursor(FALSE);
    s->pointerShowCount = static_cast<std::int16_t>(ShowCursor(TRUE));
    frame->running = 1;
    return 0;
}

// Returns 0, FrameEventsDamaged or FrameEventsOutOfMemory. A frame without events still gets an
// event state, attached with null events, and an existing event state is reused.
int StartFrameEvents(FrameRunState& s, bool fromStored) {
    FrameEvents* events = s.frame ? s.frame->events : nullptr;
    if (events && PrepareFrameEvents(*events, s, fromStored) != 0) return FrameEventsDamaged;
    if (!s.eventState) s.eventState = new (std::nothrow) EventRunState;
    if (!s.eventState) {
        if (events) ReleaseFrameEventLists(*events);
        return FrameEventsOutOfMemory;
    }
    try {
        AttachEventState(s.eventState, &s, events);
    } catch (const std::bad_alloc&) {
        // A failed attach is undone by detaching, and the prepared lists are released again.
        AttachEventState(nullptr, nullptr, nullptr);
        if (events) ReleaseFrameEventLists(*events);
        return FrameEventsOutOfMemory;
    }
    return 0;
}

// The state is detached before it is deleted, and only when it is the current one, so the current
// pointer never refers to freed memory.
void EndFrameEvents(FrameRunState* s) {
    if (!s) return;
    if (s->frame && s->frame->events) ReleaseFrameEventLists(*s->frame->events);
    if (s->eventState) {
        if (CurrentEventState() == s->eventState) AttachEventState(nullptr, nullptr, nullptr);
        ReleaseTemporaryStrings(s->eventState->temporaryStrings);
        delete s->eventState;
        s->eventState = nullptr;
    }
}

// Also takes states that were only partly allocated, as CreateFrameRunState's failure path passes
// them. The frame and the services are unlinked only when they still point at this state.
void FreeFrameRunState(FrameRunState* s) {
    if (!s) return;
    RunningApplication().FreeInputRecorder(*s);
    EndFrameEvents(s);
    FreeKeptShapes(*s);
    FreeMemory(&s->objects);
    FreeMemory(&s->objectInfos);
    FreeMemory(&s->objectBits);
    FreeMemory(&s->eventBufferBlock);
    RuntimeServices& services = Services();
    if (s->frame && s->frame->runState == s) {
        s->frame->runState = nullptr;
        s->frame->running = 0;
    }
    if (services.runState == s) services.runState = nullptr;
    FreeMemory(&s);
}

void ResetObjectList() {
    FrameRunState* s = CurrentRunState();
    // Nothing changes while positionLoadFlag is set. Otherwise fine collisions are turned on and
    // every object slot is zeroed.
    if (!s || s->positionLoadFlag) return;
    SetFineCollisions(FrameSprites(*s), 1);
    std::memset(s->objects, 0, static_cast<std::size_t>(s->maxObjects) * sizeof(ObjectListEntry));
}

void BuildObjectInfoList() {
    FrameRunState* s = CurrentRunState();
    if (!s) return;
    const RuntimeServices& services = Services();
    // The flag is cleared first, so it ends up set only by the test below. With an override, only
    // a machineIndependentSpeed of 1 selects machine-independent speed.
    s->runFlags &= static_cast<std::uint16_t>(~RunMachineIndependent);
    const bool machineIndependent =
        services.speedOverride ? services.machineIndependentSpeed == 1
                               : (s->application->header.flags1 & HeaderFlags1MachineIndependent) != 0;
    if (machineIndependent) s->runFlags |= RunMachineIndependent;
    s->runFlags |= RunObjectInfosBuilt | RunObjectInfoListReady;
    // The event program's per-group flags and counters are reset when the events are prepared.
    std::memset(s->objectInfos, 0xFF,
                static_cast<std::size_t>(s->objectInfoCapacity) * sizeof(ObjectInfoRunEntry));
    s->objectInfoCount = 0;
    s->mousePlayers = 0;
    for (ObjectInfo* info = FirstFrameObjectInfo(); info && s->objectInfoCount + 1 < s->objectInfoCapacity;
         info = NextFrameObjectInfo())
        FillRunEntry(*s, s->objectInfos[s->objectInfoCount++], *info);
    // Every layer of the frame is marked as having created its objects.
    for (FrameLayer& layer : std::span(s->frame->layers, static_cast<std::size_t>(s->frame->layerCount)))
        layer.createdObjects = 1;
}

namespace {

// Creation flag bits that InitialCreationFlags returns for CreateObject.
constexpr std::uint16_t CreateAtStart = 0x8;
constexpr std::uint16_t CreateTextAtStart = 0x4;

// Keeps the frame window from painting while objects come and go, and lets it paint again after.
class WindowPaintHold {
public:
    // A null window makes the hold do nothing. The destructor restores the saved flags exactly, so
    // other changes to optionFlags made while the hold lasts are undone.
    explicit WindowPaintHold(void* window) : window_(static_cast<AppWindow*>(window)) {
        if (!window_) return;
        options_ = window_->optionFlags;
        window_->optionFlags = static_cast<WORD>(options_ | AppWindowNoPaint);
    }
    ~WindowPaintHold() {
        if (window_) window_->optionFlags = options_;
    }
    WindowPaintHold(const WindowPaintHold&) = delete;
    WindowPaintHold& operator=(const WindowPaintHold&) = delete;

private:
    AppWindow* window_;
    WORD options_ = 0;
};

// The creation flags of a placed object, or 0 when it is not created now.
std::uint16_t InitialCreationFlags(const ObjectInfo& info, bool afterFadeIn) {
    const std::span<const std::uint8_t> def(info.definition);
    // An object that is visible at start is created shown. An invisible one is created hidden,
    // except that invisible type 4 objects, and invisible extension objects after a fade-in, are
    // not created now. For example a visible type 3 object gives CreateAtStart |
    // CreateTextAtStart, 0xC.
    if (DefU32(def, DefObjectFlags) & DefinitionNotCreatedAtStart) return 0;
    const bool visible = def.size() > DefOptions && (def[DefOptions] & OptionVisibleAtStart);
    if (!visible && (info.objectType == 4 || (afterFadeIn && info.objectType >= FirstExtensionType)))
        return 0;
    std::uint16_t flags = visible ? CreateAtStart : static_cast<std::uint16_t>(CreateAtStart | CreateHidden);
    if (info.objectType == 3) flags |= CreateTextAtStart;
    return flags;
}

} // namespace

void CreateFrameObjects(bool afterFadeIn) {
    FrameRunState* s = CurrentRunState();
    if (!s || !s->frame) return;
    WindowPaintHold hold(s->frameLibraryWindow);
    std::bitset<MaxExtensions> started;
    for (FrameItemInstance* item = FirstFrameItemToCreate(); item; item = NextFrameItemToCreate()) {
        // Objects with a parent are created later, by the events that name it.
        if (item->parentType != 0) continue;
        const ObjectInfo* info = GetObjectInfoByHandle(item->objectInfo);
        if (!info) continue;
        const std::uint16_t flags = InitialCreationFlags(*info, afterFadeIn);
        if (flags == 0) continue;
        // The index is the item's position in the frame's instance array, so the iteration must
        // return pointers into that array.
        const auto index = static_cast<std::int32_t>(item - s->frame->instances);
        CreateObject(index, item->objectInfo, PositionFromFrameItem, PositionFromFrameItem, -1, flags, -1,
                     -1);
        // Each extension type met gives its run information again, with its sub-type current.
        const int extension = info->objectType - FirstExtensionType;
        // StartExtensionType runs once per extension type, after that type's first object is
        // created; types outside 0 to MaxExtensions - 1 are never started.
        if (extension >= 0 && extension < MaxExtensions && !started[static_cast<std::size_t>(extension)]) {
            started.set(static_cast<std::size_t>(extension));
            StartExtensionType(info->objectType);
        }
    }
}

// Every object is destroyed now, with the frame window keeping its picture meanwhile; the slots are cleared
// all the same.
void KillAllObjects() {
    FrameRunState* s = CurrentRunState();
    if (!s) return;
    {
        // The block ends the hold, so painting is allowed again before the slot list is cleared.
        WindowPaintHold hold(s->frameLibraryWindow);
        DestroyAllObjects();
    }
    s->savedListHead = s->savedListTail = NoListedObject;
    std::memset(s->objects, 0, static_cast<std::size_t>(s->maxObjects) * sizeof(ObjectListEntry));
    s->objectCount = 0;
}

} // namespace vtrrt
