/*
 * Changes an object's images while the frame runs. ReplaceObjectColor makes a recoloured copy of
 * each image that an object info's animations or its instances use, moves the definition's handles
 * and each instance over to the copies, and updates the sprites. LoadImageFileToBank and
 * LoadObjectFrameFromFile read a picture file into the image bank and place it in one animation
 * frame. Both paths turn a surface into a bank image through AddSurfaceImage, which packs the
 * surface's rows and alpha plane, adds them with deduplication and holds the new image once for
 * the application. The handle callbacks read and write the definition's 16-bit little-endian
 * handle fields as EnumObjectInfoHandles passes them.
 */
#include "objects/image_actions.h"

#include "core/application_record.h"
#include "core/frame_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "objects/object_sprites.h"
#include "objects/run_objects.h"
#include "startup/banks.h"
#include "startup/frame_object_infos.h"
#include "startup/object_infos.h"
#include "startup/object_references.h"

#include "vtrs2/banks.h"
#include "vtrs2/image_filters.h"
#include "vtrs2/image_surface.h"
#include "vtrs2/memory.h"
#include "vtrs2/sprites.h"
#include "vtrs2/surface.h"
#include "vtrs2/surface_prototypes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Set on a direction word when that direction borrows another one; such directions are skipped.
constexpr std::uint16_t SubstituteDirection = 0x8000;
constexpr int CopyPlain = 1; // CopyImageToSurface: a plain copy of a packed image
constexpr int BlitCopiesAlpha = 2;
// Depth used for loaded files when the frame has no surface with an implementation.
constexpr int DepthWithoutScreen = 24;
// Largest handle that fits a 16-bit definition field.
constexpr std::uint32_t MaxHandle = 0xFFFF;

using Replacements = std::vector<std::uint32_t>;

std::uint16_t FieldValue(const std::uint8_t* field) {
    return static_cast<std::uint16_t>(field[0] | (field[1] << 8));
}

// Only the low 16 bits are stored, so 0x12345 is written as 0x2345.
void SetField(std::uint8_t* field, std::uint32_t value) {
    field[0] = static_cast<std::uint8_t>(value);
    field[1] = static_cast<std::uint8_t>(value >> 8);
}

DWORD ModeOfDepth(int depth) {
    switch (depth) {
    case 8:
        return 3;
    case 15:
        return 6;
    case 16:
        return 7;
    case 32:
        return 8;
    // Depths not listed, 24 among them, give 4.
    default:
        return 4;
    }
}

ApplicationBanks* BanksOf(ApplicationRecord* app) {
    // Null unless the application, its banks and the bank library all exist.
    return app && app->banks && app->banks->library ? app->banks : nullptr;
}

// Only images of the animations: other references of the definition and the effect's images are left.
void ForEachAnimationImage(ObjectInfo& info, void (*routine)(int, std::uint8_t*, void*), void* user) {
    EnumObjectInfoHandles(info, {}, routine, user);
}

// Null when there is no prototype, no memory or the surface cannot be created; the caller owns the
// result.
std::unique_ptr<cSurface> MemorySurface(int depth, int width, int height) {
    cSurface* prototype = nullptr;
    GetSurfacePrototype(&prototype, depth, PublicTypeMemory, DriverKindNone);
    auto surface = std::unique_ptr<cSurface>(new (std::nothrow) cSurface);
    if (!prototype || !surface || !surface->Create(width, height, prototype)) return nullptr;
    return surface;
}

} // namespace

// The bank image is first copied into a temporary view, then blitted with its alpha into a memory
// surface of the same depth and size. Surfaces of 8 bits or fewer also take the palette. Any
// failure gives null.
std::unique_ptr<cSurface> ImageSurface(DWORD image) {
    cSurface view;
    if (!CopyImageToSurface(Services().libraryContext, image, &view, CopyPlain)) return nullptr;
    auto plain = MemorySurface(view.GetDepth(), view.GetWidth(), view.GetHeight());
    if (!plain) return nullptr;
    if (view.GetDepth() <= 8) plain->CopyPalette(view, 0);
    cSurfaceImplementation* from = view.GetImplementation();
    if (!from->Blit(plain->GetImplementation(), 0, 0, 0, 0, from->width, from->height, 0, 0, 0,
                    BlitCopiesAlpha))
        return nullptr;
    return plain;
}

namespace {

// A surface's pixels as a new image of the bank (an identical image of the bank is taken instead), held
// once by the application; 0 on failure.
std::uint32_t AddSurfaceImage(ApplicationBanks& banks, cSurface& surface, LONG hotX, LONG hotY, LONG actionX,
                              LONG actionY, COLORREF transparent) {
    cSurfaceImplementation* s = surface.GetImplementation();
    const int width = s->width, height = s->height, depth = s->depth;
    // Each packed row is rowBytes long and holds the row's used pixel bytes, with the rest left
    // zero. The alpha plane follows all colour rows, one byte per pixel, and each alpha row is
    // padded to a multiple of 4; a width of 10 gives 12-byte alpha rows.
    const std::size_t rowBytes = ImageDataSize(width, 1, depth);
    const std::size_t used = static_cast<std::size_t>(width) * static_cast<std::size_t>(s->bytesPerPixel);
    const std::size_t alphaRow = static_cast<std::size_t>((width + 3) & ~3);
    // The buffer is unlocked on every path after a successful lock.
    if (rowBytes < used || !s->LockBuffer()) return 0;
    const bool alpha = s->alphaPlane != nullptr;
    std::vector<BYTE> pixels;
    try {
        pixels.assign(rowBytes * height + (alpha ? alphaRow * height : 0), 0);
    } catch (const std::bad_alloc&) {
        s->UnlockBuffer(nullptr);
        return 0;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[rowBytes * y], s->Row(y), used);
    if (alpha)
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[rowBytes * height + alphaRow * y], s->AlphaRow(y),
                        static_cast<std::size_t>(width));
    s->UnlockBuffer(nullptr);
    const void* palette = depth <= 8 && s->palette ? s->palette->palette.Log() : nullptr;
    const DWORD flags = ModeOfDepth(depth) | AddImageDeduplicate | (alpha ? AddImageAlphaPlane : 0);
    const DWORD handle = AddImage(banks.library, banks.targetMode, width, height, hotX, hotY, actionX,
                                  actionY, transparent, flags, pixels.data(), pixels.size(), palette);
    if (handle == 0) return 0;
    // An image that cannot be held is released again, so a failure leaves the bank as it was.
    if (!HoldRuntimeImage(banks, handle)) {
        ReleaseImage(banks.library, handle);
        return 0;
    }
    return handle;
}

// A copy of the image with one colour replaced, added to the bank; 0 on failure.
std::uint32_t RecolouredImage(ApplicationBanks& banks, DWORD image, COLORREF oldColour, COLORREF newColour) {
    ImageInfo info{};
    if (!GetImageInfo(banks.library, image, &info)) return 0;
    auto surface = ImageSurface(image);
    if (!surface) return 0;
    surface->GetImplementation()->ReplaceColor(newColour, oldColour);
    return AddSurfaceImage(banks, *surface, info.hotX, info.hotY, info.actionX, info.actionY,
                           info.transparent);
}

RunObject* ObjectAt(FrameRunState* s, std::int16_t handle) {
    // Out-of-range handles, including negative ones, give null.
    if (!s || !s->objects || handle < 0 || handle >= s->maxObjects) return nullptr;
    return s->objects[handle].object;
}

// Every instance of the object's object info: back to the first through the previous links, then on.
template <typename F> void ForEachInstance(RunObject* o, F&& f) {
    FrameRunState* s = o->runState;
    RunObject* first = o;
    // The backward walk takes at most maxObjects steps and stops at a missing link or on coming
    // back to o.
    for (int steps = 0; steps < (s ? s->maxObjects : 0); ++steps) {
        RunObject* previous = ObjectAt(s, first->previousInstance);
        if (!previous || previous == o) break;
        first = previous;
    }
    RunObject* at = first;
    // The next link is read before the callback runs, and the walk ends on coming back to the
    // first instance. Without a run state, only o itself is visited.
    for (int steps = 0; at && steps <= (s ? s->maxObjects : 0); ++steps) {
        RunObject* next = ObjectAt(s, at->nextInstance);
        f(at);
        if (next == first) break;
        at = next;
    }
}

// An instance shows its new image at once.
void ShowNewImage(RunObject* o) {
    RunObjectExtended* x = ExtendedOf(o);
    if (!x || !x->sprite) return;
    // Sprites are placed in window coordinates, at the object's position minus the scroll.
    const std::int32_t scrollX = o->runState ? o->runState->scrollX : 0;
    const std::int32_t scrollY = o->runState ? o->runState->scrollY : 0;
    ModifySprite(SpritesOfFrame(), static_cast<Sprite*>(x->sprite), o->x - scrollX, o->y - scrollY,
                 static_cast<DWORD>(x->image));
}

bool InstanceImage(std::int32_t image) {
    // Only handles from 1 to 0xFFFF are treated as instance images.
    return image > 0 && static_cast<std::uint32_t>(image) <= MaxHandle;
}

ObjectInfo* LoadedInfoOf(RunObject* o) {
    if (!o) return nullptr;
    ObjectInfo* info = GetObjectInfoByHandle(static_cast<std::uint16_t>(o->objectInfo));
    // Null unless the object info has been translated.
    return info && (info->runFlags & InfoTranslated) ? info : nullptr;
}

} // namespace

// References other than images are ignored.
void FindMaxImageHandle(int kind, std::uint8_t* field, void* user) {
    if (kind != AppBankImages) return;
    auto& max = *static_cast<std::uint32_t*>(user);
    max = std::max<std::uint32_t>(max, FieldValue(field));
}

void FlagImageHandle(int kind, std::uint8_t* field, void* user) {
    auto& uses = *static_cast<std::vector<std::uint32_t>*>(user);
    // Each image reference adds one use; handles beyond the table are ignored.
    if (const std::uint16_t h = FieldValue(field); kind == AppBankImages && h < uses.size()) ++uses[h];
}

// Drops one use of an old image for each definition reference that has a replacement. It must run
// before RemapImageHandle, which overwrites the field with the new handle.
void ReleaseReplacedImage(int kind, std::uint8_t* field, void* user) {
    const auto& replacements = *static_cast<const Replacements*>(user);
    const std::uint16_t h = FieldValue(field);
    if (kind != AppBankImages || h >= replacements.size() || replacements[h] == 0) return;
    if (ApplicationBanks* banks = BanksOf(CurrentApplication())) ReleaseImageUse(*banks, h);
}

void RemapImageHandle(int kind, std::uint8_t* field, void* user) {
    const auto& replacements = *static_cast<const Replacements*>(user);
    const std::uint16_t h = FieldValue(field);
    if (kind == AppBankImages && h < replacements.size() && replacements[h] != 0)
        SetField(field, replacements[h]);
}

RunObject* ReplaceObjectColor(RunObject* o, COLORREF oldColour, COLORREF newColour) {
    ObjectInfo* info = LoadedInfoOf(o);
    ApplicationBanks* banks = BanksOf(CurrentApplication());
    if (!info || !banks) return nullptr;
    // The highest handle in the definition or on any instance sizes the three tables, which are
    // indexed by handle.
    std::uint32_t max = 0;
    ForEachAnimationImage(*info, FindMaxImageHandle, &max);
    ForEachInstance(o, [&](RunObject* i) {
        if (RunObjectExtended* x = ExtendedOf(i))
            for (std::int32_t image : {x->image, x->imageBeforeMove})
                if (InstanceImage(image)) max = std::max(max, static_cast<std::uint32_t>(image));
    });
    std::vector<std::uint32_t> uses;
    Replacements replacements;
    std::vector<std::uint8_t> wanted;
    auto allocate = [&] {
        uses.assign(max + 1, 0);
        replacements.assign(max + 1, 0);
        wanted.assign(max + 1, 0);
    };
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        // If the tables cannot be allocated, the heap is compacted and allocation is tried once
        // more before giving up.
        CompactHeap();
        try {
            allocate();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    ForEachAnimationImage(*info, FlagImageHandle, &uses);
    // An image is wanted when the definition uses it or when any instance shows it, even if the
    // definition does not.
    for (std::uint32_t h = 1; h <= max; ++h)
        wanted[h] = uses[h] > 0;
    ForEachInstance(o, [&](RunObject* i) {
        if (RunObjectExtended* x = ExtendedOf(i))
            for (std::int32_t image : {x->image, x->imageBeforeMove})
                if (InstanceImage(image)) wanted[static_cast<std::size_t>(image)] = 1;
    });
    // The new images first, each held once per use of the image it replaces; a failure takes them back.
    for (std::uint32_t h = 1; h <= max; ++h) {
        // Handles that are not wanted or no longer in the bank keep their old image.
        if (!wanted[h] || !GetBankItem(banks->library, BankImages, h)) continue;
        const std::uint32_t made = RecolouredImage(*banks, h, oldColour, newColour);
        // AddSurfaceImage holds the new image once, and each further definition use adds one more
        // hold and one reference. On failure, every earlier replacement releases as many uses as
        // it was given, at least one, and nothing is changed.
        if (made == 0 || (uses[h] > 1 && !HoldRuntimeImage(*banks, made, uses[h] - 1))) {
            if (made) ReleaseImageUse(*banks, made);
            for (std::uint32_t back = 1; back < h; ++back)
                for (std::uint32_t n = 0; replacements[back] && n < std::max<std::uint32_t>(uses[back], 1);
                     ++n)
                    ReleaseImageUse(*banks, replacements[back]);
            return nullptr;
        }
        for (std::uint32_t n = 1; n < uses[h]; ++n)
            AddImageRef(banks->library, made);
        replacements[h] = made;
    }
    // Old uses are released while the fields still hold the old handles, and only then are the
    // handles remapped.
    ForEachAnimationImage(*info, ReleaseReplacedImage, &replacements);
    ForEachAnimationImage(*info, RemapImageHandle, &replacements);
    ForEachInstance(o, [&](RunObject* i) {
        RunObjectExtended* x = ExtendedOf(i);
        if (!x) return;
        for (std::int32_t* image : {&x->image, &x->imageBeforeMove})
            if (InstanceImage(*image) && replacements[static_cast<std::size_t>(*image)])
                *image = static_cast<std::int32_t>(replacements[static_cast<std::size_t>(*image)]);
        ShowNewImage(i);
    });
    // Success returns o after the object info is marked as having modified images; every failure
    // returns null.
    info->runFlags |= InfoImagesModified;
    return o;
}

int LoadImageFileToBank(std::uint16_t& handle, const WCHAR* path, const ImageLoadOptions& options) {
    ApplicationBanks* banks = BanksOf(CurrentApplication());
    CImageFilterMgr* filters = Services().imageFilters;
    if (!banks || !filters || !path) return 0;
    const FrameRecord* frame = Services().frame;
    // A 1 by 1 surface at the frame's depth is the target for the loaded file.
    const int depth = frame && frame->surface && frame->surface->HasImplementation()
                          ? frame->surface->GetDepth()
                          : DepthWithoutScreen;
    auto surface = MemorySurface(depth, 1, 1);
    if (!surface || !LoadImageFileIntoSurface(filters, path, surface.get(), nullptr, LoadImageKeepDepth))
        return 0;
    // A transparent colour of 0 takes the loaded surface's colour key instead.
    const COLORREF transparent =
        options.transparent ? options.transparent : surface->GetImplementation()->GetColorKey();
    const std::uint32_t made = AddSurfaceImage(*banks, *surface, options.hotX, options.hotY, options.actionX,
                                               options.actionY, transparent);
    // A handle too large for 16 bits is released and refused. The caller's handle changes only on
    // success, and its old image then loses one use.
    if (made == 0 || made > MaxHandle) {
        if (made) ReleaseImageUse(*banks, made);
        return 0;
    }
    if (handle != 0) ReleaseImageUse(*banks, handle);
    handle = static_cast<std::uint16_t>(made);
    return 1;
}

void LoadObjectFrameFromFile(RunObject* o, const WCHAR* path, int animation, int direction, int frame,
                             int hotX, int hotY, int actionX, int actionY, COLORREF transparent) {
    if (!o || !path || !*path || animation < 0 || direction < 0 || direction >= DirectionCount || frame < 0)
        return;
    ApplicationRecord* app = CurrentApplication();
    ObjectInfo* info = GetObjectInfoByHandle(static_cast<std::uint16_t>(o->objectInfo));
    if (!info || !BanksOf(app)) return;
    EnsureObjectInfoBankItems(*app->banks, *info, Services().frame ? Services().frame->flags : 0);
    if (!(info->runFlags & InfoTranslated)) return;
    std::vector<std::uint8_t>& def = info->definition;
    // The slot is found through the animation list, a positive relative offset to the animation
    // record, the direction's word and that direction's frame record. For example animation 2
    // reads its offset at list + AnimationListOffsets + 4.
    const std::size_t list = DefU16(def, DefAnimations);
    if (list == 0 || static_cast<std::uint32_t>(animation) >= DefU16(def, list + AnimationListCount)) return;
    const auto offset = static_cast<std::int16_t>(
        DefU16(def, list + AnimationListOffsets + 2 * static_cast<std::size_t>(animation)));
    if (offset <= 0) return;
    const std::size_t record = list + static_cast<std::size_t>(offset);
    const std::uint16_t word = DefU16(def, record + 2 * static_cast<std::size_t>(direction));
    // A word of 0 means the direction has no frames.
    if (word == 0 || (word & SubstituteDirection)) return;
    const std::size_t frames = record + word;
    if (static_cast<std::uint32_t>(frame) >= DefU16(def, frames + DirectionFrameCount)) return;
    const std::size_t at = frames + DirectionImages + 2 * static_cast<std::size_t>(frame);
    if (at + 2 > def.size()) return;
    const std::uint16_t old = FieldValue(&def[at]);
    std::uint16_t handle = old;
    // The slot's current handle is passed in, so a successful load releases one use of the old
    // image.
    if (!LoadImageFileToBank(handle, path, ImageLoadOptions{24, hotX, hotY, actionX, actionY, transparent}))
        return;
    SetField(&def[at], handle);
    // Instances showing the old image, now or before their move, switch to the new one and are
    // redrawn.
    ForEachInstance(o, [&](RunObject* i) {
        RunObjectExtended* x = ExtendedOf(i);
        if (!x) return;
        if (x->image == old) x->image = handle;
        if (x->imageBeforeMove == old) x->imageBeforeMove = handle;
        ShowNewImage(i);
    });
    info->runFlags |= InfoImagesModified;
}

} // namespace vtrrt
