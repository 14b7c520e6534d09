/*
 * Prepares animation definitions once and then steps each object's animation on every call.
 * CompleteAnimationDirections rewrites a definition in place: an animation without frames gets a
 * negated offset to a substitute's record, and a direction without frames gets a substitute word
 * naming nearby directions. StepAnimation resolves the shown animation from the request, the speed
 * or a forced value, and then its direction record (substituted, or automatically rotated). It
 * reloads loops, frame count and speeds when the record changes, and advances frames by a rate
 * counter. Forced animation, direction, speed and frame are stored plus one so that 0 means none.
 * The appearing and disappearing routines wrap StepAnimation and rely on EndAnimation clearing the
 * forced animation to know when a one-loop play has finished.
 */
#include "objects/animations.h"

#include "core/application_record.h"
#include "core/runtime_services.h"
#include "events/event_evaluation.h"
#include "objects/movements.h"
#include "objects/object_sprites.h"
#include "objects/run_objects.h"
#include "startup/banks.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"

#include "vtrs2/banks.h"
#include "vtrs2/sprite_window.h"
#include "vtrs2/sprites.h"

#include <algorithm>
#include <array>
#include <bit>

#include "vtrformat/bytes.h"

namespace vtrrt {

using namespace vtrformat;

namespace {

// A direction word with this bit set is a substitute word rather than an offset from the animation
// record to a direction record.
constexpr std::uint16_t SubstituteWord = 0x8000;
// Each byte of a substitute word carries this bit, with the direction number in the bits
// SubstituteDirectionMask keeps.
constexpr std::uint8_t SubstituteDirection = 0x80;
constexpr std::uint8_t NearerSubstitute = 0x40;
constexpr std::uint8_t SubstituteDirectionMask = 0x1F;
// A bit of the definition's options byte at DefOptions.
constexpr std::uint8_t OptionAutomaticRotation = 0x40;
// Speeds from 1 to 74 resolve a walking request to walking, and 75 or more to running.
constexpr int WalkingOrRunningSpeed = 75;
// The speed counter gains the rate on each advancing step, and a frame is passed each time the
// counter goes above this value.
constexpr std::int32_t FrameStep = 100;

// The first of its four animations that has frames stands in for an animation 0..11 without frames.
constexpr std::array<std::array<std::uint8_t, 4>, 12> AnimationSubstitutes{{{3, 1, 2, 0},
                                                                            {2, 0, 0, 0},
                                                                            {1, 0, 0, 0},
                                                                            {0, 1, 2, 0},
                                                                            {0, 0, 0, 0},
                                                                            {0, 1, 2, 0},
                                                                            {0, 1, 2, 0},
                                                                            {1, 2, 0, 0},
                                                                            {0, 1, 2, 0},
                                                                            {1, 2, 0, 0},
                                                                            {0, 1, 2, 0},
                                                                            {0, 1, 2, 0}}};
// 1: the frame rate follows the object's speed.
constexpr std::array<std::uint8_t, 16> SpeedDrivenAnimations{0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// All but appearing and disappearing.
constexpr std::array<std::uint8_t, 14> NormalAnimations{0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A definition's bytes, read and written with every offset checked.
class Definition {
public:
    // The span is not owned: writes go straight into the bytes it was built on, which for
    // DefinitionOf are the object info's own definition.
    explicit Definition(std::span<std::uint8_t> bytes) : d_(bytes) {}
    std::uint16_t U16(std::size_t at) const { return DefU16(d_, at); }
    std::int16_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
    // An offset past the end reads as 0, so a short or empty definition reads as having no list,
    // no animations and no directions.
    std::uint8_t U8(std::size_t at) const { return at < d_.size() ? d_[at] : 0; }
    void Put16(std::size_t at, std::uint16_t v) {
        // Nothing is written unless both bytes fit inside the span.
        if (at < d_.size() && d_.size() - at >= 2) vtrformat::PutU16(d_.data() + at, v);
    }
    void Put8(std::size_t at, std::uint8_t v) {
        if (at < d_.size()) d_[at] = v;
    }
    bool Empty() const { return d_.empty(); }

    // The animation list and its parts.
    std::size_t List() const { return U16(DefAnimations); }
    // With no list offset (0), the count is 0 and every animation reads as absent.
    int Count() const { return List() ? U16(List() + AnimationListCount) : 0; }
    // After CompleteAnimationDirections, a positive offset means the animation's own frames, a
    // negative one points to a substitute's record, and 0 means nothing to show.
    std::int16_t Offset(int k) const { return I16(OffsetAt(k)); }
    void SetOffset(int k, std::int16_t v) { Put16(OffsetAt(k), static_cast<std::uint16_t>(v)); }
    std::size_t Record(int k) const {
        // The absolute value lets a substituted animation (negative offset) reach its substitute's
        // record; an offset of -40, for example, gives List() + 40.
        const int offset = std::abs(static_cast<int>(Offset(k)));
        return offset ? List() + static_cast<std::size_t>(offset) : 0;
    }
    std::uint16_t Word(std::size_t record, int d) const {
        return U16(record + 2 * static_cast<std::size_t>(d));
    }
    // An own word is a nonzero offset, from the animation record, to a direction record that has
    // frames.
    static bool Own(std::uint16_t word) { return word != 0 && !(word & SubstituteWord); }
    bool HasOwnDirection(std::size_t record) const {
        for (int d = 0; d < DirectionCount; ++d)
            if (Own(Word(record, d))) return true;
        return false;
    }
    // Only a positive offset counts, so an animation that was given a substitute reports no frames
    // of its own.
    bool HasFrames(int k) const { return k >= 0 && k < Count() && Offset(k) > 0; }

private:
    std::size_t OffsetAt(int k) const {
        return List() + AnimationListOffsets + 2 * static_cast<std::size_t>(k);
    }

    std::span<std::uint8_t> d_;
};

Definition DefinitionOf(const RunObject* o) {
    ObjectInfo* info = GetObjectInfoByHandle(static_cast<std::uint16_t>(o->objectInfo));
    // An empty Definition makes every read yield 0. It is returned when the info is missing or its
    // bytes are not the ones the object points at.
    if (!info || info->definition.data() != o->definition) return Definition({});
    return Definition(info->definition);
}

// The substitute word of a direction without frames: the nearest defined direction upwards in the low
// byte, downwards in the high byte, each with 0x80, the nearer with 0x40.
std::uint16_t SubstituteFor(const Definition& def, std::size_t record, int d) {
    // Both searches walk away from d with wrap-around; reaching d itself finds nothing, because d
    // has no own word.
    int up = -1, down = -1, upDistance = 0, downDistance = 0;
    for (int i = 1; i <= DirectionCount && up < 0; ++i)
        if (Definition::Own(def.Word(record, (d + i) % DirectionCount)))
            up = (d + i) % DirectionCount, upDistance = i;
    for (int i = 1; i <= DirectionCount && down < 0; ++i)
        if (Definition::Own(def.Word(record, (d - i + 2 * DirectionCount) % DirectionCount)))
            down = (d - i + 2 * DirectionCount) % DirectionCount, downDistance = i;
    // With no own direction in the record, the word is 0 and the direction stays without frames.
    if (up < 0 || down < 0) return 0;
    std::uint8_t low = static_cast<std::uint8_t>(up | SubstituteDirection);
    std::uint8_t high = static_cast<std::uint8_t>(down | SubstituteDirection);
    // Worked example: d = 5 with own directions 8 and 3 gives up = 8 at distance 3 and down = 3 at
    // distance 2. The high byte becomes 3|0x80|0x40, so the word is 0xC388. With one own
    // direction, up == down and the low byte is marked nearer. At equal distances neither byte is
    // marked.
    if (up == down || upDistance < downDistance)
        low |= NearerSubstitute;
    else if (downDistance < upDistance)
        high |= NearerSubstitute;
    return static_cast<std::uint16_t>(SubstituteWord | (high << 8) | low);
}

void CompleteDirections(Definition& def, int k) {
    const std::size_t record = def.Record(k);
    // Animations 0, 3, 4 and 6, per the table, do not follow the speed. Animations from 16 upwards
    // are not covered by the table and keep speed-driven rates.
    const bool fixedRate = k < 16 && !SpeedDrivenAnimations[static_cast<std::size_t>(k)];
    for (int d = 0; d < DirectionCount; ++d) {
        const std::uint16_t word = def.Word(record, d);
        if (!Definition::Own(word)) {
            // The write replaces any non-own word, including a substitute word written earlier, so
            // completing a definition twice gives the same result.
            def.Put16(record + 2 * static_cast<std::size_t>(d), SubstituteFor(def, record, d));
        } else if (fixedRate) {
            const std::size_t direction = record + word;
            // Copying the maximum speed into the minimum makes FrameRate see equal bounds and keep
            // a fixed rate.
            def.Put8(direction + DirectionMinSpeed, def.U8(direction + DirectionMaxSpeed));
        }
    }
}

std::int16_t SubstituteOffset(const Definition& def, int k) {
    // Only an animation with a positive offset qualifies. Because CompleteAnimationDirections
    // negates offsets as it goes, a substitute is never itself a substituted animation.
    if (k < static_cast<int>(AnimationSubstitutes.size()))
        for (std::uint8_t s : AnimationSubstitutes[static_cast<std::size_t>(k)])
            if (def.HasFrames(s)) return def.Offset(s);
    // Animations 12 and above, or those whose table entries all lack frames, take the first
    // animation with frames; 0 is returned when there is none.
    for (int s = 0; s < def.Count(); ++s)
        if (def.HasFrames(s)) return def.Offset(s);
    return 0;
}

RunObjectExtended* Extended(RunObject* o) {
    return ExtendedOf(o);
}

ContextBanks* LibraryBanks() {
    ApplicationRecord* app = CurrentApplication();
    // Null when there is no current application or it has no banks.
    return app && app->banks ? app->banks->library : nullptr;
}

// Width, height and hot spot of the object from its image, turned and scaled.
void TakeImageInfo(RunObjectExtended* x) {
    ImageInfo info{};
    // With no image, or when the transformed info cannot be read, the previous size and hot spot
    // stay.
    if (!x->image || !GetTransformedImageInfo(LibraryBanks(), static_cast<win32::DWORD>(x->image), x->angle,
                                              x->scaleX, x->scaleY, &info))
        return;
    x->width = info.width;
    x->height = info.height;
    x->hotSpotX = info.hotX;
    x->hotSpotY = info.hotY;
}

std::uint16_t FrameImage(const Definition& def, const ObjectAnimationBlock& a, int frame) {
    // The images follow DirectionImages in the direction record, two bytes per frame.
    return def.U16(static_cast<std::size_t>(a.directionRecord) + DirectionImages +
                   2 * static_cast<std::size_t>(frame));
}

// Steps 3 and 4: the direction record for the object's direction.
std::int32_t ChooseDirectionRecord(RunObject* o, RunObjectExtended* x, ObjectAnimationBlock& a,
                                   Definition& def, int f) {
    const std::size_t record = static_cast<std::size_t>(a.animationRecord);
    // Rotation applies only when direction 0 has its own frames. That one record then serves every
    // direction, turned by the angle.
    const bool rotates =
        (def.U8(DefOptions) & OptionAutomaticRotation) && Definition::Own(def.Word(record, 0));
    if (rotates) {
        // The direction is turned into degrees in even steps, so that direction 0 gives 0 degrees.
        x->angle = static_cast<float>(f) * 360.0f / DirectionCount;
        return static_cast<std::int32_t>(record + def.Word(record, 0));
    }
    (void)o;
    std::uint16_t word = def.Word(record, f);
    int chosen = f;
    if (word & SubstituteWord) {
        const std::uint8_t up = static_cast<std::uint8_t>(word), down = static_cast<std::uint8_t>(word >> 8);
        bool takeDown;
        // A byte marked nearer wins outright.
        if (down & NearerSubstitute)
            takeDown = true;
        else if (up & NearerSubstitute)
            takeDown = false;
        else
            takeDown = a.lastOwnDirection >= 0 &&
                       ((f - a.lastOwnDirection) % DirectionCount + DirectionCount) % DirectionCount < 16;
        chosen = (takeDown ? down : up) & SubstituteDirectionMask;
        word = def.Word(record, chosen);
    } else if (Definition::Own(word)) {
        // Only a direction with its own frames is remembered, so the tie-break above measures from
        // a direction actually shown.
        a.lastOwnDirection = f;
    }
    // 0 when the substitute word was 0 (no own direction anywhere), which makes StepAnimation
    // stop.
    return Definition::Own(word) ? static_cast<std::int32_t>(record + word) : 0;
}

std::int32_t FrameRate(const RunObjectExtended* x, const ObjectAnimationBlock& a, int v) {
    const std::int32_t min = a.minimumSpeed, max = a.maximumSpeed;
    // Equal bounds give a fixed rate: the forced speed itself when one is set, else that bound.
    if (max == min) return a.forcedSpeed ? a.forcedSpeed - 1 : min;
    if (x->maximumSpeed != x->minimumSpeed)
        return std::min(max, v * (max - min) / (x->maximumSpeed - x->minimumSpeed) + min);
    // Without an object speed range or a forced speed, the rate sits at the middle of the range.
    if (!a.forcedSpeed) return (max - min) / 2 + min;
    // A forced speed is scaled over 0..100.
    return std::min(max, v * (max - min) / 100 + min);
}

void SetFrameImage(RunObjectExtended* x, std::uint16_t image) {
    x->image = image;
    // Flagging both changed and moved makes the new image count as a visible change.
    x->changed = x->moved = 1;
    TakeImageInfo(x);
}

// The last loop of an animation has been played.
int EndAnimation(RunObject* o, ObjectAnimationBlock& a) {
    // A frame count of 0 makes later non-rotating steps stop before advancing, so the finished
    // animation holds its last image.
    a.frameCount = 0;
    a.forcedAnimation = a.forcedDirection = a.forcedSpeed = 0;
    FrameRunState* s = o->runState;
    // While the frame is ending, no condition is triggered and a distinct code is returned
    // instead.
    if (s && (s->runFlags & RunFrameEnding)) return AnimationEndedWhileEnding;
    if (s) s->animationNumber = a.current;
    TriggerObjectCondition(o, EventCodeOf(o->objectType, ConditionAnimationOver));
    return 0;
}

// The angle too, so that a move taken back restores the angle the object had, whatever turned it.
void SaveBeforeMove(RunObjectExtended* x) {
    x->xBeforeMove = x->x;
    x->yBeforeMove = x->y;
    x->imageBeforeMove = x->image;
    // The float angle is kept as its bit pattern in an integer field.
    x->angleBeforeMove = std::bit_cast<std::int32_t>(x->angle);
    x->boxBeforeMove[0] = x->x - x->hotSpotX;
    x->boxBeforeMove[1] = x->y - x->hotSpotY;
    x->boxBeforeMove[2] = x->boxBeforeMove[0] + x->width;
    x->boxBeforeMove[3] = x->boxBeforeMove[1] + x->height;
}

bool HasNormalAnimation(const RunObject* o) {
    return std::any_of(NormalAnimations.begin(), NormalAnimations.end(),
                       [&](std::uint8_t k) { return HasAnimation(o, k); });
}

// The object leaves the loop and is destroyed at its end.
void QueueForDestruction(RunObject* o) {
    // Clearing the routine in the run state's object table stops the object from being run again.
    // This happens only for a handle inside the table.
    if (FrameRunState* s = o->runState; s && s->objects && o->handle >= 0 && o->handle < s->maxObjects)
        s->objects[o->handle].routine = nullptr;
    MarkObjectForDestroy(o->handle);
}

} // namespace

void CompleteAnimationDirections(std::span<std::uint8_t> bytes) {
    Definition def(bytes);
    // The first pass finishes before any substitute is chosen, so an animation whose offset claims
    // frames it lacks is never picked as a substitute.
    const int count = def.Count();
    // An animation that claims frames but has no direction with frames has none.
    for (int k = 0; k < count; ++k)
        if (def.Offset(k) > 0 && !def.HasOwnDirection(def.Record(k))) def.SetOffset(k, 0);
    for (int k = 0; k < count; ++k) {
        if (def.Offset(k) > 0)
            CompleteDirections(def, k);
        else
            def.SetOffset(k, static_cast<std::int16_t>(-SubstituteOffset(def, k)));
    }
}

ObjectAnimationBlock* AnimationOf(RunObject* o) {
    // The block is reinterpreted from whatever AnimationBlockOf returns.
    return reinterpret_cast<ObjectAnimationBlock*>(AnimationBlockOf(o));
}

bool HasAnimation(const RunObject* o, int animation) {
    return DefinitionOf(o).HasFrames(animation);
}

void ResetObjectAnimation(RunObject* o) {
    RunObjectExtended* x = Extended(o);
    ObjectAnimationBlock* a = AnimationOf(o);
    if (!x || !a) return;
    x->animationRequest = AnimationWalking;
    a->forcedAnimation = a->forcedDirection = a->forcedSpeed = 0;
    a->frameLocked = a->forcedFrame = a->speedCounter = a->frame = 0;
    // Zeroed records and a current animation of -1 make the next step pick the animation and
    // direction afresh, whatever was shown before.
    a->animationRecord = a->directionRecord = 0;
    // A minimum speed of -1 never matches a byte read from a direction record, so the speed bounds
    // and rate are always reloaded.
    a->current = a->lastOwnDirection = a->minimumSpeed = -1;
    AnimateObject(o);
}

void InitObjectAnimation(RunObject* o) {
    RunObjectExtended* x = Extended(o);
    ObjectAnimationBlock* a = AnimationOf(o);
    if (!x || !a) return;
    x->animationRoutine = AnimateObject;
    ResetObjectAnimation(o);
    if (HasAnimation(o, AnimationAppearing)) {
        a->forcedAnimation = AnimationAppearing + 1;
        x->animationRoutine = AppearingAnimationRoutine;
    } else if (!HasNormalAnimation(o) && HasAnimation(o, AnimationDisappearing)) {
        a->forcedAnimation = AnimationDisappearing + 1;
        x->animationRoutine = DisappearingAnimationRoutine;
    } else {
        return;
    }
    // Stepping with advance 0 only loads the forced animation's direction record, loop count and
    // first image.
    StepAnimation(o, 0);
    // A loop count of 0 means endless play (see the loop end in StepAnimation). Setting 1 makes
    // the appearing or disappearing animation end after one loop, so its routine can move on.
    if (a->loopsLeft == 0) a->loopsLeft = 1;
    AnimateObject(o);
}

int StepAnimation(RunObject* o, int advance) {
    RunObjectExtended* x = Extended(o);
    ObjectAnimationBlock* ap = AnimationOf(o);
    Definition def = DefinitionOf(o);
    // Returns 0, the "no image" result, for every case where nothing can be shown.
    if (!x || !ap || def.Empty() || def.Count() == 0) return 0;
    ObjectAnimationBlock& a = *ap;
    // The forced speed is stored plus one, so 0 means the object's own speed is used.
    const int v = a.forcedSpeed ? a.forcedSpeed - 1 : x->speed;

    int animation = x->animationRequest;
    // A walking request resolves by speed, for example 0 to stopped, 40 to walking and 80 to
    // running.
    if (animation == AnimationWalking)
        animation = v == 0                      ? AnimationStopped
                    : v < WalkingOrRunningSpeed ? AnimationWalking
                                                : AnimationRunning;
    if (a.forcedAnimation) animation = a.forcedAnimation - 1;
    if (animation != a.current) {
        a.current = animation;
        // Out-of-range numbers are clamped to the last animation. Through Record(), a substituted
        // animation reaches its substitute's record, and an offset of 0 gives record 0.
        const auto record = static_cast<std::int32_t>(def.Record(std::clamp(animation, 0, def.Count() - 1)));
        // Two animations sharing one substitute record keep the current frame and counter when
        // switching between them.
        if (record != a.animationRecord) {
            a.animationRecord = record;
            a.direction = -1;
            a.frame = a.speedCounter = 0;
        }
    }
    if (a.animationRecord == 0) return 0;

    // The forced direction is stored plus one; masking with DirectionCount - 1 keeps f within the
    // table.
    const int f = (a.forcedDirection ? a.forcedDirection - 1 : x->direction) & (DirectionCount - 1);
    const bool rotates = (def.U8(DefOptions) & OptionAutomaticRotation) &&
                         Definition::Own(def.Word(static_cast<std::size_t>(a.animationRecord), 0));
    std::int32_t directionRecord = a.directionRecord;
    // A rotating animation re-chooses on every call so the angle always follows the current
    // direction.
    if (f != a.direction || rotates) {
        a.direction = f;
        directionRecord = ChooseDirectionRecord(o, x, a, def, f);
    }
    if (directionRecord == 0) return 0;

    if (directionRecord != a.directionRecord || rotates) {
        const auto d = static_cast<std::size_t>(directionRecord);
        const bool newRecord = directionRecord != a.directionRecord;
        a.directionRecord = directionRecord;
        // Loops, loop-back and frame count are reloaded only for a new record, so returning from a
        // rotation-only pass does not restart the loop count.
        if (newRecord) {
            a.loopsLeft = def.U16(d + DirectionLoops);
            a.loopBack = def.U16(d + DirectionLoopBack);
            a.frameCount = def.U16(d + DirectionFrameCount);
        }
        const std::int32_t min = def.U8(d + DirectionMinSpeed), max = def.U8(d + DirectionMaxSpeed);
        if (min != a.minimumSpeed || max != a.maximumSpeed) {
            a.minimumSpeed = min;
            a.maximumSpeed = max;
            a.speedRange = max - min;
            a.rate = min;
            // A speedUsed of -1 forces FrameRate to run again under the new bounds.
            a.speedUsed = -1;
        }
        // forcedFrame is one-based, so a value equal to frameCount still names the last frame.
        if (a.forcedFrame > a.frameCount) a.forcedFrame = 0;
        if (a.frame >= a.frameCount) a.frame = 0;
        if (!a.frameLocked && a.frameCount > 0) SetFrameImage(x, FrameImage(def, a, a.frame));
        if (a.frameCount == 1) {
            // A single-frame direction with a zero minimum speed gets frame count 0, so later
            // calls stop before the advancing code.
            if (a.minimumSpeed == 0) a.frameCount = 0;
            TakeImageInfo(x);
            return x->image;
        }
    }

    // advance 0 only loads state unless a frame is forced; a non-rotating direction with no frames
    // has nothing to advance.
    if ((advance == 0 && !a.forcedFrame) || (!rotates && a.frameCount == 0)) return 0;

    if (v != a.speedUsed) {
        a.speedUsed = v;
        a.rate = FrameRate(x, a, v);
    }
    if (a.forcedFrame) {
        a.frame = a.forcedFrame - 1;
    } else {
        if (a.rate == 0 || a.frameLocked) return 0;
        std::int32_t step = a.rate;
        FrameRunState* s = o->runState;
        // In machine-independent mode, the step is scaled by the run state's time factor.
        if (s && (s->runFlags & RunMachineIndependent))
            step = static_cast<std::int32_t>(step * s->timeFactor);
        std::int32_t counter = a.speedCounter + step;
        // Worked example: counter 30 plus rate 150 gives 180, so one frame passes and 80 carries
        // over. The test is strict, so a counter of exactly 100 waits for the next step.
        while (counter > FrameStep) {
            counter -= FrameStep;
            ++a.frame;
            if (a.frame >= a.frameCount) {
                // A loop-back index beyond the frames restarts at frame 0.
                a.frame = a.loopBack < a.frameCount ? a.loopBack : 0;
                // A loop count of 0 never ends. Otherwise the animation ends when the count
                // reaches 0, after the counter is saved and with the frame already wrapped.
                if (a.loopsLeft != 0 && --a.loopsLeft == 0) {
                    a.speedCounter = counter;
                    return EndAnimation(o, a);
                }
            }
        }
        a.speedCounter = counter;
    }
    const std::uint16_t image = FrameImage(def, a, a.frame);
    x->image = image;
    x->changed = x->moved = 1;
    // An image of 0 keeps the previous size and hot spot.
    if (image == 0) return 0;
    TakeImageInfo(x);
    return image;
}

void AnimateObject(RunObject* o) {
    RunObjectExtended* x = Extended(o);
    if (!x) return;
    // The state before the step is saved first, so the move can be taken back to the previous
    // image, box and angle.
    SaveBeforeMove(x);
    StepAnimation(o, 1);
}

void SaveObjectBox(RunObject* o) {
    if (RunObjectExtended* x = Extended(o)) SaveBeforeMove(x);
}

void TakeObjectImageInfo(RunObject* o) {
    if (RunObjectExtended* x = Extended(o)) TakeImageInfo(x);
}

void SetAnimationRequest(RunObject* o, int animation) {
    RunObjectExtended* x = Extended(o);
    if (!x) return;
    x->animationRequest = animation;
    // The new request takes effect at once through the current routine (normal, appearing or
    // disappearing), not at the next frame.
    if (x->animationRoutine) x->animationRoutine(o);
}

void AppearingAnimationRoutine(RunObject* o) {
    RunObjectExtended* x = Extended(o);
    ObjectAnimationBlock* a = AnimationOf(o);
    if (!x || !a) return;
    StepAnimation(o, 1);
    // EndAnimation clears the forced animation, so the routine waits here until the single
    // appearing loop is over.
    if (a->forcedAnimation == AnimationAppearing + 1) return;
    if (!HasAnimation(o, AnimationStopped) && !HasAnimation(o, AnimationWalking) &&
        !HasAnimation(o, AnimationRunning)) {
        // An object with no stopped, walking or running animation goes straight on to
        // disappearing.
        StartDisappearing(o);
        return;
    }
    x->animationRoutine = AnimateObject;
    a->forcedAnimation = a->forcedDirection = a->forcedSpeed = 0;
    // Loads the normal animation's first image without advancing.
    StepAnimation(o, 0);
}

void StartDisappearing(RunObject* o) {
    RunObjectExtended* x = Extended(o);
    // Nothing is done while an appearing transition is running.
    if (x && (o->runFlags & ObjectAppearingRunning)) return;
    bool disappearing = false;
    // Only when no transition sprite was started, and the object has animations, does a
    // disappearing animation decide the path.
    if (x && !StartObjectTransitionSprite(o, true) && (o->objectFlags & ObjectHasAnimation))
        disappearing = HasAnimation(o, AnimationDisappearing);
    if (x && (disappearing || (o->runFlags & ObjectDisappearingRunning))) {
        // The object stops colliding and moving while it disappears; its movement routine is
        // replaced by the disappearing routine.
        if (x->sprite) SetSpriteCollidable(SpritesOfFrame(), static_cast<Sprite*>(x->sprite), 0);
        FreeObjectMovement(o);
        o->runFlags |= ObjectDisappearing;
        x->movementRoutine = DisappearingAnimationRoutine;
        x->speed = 0;
        if (disappearing) {
            ObjectAnimationBlock* a = AnimationOf(o);
            a->forcedAnimation = AnimationDisappearing + 1;
            StepAnimation(o, 0);
            if (a->loopsLeft == 0) a->loopsLeft = 1;
        }
        return;
    }
    // With neither a disappearing animation nor a running disappearing transition, the object is
    // destroyed at once.
    QueueForDestruction(o);
}

void DisappearingAnimationRoutine(RunObject* o) {
    ObjectAnimationBlock* a = AnimationOf(o);
    // Waits while a disappearing transition is still running.
    if (!a || (o->runFlags & ObjectDisappearingRunning)) return;
    StepAnimation(o, 1);
    // Once the forced disappearing animation has ended, or when none was forced, the object is
    // queued for destruction.
    if (a->forcedAnimation != AnimationDisappearing + 1) QueueForDestruction(o);
}

} // namespace vtrrt
