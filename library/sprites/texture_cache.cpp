// Bank images put into surfaces, and the texture cache of bank 4 that keeps one driver texture per image.
#include "texture_items.h"

#include "surfaces/engine_interface.h"
#include "vtrs2/banks.h"
#include "vtrs2/context_record.h"
#include "vtrs2/export.h"
#include "vtrs2/image_surface.h"
#include "vtrs2/surface.h"
#include "vtrs2/surface_prototypes.h"
#include "win32/mm.h"

using namespace win32;

namespace {

// PurgeTextureCache scans at most once per PurgeInterval ms. It releases textures unused for more
// than TextureLifetime ms.
constexpr DWORD PurgeInterval = 1000;
constexpr DWORD TextureLifetime = 10000;

// The test hook clock replaces timeGetTime when set. While purged is false, the next purge scans
// whatever the time.
struct CacheClock {
    DWORD (*clock)() = nullptr;
    bool purged = false;
    DWORD lastPurge = 0;
};

CacheClock& Clock() {
    static CacheClock clock;
    return clock;
}

DWORD Now() {
    return Clock().clock ? Clock().clock() : timeGetTime();
}

// A null context or bank set gives no image, as does an unknown handle.
const ImageItem* ImageOf(AppContext* context, DWORD image) {
    if (!context || !context->banks) return nullptr;
    return reinterpret_cast<const ImageItem*>(GetBankItem(context->banks, BankImages, image));
}

// The cached texture when there is one, else a new texture made from the image and cached.
cSurfaceImplementation* TextureOf(AppContext* context, DWORD image, DWORD flags) {
    if (!context || !context->banks) return nullptr;
    if (TextureCacheItem* cached = FindImageTexture(context->banks, image)) {
        // Only unlocked textures have their last use refreshed. Locked ones keep 0 and never age.
        // The flags of a later call are ignored once an entry exists.
        if (!(cached->flags & TextureLocked) && cached->surface) cached->lastUse = Now();
        return cached->surface;
    }
    const ImageItem* item = ImageOf(context, image);
    if (!item) return nullptr;
    cImageSurface source(context);
    if (!source.SetItemData(item)) return nullptr;
    // The driver prototype is chosen by display mode: index 0 for Direct3D 8, index 1 otherwise.
    // The new texture is of the prototype's kind, sized like the image.
    const bool direct3D8 = (context->displayMode & DisplayModeDirect3D8Flag) != 0;
    cSurface* prototype = GetDriverPrototypeHolder(direct3D8 ? 0 : 1, PublicTypeManagedTexture);
    if (!prototype || !prototype->HasImplementation()) return nullptr;
    cSurfaceImplementation* texture =
        prototype->GetImplementation()->CreateSameKind(source.width, source.height);
    if (!texture) return nullptr;
    // Until SetImageTexture succeeds the cache does not hold the texture, so a failed upload
    // deletes it here.
    if (!texture->UploadFrom(&source)) {
        texture->Delete();
        return nullptr;
    }
    TextureCacheItem* cached = SetImageTexture(context->banks, image, texture);
    if (!cached) return nullptr; // the texture went with the failed item
    cached->flags = flags;
    cached->lastUse = (flags & TextureLocked) ? 0 : Now();
    return texture;
}

} // namespace

cSurfaceImplementation* GetImageTexture(AppContext* context, DWORD image, DWORD flags) {
    return TextureOf(context, image, flags);
}

int CopyImageToSurface(AppContext* context, DWORD image, cSurface* surface, int kind) {
    if (!context || !surface) return 0;
    // In driver modes the texture kind goes through the cache. The surface gets a new
    // implementation of the cached texture's kind and size, and the cached texture stays owned by
    // the cache.
    if (kind == CopyImageTexture && (context->displayMode & DisplayModeDriverFlag)) {
        cSurfaceImplementation* texture = TextureOf(context, image, 0);
        if (!texture) return 0;
        cSurfaceImplementation* copy = texture->CreateSameKind(texture->width, texture->height);
        if (!copy) return 0;
        surface->SetImplementation(copy);
        return 1;
    }
    const ImageItem* item = ImageOf(context, image);
    if (!item) return 0;
    // The surface loses its implementation before the image is built. On any later failure it is
    // left with none.
    surface->DeleteImplementation();
    cImageSurface* over = cImageSurface::ConstructFromItemData(context, item);
    if (!over) return 0;
    // An image with no width is refused and its surface deleted.
    if (over->width <= 0) {
        over->Delete();
        return 0;
    }
    // For the plain kind, a packed image is blitted, alpha included, into a new implementation of
    // the same kind, and the packed one is deleted. Every other case hands over the image surface
    // itself.
    if ((item->flags & ImagePacked) && kind == CopyImagePlain) {
        cSurfaceImplementation* plain = over->CreateSameKind(over->width, over->height);
        if (plain &&
            !over->Blit(plain, 0, 0, 0, 0, over->width, over->height, 0, 0, 0, engine::BlitFlagCopyAlpha)) {
            plain->Delete();
            plain = nullptr;
        }
        over->Delete();
        if (!plain) return 0;
        surface->SetImplementation(plain);
        return 1;
    }
    surface->SetImplementation(over);
    return 1;
}

void ClearSurface(cSurface* surface) {
    if (surface) surface->DeleteImplementation();
}

void PurgeTextureCache(AppContext* context) {
    if (!context || !context->banks) return;
    CacheClock& clock = Clock();
    const DWORD now = Now();
    // Unsigned subtraction copes with the clock wrapping. For example, lastPurge 0xFFFFFF00 and
    // now 0x100 differ by 0x200, which is 512 ms, so no scan yet.
    if (clock.purged && now - clock.lastPurge < PurgeInterval) return;
    clock.purged = true;
    clock.lastPurge = now;
    const DWORD count = GetBankCount(context->banks, BankTextures);
    // Handles run from 1 to the texture bank's count. Absent entries are kept, as are locked ones,
    // ones without a surface, and ones used within the lifetime.
    for (DWORD handle = 1; handle <= count; ++handle) {
        TextureCacheItem* item = FindImageTexture(context->banks, handle);
        if (!item || (item->flags & TextureLocked) || !item->surface ||
            now - item->lastUse <= TextureLifetime)
            continue;
        DeleteTexture(*item);
        // The reference count is forced to 1 just before the single ReleaseBankItem call, whatever
        // it held.
        item->header.refCount = 1;
        ReleaseBankItem(context->banks, BankTextures, handle);
    }
}

// For tests, declared in tests/support/testing/vtrs2/texture_cache_testing.h.
VTRS2_API void SetTextureCacheClock(DWORD (*clock)()) {
    // The clock is replaced and purged is reset, so the first purge under the new clock scans at
    // once.
    Clock() = CacheClock{clock, false, 0};
}
