// The storyboard object: frame changes asked of the frame tick through the exit code, pauses, the display
// position, the frame's size, colour and rate, its ink and effect, full screen and the vertical-blank wait,
// and the frame's geometry in expressions.
#include "builtin/effect_parameters.h"
#include "builtin/object_state.h"
#include "builtin/position_parameter.h"
#include "builtin/system_objects.h"
#include "core/application_record.h"
#include "core/event_state.h"
#include "core/frame_clock.h"
#include "core/frame_run_state.h"
#include "core/hosts.h"
#include "core/runtime_services.h"
#include "events/dispatch.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "objects/backgrounds.h"
#include "objects/display_list.h"
#include "objects/layer_rects.h"
#include "objects/object_sprites.h"
#include "startup/display_mode.h"
#include "startup/event_program.h"
#include "startup/frame_loader.h"
#include "startup/ink_effects.h"

#include "plugin/display_driver.h"
#include "vtrs2/app_window.h"
#include "vtrs2/collision_mask.h"
#include "vtrs2/effect.h"
#include "vtrs2/memory.h"
#include "vtrs2/surface.h"
#include "win32/mm.h"
#include "win32/user.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Frame numbers given to JumpToFrame run from 1 to this value; others are ignored.
constexpr std::int32_t MaxFrameNumber = 4096;
// Set in the exit parameter of a jump to mark a zero-based frame number rather than a frame
// handle: frame number 3 becomes 2 | 0x8000 = 0x8002.
constexpr std::uint32_t JumpByNumber = 0x8000;
// With this frame flag, CentreDisplay keeps the display inside the frame instead of letting it go
// past the edges by the scroll margins.
constexpr std::uint32_t FrameClampsDisplay = 0x4;
// With this frame flag, SetBackgroundColour also invalidates the frame window so it repaints.
constexpr std::uint32_t FrameWithoutScreenSurface = 0x800;
// ClampedSize reads a size as unsigned and caps it here, so a negative size such as -1
// (0xFFFFFFFF) becomes 0x7FFFF000.
constexpr std::uint32_t FrameSizeLimit = 0x7FFFF000;
// How far the display may go past the frame's left and right edges when the frame does not clamp
// it; SetVirtualSize also adds it to the outer limits.
constexpr std::int32_t ScrollMarginX = 480;
// The same margin above and below the frame.
constexpr std::int32_t ScrollMarginY = 300;
// Extra columns on each side of the frame that CollisionPlaneBytes counts in a collision plane.
constexpr std::int32_t CollisionMarginX = 64;
// Extra rows above and below the frame in the same count.
constexpr std::int32_t CollisionMarginY = 16;
// A frame whose collision planes would take more than this each keeps its size.
constexpr std::int64_t MaxCollisionPlaneBytes = std::int64_t{64} << 20;
// Bits of scrollPending. CentreDisplay sets them and ApplyPendingScroll clears them; while one is
// set, that axis's pending position counts as the display's position.
constexpr std::uint8_t ScrollPendingX = 0x1;
constexpr std::uint8_t ScrollPendingY = 0x2;
// Passed to the surface's NotifyScreenModeChange when the wait is turned on; VerticalBlankOff is
// passed when it is turned off.
constexpr int VerticalBlankOn = 3;
constexpr int VerticalBlankOff = 2;

// Null when there is no event state, so each caller checks before using the run state.
FrameRunState* Run() {
    EventRunState* s = State();
    return s ? s->run : nullptr;
}

FrameRecord* CurrentFrame() {
    FrameRunState* run = Run();
    return run ? run->frame : nullptr;
}

// The n-th parameter of an action record read as an integer.
std::int32_t IntAt(std::uint8_t* record, int n) {
    return GetIntParameter(ParameterAt(record, n));
}

// Only records the request; the frame tick acts on it. A later call in the same pass overwrites
// the code and parameter. Without a run state the request is dropped.
void SetExit(std::int16_t code, std::int32_t parameter = 0) {
    if (FrameRunState* run = Run()) {
        run->exitCode = code;
        run->exitParameter = parameter;
    }
}

void NextFrame(std::uint8_t*) {
    SetExit(ExitNextFrame);
}
void PreviousFrame(std::uint8_t*) {
    SetExit(ExitPreviousFrame);
}
void PauseApplicationAction(std::uint8_t*) {
    SetExit(ExitPause);
}
void EndApplicationAction(std::uint8_t*) {
    SetExit(ExitError);
}
void RestartApplication(std::uint8_t*) {
    SetExit(ExitRestartApplication);
}
void RestartFrame(std::uint8_t*) {
    SetExit(ExitRestartFrame);
}

// Takes a frame handle or a 1-based frame number. A handle must be below the frame count, inside
// the handle table and not mapped to 0xFFFF. A number must be 1 to MaxFrameNumber. Any other value
// leaves the exit code as it was.
void JumpToFrame(std::uint8_t* record) {
    const ApplicationRecord* app = CurrentApplication();
    const std::uint8_t* p = ParameterAt(record, 0);
    if (!app || !p) return;
    if (ParameterCode(p) == ParamFrameHandle) {
        // Only the low 16 bits count: 0x10005 is read as handle 5.
        const std::uint32_t handle = static_cast<std::uint16_t>(GetIntParameter(p));
        if (handle == 0xFFFF || handle >= static_cast<std::uint32_t>(std::max(app->header.frameCount, 0)))
            return;
        if (!app->frameHandles || handle >= app->frameHandleCount || app->frameHandles[handle] == 0xFFFF)
            return;
        SetExit(ExitJumpToFrame, static_cast<std::int32_t>(handle));
        return;
    }
    // Frame number 3 gives exit parameter (3 - 1) | JumpByNumber = 0x8002.
    const std::int32_t n = GetIntParameter(p);
    if (n < 1 || n > MaxFrameNumber) return;
    SetExit(ExitJumpToFrame, static_cast<std::int32_t>(static_cast<std::uint32_t>(n - 1) | JumpByNumber));
}

// resumeKey holds the key that ends the pause; PauseUntilAnyKey stores -1 instead.
void PauseUntilKey(std::uint8_t* record) {
    if (EventRunState* s = State()) s->resumeKey = IntAt(record, 0);
    SetExit(ExitPause);
}
void PauseUntilAnyKey(std::uint8_t*) {
    if (EventRunState* s = State()) s->resumeKey = -1;
    SetExit(ExitPause);
}

// Asks for a display whose centre is (x, y) on the axes given; the display moves when the frame is displayed.
void CentreDisplay(double x, double y, bool horizontal, bool vertical, std::int32_t layer = -1) {
    // s->run is used without a null check; only the frame pointer is checked.
    EventRunState* s = State();
    if (!s || !s->run->frame) return;
    const FrameRunState& run = *s->run;
    const FrameRecord& frame = *run.frame;
    // A position already pending counts as the current one, so two centrings in one pass work from
    // the first result, and the layer scaling below is measured from it.
    const std::int32_t currentX = (s->scrollPending & ScrollPendingX) ? s->pendingScrollX : run.scrollX;
    const std::int32_t currentY = (s->scrollPending & ScrollPendingY) ? s->pendingScrollY : run.scrollY;
    // The top-left corner of a display centred on (x, y): with a 640-wide window, x = 1000 gives
    // left = 680.
    double left = x - run.windowAreaWidth / 2.0, top = y - run.windowAreaHeight / 2.0;
    // A layer that scrolls faster than the frame reaches the position with a smaller move of the display.
    if (layer >= 0 && layer < frame.layerCount && frame.layers) {
        const LayerSettings& settings = frame.layers[layer].settings;
        // With coefficient 2, currentX 100 and left 500, the display moves to (500 - 100) / 2 +
        // 100 = 300. Coefficients of 1 or less leave the position unscaled.
        if (settings.xCoefficient > 1.0f) left = (left - currentX) / settings.xCoefficient + currentX;
        if (settings.yCoefficient > 1.0f) top = (top - currentY) / settings.yCoefficient + currentY;
    }
    const double width = frame.width, height = frame.height;
    // For a frame 2000 wide and a window 640 wide, left may run from -480 to 2000 + 480 - 640 =
    // 1840. With the clamp flag the range is 0 to 1360.
    double minLeft = -ScrollMarginX, maxLeft = width + ScrollMarginX - run.windowAreaWidth;
    double minTop = -ScrollMarginY, maxTop = height + ScrollMarginY - run.windowAreaHeight;
    if (frame.flags & FrameClampsDisplay) {
        minLeft = 0, maxLeft = width - run.windowAreaWidth;
        minTop = 0, maxTop = height - run.windowAreaHeight;
    }
    // The max is taken last, so when the frame is narrower than the window (maxLeft below minLeft)
    // the lower bound wins. A clamped frame 500 wide in a 640 window gives maxLeft -140, so left
    // becomes 0.
    left = std::max(minLeft, std::min(left, maxLeft));
    top = std::max(minTop, std::min(top, maxTop));
    // Only the axes asked for are set, and only when the truncated value differs from the current
    // position, so centring on the current spot leaves no request.
    if (horizontal && static_cast<std::int32_t>(left) != currentX) {
        s->pendingScrollX = static_cast<std::int32_t>(left);
        s->scrollPending |= ScrollPendingX;
    }
    if (vertical && static_cast<std::int32_t>(top) != currentY) {
        s->pendingScrollY = static_cast<std::int32_t>(top);
        s->scrollPending |= ScrollPendingY;
    }
}

void CentreDisplayAt(std::uint8_t* record) {
    ResolvedPosition at;
    // A position that cannot be resolved leaves the display where it is. The resolved layer lets a
    // faster-scrolling layer scale the move.
    if (ResolvePositionParameter(ParameterAt(record, 0), 0, at))
        CentreDisplay(at.x, at.y, true, true, at.layer);
}

void CentreDisplayX(std::uint8_t* record) {
    // The unused coordinate is 0, and its axis is switched off so it has no effect.
    CentreDisplay(IntAt(record, 0), 0, true, false);
}
void CentreDisplayY(std::uint8_t* record) {
    CentreDisplay(0, IntAt(record, 0), false, true);
}

// Runs when the background queue is drawn. The arguments are left, top, right, bottom and colour,
// in the order QueueBackgroundDraw was given them.
void FillQueued(BackgroundQueueNode* node) {
    const std::int32_t* a = node->arguments;
    FillWindowRect(Services().frameLibraryWindow, a[0], a[1], a[2], a[3], static_cast<COLORREF>(a[4]));
}

void FillPlayArea(std::uint8_t* record) {
    FrameRunState* run = Run();
    if (!run) return;
    // Right and bottom are inclusive: a 640 by 480 window area is filled from (0, 0) to (639,
    // 479).
    QueueBackgroundDraw(FillQueued, 0, 0, run->windowAreaWidth - 1, run->windowAreaHeight - 1,
                        IntAt(record, 0), nullptr);
}

void FillZone(std::uint8_t* record) {
    const StoredParameter zone(ParameterAt(record, 0));
    // A zone parameter too short to hold a zone is ignored.
    if (!zone.HoldsPayload(ZonePayloadBytes)) return;
    const StoredZone z = ZoneOf(zone);
    QueueBackgroundDraw(FillQueued, z.left, z.top, z.right, z.bottom, IntAt(record, 1), nullptr);
}

void FullScreen(std::uint8_t*) {
    const ApplicationRecord* app = CurrentApplication();
    // Only a top-level application (one with no parent) switches, and only when it is not already
    // full screen.
    if (app && !app->parent && !Services().fullScreen) ApplicationWindows().SwitchToFullScreen(0);
}
void Windowed(std::uint8_t*) {
    const ApplicationRecord* app = CurrentApplication();
    if (app && !app->parent && Services().fullScreen) ApplicationWindows().SwitchToWindow();
}

void SetFrameRate(std::uint8_t* record) {
    const std::int32_t rate = IntAt(record, 0);
    ApplicationRecord* app = TopApplication();
    // Rates outside 1 to MaxFrameRate are ignored.
    if (rate < 1 || rate > MaxFrameRate || !app) return;
    // The tick count goes on from where it was at the old rate.
    const std::int64_t ticks = RunningApplication().GetElapsedTicks();
    // The old timer period is ended before a new one begins, so each timeBeginPeriod is matched by
    // one timeEndPeriod.
    if (app->run.timerPeriod) timeEndPeriod(app->run.timerPeriod);
    app->header.frameRate = rate;
    // The start time moves back so the same tick count has elapsed at the new rate: 600 ticks at
    // 30 per second put the start 600 * 1000 / 30 = 20000 ms before now.
    app->run.startTime = ClockNow() - static_cast<std::uint32_t>(ticks * 1000 / rate);
    app->run.timerPeriod = RunningApplication().TimerPeriodFor(rate);
    timeBeginPeriod(app->run.timerPeriod);
}

// The top application's main window keeps the setting.
void SetVerticalBlankWait(bool on) {
    AppWindow* window = Services().mainLibraryWindow;
    // Asking for the state the window is already in does nothing, so the surface is not notified
    // twice.
    if (!window || ((window->stateFlags & AppWindowWaitVBlank) != 0) == on) return;
    window->stateFlags = static_cast<WORD>(on ? (window->stateFlags | AppWindowWaitVBlank)
                                              : (window->stateFlags & ~AppWindowWaitVBlank));
    // Services().vsync mirrors the window flag as 1 or 0.
    Services().vsync = on ? 1 : 0;
    // What the frame keeps of the display (its window-size surface) is made again at the next clear.
    if (FrameRecord* frame = Services().frame; frame && frame->surface) {
        frame->checkWindowSurface = 1;
        frame->surface->NotifyScreenModeChange(on ? VerticalBlankOn : VerticalBlankOff);
    }
}

void VerticalBlankWaitOn(std::uint8_t*) {
    SetVerticalBlankWait(true);
}
void VerticalBlankWaitOff(std::uint8_t*) {
    SetVerticalBlankWait(false);
}

std::int32_t ClampedSize(std::int32_t value) {
    // Negative values become large unsigned numbers and are capped at FrameSizeLimit.
    return static_cast<std::int32_t>(std::min(static_cast<std::uint32_t>(value), FrameSizeLimit));
}

// Writes the virtual size to the frame's rectangle and to the run state's copy. The outer limits
// are the size plus the scroll margin, summed in 64 bits and capped at INT32_MAX.
void SetVirtualSize(std::int32_t width, std::int32_t height) {
    FrameRunState* run = Run();
    if (!run || !run->frame) return;
    run->frame->virtualRect.right = run->virtualWidth = width;
    run->frame->virtualRect.bottom = run->virtualHeight = height;
    run->outerLimits.right =
        static_cast<LONG>(std::min<std::int64_t>(std::int64_t{width} + ScrollMarginX, INT32_MAX));
    run->outerLimits.bottom =
        static_cast<LONG>(std::min<std::int64_t>(std::int64_t{height} + ScrollMarginY, INT32_MAX));
}

void SetVirtualWidth(std::uint8_t* record) {
    FrameRunState* run = Run();
    // Nothing happens when the clamped width equals the current virtual width.
    if (const std::int32_t w = ClampedSize(IntAt(record, 0)); run && w != run->virtualWidth)
        SetVirtualSize(w, run->virtualHeight);
}
void SetVirtualHeight(std::uint8_t* record) {
    FrameRunState* run = Run();
    if (const std::int32_t h = ClampedSize(IntAt(record, 0)); run && h != run->virtualHeight)
        SetVirtualSize(run->virtualWidth, h);
}

// The bytes each collision plane of a frame of that size takes, as the planes over the frame are made.
std::int64_t CollisionPlaneBytes(std::int64_t width, std::int64_t height) {
    // Width plus both margins plus 62, rounded down to a multiple of 16. For width 640 and height
    // 480: (640 + 128 + 62) / 16 * 16 = 816 columns, 816 / 8 = 102 bytes a row, and 480 + 32 = 512
    // rows, giving 52224 bytes.
    const std::int64_t columns = (width + 2 * CollisionMarginX + 62) / 16 * 16;
    return columns / 8 * (height + 2 * CollisionMarginY);
}

// Resizes the running frame. A size the frame already has does nothing. When the mask follows the
// frame and its planes would be too large, the size is refused. A mask that cannot be rebuilt
// restores the old size. Otherwise the virtual size may follow, each layer's backdrop grid is
// freed, and a full redraw is requested.
void SetFrameSize(std::int32_t width, std::int32_t height) {
    FrameRunState* run = Run();
    FrameRecord* frame = run ? run->frame : nullptr;
    if (!frame || (width == frame->width && height == frame->height)) return;
    SpriteWindow* sprites = SpritesOfFrame();
    const bool hasMask = sprites && sprites->mask.planes;
    // Only a frame with FrameRectCollisionMask sizes its mask from the frame, so only then does
    // the plane size limit apply.
    const bool maskFollowsFrame = hasMask && (frame->flags & FrameRectCollisionMask);
    if (maskFollowsFrame && CollisionPlaneBytes(width, height) > MaxCollisionPlaneBytes) return;
    const std::int32_t oldWidth = frame->width, oldHeight = frame->height;
    // Read before the size changes: the virtual size follows only when it matched the old frame
    // size.
    const bool virtualFollows = run->virtualWidth == oldWidth && run->virtualHeight == oldHeight;
    frame->width = width;
    frame->height = height;
    // The mask is rebuilt from the new width and height, so they must already be stored in the
    // frame.
    if (hasMask && !RunningApplication().CreateFrameCollisionMask(*frame)) {
        // A mask that cannot be made leaves the frame as it was.
        frame->width = oldWidth;
        frame->height = oldHeight;
        // Rebuilds the mask at the restored size so the frame has one again.
        RunningApplication().CreateFrameCollisionMask(*frame);
        return;
    }
    if (virtualFollows) SetVirtualSize(width, height);
    for (FrameLayer& layer :
         std::span(frame->layers, static_cast<std::size_t>(std::max(frame->layerCount, 0))))
        FreeLayerBackdropGrid(layer);
    RequestFullRedraw();
}

void SetFrameWidth(std::uint8_t* record) {
    FrameRunState* run = Run();
    // Changes the width and keeps the current height.
    if (run && run->frame) SetFrameSize(ClampedSize(IntAt(record, 0)), run->frame->height);
}
void SetFrameHeight(std::uint8_t* record) {
    FrameRunState* run = Run();
    if (run && run->frame) SetFrameSize(run->frame->width, ClampedSize(IntAt(record, 0)));
}

void SetBackgroundColour(std::uint8_t* record) {
    FrameRunState* run = Run();
    if (!run || !run->frame) return;
    // The colour word is stored as given; a redraw is requested so the new colour shows.
    run->frame->background = static_cast<std::uint32_t>(IntAt(record, 0));
    RequestFrameRedraw(nullptr);
    if ((run->frame->flags & FrameWithoutScreenSurface) && run->frameWindow)
        InvalidateRect(run->frameWindow, nullptr, TRUE);
}

// Layers are numbered from 1 in the parameters.
void DeleteBackdropAt(std::uint8_t* record) {
    FrameRunState* run = Run();
    if (!run) return;
    const std::int32_t layer = IntAt(record, 0) - 1;
    const std::int32_t x = IntAt(record, 1), y = IntAt(record, 2);
    // The position is given in frame coordinates and turned into display coordinates by
    // subtracting the scroll. A nonzero fourth parameter is passed on as a flag.
    DeleteLayerBackdropAt(x - run->scrollX, y - run->scrollY, layer, IntAt(record, 3) != 0);
}

void DeleteBackdropsOfLayer(std::uint8_t* record) {
    // Layer 1 in the parameter is layer 0 here.
    DeleteLayerBackdrops(IntAt(record, 0) - 1);
}

// --- the frame's ink ---

// The frame's effect block starts with its ink word and the word the ink reads (a blend value, or an RGBA
// coefficient with InkRgbaCoefficient), then the bank index and values of its effect.
constexpr std::size_t FrameInkAt = 0;
// Byte offsets in the frame's effect block: the coefficient word follows the ink word, and the
// effect bank index follows that.
constexpr std::size_t FrameCoefficientAt = 4;
constexpr std::size_t FrameEffectIndexAt = 8;
// Four words, enough for the ink, its coefficient, the effect index and one more word.
constexpr std::uint32_t FrameInkBlockBytes = 16;
constexpr std::uint32_t ColourBits = 0x00FFFFFF;
constexpr std::uint32_t AlphaBits = 0xFF000000;
// The blend word stored when the carried coefficient is fully transparent (alpha 0).
constexpr std::int32_t InvisibleRatio = 128;

std::uint32_t FrameWord(const FrameRecord& frame, std::size_t at) {
    // Gives 0 when the block is missing or too short: a 6-byte block read at offset 4 needs 8
    // bytes, so it gives 0.
    return frame.effect.data && frame.effect.size >= at + 4 ? GetU32(frame.effect.data + at) : 0;
}

// The block to write the frame's ink into: a frame without one gets one with no effect.
std::uint8_t* FrameInkBlock(FrameRecord& frame) {
    // A block of at least 16 bytes is written in place.
    if (frame.effect.data && frame.effect.size >= FrameInkBlockBytes) return frame.effect.data;
    std::uint8_t* made = nullptr;
    // On allocation failure the frame keeps its old block and the caller gets null.
    if (!AllocZeroedMemory(FrameInkBlockBytes, &made)) return nullptr;
    // A new block is zeroed, with an effect index of -1, and replaces the old one, which is freed.
    PutI32(made + FrameEffectIndexAt, -1);
    FreeMemory(&frame.effect.data);
    frame.effect = {made, FrameInkBlockBytes};
    return made;
}

// The frame's ink as one RGBA coefficient: a blend value's alpha over white, its effect's coefficient, or
// the coefficient word; NoInkCoefficient when it has none.
std::uint32_t FrameCoefficient(FrameRecord& frame) {
    const std::uint32_t ink = FrameWord(frame, FrameInkAt);
    const std::uint32_t word = FrameWord(frame, FrameCoefficientAt);
    switch (ink & InkCodeBits) {
    case InkSemiTransparent:
        // The ratio word gives the alpha byte; the colour bits are white.
        return (AlphaOfRatio(static_cast<std::int32_t>(word)) << 24) | ColourBits;
    case InkEffectObject: {
        CEffectEx* effect = ApplicationWindows().GetFrameEffect(frame);
        return effect ? effect->GetRgbaCoefficient() : NoInkCoefficient;
    }
    default:
        // Other inks carry a coefficient only when their InkRgbaCoefficient bit is set.
        return (ink & InkRgbaCoefficient) ? word : NoInkCoefficient;
    }
}

// The display takes the new ink when it next draws the frame.
void FrameInkChanged() {
    RequestFrameRedraw(nullptr);
}

// Ink `code` with `coefficient`; an opaque white coefficient on a plain copy is no coefficient at all.
void StoreFrameCoefficient(std::uint8_t* block, std::uint32_t code, std::uint32_t coefficient) {
    // Clears the ink code and the coefficient flag and keeps the ink word's other bits.
    std::uint32_t ink = GetU32(block + FrameInkAt) & ~(InkCodeBits | InkRgbaCoefficient);
    if (code == 0 && coefficient == NoInkCoefficient) {
        // A plain copy with NoInkCoefficient stores a zero word and no coefficient flag.
        coefficient = 0;
    } else {
        ink |= code | InkRgbaCoefficient;
    }
    PutU32(block + FrameInkAt, ink);
    PutU32(block + FrameCoefficientAt, coefficient);
    FrameInkChanged();
}

// Switches the frame to the ink or effect named by the string, keeping the old coefficient. A name
// that does not parse, an effect ink without an effect object, or a block that cannot be made
// leaves the ink as it was.
void SetFrameInk(std::uint8_t* record) {
    FrameRecord* frame = CurrentFrame();
    if (!frame) return;
    std::uint32_t code = 0;
    CEffectEx* effect = nullptr;
    if (!ParseInkEffect(CurrentApplication(), GetStringParameter(ParameterAt(record, 0)), code, effect))
        return;
    std::uint8_t* block = (code != InkEffectObject || effect) ? FrameInkBlock(*frame) : nullptr;
    if (!block) {
        DeleteEffect(effect);
        return;
    }
    // Read before the old effect is released, because FrameCoefficient may ask that effect.
    const std::uint32_t k = FrameCoefficient(*frame);
    ApplicationWindows().ReleaseFrameEffect(*frame);
    std::uint32_t ink = (GetU32(block + FrameInkAt) & ~(InkCodeBits | InkRgbaCoefficient)) | code;
    std::uint32_t word = 0;
    if (code == InkSemiTransparent) {
        const std::uint32_t alpha = k >> 24;
        // The coefficient's alpha becomes a blend word: alpha 255 gives 0 and alpha 128 gives 63.
        // Alpha 0 gives InvisibleRatio.
        word = alpha == 0 ? InvisibleRatio : (255 - alpha) / 2;
    } else if (code == InkEffectObject) {
        effect->SetRgbaCoefficient(k);
        // The frame takes the effect. std::exchange leaves the local pointer null, so the
        // DeleteEffect below leaves the frame's effect alone.
        frame->effectObject = std::exchange(effect, nullptr);
        word = k;
    } else if (k != NoInkCoefficient) {
        ink |= InkRgbaCoefficient;
        word = k;
    }
    // Deletes the parsed effect when the frame did not take it.
    DeleteEffect(effect);
    PutU32(block + FrameInkAt, ink);
    PutU32(block + FrameCoefficientAt, word);
    FrameInkChanged();
}

// Alpha 0 (opaque) to 255 (unseen), or an RGB colour in the colour-value order: `bits` of the coefficient
// take `value`, the others stay.
void SetFrameCoefficientBits(std::uint32_t bits, std::uint32_t value) {
    FrameRecord* frame = CurrentFrame();
    if (!frame) return;
    const std::uint32_t ink = FrameWord(*frame, FrameInkAt);
    const std::uint32_t code = ink & InkCodeBits;
    // An effect ink changes only its effect's coefficient; with no effect object nothing changes.
    if (code == InkEffectObject) {
        if (CEffectEx* effect = ApplicationWindows().GetFrameEffect(*frame)) {
            effect->SetRgbaCoefficient((effect->GetRgbaCoefficient() & ~bits) | value);
            FrameInkChanged();
        }
        return;
    }
    // A blend becomes a plain copy with the blend's alpha over white.
    const std::uint32_t k = code == InkSemiTransparent || (ink & InkRgbaCoefficient)
                                ? FrameCoefficient(*frame)
                                : NoInkCoefficient;
    if (std::uint8_t* block = FrameInkBlock(*frame))
        StoreFrameCoefficient(block, code == InkSemiTransparent ? 0 : code, (k & ~bits) | value);
}

void SetFrameAlpha(std::uint8_t* record) {
    // The parameter is transparency and the coefficient's top byte is opacity, so 0 becomes 255 <<
    // 24 and 255 becomes 0.
    const auto a = static_cast<std::uint32_t>(std::clamp(IntAt(record, 0), 0, 255));
    SetFrameCoefficientBits(AlphaBits, (255 - a) << 24);
}

void SetFrameRgb(std::uint8_t* record) {
    // SwapRedAndBlue turns the colour-value order into the coefficient's order.
    SetFrameCoefficientBits(ColourBits, SwapRedAndBlue(static_cast<std::uint32_t>(IntAt(record, 0))));
}

void SetFrameEffectParameter(std::uint8_t* record) {
    FrameRecord* frame = CurrentFrame();
    // A redraw is asked for only when the parameter was set.
    if (frame && SetEffectParameterByName(ApplicationWindows().GetFrameEffect(*frame),
                                          GetStringParameter(ParameterAt(record, 0)),
                                          GetValueParameter(ParameterAt(record, 1))))
        FrameInkChanged();
}

void SetFrameEffectImage(std::uint8_t* record) {
    FrameRecord* frame = CurrentFrame();
    if (frame && SetEffectImageByName(ApplicationWindows().GetFrameEffect(*frame),
                                      GetStringParameter(ParameterAt(record, 0)),
                                      GetStringParameter(ParameterAt(record, 1))))
        FrameInkChanged();
}

// The file and stamp of a position save or load, kept in the run state for the frame tick. A name too long
// for a path leaves none, and the tick then asks for the file.
void KeepPositionRequest(std::uint8_t* record) {
    FrameRunState* run = Run();
    if (!run) return;
    const WCHAR* given = GetStringParameter(ParameterAt(record, 0));
    const std::u16string_view name = given ? given : u"";
    // A name of MAX_PATH units or more is stored as an empty string: 300 units leave nothing.
    const std::size_t units = name.size() < MAX_PATH ? name.size() : 0;
    std::copy_n(name.begin(), units, run->positionFile);
    run->positionFile[units] = 0;
    run->positionStamp = IntAt(record, 1);
}

void SavePosition(std::uint8_t* record) {
    KeepPositionRequest(record);
    // A save is requested through saveRequest and the frame goes on; a load goes through an exit
    // code.
    if (FrameRunState* run = Run()) run->saveRequest = SaveRequestPosition;
}

void LoadPosition(std::uint8_t* record) {
    KeepPositionRequest(record);
    SetExit(ExitLoadPosition);
}

void LoadPositionInItsFrame(std::uint8_t* record) {
    KeepPositionRequest(record);
    SetExit(ExitLoadPositionJump);
}

// Only when the frame has no recorder; the run's random seed becomes the recording's.
void PlayBackRecording(std::uint8_t* record) {
    RunningApplication().StartInputPlayback(GetStringParameter(ParameterAt(record, 0)));
}

// Fills two action slots that do nothing.
void NoOperation(std::uint8_t*) {}

// --- conditions ---

int StartOfFrame(std::uint8_t*) {
    FrameRunState* run = Run();
    // True while the loop count is below 3.
    return run && run->loopCount < 3 ? 1 : 0;
}
int Always(std::uint8_t*) {
    return 1;
}
int Never(std::uint8_t*) {
    return 0;
}

// (x, y) of the two expressions, relative to the display.
POINT DisplayPoint(std::uint8_t* record) {
    FrameRunState* run = Run();
    const std::int32_t x = IntAt(record, 0), y = IntAt(record, 1);
    // Without a run state the point is left in frame coordinates.
    return run ? POINT{x - run->scrollX, y - run->scrollY} : POINT{x, y};
}

// Obstacles of every layer: the play area's mask, then the backdrops of the other layers (or, for a frame
// that tests its layers' backdrops, theirs).
bool ObstacleAt(POINT p) {
    // Layer -1 tests every layer.
    return TestPointAgainstBackground(p.x, p.y, -1, ObstaclesOnly) != 0;
}

bool LayerRectAt(POINT p) {
    return HitTestLayerRects(-1, p.x, p.y) != nullptr;
}

int ObstacleAtPosition(std::uint8_t* record) {
    // Negatable applies the condition's negation to the result.
    return Negatable(record, ObstacleAt(DisplayPoint(record)));
}
int LayerRectAtPosition(std::uint8_t* record) {
    return Negatable(record, LayerRectAt(DisplayPoint(record)));
}

int VerticalBlankWaitIsOn(std::uint8_t* record) {
    const AppWindow* window = Services().mainLibraryWindow;
    return Negatable(record, window && (window->stateFlags & AppWindowWaitVBlank));
}

int ResumedRecently(std::uint8_t*) {
    EventRunState* s = State();
    // True only on the loop right after the one recorded as the resume loop.
    return s && s->run->loopCount == s->resumeLoop + 1 ? 1 : 0;
}
int PositionLoaded(std::uint8_t* record) {
    EventRunState* s = State();
    // True on the loop after a position load, and PositionSaved likewise after a save; with no
    // event state both give 0 even when negated.
    return s ? Negatable(record, s->run->loopCount == s->positionLoadLoop + 1) : 0;
}
int PositionSaved(std::uint8_t* record) {
    EventRunState* s = State();
    return s ? Negatable(record, s->run->loopCount == s->positionSaveLoop + 1) : 0;
}

// --- expressions ---

void FrameIndexExpression() {
    const ApplicationRecord* app = CurrentApplication();
    // Zero-based; FrameNumberExpression adds 1.
    SetTopInt(app ? app->currentFrameIndex : 0);
}
void FrameNumberExpression() {
    const ApplicationRecord* app = CurrentApplication();
    SetTopInt(app ? app->currentFrameIndex + 1 : 0);
}
// The meaning of the frame byte is the frame's own; the frame record keeps none yet.
void FrameByteExpression() {
    SetTopInt(0);
}

std::int32_t DisplayX() {
    EventRunState* s = State();
    if (!s) return 0;
    // A pending position counts first. Positions left of the frame, which the margins allow, read
    // as 0.
    return std::max(0, (s->scrollPending & ScrollPendingX) ? s->pendingScrollX : s->run->scrollX);
}
std::int32_t DisplayY() {
    EventRunState* s = State();
    if (!s) return 0;
    return std::max(0, (s->scrollPending & ScrollPendingY) ? s->pendingScrollY : s->run->scrollY);
}

void DisplayXExpression() {
    SetTopInt(DisplayX());
}
void DisplayYExpression() {
    SetTopInt(DisplayY());
}
void DisplayRightExpression() {
    FrameRunState* run = Run();
    const FrameRecord* frame = CurrentFrame();
    // The smaller of the frame width and the display's right edge, summed in 64 bits: frame 1000,
    // display x 500 and window 640 give 1000.
    SetTopInt(run && frame ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                 frame->width, std::int64_t{DisplayX()} + run->windowAreaWidth))
                           : 0);
}
void DisplayBottomExpression() {
    FrameRunState* run = Run();
    const FrameRecord* frame = CurrentFrame();
    SetTopInt(run && frame ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                 frame->height, std::int64_t{DisplayY()} + run->windowAreaHeight))
                           : 0);
}
void FrameWidthExpression() {
    const FrameRecord* frame = CurrentFrame();
    SetTopInt(frame ? frame->width : 0);
}
void FrameHeightExpression() {
    const FrameRecord* frame = CurrentFrame();
    SetTopInt(frame ? frame->height : 0);
}

// Reads two arguments after the function's own token and leaves the current token on the closing token.
POINT TwoArguments() {
    StepToken();
    const std::int32_t x = EvaluateExpression()->ToInt();
    StepToken();
    const std::int32_t y = EvaluateExpression()->ToInt();
    FrameRunState* run = Run();
    // Turned into display coordinates, as DisplayPoint does for conditions.
    return run ? POINT{x - run->scrollX, y - run->scrollY} : POINT{x, y};
}

void CollisionAtExpression() {
    const POINT p = TwoArguments();
    // A layer rectangle gives 2 and is tested first; an obstacle gives 1; neither gives 0.
    SetTopInt(LayerRectAt(p) ? 2 : ObstacleAt(p) ? 1 : 0);
}

void FramesPerSecondExpression() {
    FrameRunState* run = Run();
    std::int64_t sum = 0;
    if (run)
        for (std::int32_t t : run->loopTimes)
            sum += t;
    // Before any loop is timed the sum may be 0: no rate to tell.
    SetTopInt(sum > 0 ? static_cast<std::int32_t>(10000 / sum) : 0);
}

void VirtualWidthExpression() {
    FrameRunState* run = Run();
    SetTopInt(run ? run->virtualWidth : 0);
}
void VirtualHeightExpression() {
    FrameRunState* run = Run();
    SetTopInt(run ? run->virtualHeight : 0);
}
void BackgroundColourExpression() {
    const FrameRecord* frame = CurrentFrame();
    SetTopInt(frame ? static_cast<std::int32_t>(frame->background) : 0);
}
void DisplayKindExpression() {
    const WORD flags = Services().displayFlags;
    // Gives 1, 4 or 8 from two bits of the display flags.
    SetTopInt(!(flags & 0x10) ? 1 : (flags & 0x80) ? 4 : 8);
}
// The display driver's pixel-shader version from its information block, as major * 100 + minor (104 for
// version 1.4); 0 without a driver.
void DriverVersionExpression() {
    cSurface* work =
        Services().frameLibraryWindow ? GetWindowSurface(Services().frameLibraryWindow, 0) : nullptr;
    display_driver::DriverInfo info{};
    // The size field is set before the call so the driver fills the block.
    info.size = display_driver::DriverInfoSize;
    if (!(Services().displayFlags & DisplayDriverFlag) || !work || !work->GetDriverInfo(&info)) {
        SetTopInt(0);
        return;
    }
    const std::uint32_t v = info.pixelShaderVersion;
    // Version 0x0300 gives 3 * 100 + 0 = 300.
    SetTopInt(static_cast<std::int32_t>(((v >> 8) & 0xFF) * 100 + (v & 0xFF)));
}

// The frame's transparency: 0 opaque to 255 unseen.
void FrameAlphaExpression() {
    FrameRecord* frame = CurrentFrame();
    // The coefficient's alpha is opacity, so it is inverted; no frame gives 0.
    SetTopInt(frame ? static_cast<std::int32_t>(255 - (FrameCoefficient(*frame) >> 24)) : 0);
}
// The frame's RGB coefficient in the colour-value order; white when it has none.
void FrameRgbExpression() {
    FrameRecord* frame = CurrentFrame();
    SetTopInt(static_cast<std::int32_t>(
        SwapRedAndBlue(frame ? FrameCoefficient(*frame) & ColourBits : ColourBits)));
}
// Reads the name argument after the function's own token and leaves the current token on the closing token.
void FrameEffectParameterExpression() {
    StepToken();
    // The name is copied into its own string before the frame's effect is looked up.
    const std::u16string name(EvaluateExpression()->Text());
    FrameRecord* frame = CurrentFrame();
    PushEffectParameter(frame ? ApplicationWindows().GetFrameEffect(*frame) : nullptr, name);
}

} // namespace

// Moves the pending position of each marked axis into the frame's scroll and clears all pending
// bits. Nothing happens without a pending axis or a frame.
void ApplyPendingScroll() {
    EventRunState* s = State();
    if (!s || !s->scrollPending || !s->run->frame) return;
    FrameRecord& frame = *s->run->frame;
    if (s->scrollPending & ScrollPendingX) frame.scrollX = s->pendingScrollX;
    if (s->scrollPending & ScrollPendingY) frame.scrollY = s->pendingScrollY;
    s->scrollPending = 0;
    // The display moves the frame there and redraws what the move uncovers.
    s->run->redrawRequest |= RedrawRequestScrolled;
}

// An entry point to SetFrameSize for code outside this file, with the same checks and rebuilds.
void SetRunningFrameSize(std::int32_t width, std::int32_t height) {
    SetFrameSize(width, height);
}

void InstallStoryboardRoutines() {
    // Conditions take numbers -1, -2, … in array order: StartOfFrame is -1, both Never entries are
    // -3 and -4, and PositionSaved is -10.
    static constexpr std::array<ConditionRoutine, 10> Conditions{StartOfFrame,
                                                                 Always,
                                                                 Never,
                                                                 Never,
                                                                 ObstacleAtPosition,
                                                                 LayerRectAtPosition,
                                                                 VerticalBlankWaitIsOn,
                                                                 ResumedRecently,
                                                                 PositionLoaded,
                                                                 PositionSaved};
    for (std::size_t i = 0; i < Conditions.size(); ++i)
        SetConditionRoutine(TypeStoryboard, static_cast<std::int32_t>(-1 - static_cast<int>(i)),
                            Conditions[i], nullptr);
    // Raised by the frame tick and the shell.
    SetConditionRoutine(TypeStoryboard, ConditionEndOfApplication, Never, OnObject<Always>);
    SetConditionRoutine(TypeStoryboard, ConditionResumed, ResumedRecently, OnObject<Always>);

    // Actions take numbers 0 to 27 in array order. The file's later actions have numbers of their
    // own, set after the loop.
    static constexpr std::array<ActionRoutine, 28> Actions{NextFrame,
                                                           PreviousFrame,
                                                           JumpToFrame,
                                                           PauseApplicationAction,
                                                           EndApplicationAction,
                                                           RestartApplication,
                                                           RestartFrame,
                                                           CentreDisplayAt,
                                                           CentreDisplayX,
                                                           CentreDisplayY,
                                                           NoOperation,
                                                           NoOperation,
                                                           FillPlayArea,
                                                           FillZone,
                                                           FullScreen,
                                                           Windowed,
                                                           SetFrameRate,
                                                           PauseUntilKey,
                                                           PauseUntilAnyKey,
                                                           VerticalBlankWaitOn,
                                                           VerticalBlankWaitOff,
                                                           SetVirtualWidth,
                                                           SetVirtualHeight,
                                                           SetBackgroundColour,
                                                           DeleteBackdropAt,
                                                           DeleteBackdropsOfLayer,
                                                           SetFrameWidth,
                                                           SetFrameHeight};
    for (std::size_t i = 0; i < Actions.size(); ++i)
        if (Actions[i]) SetActionRoutine(TypeStoryboard, static_cast<std::int32_t>(i), Actions[i]);
    SetActionRoutine(TypeStoryboard, ActionSavePosition, SavePosition);
    SetActionRoutine(TypeStoryboard, ActionLoadPosition, LoadPosition);
    SetActionRoutine(TypeStoryboard, 30, LoadPositionInItsFrame);
    SetActionRoutine(TypeStoryboard, ActionPlayBackRecording, PlayBackRecording);
    SetActionRoutine(TypeStoryboard, 32, SetFrameInk);
    SetActionRoutine(TypeStoryboard, 33, SetFrameEffectParameter);
    SetActionRoutine(TypeStoryboard, 34, SetFrameEffectImage);
    SetActionRoutine(TypeStoryboard, 35, SetFrameAlpha);
    SetActionRoutine(TypeStoryboard, 36, SetFrameRgb);

    // Expressions take numbers 0 to 18 in array order, so FrameByteExpression is 1 and
    // FrameEffectParameterExpression is 18.
    static constexpr std::array<ExpressionRoutine, 19> Expressions{
        FrameIndexExpression,          FrameByteExpression,        DisplayXExpression,
        DisplayRightExpression,        DisplayYExpression,         DisplayBottomExpression,
        FrameWidthExpression,          FrameHeightExpression,      FrameNumberExpression,
        CollisionAtExpression,         FramesPerSecondExpression,  VirtualWidthExpression,
        VirtualHeightExpression,       BackgroundColourExpression, DisplayKindExpression,
        DriverVersionExpression,       FrameAlphaExpression,       FrameRgbExpression,
        FrameEffectParameterExpression};
    for (std::size_t i = 0; i < Expressions.size(); ++i)
        SetExpressionRoutine(TypeStoryboard, static_cast<std::int32_t>(i), Expressions[i]);
}

} // namespace vtrrt
