/*
 * Redraws a frame's backdrops and keeps the collision mask in step with them. RedrawFrame clears
 * the window and the mask, then walks each layer: placed backdrops go through WalkLayer and added
 * ones through RedrawLayerAddedBackdrops. For each backdrop it takes the window box from the layer
 * shift, culls it and splits it into up to four wrapped copies; each copy is written into the mask
 * and then drawn onto the work surface or kept as a sprite. LayerWalk carries one layer's state,
 * including a shared maskClean flag that WriteMask clears after the first solid write. Quick
 * backdrop shapes are decoded by ReadQuickBackdropShape and painted by DrawBackgroundObject, with
 * kept-shape and render-texture paths for display-driver surfaces. ScrollFrameSurfaces moves the
 * surfaces and mask for small scrolls and redraws only the uncovered strips, otherwise the whole
 * frame.
 */
#include "objects/backgrounds.h"
#include "core/hosts.h"

#include "core/application_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "events/extension_host.h"
#include "objects/backdrop_layers.h"
#include "objects/display_list.h"
#include "objects/layer_rects.h"
#include "objects/object_sprites.h"
#include "objects/run_objects.h"
#include "startup/banks.h"
#include "startup/display_mode.h"
#include "startup/event_program.h"
#include "startup/frame_object_infos.h"
#include "startup/ink_effects.h"
#include "startup/object_infos.h"

#include "vtrs2/app_window.h"
#include "vtrs2/banks.h"
#include "vtrs2/collision_mask.h"
#include "vtrs2/fills.h"
#include "vtrs2/image_surface.h"
#include "vtrs2/memory.h"
#include "vtrs2/sprite_drawing.h"
#include "vtrs2/sprites.h"
#include "vtrs2/surface.h"
#include "vtrs2/surface_prototypes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

// The ellipse backdrops a run keeps painted for a display driver (DrawKeptShape).
struct KeptShapes {
    // One painted ellipse, keyed by its decoded shape, size and surface depth; FindKeptShape
    // reuses an entry only when all four match.
    struct Shape {
        QuickBackdropShape shape;
        int width = 0, height = 0, depth = 0;
        cSurface surface;
    };
    // Owned here, so deleting the KeptShapes in FreeKeptShapes releases every kept surface with
    // it.
    std::vector<std::unique_ptr<Shape>> shapes;
};

namespace {

// How far beyond the window's right and bottom edges backdrops are still walked, so that the collision
// mask's margins hold them.
constexpr int CullMarginX = 96;
constexpr int CullMarginY = 16;
// Rows from the top of a box-filled platform that are marked in PlatformPlane, capped by the box
// height: a box 4 tall marks 4 rows, one 20 tall marks 6.
constexpr int PlatformRows = 6;
constexpr std::uint32_t BackdropSpriteFlagsAlt = 0x480008;

// True when the display flags hold DisplayDriverFlag; layer 0 backdrops are then kept as sprites
// too, instead of being drawn onto the work surface.
bool DriverMode() {
    return (Services().displayFlags & DisplayDriverFlag) != 0;
}

// Little-endian 16-bit read that returns 0 rather than reading past size, so a short definition
// yields zero fields; bytes 0x34, 0x12 give 0x1234.
std::uint16_t U16(const std::uint8_t* d, std::size_t size, std::size_t at) {
    return at + 2 <= size ? static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)) : 0;
}

// Little-endian 32-bit read built from two U16 reads; 0 when fewer than four bytes remain.
std::uint32_t U32(const std::uint8_t* d, std::size_t size, std::size_t at) {
    return at + 4 <= size ? static_cast<std::uint32_t>(U16(d, size, at) | (U16(d, size, at + 2) << 16)) : 0;
}

// The flags of a backdrop's sprites on a layer, by its obstacle type. They keep what lies under them, so that
// they can be erased when the frame scrolls.
DWORD SpriteFlagsFor(const FrameLayer& layer, std::uint16_t obstacle) {
    DWORD flags = (layer.settings.flags & LayerAltSpriteFlags) ? BackdropSpriteFlagsAlt : BackdropSpriteFlags;
    // Solid and platform backdrops add their own bits on top of the layer's base flags; every
    // other obstacle type keeps the base only.
    if (obstacle == ObstacleSolid) flags |= SolidSpriteFlags;
    if (obstacle == ObstaclePlatform) flags |= PlatformSpriteFlags;
    return flags;
}

// Frees or deletes the sprite in the frame's sprite window depending on free, then nulls the
// caller's slot so a later drop or show finds it empty; a null slot does nothing.
void DropSprite(Sprite*& sprite, bool free) {
    if (!sprite) return;
    if (free)
        FreeSprite(FrameSpriteWindow(), sprite);
    else
        DeleteSprite(FrameSpriteWindow(), sprite);
    sprite = nullptr;
}

// The instance's first four runtime words serve as sprite pointers for its wrapped copies 0 to 3;
// returning a reference lets callers set or null them in place.
Sprite*& SlotOf(FrameItemInstance& instance, int copy) {
    return reinterpret_cast<Sprite*&>(instance.runtime[copy]);
}

// Empties all four slots, whether or not the copies exist on this walk.
void DropInstanceSprites(FrameItemInstance& instance, bool free) {
    for (int copy = 0; copy < 4; ++copy)
        DropSprite(SlotOf(instance, copy), free);
}

// Everything a walk of one layer keeps.
struct LayerWalk {
    // The frame record the walked backdrops are read from.
    FrameRecord& frame;
    FrameLayer& layer;
    // Layer number; layer 0 is drawn straight onto the work surface unless asSprites, higher
    // layers always go through sprites.
    int index;
    // RedrawFrame's flags for this pass, read here for RedrawFreeSprites.
    std::uint32_t flags;
    // Layer offset subtracted from frame positions to get window coordinates.
    POINT shift;
    int windowRight, windowBottom; // window width - 1 and height - 1
    // Only the collision mask is written; nothing is drawn and no sprite is made or moved.
    bool maskOnly;
    // True only for layer 0 when the mask is being rebuilt in this pass.
    bool writeMask;
    // Shared with the caller: true while the mask was just cleared, so non-solid obstacles need
    // not clear under themselves; WriteMask sets it false after the first solid write.
    bool& maskClean;
    // Driver mode, in which layer 0 also goes through sprites.
    bool asSprites;
    // From LayerWraps; combined with LayerWrapsX and LayerWrapsY it decides which copies CopiesOf
    // makes.
    bool wraps;
};

// Never culls with per-layer collisions or a wrapping layer. Otherwise a box is dropped only past
// the right or bottom margin: windowRight 639 culls a box whose left is 735 or more. Boxes off the
// left or top are kept, and WriteMask judges them.
bool Culled(const LayerWalk& w, const RECT& box) {
    if ((w.frame.flags & FrameCollisionsPerLayer) || w.wraps) return false;
    // The mask's bottom margin holds a backdrop whose top lies on its last row.
    return box.left >= w.windowRight + CullMarginX || box.top > w.windowBottom + CullMarginY;
}

// The copy is kept when it overlaps columns 0 to windowRight and rows 0 to windowBottom, compared
// inclusively on every edge.
bool OutsideWindow(const LayerWalk& w, const RECT& box) {
    return box.left > w.windowRight || box.top > w.windowBottom || box.right < 0 || box.bottom < 0;
}

// Writes one backdrop (or copy) into the play-area mask: obstacles set both planes, anything else clears
// what lies under it once the mask holds something, and platforms then set their top rows.
void WriteMask(LayerWalk& w, const RECT& windowBox, std::uint16_t obstacle, bool fine, std::uint32_t image) {
    // Nothing to write when this walk does not rebuild the mask or the backdrop is no obstacle.
    if (!w.writeMask || obstacle == ObstacleNotSolid) return;
    RECT box = windowBox;
    // Per-layer masks cover the whole frame, so the box goes back to frame coordinates by adding
    // the shift and is never clipped. The window-relative mask instead skips boxes more than the
    // cull margins off the left or top.
    if (w.frame.flags & FrameCollisionsPerLayer) {
        OffsetRect(&box, w.shift.x, w.shift.y);
    } else if (box.right < -CullMarginX || box.bottom < -CullMarginY) {
        return;
    }
    SpriteWindow* window = FrameSpriteWindow();
    // Fine collisions use the image's own pixels; otherwise the box is filled, its right and
    // bottom made inclusive by subtracting one.
    const bool useImage = fine && image;
    // A solid backdrop returns right after its write, so it never gets platform rows.
    if (obstacle == ObstacleSolid) {
        if (useImage)
            AddImageToCollisionMask(window, image, box.left, box.top, 3);
        else
            FillCollisionMaskBox(window, box.left, box.top, box.right - 1, box.bottom - 1, 3);
        w.maskClean = false;
        return;
    }
    // Other obstacles, platforms and ladders among them, clear to 0 whatever earlier backdrops set
    // under them, so later backdrops override earlier ones; this is skipped while the mask is
    // still clean.
    if (!w.maskClean) {
        if (useImage)
            AddImageToCollisionMask(window, image, box.left, box.top, 0);
        else
            FillCollisionMaskBox(window, box.left, box.top, box.right - 1, box.bottom - 1, 0);
    }
    // A platform then marks only its top rows in PlatformPlane when box-filled: a 40-tall box at
    // top 100 fills rows 100 to 105.
    if (obstacle == ObstaclePlatform) {
        if (useImage)
            AddPlatformImageToCollisionMask(window, image, box.left, box.top);
        else
            FillCollisionMaskBox(window, box.left, box.top, box.right - 1,
                                 std::min<LONG>(box.top + PlatformRows, box.bottom) - 1, PlatformPlane);
    }
}

// The object info's ink word, or 0 without an info.
std::uint32_t InkOf(const ObjectInfo* info) {
    return info ? info->inkEffect : 0;
}

// Ink 13 draws with the object info's effect object, whose coefficient the stored parameter is.
LPARAM InkParameterOf(ObjectInfo* info) {
    if (!info) return 0;
    if ((info->inkEffect & InkCodeMask) == InkEffectObject)
        return reinterpret_cast<LPARAM>(ObjectInfoEffect(*info));
    // Any other ink passes the stored parameter as it is.
    return static_cast<LPARAM>(info->inkParameter);
}

// An ellipse through the library's fills, as a surface without a device context draws one: each pass painted
// in software through temporaries of the shape's size and put on transparently with the ink.
void DrawEllipseThroughFills(cSurface* surface, const QuickBackdropShape& shape, int x, int y, int width,
                             int height, int ink, LPARAM effect, int blitFlags) {
    const int border = shape.borderWidth;
    CFillFlat outline(shape.borderColour);
    // Without a fill only the outline is drawn, at least one pixel thick even when the border
    // width is 0.
    if (shape.fillType == FillNone) {
        surface->EllipseOutlineEx(x, y, x + width, y + height, std::max(1, border), &outline, blitFlags, 0,
                                  ink, effect);
        return;
    }
    CFillFlat solid(shape.colour1);
    CFillDir gradient(shape.colour1, shape.colour2, shape.vertical ? 1 : 0);
    // Any fill type other than FillGradient uses the flat colour1 fill; the gradient runs
    // vertically when shape.vertical is non-zero.
    CFillData* inside = shape.fillType == FillGradient ? static_cast<CFillData*>(&gradient) : &solid;
    // With a border, fill and outline go in one call; without one, only the filled ellipse.
    if (border)
        surface->EllipseEx(x, y, x + width, y + height, inside, border, &outline, blitFlags, 0, ink, effect,
                           1);
    else
        surface->EllipseFilled(x, y, x + width, y + height, inside, blitFlags, 0, ink, effect);
}

// What a run keeps at most, so that a frame of many or large shapes keeps its memory bounded.
constexpr std::size_t MostKeptShapes = 64;
// Largest kept area, 4,194,304 pixels (2048 by 2048); DrawKeptShape refuses bigger shapes before
// FindKeptShape is asked.
constexpr std::int64_t MostKeptPixels = std::int64_t{1} << 22;

// The run's painted copy of a shape of this size, painted now when it has none.
KeptShapes::Shape* FindKeptShape(FrameRunState& run, const QuickBackdropShape& shape, int width, int height,
                                 int depth) {
    // The cache is made on first use and lives until FreeKeptShapes; an allocation failure returns
    // nullptr, and the caller then draws the usual way.
    if (!run.keptShapes) run.keptShapes = new (std::nothrow) KeptShapes;
    if (!run.keptShapes) return nullptr;
    auto& shapes = run.keptShapes->shapes;
    // Linear search; a hit needs equal shape data, size and depth, so a colour change paints a new
    // entry rather than repainting an old one.
    for (const auto& kept : shapes)
        if (kept->shape == shape && kept->width == width && kept->height == height && kept->depth == depth)
            return kept.get();
    // Once the cache is full, new shapes are not kept and no old entry is evicted.
    if (shapes.size() >= MostKeptShapes) return nullptr;
    auto made = std::unique_ptr<KeptShapes::Shape>(new (std::nothrow)
                                                       KeptShapes::Shape{shape, width, height, depth, {}});
    cSurface* prototype = nullptr;
    // A DIB prototype of the target's depth gives a software surface; on any failure the
    // unique_ptr drops the half-made entry.
    if (!made || !GetSurfacePrototype(&prototype, depth, PublicTypeDib, DriverKindNone) || !prototype ||
        !made->surface.Create(width, height, prototype))
        return nullptr;
    // Its transparent colour (black) where the shape is not, as the library's own temporaries.
    made->surface.FillValue(0);
    // Painted at 0,0 with no ink, effect or flags; this draw's ink and flags are applied later, by
    // the Blit in DrawKeptShape.
    DrawEllipseThroughFills(&made->surface, shape, 0, 0, width, height, 0, 0, 0);
    made->surface.GetImplementation()->TrackChanges();
    // Stored before the pointer is returned, so the entry outlives this call.
    shapes.push_back(std::move(made));
    return shapes.back().get();
}

// A display driver's surface has no device context, so that an ellipse backdrop would be painted in software
// and sent to the device anew at every draw. Instead it is painted once into a surface of the run, which
// tells the driver it does not change, so that the device keeps its copy: sent once while the shape, its size
// and its colours stay the same. Its passes are kept in one surface, which puts them on as they were put on
// one after the other only when the ink copies: an ellipse with a border and another ink is drawn as before.
bool DrawKeptShape(cSurface* surface, const QuickBackdropShape& shape, int x, int y, int width, int height,
                   int ink, LPARAM effect, int blitFlags) {
    FrameRunState* run = CurrentRunState();
    // Returns false, so that the caller draws the usual way, for software surfaces, shapes other
    // than ellipses, motif fills, empty sizes and areas above MostKeptPixels.
    if (!run || surface->GetDriverKind() == DriverKindNone || shape.shape != ShapeEllipse ||
        shape.fillType == FillMotif || width <= 0 || height <= 0 ||
        static_cast<std::int64_t>(width) * height > MostKeptPixels)
        return false;
    // One pass means an outline only or a fill only. A fill with a border is two passes in one
    // surface, which only matches separate draws when neither pass blends, so it needs ink 0 and
    // no flags.
    const bool onePass = shape.fillType == FillNone || shape.borderWidth == 0;
    if (!onePass && (ink != 0 || blitFlags != 0)) return false;
    KeptShapes::Shape* kept = FindKeptShape(*run, shape, width, height, surface->GetDepth());
    if (!kept) return false;
    constexpr int BlitTransparent = 1;
    // Copied with transparency so the black left by FillValue(0) does not cover what lies beneath;
    // this draw's ink, effect and flags apply here.
    kept->surface.Blit(*surface, x, y, 0, 0, width, height, BlitTransparent, ink, effect, blitFlags);
    return true;
}

// Draws a placed quick backdrop at the window position.
void DrawPlacedShape(cSurface* surface, const PlacedBackdrop& b, int x, int y) {
    // The definition is decoded anew at every draw.
    const QuickBackdropShape shape = ReadQuickBackdropShape(b.definition, b.definitionSize);
    const std::uint32_t ink = InkOf(b.info);
    const LPARAM parameter = InkParameterOf(b.info);
    // InkAntialiased becomes blit flag 1, and only the low 16 bits of the ink word are passed on
    // as the ink.
    const int antialias = (ink & InkAntialiased) ? 1 : 0;
    if (DrawKeptShape(surface, shape, x, y, b.width, b.height, static_cast<int>(ink & 0xFFFF), parameter,
                      antialias))
        return;
    // DrawBackgroundObject leaves its transparency parameter unnamed, so the value passed here has
    // no effect.
    DrawBackgroundObject(surface, shape, x, y, b.width, b.height, (ink & InkTransparent) ? 1 : 0, ink,
                         parameter, antialias);
}

// The sprite of one copy of a placed backdrop, made or moved.
void ShowPlacedSprite(LayerWalk& w, const PlacedBackdrop& b, int copy, const RECT& box) {
    Sprite*& slot = SlotOf(*b.instance, copy);
    SpriteWindow* window = FrameSpriteWindow();
    const DWORD flags = SpriteFlagsFor(w.layer, b.obstacle);
    // Keeps a backdrop's four copies next to each other and backdrops in instance order: backdrop
    // 5, copy 2 gets BackdropZOrder + 22.
    const LONG z = BackdropZOrder + copy + 4 * b.index;
    // Type 1 backdrops are drawn from their image as plain image sprites; any other type becomes
    // an owner-drawn sprite that DrawBackdropSprite paints.
    if (b.type == 1) {
        if (!slot) {
            // The user data is the instance index, which DrawBackdropSprite reads back.
            slot = CreateSprite(window, box.left, box.top, b.image, w.index, z, 0, flags,
                                static_cast<LONG_PTR>(b.index));
            if (slot) SetSpriteEffect(window, slot, InkOf(b.info), InkParameterOf(b.info));
        } else {
            // An existing sprite is moved and given the image again; its effect stays as set at
            // creation.
            ModifySprite(window, slot, box.left, box.top, b.image);
        }
        return;
    }
    if (!slot) {
        slot = CreateSpriteEx(window, box.left, box.top, box.right, box.bottom, w.index, z, 0,
                              flags | SpriteOwnerDrawn, static_cast<LONG_PTR>(b.index), DrawBackdropSprite);
    } else {
        SetSpriteRect(window, slot, box.left, box.top, box.right, box.bottom);
    }
}

void WalkPlacedBackdrop(LayerWalk& w, PlacedBackdrop& b, cSurface* surface) {
    // Window box from the instance's frame position minus the layer shift, with the backdrop's
    // size.
    const RECT box{b.instance->x - w.shift.x, b.instance->y - w.shift.y, b.instance->x - w.shift.x + b.width,
                   b.instance->y - w.shift.y + b.height};
    // RedrawFreeSprites picks FreeSprite over DeleteSprite for every sprite dropped during this
    // walk.
    const bool free = (w.flags & RedrawFreeSprites) != 0;
    if (Culled(w, box)) {
        DropInstanceSprites(*b.instance, free);
        return;
    }
    // Wrapped copies are made only along the axes this layer wraps on; without wrapping only the
    // box itself is present.
    const WrappedCopies copies =
        CopiesOf(box, w.wraps && (w.layer.settings.flags & LayerWrapsX),
                 w.wraps && (w.layer.settings.flags & LayerWrapsY), WrapSizeOf(w.frame));
    // Pixel collisions apply only to type-1 image backdrops that are neither box-only nor ladders.
    const bool fine = !b.boxOnly && b.obstacle != ObstacleLadder && b.type == 1;
    for (int copy = 0; copy < 4; ++copy) {
        if (!copies.present[copy]) {
            DropSprite(SlotOf(*b.instance, copy), free);
            continue;
        }
        const RECT& r = copies.box[copy];
        // Each ladder copy is recorded as a layer rect; RedrawFrame emptied the rects before the
        // walk.
        if (b.obstacle == ObstacleLadder && !w.maskOnly)
            AddLayerRect(w.index, r.left, r.top, r.right, r.bottom);
        // The mask is written before the window test, so copies off screen but within the margins
        // still count as obstacles.
        WriteMask(w, r, b.obstacle, fine, b.image);
        if (w.maskOnly) continue;
        if (OutsideWindow(w, r)) {
            // Only layers above 0, or any layer in driver mode, hold sprites to drop; layer 0
            // drawn onto the surface has none.
            if (w.index > 0 || w.asSprites) DropSprite(SlotOf(*b.instance, copy), free);
            continue;
        }
        if (w.index > 0 || w.asSprites) {
            ShowPlacedSprite(w, b, copy, r);
        } else if (b.type == 1) {
            DrawImageToWindow(FrameSpriteWindow(), b.image, r.left, r.top, 0, InkOf(b.info),
                              InkParameterOf(b.info));
        } else {
            DrawPlacedShape(surface, b, r.left, r.top);
            AddUpdateRect(Services().frameLibraryWindow, &r);
        }
    }
}

void WalkLayer(LayerWalk& w, cSurface* surface) {
    // Every frame instance is tried in order; ReadPlacedBackdrop rejects those that are not
    // backdrops, and only those on this layer are walked.
    for (std::int32_t i = 0; i < w.frame.instanceCount; ++i) {
        PlacedBackdrop b{};
        if (!ReadPlacedBackdrop(w.frame, i, b) || b.instance->layer != w.index) continue;
        WalkPlacedBackdrop(w, b, surface);
    }
}

// Empties the sprite slots of every backdrop of a layer, placed or added.
void DropLayerSprites(FrameRecord& frame, int index, bool free) {
    for (std::int32_t i = 0; i < frame.instanceCount; ++i) {
        FrameItemInstance& instance = frame.instances[i];
        // Only instances of object type 0 or 1 are treated as holding sprites in their runtime
        // words.
        if (instance.objectType < 2 && instance.layer == index) DropInstanceSprites(instance, free);
    }
    FrameLayer& layer = frame.layers[index];
    LayerBackdrop* records = LayerBackdropsOf(layer);
    // Added backdrops keep their own four sprite slots; records is null when the layer has none.
    for (std::int32_t i = 0; records && i < layer.runtimeBackdropCount; ++i)
        for (Sprite*& s : records[i].sprites)
            DropSprite(s, free);
}

// What the work surface shows of layer 0 becomes the background the sprite pass erases to.
void KeepBackgroundCopy(AppWindow* window) {
    // Surface 0 is the work surface and 1 the background copy; without a usable copy nothing is
    // kept.
    cSurface* work = GetWindowSurface(window, 0);
    cSurface* copy = GetWindowSurface(window, 1);
    if (!work || !copy || !copy->HasImplementation()) return;
    int x = 0, y = 0, width = 0, height = 0;
    // Only the current clip rect is copied, so a strip redraw refreshes just the strip it drew.
    work->GetClipRect(x, y, width, height);
    work->Blit(*copy, x, y, x, y, width, height, 0);
}

// Tiles the image over the box within the surface's clip rect. The first column starts at the last
// tile edge at or before the clip edge: x 10, clip left 35 and tile width 16 start at 26. The last
// tiles are cut short at the box's right and bottom.
void FillTiled(cSurface* surface, cSurface& tile, int x, int y, int width, int height) {
    int cx = 0, cy = 0, cw = 0, ch = 0;
    surface->GetClipRect(cx, cy, cw, ch);
    const int tw = tile.GetWidth(), th = tile.GetHeight();
    // An empty tile would divide by zero in the start positions below, so it draws nothing.
    if (tw <= 0 || th <= 0) return;
    const int left = std::max(x, cx), top = std::max(y, cy);
    const int right = std::min(x + width, cx + cw), bottom = std::min(y + height, cy + ch);
    for (int ty = top - ((top - y) % th); ty < bottom; ty += th)
        for (int tx = left - ((left - x) % tw); tx < right; tx += tw)
            tile.Blit(*surface, tx, ty, 0, 0, std::min(tw, x + width - tx), std::min(th, y + height - ty), 0);
}

// The rectangle's parts as fills: the inside as a gradient (of one colour for a solid fill), then the border
// as strips.
void FillRectangleParts(cSurface& target, const QuickBackdropShape& shape, int x, int y, int width,
                        int height) {
    // The border is capped at half the smaller side so the inside never has a negative size: a 10
    // by 6 rectangle with border 5 uses 3.
    const int b = std::min<int>(shape.borderWidth, std::min(width, height) / 2);
    const COLORREF first = shape.colour1;
    const COLORREF second = shape.fillType == FillGradient ? shape.colour2 : shape.colour1;
    // Corners top-left, top-right, bottom-right, bottom-left.
    const COLORREF corners[4] = {first, shape.vertical ? first : second, second,
                                 shape.vertical ? second : first};
    // One colour, from a solid fill or a gradient with equal ends, needs only a plain fill.
    if (first == second)
        target.FillRect(x + b, y + b, width - 2 * b, height - 2 * b, first);
    else
        target.FillRectGradient(x + b, y + b, width - 2 * b, height - 2 * b, corners, 0);
    if (b <= 0) return;
    // The top and bottom strips span the full width and the side strips only the height between
    // them, so no border pixel is filled twice.
    target.FillRect(x, y, width, b, shape.borderColour);
    target.FillRect(x, y + height - b, width, b, shape.borderColour);
    target.FillRect(x, y + b, b, height - 2 * b, shape.borderColour);
    target.FillRect(x + width - b, y + b, b, height - 2 * b, shape.borderColour);
}

// Display-driver surfaces draw a filled rectangle with fills: straight onto the surface without an ink, else
// into a render texture of its size that is then put on with the ink.
bool DrawRectangleThroughDriver(cSurface* surface, const QuickBackdropShape& shape, int x, int y, int width,
                                int height, int ink, LPARAM effect, int blitFlags, bool plain) {
    const int kind = surface->GetDriverKind();
    if (kind == DriverKindNone) return false;
    // Without ink or antialias the parts are filled straight onto the driver surface.
    if (plain) {
        FillRectangleParts(*surface, shape, x, y, width, height);
        return true;
    }
    cSurface* prototype = nullptr;
    // Otherwise a render texture of the driver's kind and the surface's depth is the temporary,
    // destroyed when this function returns.
    if (!GetSurfacePrototype(&prototype, surface->GetDepth(), PublicTypeRenderTexture, kind) || !prototype)
        return false;
    cSurface temporary;
    if (!temporary.Create(width, height, prototype)) return false;
    FillRectangleParts(temporary, shape, 0, 0, width, height);
    // Put on with mode 1, the same value DrawKeptShape names BlitTransparent.
    return temporary.BlitWhole(*surface, x, y, 1, ink, effect, blitFlags) != 0;
}

} // namespace

// Decodes the shape record field by field at fixed offsets; a null definition gives a default
// shape, and any field lying past size reads as 0.
QuickBackdropShape ReadQuickBackdropShape(const std::uint8_t* d, std::size_t size) {
    QuickBackdropShape s{};
    if (!d) return s;
    s.borderWidth = U16(d, size, ShapeBorderWidthAt);
    s.borderColour = U32(d, size, ShapeBorderColourAt);
    s.shape = U16(d, size, ShapeKindAt);
    s.fillType = U16(d, size, BackdropFillType);
    s.lineFlags = U16(d, size, ShapeLineFlagsAt);
    s.colour1 = U32(d, size, ShapeColour1At);
    s.colour2 = U32(d, size, ShapeColour2At);
    // Stored as a 32-bit word; the drawing code only tests it for zero.
    s.vertical = U32(d, size, ShapeVerticalAt);
    s.image = U16(d, size, BackdropFillImage);
    return s;
}

// Picks a path by shape and fill: lines and unfilled outlines first, then filled rectangles
// through the driver, motif fills, and finally flat or gradient fills. Plain, meaning ink 0 and no
// antialias, allows the simpler colour calls.
void DrawBackgroundObject(cSurface* surface, const QuickBackdropShape& shape, int x, int y, int width,
                          int height, int, std::uint32_t ink, LPARAM effect, int antialias) {
    // The shapes put what they paint on transparently whatever the blit mode.
    if (!surface || width <= 0 || height <= 0) return;
    // The low 16 bits of the ink word are the blit ink.
    const int blitInk = static_cast<int>(ink & 0xFFFF);
    const int blitFlags = antialias ? 1 : 0;
    const bool plain = blitInk == 0 && !antialias;
    const int border = shape.borderWidth;
    CFillFlat outline(shape.borderColour);
    if (shape.shape == ShapeLine || shape.fillType == FillNone) {
        const int thickness = std::max(1, border);
        if (shape.shape == ShapeLine) {
            // lineFlags bit 0 mirrors the line left to right and bit 1 top to bottom; with both
            // clear, x 10 and width 20 run from x 10 to x 29.
            const int x1 = (shape.lineFlags & 1) ? x + width - 1 : x,
                      x2 = (shape.lineFlags & 1) ? x : x + width - 1;
            const int y1 = (shape.lineFlags & 2) ? y + height - 1 : y,
                      y2 = (shape.lineFlags & 2) ? y : y + height - 1;
            if (plain)
                surface->DrawLine(x1, y1, x2, y2, thickness, shape.borderColour);
            else
                surface->DrawLineEx(x1, y1, x2, y2, thickness, &outline, blitFlags, 0, blitInk, effect);
        } else if (shape.shape == ShapeRectangle) {
            if (plain)
                surface->RectangleOutline(x, y, x + width, y + height, thickness, shape.borderColour);
            else
                surface->RectangleOutlineEx(x, y, x + width, y + height, thickness, &outline, blitFlags, 0,
                                            blitInk, effect);
        } else if (shape.shape == ShapeEllipse) {
            // When EllipseOutline returns false, the fills path draws the outline instead.
            if (plain && surface->EllipseOutline(x, y, x + width, y + height, thickness, shape.borderColour))
                return;
            DrawEllipseThroughFills(surface, shape, x, y, width, height, blitInk, effect, blitFlags);
        }
        return;
    }
    // Filled rectangles try the driver path first and fall through when the surface has no driver
    // or the render texture fails; motif fills are left to the tile code.
    if (shape.shape == ShapeRectangle && shape.fillType != FillMotif &&
        DrawRectangleThroughDriver(surface, shape, x, y, width, height, blitInk, effect, blitFlags, plain))
        return;
    if (shape.fillType == FillMotif) {
        cSurface tile;
        // The motif image is copied into a temporary surface; if that fails nothing is drawn.
        if (!CopyImageToSurface(Services().libraryContext, shape.image, &tile, CopyImagePlain)) return;
        // A borderless rectangle is tiled by plain blits; bordered rectangles and ellipses use a
        // mosaic fill of the tile.
        if (shape.shape == ShapeRectangle && border == 0) {
            FillTiled(surface, tile, x, y, width, height);
            return;
        }
        CFillMosaic motif(&tile);
        if (shape.shape == ShapeRectangle)
            surface->RectangleEx(x, y, x + width, y + height, &motif, border, &outline, blitFlags, 0, blitInk,
                                 effect, 1);
        else
            surface->EllipseEx(x, y, x + width, y + height, &motif, border, &outline, blitFlags, 0, blitInk,
                               effect, 1);
        return;
    }
    CFillFlat solid(shape.colour1);
    CFillDir gradient(shape.colour1, shape.colour2, shape.vertical ? 1 : 0);
    CFillData* inside = shape.fillType == FillGradient ? static_cast<CFillData*>(&gradient) : &solid;
    if (shape.shape == ShapeRectangle) {
        if (border)
            surface->RectangleEx(x, y, x + width, y + height, inside, border, &outline, blitFlags, 0, blitInk,
                                 effect, 1);
        else
            surface->RectangleFilled(x, y, x + width, y + height, inside, blitFlags, 0, blitInk, effect);
        return;
    }
    // Any other shape kind draws nothing.
    if (shape.shape != ShapeEllipse) return;
    // A plain solid ellipse tries EllipseGdi first and falls through to the fills when that
    // returns false.
    if (plain && shape.fillType == FillSolid &&
        surface->EllipseGdi(x, y, x + width, y + height, solid.colour, border, shape.borderColour, 1))
        return;
    DrawEllipseThroughFills(surface, shape, x, y, width, height, blitInk, effect, blitFlags);
}

void FreeKeptShapes(FrameRunState& run) {
    // Deletes the cache and nulls the run's pointer in one step, so a later FindKeptShape starts a
    // new one.
    delete std::exchange(run.keptShapes, nullptr);
}

// Sprite routine of owner-drawn placed shapes; userData is the instance index set by
// ShowPlacedSprite. Code 0 draws the shape, code 3 clears the slot, every other code is ignored,
// and every code but the mask request returns 1.
LONG_PTR DrawBackdropSprite(Sprite* sprite, int code, LONG_PTR) {
    // The answer to a mask request is read as the mask's address: none, and the sprite's box stands for it.
    if (code == SpriteRoutineMask) return 0;
    FrameRecord* frame = Services().frame;
    if (!sprite || !frame) return 1;
    PlacedBackdrop b{};
    const auto index = static_cast<std::int32_t>(sprite->userData);
    if (!ReadPlacedBackdrop(*frame, index, b)) return 1;
    if (code == 3) {
        // The pool frees the sprite: its slot must not keep it.
        for (int copy = 0; copy < 4; ++copy)
            if (SlotOf(*b.instance, copy) == sprite) SlotOf(*b.instance, copy) = nullptr;
        return 1;
    }
    if (code != 0) return 1;
    AppWindow* window = Services().frameLibraryWindow;
    cSurface* surface = window ? GetWindowSurface(window, 0) : nullptr;
    if (!surface) return 1;
    // Drawn at the sprite's displayed rectangle, which is then queued for update.
    const RECT& r = sprite->displayed.rect;
    DrawPlacedShape(surface, b, r.left, r.top);
    AddUpdateRect(window, &r);
    return 1;
}

// Sprite routine for objects shown as backdrops; userData is a frame item number looked up with
// FindObjectByFrameItem, and only code 0 draws.
LONG_PTR DrawObjectBackdropSprite(Sprite* sprite, int code, LONG_PTR) {
    if (code == SpriteRoutineMask) return 0;
    if (!sprite || code != 0) return 1;
    // Objects standing for backdrops are drawn by their own display routine, extensions by their surface or
    // display entry.
    if (RunObject* o = FindObjectByFrameItem(static_cast<std::int32_t>(sprite->userData))) {
        if (o->objectType >= FirstExtensionType)
            DisplayExtensionObject(o);
        else if (o->objectType >= FirstKindType && o->objectType <= LastKindType)
            if (auto display = KindRoutines()[static_cast<std::size_t>(o->objectType)].display) display(o);
    }
    return 1;
}

// Walks the backdrops added to a layer at run time the way WalkPlacedBackdrop walks placed ones,
// but from the layer's LayerBackdrop records, each with its own position, image, obstacle, ink and
// four sprites. maskClean arrives by value, so WriteMask's changes stay local to this call.
void RedrawLayerAddedBackdrops(FrameLayer& layer, int index, std::uint32_t flags, int windowRight,
                               int windowBottom, bool maskClean) {
    FrameRunState* s = CurrentRunState();
    FrameRecord* frame = Services().frame;
    LayerBackdrop* records = LayerBackdropsOf(layer);
    if (!s || !frame || !records) return;
    const bool asSprites = DriverMode();
    const bool free = (flags & RedrawFreeSprites) != 0;
    // Layer 0 while not shown still feeds the mask.
    bool maskOnly = index == 0 && !(layer.settings.flags & LayerShown);
    // A hide request drops the sprites; layers above 0 then stop, while layer 0 goes on writing
    // only the mask.
    if (layer.settings.flags & LayerHideRequest) {
        if (index > 0 || asSprites)
            for (std::int32_t i = 0; i < layer.runtimeBackdropCount; ++i)
                for (Sprite*& sprite : records[i].sprites)
                    DropSprite(sprite, free);
        if (index > 0) return;
        maskOnly = true;
    }
    bool clean = maskClean;
    // As in RedrawFrame, only layer 0 writes the mask, and only when RedrawKeepMask is absent.
    LayerWalk w{*frame,
                layer,
                index,
                flags,
                LayerShift(*frame, layer, s->scrollX, s->scrollY),
                windowRight,
                windowBottom,
                maskOnly,
                index == 0 && !(flags & RedrawKeepMask),
                clean,
                asSprites,
                LayerWraps(layer)};
    const WrapSize wrap = WrapSizeOf(*frame);
    for (std::int32_t i = 0; i < layer.runtimeBackdropCount; ++i) {
        LayerBackdrop& r = records[i];
        std::int32_t width = 1, height = 1;
        // An image of unknown size counts as a 1 by 1 box and never uses pixel collisions.
        const bool known = ImageSize(r.image, width, height);
        if (!known) width = height = 1;
        const RECT box{r.x - w.shift.x, r.y - w.shift.y, r.x - w.shift.x + width, r.y - w.shift.y + height};
        if (Culled(w, box)) {
            for (Sprite*& sprite : r.sprites)
                DropSprite(sprite, free);
            continue;
        }
        const WrappedCopies copies = CopiesOf(box, w.wraps && (layer.settings.flags & LayerWrapsX),
                                              w.wraps && (layer.settings.flags & LayerWrapsY), wrap);
        for (int copy = 0; copy < 4; ++copy) {
            if (!copies.present[copy]) {
                DropSprite(r.sprites[copy], free);
                continue;
            }
            const RECT& c = copies.box[copy];
            if (r.obstacle == ObstacleLadder && !maskOnly)
                AddLayerRect(index, c.left, c.top, c.right, c.bottom);
            WriteMask(w, c, r.obstacle, r.fine != 0 && known, r.image);
            if (maskOnly) continue;
            if (OutsideWindow(w, c)) {
                if (index > 0 || asSprites) DropSprite(r.sprites[copy], free);
                continue;
            }
            if (index > 0 || asSprites) {
                SpriteWindow* window = FrameSpriteWindow();
                if (!r.sprites[copy]) {
                    // Here userData is the record's address, not an index as for placed backdrops.
                    r.sprites[copy] =
                        CreateSprite(window, c.left, c.top, r.image, index, BackdropZOrder + copy + 4 * i, 0,
                                     SpriteFlagsFor(layer, r.obstacle), reinterpret_cast<LONG_PTR>(&r));
                    // A null effect passes 0 as the parameter.
                    if (r.sprites[copy])
                        SetSpriteEffect(window, r.sprites[copy], r.ink,
                                        r.effect ? reinterpret_cast<LONG_PTR>(r.effect) : 0);
                } else {
                    ModifySprite(window, r.sprites[copy], c.left, c.top, r.image);
                }
            } else {
                DrawImageToWindow(FrameSpriteWindow(), r.image, c.left, c.top, 0, r.ink,
                                  r.effect ? reinterpret_cast<LONG_PTR>(r.effect) : 0);
            }
        }
    }
}

// Stores layer 0's scroll in the frame: an axis the layer scrolls on is multiplied by its
// coefficient and truncated, so scrollX 300 with 0.5 gives 150; other axes pass unchanged.
void UpdateFrameScrollPosition() {
    FrameRunState* s = CurrentRunState();
    FrameRecord* frame = Services().frame;
    if (!s || !frame || frame->layerCount <= 0) return;
    const FrameLayer& l0 = frame->layers[0];
    const auto through = [](std::int32_t scroll, bool applies, float c) {
        return applies ? static_cast<std::int32_t>(static_cast<float>(scroll) * c) : scroll;
    };
    frame->scrollX = through(s->scrollX, l0.settings.flags & LayerScrollsX, l0.settings.xCoefficient);
    frame->scrollY = through(s->scrollY, l0.settings.flags & LayerScrollsY, l0.settings.yCoefficient);
}

// One redraw pass whose flags choose whether driver surfaces are cleared and presented, whether
// sprites are scrolled first, whether only marked layers are walked, whether layer 0 or the mask
// is kept, and whether the result is copied to the window.
void RedrawFrame(std::uint32_t flags) {
    FrameRunState* s = CurrentRunState();
    FrameRecord* frame = Services().frame;
    AppWindow* window = Services().frameLibraryWindow;
    cSurface* surface = window ? GetWindowSurface(window, 0) : nullptr;
    if (!s || !frame || !surface || !frame->layers) return;
    SpriteWindow* sprites = FrameSpriteWindow();
    const bool asSprites = DriverMode();
    // The display-driver frame surfaces: the window-size surface made or dropped here; the display pass
    // draws the frame into them.
    if (flags & (RedrawClearSurfaces | RedrawPresent)) ApplicationWindows().ClearFrameSurfaces(0);
    // Pending show and hide requests set the visibility of each layer's objects before anything is
    // drawn.
    if (flags & (RedrawScrollFirst | RedrawClearSurfaces | RedrawPresent)) {
        for (int i = 0; i < frame->layerCount; ++i) {
            if (frame->layers[i].settings.flags & LayerShowRequest) SetLayerObjectsVisible(i, true);
            if (frame->layers[i].settings.flags & LayerHideRequest) SetLayerObjectsVisible(i, false);
        }
    }
    // A partial redraw that has not marked layer 0 leaves both layer 0 and its mask untouched.
    if ((flags & RedrawPartialLayers) && !(frame->layers[0].settings.flags & LayerRedrawPartial))
        flags |= RedrawKeepLayer0;
    // Layers with a hide request lose their sprites here, deleted rather than freed; layer 0 is
    // included only in driver mode, since otherwise it holds none.
    for (int i = asSprites ? 0 : 1; i < frame->layerCount; ++i)
        if (frame->layers[i].settings.flags & LayerHideRequest) DropLayerSprites(*frame, i, false);
    // Scroll first: sprites are erased and the frame scrolled, and every sprite dropped later in
    // this pass is freed.
    if (flags & RedrawScrollFirst) {
        if (flags & RedrawPartialLayers) SetSpriteState(sprites, nullptr, 1);
        ScrollFrame(frame->scrollX, frame->scrollY);
        flags |= RedrawFreeSprites;
        SetSpriteState(sprites, nullptr, 1);
    }
    const int windowWidth = s->windowAreaWidth, windowHeight = s->windowAreaHeight;
    const bool rebuildMask = !(flags & RedrawKeepMask);
    bool maskClean = false;
    const FrameLayer& l0 = frame->layers[0];
    const POINT shift0 = LayerShift(*frame, l0, s->scrollX, s->scrollY);
    if (!(flags & RedrawKeepLayer0)) {
        // The background colour is filled only when the window overlaps the frame on both axes, or
        // layer 0 wraps on that axis.
        const bool overlapsX =
            (l0.settings.flags & LayerWrapsX) || (s->scrollX + windowWidth >= 0 && s->scrollX < frame->width);
        const bool overlapsY = (l0.settings.flags & LayerWrapsY) ||
                               (s->scrollY + windowHeight >= 0 && s->scrollY < frame->height);
        // Frames showing the desktop capture it when surfaces are cleared, instead of filling.
        if (frame->flags & FrameShowDesktop) {
            if (flags & RedrawClearSurfaces) ApplicationWindows().CaptureScreenBehindWindow();
        } else if (!asSprites && !(frame->flags & FrameNoBackgroundFill) && overlapsX && overlapsY) {
            FillWindowRect(window, 0, 0, windowWidth - 1, windowHeight - 1, frame->background);
        }
        if (rebuildMask) {
            if (frame->flags & FrameCollisionsPerLayer) SetCollisionMaskOrigin(sprites, 0, 0);
            // Clip-only mode clears through a box spanning every coordinate, so only the mask's
            // clip can narrow it; otherwise the whole mask is cleared.
            if (flags & RedrawMaskClipOnly)
                FillCollisionMaskBox(sprites, -0x40000000, -0x40000000, 0x3FFFFFFF, 0x3FFFFFFF, 0);
            else
                ClearCollisionMask(sprites, 0);
            // Tells the walks the mask is empty, so non-solid obstacles skip their clearing
            // writes.
            maskClean = true;
        }
    }
    for (int index = (flags & RedrawKeepLayer0) ? 1 : 0; index < frame->layerCount; ++index) {
        FrameLayer& layer = frame->layers[index];
        // Pending scroll deltas in scroll[2] and scroll[3] are added to scroll[0] and scroll[1]
        // and reset, for each layer reached, before any skip below.
        layer.scroll[0] += layer.scroll[2];
        layer.scroll[1] += layer.scroll[3];
        layer.scroll[2] = layer.scroll[3] = 0;
        // A show request becomes LayerShown now; a hide request is cleared only after the walk, so
        // that the walk can still drop the layer's sprites.
        if (layer.settings.flags & LayerShowRequest)
            layer.settings.flags = (layer.settings.flags & ~LayerShowRequest) | LayerShown;
        // Only layer 0 writes the mask, and only when it is rebuilt and layer 0 is not kept.
        const bool mask = index == 0 && rebuildMask && !(flags & RedrawKeepLayer0);
        bool maskOnly = false, skipPlaced = false;
        // An unshown layer is skipped unless it is layer 0 writing the mask.
        if (!(layer.settings.flags & LayerShown)) {
            if (!mask) continue;
            maskOnly = true;
        }
        const bool hidden = (layer.settings.flags & LayerHideRequest) != 0;
        // A hidden layer 0 still writes the mask; other hidden layers skip their placed backdrops,
        // but their added ones are still walked so that their sprites get dropped.
        if (hidden) {
            if (index == 0)
                maskOnly = true;
            else
                skipPlaced = true;
        }
        // Partial redraws walk only layers marked LayerRedrawPartial, and the mark is cleared once
        // the layer is walked.
        if ((flags & RedrawPartialLayers) && !(layer.settings.flags & LayerRedrawPartial)) continue;
        layer.settings.flags &= ~LayerRedrawPartial;
        // The walk refills the layer's zone rectangles.
        FreeMemory(&layer.rects);
        layer.rectCount = layer.rectCapacity = 0;
        // maskClean is shared by reference through the placed walk, and its updated value is then
        // passed to the walk of added backdrops.
        LayerWalk w{*frame,
                    layer,
                    index,
                    flags,
                    LayerShift(*frame, layer, s->scrollX, s->scrollY),
                    windowWidth - 1,
                    windowHeight - 1,
                    maskOnly,
                    mask,
                    maskClean,
                    asSprites,
                    LayerWraps(layer)};
        if (!skipPlaced) WalkLayer(w, surface);
        if (layer.runtimeBackdropCount > 0)
            RedrawLayerAddedBackdrops(layer, index, flags, windowWidth - 1, windowHeight - 1, maskClean);
        // The hide completes here: the request and the shown bit are both cleared.
        if (hidden) layer.settings.flags &= ~(LayerHideRequest | LayerShown);
    }
    // Per-layer masks were built in frame coordinates at origin 0,0; the origin now follows layer
    // 0's shift.
    if (rebuildMask && !(flags & RedrawKeepLayer0) && (frame->flags & FrameCollisionsPerLayer))
        SetCollisionMaskOrigin(sprites, shift0.x, shift0.y);
    // The background copy is refreshed only when layer 0 was drawn onto the surface.
    if (!(flags & RedrawKeepLayer0) && !asSprites) KeepBackgroundCopy(window);
    if (flags & (RedrawClearSurfaces | RedrawPresent)) ApplicationWindows().PresentFrameSurface();
    if (!(flags & RedrawNoCopy)) UpdateWindowFromSurface(window);
    // After a scroll first, the whole sprite cycle runs: queued backgrounds, sprite changes,
    // saving what lies under sprites, drawing, the object list, then a second copy to the window.
    if (flags & RedrawScrollFirst) {
        RunBackgroundQueue();
        CommitSpriteChanges(sprites);
        SaveListedBackgrounds();
        DrawSprites(sprites);
        DisplayObjectList();
        UpdateWindowFromSurface(window);
        FreeBackgroundQueue();
    }
}

// Scrolls the frame reusing pixels: when the layer 0 shift moves by less than a quarter of the
// window on both axes, the kept part of the surfaces and the mask is moved and only the uncovered
// strips are redrawn. Otherwise, in driver mode, or when the surface scroll fails, the whole frame
// is redrawn.
void ScrollFrameSurfaces(FrameRecord& frame) {
    FrameRunState* s = CurrentRunState();
    AppWindow* window = Services().frameLibraryWindow;
    if (!s || !window || frame.layerCount <= 0) return;
    SpriteWindow* sprites = FrameSpriteWindow();
    const FrameLayer& l0 = frame.layers[0];
    const POINT before = LayerShift(frame, l0, s->scrollX, s->scrollY);
    SetSpriteState(sprites, nullptr, 1);
    for (int i = 0; i < frame.layerCount; ++i) {
        if (frame.layers[i].settings.flags & LayerShowRequest) SetLayerObjectsVisible(i, true);
        if (frame.layers[i].settings.flags & LayerHideRequest) SetLayerObjectsVisible(i, false);
    }
    // Every sprite is erased where it was, so that the work surface holds layer 0 alone.
    ScrollFrame(frame.scrollX, frame.scrollY);
    const POINT after = LayerShift(frame, l0, s->scrollX, s->scrollY);
    // In a 640 by 480 window, dx 100 and dy 0 count as small, since 100 < 160 and 0 < 120.
    const int dx = after.x - before.x, dy = after.y - before.y;
    const int width = s->windowAreaWidth, height = s->windowAreaHeight;
    const bool small = std::abs(dx) < width / 4 && std::abs(dy) < height / 4;
    if (!small || DriverMode()) {
        RedrawFrame(RedrawFreeSprites | RedrawNoCopy);
        return;
    }
    // With dx 100 the pixels from x 100 move to x 0 across a width of 540; a negative dx moves
    // them the other way.
    const int keptWidth = width - std::abs(dx), keptHeight = height - std::abs(dy);
    const int fromX = std::max(dx, 0), fromY = std::max(dy, 0), toX = std::max(-dx, 0),
              toY = std::max(-dy, 0);
    if (!ScrollWindowSurfaceRect(window, fromX, fromY, toX, toY, keptWidth, keptHeight)) {
        RedrawFrame(RedrawFreeSprites | RedrawNoCopy);
        return;
    }
    // The background copy is moved the same way, so it still matches the work surface.
    if (cSurface* copy = GetWindowSurface(window, 1); copy && copy->HasImplementation())
        copy->ScrollRect(fromX, fromY, toX, toY, keptWidth, keptHeight);
    // The mask of a frame tested per layer covers the whole frame: only its origin follows the scroll.
    const bool wholeFrameMask = (frame.flags & FrameCollisionsPerLayer) != 0;
    RECT maskStrips[2] = {};
    bool maskMoved = false;
    // The planes move against the scroll: what was right of the window comes into it.
    if (!wholeFrameMask)
        maskMoved = ScrollCollisionMask(sprites, -dx, -dy, &maskStrips[0], &maskStrips[1]) != 0;
    // Strips are redrawn with freed sprites and no window copy; a whole-frame mask is kept, while
    // a window mask is written only within its clip.
    const std::uint32_t strip =
        RedrawFreeSprites | RedrawNoCopy | (wholeFrameMask ? RedrawKeepMask : RedrawMaskClipOnly);
    // The uncovered columns, then the uncovered rows.
    const RECT windowStrips[2] = {
        dx > 0 ? RECT{width - dx, 0, width, height} : RECT{0, 0, -dx, height},
        dy > 0 ? RECT{0, height - dy, width, height} : RECT{0, 0, width, -dy},
    };
    const RECT none{0, 0, 0, 0};
    // For each strip the window clip limits drawing to it and the mask clip to the mask strip; a
    // strip with no window part gets an empty clip, so that only the mask is written.
    for (int i = 0; i < 2; ++i) {
        const RECT& w = windowStrips[i];
        const bool windowStrip = w.right > w.left && w.bottom > w.top;
        const bool maskStrip = maskMoved && maskStrips[i].right >= maskStrips[i].left &&
                               maskStrips[i].bottom >= maskStrips[i].top;
        if (!windowStrip && !maskStrip) continue;
        const RECT& clip = windowStrip ? w : none;
        SetWindowClipRect(window, clip.left, clip.top, clip.right, clip.bottom);
        if (maskStrip) {
            SetCollisionMaskClip(sprites, &maskStrips[i]);
            RedrawFrame(strip);
        } else {
            // Without a mask strip the mask is kept untouched.
            RedrawFrame(strip | RedrawKeepMask);
        }
        // The mask clip is reset after each strip so that it cannot narrow the next redraw.
        SetCollisionMaskClip(sprites, nullptr);
    }
    // The full window clip is restored, a whole-frame mask's origin follows the new shift, and the
    // whole window is queued for update.
    SetWindowClipRect(window, 0, 0, width, height);
    if (wholeFrameMask) SetCollisionMaskOrigin(sprites, after.x, after.y);
    AddUpdateRectCoords(window, 0, 0, width, height);
}

} // namespace vtrrt
