/*
 * Saves the running frame's state to a position file and loads one back. WriteApplicationPosition
 * appends the sections in a fixed order: the magic and version, the application's name, the stamp
 * and frame index, the 104-byte run block, the frame words, the layers, the scores and lives, the
 * global values and strings, each live object, each layer's display order, the instance chains,
 * the global-object store, the event groups and the frame ink. LoadApplicationPosition reads the
 * whole file and has ParsePosition check it against ExpectationOfCurrentFrame before anything
 * changes. Only then does ApplyParsedPosition tear down the run, rebuild it and apply the image
 * section by section, with the run block last. The file-local loadingFile names the file being
 * loaded in refusal messages, and LoadingFileScope sets and restores it.
 */
#include "persist/saved_positions.h"
#include "core/hosts.h"

#include "builtin/effect_parameters.h"
#include "builtin/system_objects.h"
#include "core/application_record.h"
#include "core/command_line.h"
#include "core/error_message.h"
#include "core/event_state.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "events/extension_host.h"
#include "objects/animations.h"
#include "objects/backdrop_layers.h"
#include "objects/backgrounds.h"
#include "objects/display_list.h"
#include "objects/frame_run_state_setup.h"
#include "objects/movements.h"
#include "objects/object_sprites.h"
#include "objects/run_objects.h"
#include "persist/global_object_store.h"
#include "persist/whole_files.h"
#include "shell/frame_surfaces.h"
#include "shell/mouse_capture.h"
#include "startup/display_mode.h"
#include "startup/event_program.h"
#include "startup/frame_loader.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"
#include "startup/player_globals.h"
#include "startup/sound_items.h"

#include "vtrs2/effect.h"
#include "vtrs2/memory.h"
#include "vtrs2/sprites.h"
#include "win32/comdlg.h"
#include "win32/kernel.h"
#include "win32/resource.h"
#include "win32/user.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Ends each object info's list of handles in the chains section; a handle written there is a
// non-negative int16, at most 0x7FFF, so it can never equal this marker.
constexpr std::uint16_t EndOfChain = 0xFFFF;
// Set in the previousInstance of a chain's first object, with the object info's index in the low
// bits in place of a handle: the first object of info 3 gets 0x8003.
constexpr std::uint16_t FirstInstanceBit = 0x8000;
// These run flags describe the object's live sprite, so ApplyObject keeps the freshly made
// object's bits and takes the rest from the file.
constexpr std::uint16_t SpriteRunFlags = ObjectImageSprite | ObjectOwnerDrawn;
// After a load the whole frame is redrawn, which also scrolls it to the restored position.
constexpr std::uint32_t RedrawAfterPosition = RedrawWholeFrame;
// A header flags2 bit: when it is set, the application's sounds keep playing through the rebuild
// for a load; the frame's own sounds stop either way.
constexpr std::uint16_t Header2KeepsSounds = 0x1;
// The frame's ink block: ink word, the word the ink reads, then the effect's bank index, value count and
// values.
constexpr std::size_t FrameInkAt = 0, FrameInkValueAt = 4, FrameEffectIndexAt = 8, FrameEffectCountAt = 12;
// Four u32 words at offsets 0, 4, 8 and 12, followed by 4 bytes per effect value: an effect with 3
// values takes 28 bytes.
constexpr std::size_t FrameInkBlockBytes = 16;
// Dialog filter: "Application Position|*.vps||" with its bars as terminators, and the extension a name
// typed without one takes; both name the same kind of file.
constexpr WCHAR PositionFilter[] = u"Application Position\0*.vpp\0";
// Given to the dialog as its default extension, and appended by ChooseSavePositionFile to a name
// typed without one.
constexpr WCHAR PositionExtension[] = u"vpp";
// Positions are written no larger, so that every position saved can be loaded again, and a larger file is
// refused before any of it is read: a frame's whole state, its objects' values and texts included, stays
// far below it.
constexpr std::size_t MaxPositionBytes = std::size_t{64} << 20;

// Null when no application runs, so callers check it before dereferencing.
ApplicationRecord* App() {
    return CurrentApplication();
}

// A null name becomes an empty string, so the name written and the name expected compare the same
// way.
std::u16string ApplicationName(const ApplicationRecord& app) {
    return app.name ? std::u16string(app.name) : std::u16string();
}

// --- writing ---

void WriteRunBlock(PositionWriter& w, const FrameRunState& s) {
    // The start offset lets the final Zeros pad the block to exactly 104 bytes; the fields come to
    // 4+20+4+4+16+32+12+8+4 = 104, so the pad adds nothing now.
    const std::size_t start = w.bytes.size();
    w.U8(s.playerCount);
    w.U8(s.mousePlayers);
    w.U16(s.runFlags);
    w.I32(s.scrollX);
    w.I32(s.scrollY);
    w.I32(static_cast<std::int32_t>(s.loopCount));
    w.I32(static_cast<std::int32_t>(s.frameClock));
    // The clock base is stored relative to the current time, so ApplyRunBlock adds it back to the
    // loading run's time: a base 5000 ms in the past writes -5000 and is again 5000 ms back after
    // the load.
    w.I32(static_cast<std::int32_t>(s.clockBase - timeGetTime()));
    w.U32(s.enabledControls);
    // A run without an event state writes 0 here.
    w.U16(s.eventState ? s.eventState->emptyWhenStale : 0);
    w.U16(s.randomSeed);
    w.I32(s.previousScrollX);
    w.I32(s.previousScrollY);
    w.I32(s.windowAreaWidth);
    w.I32(s.windowAreaHeight);
    for (LONG v : {s.activeLimits.left, s.activeLimits.top, s.activeLimits.right, s.activeLimits.bottom})
        w.I32(v);
    for (LONG v : {s.outerLimits.left, s.outerLimits.top, s.outerLimits.right, s.outerLimits.bottom})
        w.I32(v);
    w.I32(static_cast<std::int32_t>(s.loopsToRun));
    w.I32(static_cast<std::int32_t>(s.targetLoopCount));
    w.I32(static_cast<std::int32_t>(s.secondLoopCounter));
    w.U16(s.loopCounter16);
    w.U16(s.creationCounter);
    w.U16(s.moveCounter);
    // A reserved word; ApplyRunBlock reads it into a scratch value and drops it.
    w.U16(0);
    w.I32(static_cast<std::int32_t>(s.totalLoopTime));
    w.Zeros(104 - (w.bytes.size() - start));
}

// Each layer gives 4 scroll words, its flags, two float coefficients, a u32 count and 20 bytes per
// run-time backdrop.
void WriteLayers(PositionWriter& w, FrameRecord& frame) {
    for (FrameLayer& layer : std::span(frame.layers, static_cast<std::size_t>(frame.layerCount))) {
        for (std::int32_t v : layer.scroll)
            w.I32(v);
        w.U32(layer.settings.flags);
        w.F32(layer.settings.xCoefficient);
        w.F32(layer.settings.yCoefficient);
        const LayerBackdrop* records = LayerBackdropsOf(layer);
        // A layer with no backdrop list writes a count of 0, whatever runtimeBackdropCount holds.
        const std::int32_t count = records ? layer.runtimeBackdropCount : 0;
        w.U32(static_cast<std::uint32_t>(count));
        for (const LayerBackdrop& b : std::span(records, static_cast<std::size_t>(count))) {
            w.I32(b.x);
            w.I32(b.y);
            w.U16(b.image);
            w.U16(b.fine);
            w.U16(b.obstacle);
            // Padding keeps each backdrop record at 20 bytes.
            w.U16(0);
            // An effect object of a pasted backdrop is not kept: it is pasted again with its ink code.
            w.U32(b.ink);
        }
    }
}

// The routine is written as a small number because a function address belongs to this run only;
// any routine other than these two is written as 0 and comes back as SaveObjectBox.
std::uint16_t AnimationRoutineIdentity(ObjectStepRoutine routine) {
    if (routine == AppearingAnimationRoutine) return 1;
    if (routine == DisappearingAnimationRoutine) return 2;
    return 0;
}

// Effect record: the i32 bank index (-1 for none), the u32 RGBA coefficient, the u32 count, then
// one word per parameter (float bits, a texture's image number, or an int). A null effect writes
// -1, 0, 0, and a negative parameter count is written as 0.
void WriteEffect(PositionWriter& w, CEffectEx* effect) {
    w.I32(effect ? effect->GetEffectIndex() : -1);
    w.U32(effect ? effect->GetRgbaCoefficient() : 0);
    const int count = effect ? std::max(effect->GetParamCount(), 0) : 0;
    w.U32(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const int type = effect->GetParamType(i);
        if (type == EffectParamFloat)
            w.F32(effect->GetParamFloat(i));
        else if (type == EffectParamTexture)
            w.U32(ImageNumberOf(effect->GetParamTexture(i)));
        else
            w.I32(effect->GetParamInt(i));
    }
}

// The frame's ink as the events left it: u32 1, the ink word and the word it reads, and for an effect 0
// and the effect's record; u32 0 for a frame without an ink block.
void WriteFrameInk(PositionWriter& w, FrameRecord& frame) {
    // A frame without an ink block writes a single u32 0, which the reader takes as no frame ink
    // of its own.
    if (!frame.effect.data) {
        w.U32(0);
        return;
    }
    const std::uint32_t ink = GetFrameEffectInk(frame);
    w.U32(1);
    w.U32(ink);
    // A non-effect ink writes 1, the ink and its parameter, 12 bytes in all; an effect ink writes
    // 0 in the parameter's place, followed by the effect record.
    if ((ink & InkCodeMask) != InkEffectObject) {
        w.U32(static_cast<std::uint32_t>(GetFrameEffectParam(frame)));
        return;
    }
    w.U32(0);
    WriteEffect(w, GetFrameEffect(frame));
}

// The fixed header takes 78 bytes (four i16, twelve i32, the flags words, the layer, collision,
// creation number, identifier and an empty list count); the blocks follow only when the object has
// them. Returns false when a flagged block is missing, a value cannot be written or the kind's
// write fails, and WriteApplicationPosition then writes nothing at all.
bool WriteObject(PositionWriter& w, RunObject* o) {
    w.I16(o->handle);
    w.I16(o->frameItem);
    w.I16(o->objectInfo);
    w.I16(o->objectType);
    for (std::int32_t v : {o->xFraction, o->x, o->yFraction, o->y, o->hotSpotX, o->hotSpotY, o->width,
                           o->height, o->displayLeft, o->displayTop, o->displayRight, o->displayBottom})
        w.I32(v);
    w.U32(o->objectFlags);
    w.U16(o->runFlags);
    w.U16(o->eventFlags);
    w.I32(o->layer);
    w.I16(o->collisionFlags);
    w.U16(o->creationNumber);
    w.U32(o->identifier);
    // The object's list of 32-bit entries: the objects built so far keep none.
    w.U16(0);
    // Written whenever ExtendedOf finds the block: four ints, three floats, fifteen ints, the
    // routine number and padding, 92 bytes.
    if (RunObjectExtended* x = ExtendedOf(o)) {
        // A module's movement has its direction and speed in the module.
        std::int32_t direction = x->direction, speed = x->speed;
        // May replace the local direction and speed with the module's; the extended block itself
        // keeps its values.
        ModuleMovementState(o, direction, speed);
        for (std::int32_t v : {x->player, x->movementType, x->animationRequest, x->image})
            w.I32(v);
        w.F32(x->scaleX);
        w.F32(x->scaleY);
        w.F32(x->angle);
        for (std::int32_t v :
             {direction, speed, x->minimumSpeed, x->maximumSpeed, x->changed, x->moved, x->xBeforeMove,
              x->yBeforeMove, x->imageBeforeMove, x->angleBeforeMove, x->previousDirection,
              x->boxBeforeMove[0], x->boxBeforeMove[1], x->boxBeforeMove[2], x->boxBeforeMove[3]})
            w.I32(v);
        w.U16(AnimationRoutineIdentity(x->animationRoutine));
        w.U16(0);
    }
    if (o->objectFlags & ObjectHasMovement) {
        const std::uint8_t* block = MovementBlockOf(o);
        if (!block) return false;
        // What the movement owns beside its block is this run's, and no business of the file.
        std::array<std::uint8_t, ObjectMovementBlockBytes> kept;
        std::copy_n(block, ObjectMovementBlockBytes, kept.begin());
        // The copy is written with the movement's owned range zeroed, so values that belong to
        // this run never reach the file; ApplyObject puts the new object's owned bytes back over
        // that range after copying the saved block.
        const MovementBlockBytes owned = MovementOwnedBytes(o);
        std::fill_n(kept.begin() + static_cast<std::ptrdiff_t>(owned.offset), owned.size, std::uint8_t{0});
        w.Bytes({kept.data(), kept.size()});
    }
    if (o->objectFlags & ObjectHasAnimation) {
        const ObjectAnimationBlock* a = AnimationOf(o);
        if (!a) return false;
        // The block is written as 20 raw int32 (80 bytes); ApplyObject copies them back only when
        // the block is exactly that size.
        std::int32_t fields[20];
        std::memcpy(fields, a, sizeof fields);
        for (std::int32_t v : fields)
            w.I32(v);
    }
    if (o->objectFlags & ObjectHasSprite) {
        const ObjectSpriteBlock* b = SpriteBlockOf(o);
        if (!b) return false;
        for (std::int32_t v : {b->flashInterval, b->flashCountdown, b->layerKey, b->zOrder})
            w.I32(v);
        // For an effect ink the parameter is a CEffectEx pointer: its word is written as 0 and the
        // effect record follows the display flags instead.
        const bool effect = (b->inkEffect & InkCodeMask) == InkEffectObject;
        for (std::uint32_t v :
             {b->spriteFlags, b->eraseColour, b->inkEffect,
              effect ? 0u : static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b->inkParameter))})
            w.U32(v);
        w.U16(b->displayFlags);
        w.U16(b->firstSpriteFlags);
        if (effect) WriteEffect(w, static_cast<CEffectEx*>(b->inkParameter));
    }
    if (o->objectFlags & ObjectHasValues) {
        const ObjectValuesBlock* v = ValuesBlockOf(o);
        if (!v) return false;
        const auto* values = static_cast<const TypedValue*>(v->values);
        // A block without a value array writes a count of 0.
        const std::int32_t count = values ? v->count : 0;
        w.U32(static_cast<std::uint32_t>(count));
        // Any value WriteTypedValue refuses fails the whole object, and with it the whole
        // position.
        for (std::int32_t i = 0; i < count; ++i)
            if (!WriteTypedValue(w, values[i])) return false;
        // Each alterable string is written as a sized text, and a null one as size 0.
        for (const char16_t* s : v->strings)
            w.Text(s);
        w.U32(v->flags);
    }
    const KindPositionRoutines* kind = KindPositionRoutinesOf(o->objectType);
    // Types without kind routines have no kind part; the others append their own after the blocks
    // above.
    return !kind || kind->write(w, o);
}

// The objects of a layer in display order: those with a sprite as their sprites lie, back to front, then
// the others.
std::vector<RunObject*> LayerObjects(FrameRunState& s, std::int32_t layer) {
    // Only objects with a sprite block are listed; those whose extended block holds a live sprite
    // are sorted, and the others follow in handle order.
    std::vector<RunObject*> sprites, others;
    for (std::int32_t i = 0; i < s.maxObjects; ++i) {
        RunObject* o = s.objects[i].object;
        if (!o || o->layer != layer || !SpriteBlockOf(o)) continue;
        RunObjectExtended* x = ExtendedOf(o);
        (x && x->sprite ? sprites : others).push_back(o);
    }
    SpriteWindow* window = SpritesOfFrame();
    // IsSpriteBehind serves as the less-than, so sprites further back come first; stable_sort
    // keeps handle order among sprites it cannot order.
    std::stable_sort(sprites.begin(), sprites.end(), [&](RunObject* a, RunObject* b) {
        return IsSpriteBehind(window, static_cast<Sprite*>(ExtendedOf(a)->sprite),
                              static_cast<Sprite*>(ExtendedOf(b)->sprite)) != 0;
    });
    sprites.insert(sprites.end(), others.begin(), others.end());
    return sprites;
}

// Built in a side buffer so its byte size can be written first. For each object info it follows
// firstInstance through nextInstance until the marker: instances 5 then 2 write 5, 2, 0xFFFF (6
// bytes), and an info without instances writes 0xFFFF alone.
void WriteChains(PositionWriter& w, FrameRunState& s) {
    PositionWriter chains;
    for (std::int32_t i = 0; i < s.objectInfoCount; ++i) {
        // The walk stops after maxObjects steps, at a handle out of range or at an empty slot, so
        // links that loop or point astray cannot make it run on.
        std::int32_t guard = s.maxObjects;
        for (std::int16_t h = s.objectInfos[i].firstInstance;
             h != NoInstanceLink && h >= 0 && h < s.maxObjects && s.objects[h].object && guard-- > 0;
             h = s.objects[h].object->nextInstance)
            chains.U16(static_cast<std::uint16_t>(h));
        chains.U16(EndOfChain);
    }
    w.U32(static_cast<std::uint32_t>(chains.bytes.size()));
    w.Bytes(chains.bytes);
}

// The event program's groups, in order: the offset of each and of each of its records.
struct ProgramLayout final : EventVisitor {
    struct Group {
        std::size_t offset;
        std::vector<std::size_t> records;
    };
    std::vector<Group> groups;
    bool Group(const EventGroupView& g) override {
        groups.push_back({g.offset, {}});
        return true;
    }
    bool Record(const EventGroupView&, const EventRecordView& r) override {
        groups.back().records.push_back(r.offset);
        return true;
    }
};

// Null when there is no event state, no events or an empty program, and the callers then skip the
// groups.
std::vector<std::uint8_t>* ProgramOf(FrameRunState& s) {
    return s.eventState && s.eventState->events && !s.eventState->events->program.empty()
               ? &s.eventState->events->program
               : nullptr;
}

// WalkEventProgram returns 0 when it walked the whole program.
bool LayoutOf(std::vector<std::uint8_t>& program, ProgramLayout& layout) {
    return WalkEventProgram(program, layout) == 0;
}

// Writes the program's byte size, then for each group its u16 flags and two i32 counters, followed
// by two bytes per record (run flags, negation), 10 + 2n bytes per group. No group count is
// written, because the layout follows from the program, whose size and group records
// PositionExpectation carries. A frame without a program that walks or has groups writes only u32
// 0.
void WriteEventGroups(PositionWriter& w, FrameRunState& s) {
    std::vector<std::uint8_t>* program = ProgramOf(s);
    ProgramLayout layout;
    if (!program || !LayoutOf(*program, layout) || layout.groups.empty()) {
        w.U32(0);
        return;
    }
    w.U32(static_cast<std::uint32_t>(program->size()));
    const std::uint8_t* p = program->data();
    for (const auto& g : layout.groups) {
        w.U16(GetU16(p + g.offset + GroupFlags));
        w.I32(GetI32(p + g.offset + GroupCounterA));
        w.I32(GetI32(p + g.offset + GroupCounterB));
        for (std::size_t r : g.records) {
            w.U8(p[r + RecordRunFlags]);
            w.U8(p[r + RecordNegation]);
        }
    }
}

// --- files ---

bool DialogsImpossible() {
    // No dialog can show while the display driver runs full screen, so saving or loading then
    // needs a file already named.
    return DriverFullScreen();
}

// Returns false when dialogs are impossible, when the user cancels or when the dialog fails. The
// application is paused for as long as the modal dialog is open.
bool RunFileDialog(bool save, std::u16string& path) {
    if (DialogsImpossible()) return false;
    WCHAR name[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Services().frameWindow;
    ofn.lpstrFilter = PositionFilter;
    ofn.lpstrFile = name;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = PositionExtension;
    // A save asks before overwriting a file, and a load only takes a file that already exists.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_EXPLORER | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    RunningApplication().Pause();
    const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    RunningApplication().Resume();
    if (!chosen) return false;
    path = name;
    return true;
}

// The file a load is reading, which its messages name (those of a sub-application's position included).
const std::u16string* loadingFile = nullptr;

// Points loadingFile at the given name for the scope's life and restores the previous pointer on
// leaving. A nested load, such as a sub-application's position, therefore names its own file, and
// the outer name returns afterwards. The string must outlive the scope.
class LoadingFileScope {
public:
    explicit LoadingFileScope(const std::u16string& file) : previous_(loadingFile) { loadingFile = &file; }
    ~LoadingFileScope() { loadingFile = previous_; }
    LoadingFileScope(const LoadingFileScope&) = delete;
    LoadingFileScope& operator=(const LoadingFileScope&) = delete;

private:
    const std::u16string* previous_;
};

// --- reading back ---

// Everything the run held goes; a new run of the frame is made without its objects.
bool RebuildRunForPosition() {
    // Order matters: the old run's layers, sounds, objects, events and mouse capture are released
    // before its state is freed. The new state is then made with positionLoadFlag set, empty
    // object and layer lists, a rebuilt object-info list and started events. Returns false when
    // the state cannot be made or its events do not start, by which point the old run is already
    // gone.
    ApplicationRecord& app = *App();
    FrameRecord* frame = Services().frame;
    if (FrameRunState* old = CurrentRunState()) {
        ResetFrameLayers(*frame, false);
        StopFrameSounds(app);
        if (!(app.header.flags2 & Header2KeepsSounds)) StopApplicationSounds(app);
        KillAllObjects();
        EndFrameEvents(old);
        ReleaseMouse();
        FreeFrameRunState(old);
    }
    // Recomputed before the new run state is made, with the same FrameObjectCapacity the
    // expectation's maxObjects took.
    frame->maxObjects = FrameObjectCapacity(*frame);
    if (CreateFrameRunState() != 0) return false;
    FrameRunState* s = CurrentRunState();
    // Marks the run as rebuilt for a load; EndPositionLoad clears it whatever the outcome.
    s->positionLoadFlag = 1;
    ResetObjectList();
    ResetFrameLayers(*frame, false);
    BuildObjectInfoList();
    if (StartFrameEvents(*s) != 0) return false;
    RunningApplication().InitFrameRunState();
    return true;
}

// Mirrors WriteRunBlock field by field, so the two orders must change together. The 104-byte block
// holds exactly the bytes these reads take, so their results are not checked.
void ApplyRunBlock(FrameRunState& s, const std::array<std::uint8_t, 104>& block) {
    ByteReader r(block);
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i = 0;
    auto i32 = [&]() {
        r.I32(i);
        return i;
    };
    r.U8(s.playerCount);
    r.U8(u8);
    s.mousePlayers = u8;
    r.U16(s.runFlags);
    s.scrollX = i32();
    s.scrollY = i32();
    s.loopCount = i32();
    s.frameClock = i32();
    // The stored offset is added back in unsigned arithmetic, so a negative offset wraps to a base
    // in the past exactly as it was subtracted.
    s.clockBase = timeGetTime() + static_cast<std::uint32_t>(i32());
    r.U32(s.enabledControls);
    r.U16(u16);
    if (s.eventState) s.eventState->emptyWhenStale = u16;
    r.U16(s.randomSeed);
    s.previousScrollX = i32();
    s.previousScrollY = i32();
    s.windowAreaWidth = i32();
    s.windowAreaHeight = i32();
    for (LONG* v : {&s.activeLimits.left, &s.activeLimits.top, &s.activeLimits.right, &s.activeLimits.bottom,
                    &s.outerLimits.left, &s.outerLimits.top, &s.outerLimits.right, &s.outerLimits.bottom})
        *v = i32();
    s.loopsToRun = i32();
    s.targetLoopCount = i32();
    s.secondLoopCounter = i32();
    r.U16(s.loopCounter16);
    r.U16(s.creationCounter);
    r.U16(s.moveCounter);
    r.U16(u16);
    s.totalLoopTime = i32();
}

// The frame's first four words are its scroll position and display size, which the run block and the redraw
// after the load restore.
void ApplyFrameAndLayers(FrameRunState& s, FrameRecord& frame, const PositionImage& image) {
    // Words 4 and 5 are the frame's width and height, 6 to 9 its virtual rectangle and 10 its
    // background, in the order WriteApplicationPosition wrote them.
    SetRunningFrameSize(image.frame[4], image.frame[5]);
    frame.virtualRect = {image.frame[6], image.frame[7], image.frame[8], image.frame[9]};
    // A right or bottom of -1 means no bound and becomes VirtualSizeUnbounded for the run.
    s.virtualWidth = frame.virtualRect.right == -1 ? VirtualSizeUnbounded : frame.virtualRect.right;
    s.virtualHeight = frame.virtualRect.bottom == -1 ? VirtualSizeUnbounded : frame.virtualRect.bottom;
    frame.background = static_cast<std::uint32_t>(image.frame[10]);
    // frame.layers is indexed by the image's layer list, so the image must hold no more layers
    // than the frame has.
    for (std::size_t i = 0; i < image.layers.size(); ++i) {
        FrameLayer& layer = frame.layers[i];
        const SavedLayer& saved = image.layers[i];
        std::copy(std::begin(saved.scroll), std::end(saved.scroll), layer.scroll);
        layer.settings.flags = saved.flags;
        layer.settings.xCoefficient = saved.xCoefficient;
        layer.settings.yCoefficient = saved.yCoefficient;
        for (const SavedLayer::Backdrop& b : saved.backdrops) {
            LayerBackdrop r{};
            r.x = b.x;
            r.y = b.y;
            r.image = b.image;
            r.fine = b.fine;
            // The layer number comes from the list position, because the file does not store it in
            // each backdrop.
            r.layer = static_cast<std::uint16_t>(i);
            r.obstacle = b.obstacle;
            r.ink = b.ink;
            AddRunBackdropToLayer(r);
        }
    }
}

// Image parameters stay those the object was made with, from its object info.
void ApplyEffect(CEffectEx* effect, const SavedEffect& saved) {
    // Only the same effect takes the values: a missing effect or a different bank index leaves the
    // object's effect as it is. Values beyond the shorter of the two counts are ignored, and
    // texture parameters are skipped.
    if (!effect || effect->GetEffectIndex() != saved.index) return;
    effect->SetRgbaCoefficient(saved.rgba);
    const int count = std::min(effect->GetParamCount(), static_cast<int>(saved.values.size()));
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = saved.values[static_cast<std::size_t>(i)];
        if (effect->GetParamType(i) == EffectParamFloat)
            effect->SetParamFloat(i, std::bit_cast<float>(v));
        else if (effect->GetParamType(i) != EffectParamTexture)
            effect->SetParamInt(i, static_cast<int>(v));
    }
}

// The frame's ink block made again as the file keeps it; an effect is made from it, with the values kept,
// when the frame next draws through it. Returns false when no memory is left for the block.
bool ApplyFrameInk(FrameRecord& frame, const std::optional<SavedFrameInk>& saved) {
    // The frame's current effect is released in every case. Without a saved ink, only the ink and
    // value words of an existing block are zeroed, provided the block reaches at least 8 bytes.
    ReleaseFrameEffect(frame);
    if (!saved) {
        if (frame.effect.data && frame.effect.size >= FrameEffectIndexAt) {
            PutU32(frame.effect.data + FrameInkAt, 0);
            PutU32(frame.effect.data + FrameInkValueAt, 0);
        }
        return true;
    }
    const SavedEffect* effect = saved->effect ? &*saved->effect : nullptr;
    const std::size_t values = effect ? effect->values.size() : 0;
    // An effect with 2 values needs 16 + 8 = 24 bytes; an ink without an effect needs 16.
    const std::size_t bytes = FrameInkBlockBytes + 4 * values;
    std::uint8_t* block = nullptr;
    if (!AllocZeroedMemory(bytes, &block)) return false;
    PutU32(block + FrameInkAt, saved->ink);
    // An effect reads its RGBA coefficient from the second word when it is made.
    PutU32(block + FrameInkValueAt, effect ? effect->rgba : saved->value);
    // -1 marks an ink without an effect, as WriteEffect does for a null effect.
    PutI32(block + FrameEffectIndexAt, effect ? effect->index : -1);
    PutU32(block + FrameEffectCountAt, static_cast<std::uint32_t>(values));
    for (std::size_t i = 0; i < values; ++i)
        PutU32(block + FrameInkBlockBytes + 4 * i, effect->values[i]);
    // The old block is freed only after the new one is allocated, so an allocation failure leaves
    // the frame's block as it was.
    FreeMemory(&frame.effect.data);
    frame.effect = {block, static_cast<std::uint32_t>(bytes)};
    return true;
}

// The inverse of AnimationRoutineIdentity; 0, and any unknown number, comes back as SaveObjectBox.
ObjectStepRoutine AnimationRoutineOf(std::uint16_t identity) {
    if (identity == 1) return AppearingAnimationRoutine;
    if (identity == 2) return DisappearingAnimationRoutine;
    return SaveObjectBox;
}

// Makes the object again at its saved handle, then overwrites its state from the record: header,
// movement choice, extended block, movement block, animation, sprite block, values, module
// movement and kind part. Returns null when the handle differs or the kind's apply fails.
RunObject* ApplyObject(const SavedObject& saved) {
    const std::int32_t direction = saved.extended ? saved.extended->direction : 0;
    // The object must land on its saved handle, because the chains and layer orders name objects
    // by the handles they had; creation here fills an empty list in the file's handle order.
    if (CreateObject(saved.frameItem, saved.objectInfo, saved.x, saved.y, direction, 0, saved.layer,
                     saved.handle) != saved.handle)
        return nullptr;
    RunObject* o = CurrentRunState()->objects[saved.handle].object;
    // Its sprite is made again from the restored block, in the saved display order.
    DestroyObjectSprite(o, 1);
    o->xFraction = saved.xFraction;
    o->yFraction = saved.yFraction;
    o->hotSpotX = saved.hotSpotX;
    o->hotSpotY = saved.hotSpotY;
    o->width = saved.width;
    o->height = saved.height;
    o->displayLeft = saved.display[0];
    o->displayTop = saved.display[1];
    o->displayRight = saved.display[2];
    o->displayBottom = saved.display[3];
    o->objectFlags = saved.objectFlags;
    // Example: a saved 0x0105 over a new object whose sprite bits are set keeps the new sprite
    // bits and takes the rest of the file's bits.
    o->runFlags =
        static_cast<std::uint16_t>((saved.runFlags & ~SpriteRunFlags) | (o->runFlags & SpriteRunFlags));
    o->eventFlags = saved.eventFlags;
    o->collisionFlags = saved.collisionFlags;
    // 0 would mark a record still waiting to be made, whose destruction leaves what its blocks own: the
    // object was made whole here, so it keeps the number it was made with.
    if (saved.creationNumber != 0) o->creationNumber = saved.creationNumber;
    o->identifier = saved.identifier;
    // An object that had gone on to another movement of its list is set up for it before its state returns,
    // the one it was made with freed; an index the list does not hold keeps that one.
    std::int32_t current = CurrentMovementIndex(o);
    if (saved.movement.size() == ObjectMovementBlockBytes) {
        const std::uint8_t* at = saved.movement.data() + MovementBlockCurrent;
        // Reads the movement index the file's block held, little-endian, from its current-movement
        // field.
        const auto index = static_cast<std::int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) |
                                                     (static_cast<std::uint32_t>(at[3]) << 24));
        // When ReplaceObjectMovement fails, current stays the movement the object was made with.
        if (index != current && ReplaceObjectMovement(o, index)) current = index;
    }
    if (RunObjectExtended* x = ExtendedOf(o); x && saved.extended) {
        const SavedObject::Extended& e = *saved.extended;
        // The routines in use are those the set-up chose for the movement.
        const std::int32_t movementType = x->movementType;
        x->player = e.player;
        x->movementType = e.movementType;
        x->animationRequest = e.animationRequest;
        x->image = e.image;
        x->scaleX = e.scaleX;
        x->scaleY = e.scaleY;
        x->angle = e.angle;
        x->direction = e.direction;
        x->speed = e.speed;
        x->minimumSpeed = e.minimumSpeed;
        x->maximumSpeed = e.maximumSpeed;
        x->changed = e.changed;
        x->moved = e.moved;
        x->xBeforeMove = e.xBeforeMove;
        x->yBeforeMove = e.yBeforeMove;
        x->imageBeforeMove = e.imageBeforeMove;
        x->angleBeforeMove = e.angleBeforeMove;
        x->previousDirection = e.previousDirection;
        std::copy(std::begin(e.boxBeforeMove), std::end(e.boxBeforeMove), x->boxBeforeMove);
        x->animationRoutine = AnimationRoutineOf(e.animationRoutine);
        // The file's movement type is written and then replaced by the type saved above, so the
        // set-up's routines stay in use.
        x->movementType = movementType;
    }
    // The movement keeps what it owns beside its block (made when the object was made again), and takes its
    // state from the file.
    if (std::uint8_t* block = MovementBlockOf(o);
        block && saved.movement.size() == ObjectMovementBlockBytes) {
        const MovementBlockBytes owned = MovementOwnedBytes(o);
        // The new movement's owned bytes are kept aside, the file's block is copied in, and those
        // bytes are put back. The current index is then written last, so the block names the
        // movement actually set up even when the file named one the list lacks.
        std::vector<std::uint8_t> live(block + owned.offset, block + owned.offset + owned.size);
        std::memcpy(block, saved.movement.data(), ObjectMovementBlockBytes);
        std::copy(live.begin(), live.end(), block + owned.offset);
        std::memcpy(block + MovementBlockCurrent, &current, sizeof current);
    }
    // Copied only when the saved 20 fields match the block's size exactly, otherwise the new
    // object's animation stays.
    if (ObjectAnimationBlock* a = AnimationOf(o); a && saved.animation.size() * 4 == sizeof *a)
        std::memcpy(a, saved.animation.data(), sizeof *a);
    if (ObjectSpriteBlock* b = SpriteBlockOf(o); b && saved.sprite) {
        const SavedObject::SpriteState& s = *saved.sprite;
        b->flashInterval = s.flashInterval;
        b->flashCountdown = s.flashCountdown;
        b->layerKey = s.layerKey;
        b->zOrder = s.zOrder;
        b->spriteFlags = s.spriteFlags;
        b->eraseColour = s.eraseColour;
        b->displayFlags = s.displayFlags;
        b->firstSpriteFlags = s.firstSpriteFlags;
        // An effect object stays the one made for the object: its values are set from the file.
        const bool wasEffect = (b->inkEffect & InkCodeMask) == InkEffectObject;
        // There are four cases. Effect in file and on the object: the values go to the existing
        // effect. Effect in file only: the object keeps its own ink. Effect on the object only: it
        // is deleted and the file's parameter is set. Neither: the parameter is set.
        if ((s.inkEffect & InkCodeMask) == InkEffectObject) {
            if (wasEffect && s.effect) ApplyEffect(static_cast<CEffectEx*>(b->inkParameter), *s.effect);
        } else {
            if (wasEffect) DeleteEffect(static_cast<CEffectEx*>(b->inkParameter));
            b->inkParameter = reinterpret_cast<void*>(static_cast<std::uintptr_t>(s.inkParameter));
        }
        // The ink word is taken from the file except when the file asks for an effect the object
        // lacks, since no effect exists for it to point at.
        if (wasEffect || (s.inkEffect & InkCodeMask) != InkEffectObject) b->inkEffect = s.inkEffect;
    }
    if (ObjectValuesBlock* v = ValuesBlockOf(o); v && saved.values) {
        auto* values = static_cast<TypedValue*>(v->values);
        // Values are copied up to the smaller of the block's count and the file's count; any extra
        // in either is left alone.
        const std::size_t count = std::min<std::size_t>(values ? static_cast<std::size_t>(v->count) : 0,
                                                        saved.values->values.size());
        for (std::size_t i = 0; i < count; ++i)
            CopyTypedValue(values[i], saved.values->values[i]);
        // Every alterable string is set, an absent one as null, so no string of the fresh object
        // survives.
        for (int i = 0; i < AlterableStringCount; ++i) {
            const auto& text = saved.values->strings[static_cast<std::size_t>(i)];
            SetAlterableString(o, i, text ? text->c_str() : nullptr);
        }
        v->flags = saved.values->flags;
    }
    // A module's movement was made afresh with the object: it takes back what the record kept of it.
    if (saved.extended) RestoreModuleMovementState(o, saved.extended->direction, saved.extended->speed);
    if (const KindPositionRoutines* kind = KindPositionRoutinesOf(o->objectType);
        kind && !kind->apply(o, saved))
        return nullptr;
    return o;
}

// Rebuilds each object info's doubly linked instance list from its chain. Chain [5, 2] of info 3
// gives firstInstance 5 and count 2; object 5 gets previous 0x8003 and next 2, and object 2 gets
// previous 5 and next NoInstanceLink. Each handle must already hold an object.
void ApplyChains(FrameRunState& s, const PositionImage& image) {
    for (std::size_t i = 0; i < image.chains.size(); ++i) {
        ObjectInfoRunEntry& entry = s.objectInfos[i];
        const std::vector<std::uint16_t>& chain = image.chains[i];
        entry.firstInstance = chain.empty() ? NoInstanceLink : static_cast<std::int16_t>(chain.front());
        entry.instanceCount = static_cast<std::int32_t>(chain.size());
        // Incremented once per object info, whether or not its chain is empty.
        ++entry.instanceChanges;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            RunObject* o = s.objects[chain[k]].object;
            o->previousInstance = k == 0 ? static_cast<std::int16_t>(FirstInstanceBit | i)
                                         : static_cast<std::int16_t>(chain[k - 1]);
            o->nextInstance = k + 1 < chain.size() ? static_cast<std::int16_t>(chain[k + 1]) : NoInstanceLink;
        }
    }
}

// The sprites made again in the saved order, each in front of those before it.
void ApplyDisplayOrder(FrameRunState& s, const PositionImage& image) {
    // Each sprite is made and moved to the front in turn, so the last handle of a layer's order
    // ends in front of the ones before it.
    SpriteWindow* window = SpritesOfFrame();
    for (const auto& order : image.layerOrder)
        for (std::uint16_t h : order) {
            RunObject* o = s.objects[h].object;
            // An object that gets no sprite from CreateObjectSprite is passed over.
            if (Sprite* sprite = CreateObjectSprite(o, nullptr)) MoveSpriteToFront(window, sprite);
        }
}

// The groups are written back only when the program walks and has as many groups as the image;
// otherwise the program keeps its own state. Record flags go to as many records as both the group
// and the saved pair list reach.
void ApplyEventGroups(FrameRunState& s, const PositionImage& image) {
    std::vector<std::uint8_t>* program = ProgramOf(s);
    ProgramLayout layout;
    if (!program || !LayoutOf(*program, layout) || layout.groups.size() != image.groups.size()) return;
    std::uint8_t* p = program->data();
    for (std::size_t g = 0; g < layout.groups.size(); ++g) {
        const auto& group = layout.groups[g];
        const SavedGroup& saved = image.groups[g];
        PutU16(p + group.offset + GroupFlags, saved.flags);
        PutI32(p + group.offset + GroupCounterA, saved.counterA);
        PutI32(p + group.offset + GroupCounterB, saved.counterB);
        for (std::size_t r = 0; r < group.records.size() && 2 * r + 1 < saved.recordFlags.size(); ++r) {
            p[group.records[r] + RecordRunFlags] = saved.recordFlags[2 * r];
            p[group.records[r] + RecordNegation] = saved.recordFlags[2 * r + 1];
        }
    }
}

// Scores and lives go to the application that owns them, and a missing owner or list leaves them
// unchanged.
void ApplyGlobals(ApplicationRecord& app, const PositionImage& image) {
    if (ApplicationRecord* owner = GetScoresOwner(&app); owner && owner->globals.scores)
        std::copy(std::begin(image.scores), std::end(image.scores), owner->globals.scores);
    if (ApplicationRecord* owner = GetLivesOwner(&app); owner && owner->globals.lives)
        std::copy(std::begin(image.lives), std::end(image.lives), owner->globals.lives);
    // Each list grows once to the file's count, rather than by one value or string at a time.
    ReserveGlobalValues(&app, static_cast<std::int32_t>(image.globalValues.count));
    ByteReader values(image.globalValues.bytes);
    TypedValue value;
    // Stops at the first value that does not read, and values past it keep what the rebuilt run
    // gave them.
    for (std::uint32_t i = 0; i < image.globalValues.count && ReadTypedValue(values, value); ++i)
        SetGlobalValue(&app, static_cast<std::int32_t>(i), &value);
    const SavedRecords& strings = image.globalStrings;
    // Setting the last index first grows the string list to the file's count in one step.
    if (strings.count) SetGlobalString(&app, static_cast<std::int32_t>(strings.count - 1), nullptr);
    ApplicationRecord* owner = GetGlobalStringsOwner(&app);
    ByteReader r(strings.bytes);
    std::optional<std::u16string> text;
    // Stops at the first text that fails to read.
    for (std::uint32_t i = 0; i < strings.count && ReadText(r, text); ++i) {
        if (text) {
            SetGlobalString(&app, static_cast<std::int32_t>(i), text->c_str());
            continue;
        }
        // A string never set stays absent.
        if (owner && owner->globals.strings && i < static_cast<std::uint32_t>(owner->globals.stringCount))
            FreeMemory(&owner->globals.strings[i]);
    }
}

// Order matters: globals before objects, objects before the chains and display order that name
// them, and the run block last. It overwrites whatever object creation and the redraw set in the
// run, and the frame's scroll is then copied from it. Returns false on a failed rebuild, frame-ink
// allocation or object, leaving the run partly applied.
bool ApplyPosition(const PositionImage& image) {
    ApplicationRecord& app = *App();
    if (!RebuildRunForPosition()) return false;
    FrameRunState& s = *CurrentRunState();
    ApplyFrameAndLayers(s, *s.frame, image);
    if (!ApplyFrameInk(*s.frame, image.frameInk)) return false;
    ApplyGlobals(app, image);
    for (const SavedObject& saved : image.objects)
        if (!ApplyObject(saved)) return false;
    ApplyChains(s, image);
    ApplyDisplayOrder(s, image);
    // The store keeps views of the file's bytes, which must stay alive while this runs.
    ReplaceGlobalObjectStore(app, image.store);
    ApplyEventGroups(s, image);
    ApplyRunBlock(s, image.run);
    s.frame->scrollX = s.scrollX;
    s.frame->scrollY = s.scrollY;
    return true;
}

// Where a load ends, whatever it did.
void EndPositionLoad() {
    // Clears the flag ApplyParsedPosition set, whether or not the apply succeeded.
    ApplicationRecord* app = App();
    if (app) app->run.loadingPosition = false;
    if (FrameRunState* s = CurrentRunState()) {
        s->positionLoadFlag = 0;
        // The redraw scrolls to the restored position; the activity limits stay those that were saved.
        const RECT limits = s->activeLimits;
        RedrawFrame(RedrawAfterPosition);
        // The limits saved before the redraw are put back, because the redraw recomputes them.
        s->activeLimits = limits;
        CaptureMouse();
        // Cleared on every load end, applied or not.
        s->lastWord = 0;
    }
}

// Applies a checked position to the current application's frame; false when the run it rebuilt could not
// take it.
bool ApplyParsedPosition(const PositionImage& image) {
    // Stays set for the whole apply and is cleared by EndPositionLoad on either outcome.
    App()->run.loadingPosition = true;
    const bool applied = ApplyPosition(image);
    if (applied) {
        FrameRunState* now = CurrentRunState();
        if (now->eventState) {
            // Records the restored loop count as the loop at which the position was loaded.
            now->eventState->positionLoadLoop = now->loopCount;
            // The run goes on from where it was saved, past its start: the events that start the frame
            // ran in it then and do not run again. One saved in its first loops would otherwise start it
            // again, and a load asked as the frame starts would load it again for good.
            now->eventState->startOfFrameDone = true;
        }
        // The next clear checks the window-size surface again.
        if (FrameRecord* frame = Services().frame) frame->checkWindowSurface = 1;
        // Asked only after a successful apply; EndPositionLoad's redraw happens in both cases.
        RequestFullRedraw();
    }
    EndPositionLoad();
    return applied;
}

} // namespace

// check is the string number of the message, one of the PositionCheck values. The line is always
// reported; a message box, owned by the frame window and titled with the application's name or
// nothing, shows only when bit 0 of errorBoxes is set.
void ShowPositionRefusal(int check, std::u16string_view reason) {
    ApplicationRecord* app = App();
    // The reason may quote what the file holds (the file's name is shown printable by the message itself):
    // nothing of it splits the line or reaches the terminal.
    const std::u16string text =
        ErrorMessageText(check, loadingFile ? loadingFile->c_str() : nullptr, PrintableName(reason));
    ReportErrorLine(text);
    if (GetCommandLineOptions().errorBoxes & 1)
        MessageBoxW(Services().frameWindow, text.c_str(), app && app->name ? app->name : u"", MB_ICONWARNING);
}

// Returns an empty vector when there is no application, run or frame, or when an object or global
// value cannot be written, and SaveApplicationPosition then refuses to write the file.
std::vector<std::uint8_t> WriteApplicationPosition(std::int32_t stamp) {
    ApplicationRecord* app = App();
    FrameRunState* s = CurrentRunState();
    if (!app || !s || !s->frame) return {};
    FrameRecord& frame = *s->frame;
    PositionWriter w;
    // The 13 magic bytes go without their terminator.
    w.Bytes({reinterpret_cast<const std::uint8_t*>(PositionMagic), PositionMagicBytes});
    // The version with its top bit set: 13 is written as 0x800D.
    w.U16(PositionVersionWritten);
    const std::u16string name = ApplicationName(*app);
    // The name's byte size includes its terminator, capped at 0xFFFE, and at most 0x7FFE units are
    // written. "Game" gives 10 bytes: four units and the zero.
    w.U16(static_cast<std::uint16_t>(std::min<std::size_t>((name.size() + 1) * 2, 0xFFFE)));
    for (std::size_t i = 0; i < name.size() && i < 0x7FFE; ++i)
        w.U16(name[i]);
    w.U16(0);
    w.I32(stamp);
    // The frame index is written in 16 bits.
    w.U16(static_cast<std::uint16_t>(app->currentFrameIndex));
    WriteRunBlock(w, *s);
    for (std::int32_t v :
         {frame.scrollX, frame.scrollY, frame.displayWidth, frame.displayHeight, frame.width, frame.height,
          frame.virtualRect.left, frame.virtualRect.top, frame.virtualRect.right, frame.virtualRect.bottom})
        w.I32(v);
    w.U32(frame.background);
    WriteLayers(w, frame);
    const ApplicationRecord* scores = GetScoresOwner(app);
    const ApplicationRecord* lives = GetLivesOwner(app);
    // PlayerCount entries each; an application without scores or lives writes zeros.
    for (int i = 0; i < PlayerCount; ++i)
        w.I32(scores && scores->globals.scores ? scores->globals.scores[i] : 0);
    for (int i = 0; i < PlayerCount; ++i)
        w.I32(lives && lives->globals.lives ? lives->globals.lives[i] : 0);
    const ApplicationRecord* values = GetGlobalValuesOwner(app);
    const std::int32_t valueCount = values && values->globals.values ? values->globals.valueCount : 0;
    w.U32(static_cast<std::uint32_t>(valueCount));
    for (std::int32_t i = 0; i < valueCount; ++i)
        if (!WriteTypedValue(w, values->globals.values[i])) return {};
    const ApplicationRecord* strings = GetGlobalStringsOwner(app);
    const std::int32_t stringCount = strings && strings->globals.strings ? strings->globals.stringCount : 0;
    w.U32(static_cast<std::uint32_t>(stringCount));
    for (std::int32_t i = 0; i < stringCount; ++i)
        w.Text(strings->globals.strings[i]);
    // The object-info count and the object count come first; the objects follow in handle order,
    // live ones only.
    w.U32(static_cast<std::uint32_t>(s->objectInfoCount));
    w.U32(static_cast<std::uint32_t>(s->objectCount));
    for (std::int32_t i = 0; i < s->maxObjects; ++i)
        if (RunObject* o = s->objects[i].object; o && !WriteObject(w, o)) return {};
    for (std::int32_t layer = 0; layer < frame.layerCount; ++layer) {
        const std::vector<RunObject*> order = LayerObjects(*s, layer);
        // The byte size of the layer's handle list: 3 objects give 6.
        w.U32(static_cast<std::uint32_t>(order.size() * 2));
        for (RunObject* o : order)
            w.U16(static_cast<std::uint16_t>(o->handle));
    }
    WriteChains(w, *s);
    WriteGlobalObjectStore(w, *app);
    WriteEventGroups(w, *s);
    WriteFrameInk(w, frame);
    return std::move(w.bytes);
}

// Collects what a file must agree with; without an application or frame the defaults are returned.
// nesting counts the parents above the application: a child of the top application gets 1.
PositionExpectation ExpectationOfCurrentFrame(std::int32_t stamp) {
    PositionExpectation e;
    ApplicationRecord* app = App();
    FrameRecord* frame = Services().frame;
    if (!app || !frame) return e;
    e.applicationName = ApplicationName(*app);
    e.stamp = stamp;
    e.frameIndex = app->currentFrameIndex;
    for (const ApplicationRecord* a = app; a->parent; a = a->parent)
        ++e.nesting;
    e.layerCount = frame->layerCount;
    e.maxObjects = FrameObjectCapacity(*frame);
    e.effectBank = {app->effectBank.data, app->effectBank.size};
    if (const ApplicationRecord* owner = GetGlobalValuesOwner(app))
        e.mostGlobalValues =
            static_cast<std::uint32_t>(std::max(GlobalNumberLimit, owner->globals.valueCount));
    if (const ApplicationRecord* owner = GetGlobalStringsOwner(app))
        e.mostGlobalStrings =
            static_cast<std::uint32_t>(std::max(GlobalNumberLimit, owner->globals.stringCount));
    // Must run before FirstFrameObjectInfo and NextFrameObjectInfo, which walk the infos it marks.
    MarkAndCountFrameObjectInfos();
    for (ObjectInfo* info = FirstFrameObjectInfo(); info; info = NextFrameObjectInfo()) {
        // The definition is loaded when missing, so its object flags and the kind's fits routine
        // have something to check; an empty definition expects object flags of 0.
        if (info->definition.empty()) LoadObjectDefinition(app, *info);
        const std::span<const std::uint8_t> def(info->definition);
        PositionExpectation::Info expected{
            info->handle, info->objectType, def.empty() ? 0u : DefU32(def, DefObjectFlags), 0, false, false,
            def};
        if (const std::optional<ExtensionSavedState> keeping = ExtensionStateKeeping(info->objectType)) {
            // The data version is widened through int32 and then taken as u32, keeping its bits.
            expected.extensionVersion = static_cast<std::uint32_t>(std::int32_t{keeping->dataVersion});
            expected.extensionSaves = keeping->saves;
            expected.extensionLoads = keeping->loads;
        }
        e.infos.push_back(expected);
    }
    FrameRunState* s = CurrentRunState();
    std::vector<std::uint8_t>* program = s ? ProgramOf(*s) : nullptr;
    std::vector<std::uint8_t> stored;
    // Without a run yet, a copy of the stored program gives the group layout.
    if (!program && frame->events && !frame->events->stored.empty()) {
        // No run yet: the program as the preparation will copy it.
        stored = frame->events->stored;
        program = &stored;
    }
    ProgramLayout layout;
    if (program && LayoutOf(*program, layout)) {
        e.programBytes = static_cast<std::uint32_t>(program->size());
        for (const auto& g : layout.groups)
            e.groupRecords.push_back(static_cast<std::uint16_t>(g.records.size()));
    }
    return e;
}

// A file the run names is used once and cleared; otherwise the dialog chooses. Returns 1 with a
// path, or 0.
int ChooseSavePositionFile(std::u16string& path) {
    FrameRunState* s = CurrentRunState();
    if (s && s->positionFile[0]) {
        path = s->positionFile;
        s->positionFile[0] = 0;
        return 1;
    }
    if (!RunFileDialog(true, path)) return 0;
    // A name typed without its extension takes it.
    const std::size_t slash = path.find_last_of(u"/\\");
    const std::size_t dot = path.find_last_of(u'.');
    // The extension is added when there is no dot, or when the last dot lies before the last
    // slash: in "C:\saves.d\game" the dot at 8 precedes the slash at 10, giving
    // "C:\saves.d\game.vpp", while "game.sav" is kept.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        path += std::u16string(u".") + PositionExtension;
    return 1;
}

// Tries, in order, the run's named file, the application's pending file with its stamp, and then
// the dialog; only the pending file changes stamp, and each named file is cleared once taken.
int ChooseLoadPositionFile(std::u16string& path, std::int32_t& stamp) {
    FrameRunState* s = CurrentRunState();
    ApplicationRecord* app = App();
    if (s && s->positionFile[0]) {
        path = s->positionFile;
        s->positionFile[0] = 0;
        return 1;
    }
    if (app && app->run.pendingPositionFile[0]) {
        path = app->run.pendingPositionFile;
        stamp = app->run.pendingPositionStamp;
        app->run.pendingPositionFile[0] = 0;
        return 1;
    }
    return RunFileDialog(false, path) ? 1 : 0;
}

// A given file skips the choice. An empty result or one above MaxPositionBytes is refused before
// anything is written, with the same message path as a failed write. Only a written file records
// positionSaveLoop. Returns 1 or 0.
int SaveApplicationPosition(const WCHAR* file) {
    FrameRunState* s = CurrentRunState();
    if (!s) return 0;
    std::u16string path;
    if (file)
        path = file;
    else if (!ChooseSavePositionFile(path))
        return 0;
    const std::vector<std::uint8_t> bytes = WriteApplicationPosition(s->positionStamp);
    std::u16string why;
    if (bytes.empty())
        why = u"The frame holds a value a position cannot keep";
    else if (bytes.size() > MaxPositionBytes)
        why = u"Too large: " + DecimalText(static_cast<std::int64_t>(bytes.size())) + u" bytes, more than " +
              DecimalText(static_cast<std::int64_t>(MaxPositionBytes));
    if (!why.empty() || !ReplaceFileWhole(path, bytes, &why)) {
        ShowFileErrorMessage(Services().frameWindow, path.c_str(), why);
        return 0;
    }
    if (s->eventState) s->eventState->positionSaveLoop = s->loopCount;
    return 1;
}

// The stamp comes from the run, or from the pending stamp before a run exists. Returns Cancelled
// without an application, frame or chosen file, and Refused, with a message, when the read or the
// checks fail. In frame-number mode it changes nothing and returns FrameNumber; otherwise it
// applies the image, and Failed means the rebuilt run could not take it.
PositionLoad LoadApplicationPosition(const WCHAR* file, std::int32_t* frameIndex) {
    ApplicationRecord* app = App();
    if (!app || !Services().frame) return PositionLoad::Cancelled;
    FrameRunState* s = CurrentRunState();
    std::int32_t stamp = s ? s->positionStamp : app->run.pendingPositionStamp;
    std::u16string path;
    if (file)
        path = file;
    else if (!ChooseLoadPositionFile(path, stamp))
        return PositionLoad::Cancelled;
    // The scope covers both the parse and the apply, so every message either raises names this
    // file.
    const LoadingFileScope loading(path);
    std::vector<std::uint8_t> bytes;
    PositionExpectation expect = ExpectationOfCurrentFrame(stamp);
    // A caller asking for the frame index gets the parse stopped after it.
    expect.frameNumberOnly = frameIndex != nullptr;
    PositionImage image;
    std::u16string why;
    // ReadWholeFile refuses a file above MaxPositionBytes before reading it.
    const int check = ReadWholeFile(path, MaxPositionBytes, bytes, &why)
                          ? ParsePosition(bytes, expect, image, &why)
                          : PositionReadError;
    if (check != PositionValid) {
        ShowPositionRefusal(check, why);
        return PositionLoad::Refused;
    }
    if (frameIndex) {
        *frameIndex = image.frameIndex;
        return PositionLoad::FrameNumber;
    }
    const bool applied = ApplyParsedPosition(image);
    if (!applied) ShowPositionRefusal(PositionReadError, u"The frame could not take it");
    return applied ? PositionLoad::Applied : PositionLoad::Failed;
}

// Parses bytes the caller holds against the current frame and applies them without showing a
// message; the reason for a refusal goes to why. The bytes must outlive the apply, since the image
// holds views of them.
int LoadPositionFromBytes(std::span<const std::uint8_t> bytes, std::int32_t stamp, std::u16string* why) {
    if (!App() || !Services().frame) return PositionReadError;
    PositionImage image;
    const int check = ParsePosition(bytes, ExpectationOfCurrentFrame(stamp), image, why);
    if (check != PositionValid) return check;
    if (ApplyParsedPosition(image)) return PositionValid;
    if (why) *why = u"The frame could not take it";
    return PositionReadError;
}

// Reads only the frame index of the chosen file, then stores its path and stamp as pending, for
// ChooseLoadPositionFile to take on the next load. Returns the frame index, or -1 when nothing was
// chosen, the file was refused or the path is too long.
std::int32_t LoadPositionAndRestart() {
    ApplicationRecord* app = App();
    FrameRunState* s = CurrentRunState();
    if (!app || !s) return -1;
    std::int32_t stamp = s->positionStamp;
    std::u16string path;
    if (!ChooseLoadPositionFile(path, stamp)) return -1;
    std::int32_t frameIndex = -1;
    if (LoadApplicationPosition(path.c_str(), &frameIndex) != PositionLoad::FrameNumber) return -1;
    // The pending buffer holds MAX_PATH units with the terminator, so a path of MAX_PATH units or
    // more cannot be stored.
    if (path.size() >= MAX_PATH) return -1;
    std::copy(path.begin(), path.end(), app->run.pendingPositionFile);
    app->run.pendingPositionFile[path.size()] = 0;
    app->run.pendingPositionStamp = stamp;
    return frameIndex;
}

} // namespace vtrrt
