// The base record of every surface implementation, its trivial operations, the alpha plane and the error
// surface.
#include "vtrs2/surface_implementation.h"

#include "vtrs2/memory.h"
#include "vtrs2/palettes.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace win32;

namespace {

// Bit depths listed in depth-index order; DepthOfIndex reads this table, so index 1 maps to 15
// bits and index 4 to 32.
constexpr std::array<int, 5> canonicalDepths = {8, 15, 16, 24, 32};

// Builds a bit word where 1 means MMX, 2 means SSE and 4 means SSE2. Each bit is tested only if
// the one before it is present, so SSE2 without SSE still gives 1. Targets other than x86 always
// give 0.
std::uint32_t ComputeCpuFeatureWord() {
#if defined(__x86_64__) || defined(__i386__)
    // Lets the feature queries below give correct answers even when this runs during static
    // initialisation.
    __builtin_cpu_init();
    std::uint32_t word = 0;
    if (__builtin_cpu_supports("mmx")) {
        word |= 1;
        if (__builtin_cpu_supports("sse")) {
            word |= 2;
            if (__builtin_cpu_supports("sse2")) word |= 4;
        }
    }
    return word;
#else
    return 0;
#endif
}

} // namespace

// Sorts any bit count into one of five buckets by rounding up. For example 4 gives 0, 12 gives 1,
// 16 gives 2, 17 to 24 give 3, and anything above 24 gives 4. Zero or negative counts fall into
// bucket 0.
int DepthIndexOf(int bitsPerPixel) {
    if (bitsPerPixel <= 8) return 0;
    if (bitsPerPixel <= 15) return 1;
    if (bitsPerPixel == 16) return 2;
    if (bitsPerPixel <= 24) return 3;
    return 4;
}

// Out-of-range indices give 0. A round trip through DepthIndexOf is not exact: 12 comes back as
// 15.
int DepthOfIndex(int depthIndex) {
    if (depthIndex < 0 || depthIndex > 4) return 0;
    return canonicalDepths[static_cast<std::size_t>(depthIndex)];
}

std::uint32_t GetCpuFeatureWord() {
    // Computed once, on the first call, and reused after that.
    static const std::uint32_t word = ComputeCpuFeatureWord();
    return word;
}

// The flag word starts as the CPU feature word, so the feature bits live beside
// SurfaceFlagOwnsAlpha in the same field.
cSurfaceImplementation::cSurfaceImplementation() : flags(GetCpuFeatureWord()) {}

// Copying goes through assignment, which releases the current palette and deletes any device copy.
// Those members must therefore start out empty here.
cSurfaceImplementation::cSurfaceImplementation(const cSurfaceImplementation& other) {
    *this = other;
}

cSurfaceImplementation& cSurfaceImplementation::operator=(const cSurfaceImplementation& other) {
    // Without this guard, assigning a record to itself would delete its own device copy.
    if (this == &other) return *this;
    width = other.width;
    height = other.height;
    clipLeft = other.clipLeft;
    clipTop = other.clipTop;
    clipRight = other.clipRight;
    clipBottom = other.clipBottom;
    depth = other.depth;
    depthIndex = other.depthIndex;
    transparentColor = other.transparentColor;
    transparentValue = other.transparentValue;
    // Two records that both believed they owned the alpha plane would free it twice.
    flags = other.flags & ~SurfaceFlagOwnsAlpha;
    // Each record holds its own reference to the palette it shares.
    if (palette != other.palette) {
        // The new reference is taken before the old one is dropped.
        AddRefSharedPalette(other.palette);
        ReleaseSharedPalette(palette);
        palette = other.palette;
    }
    // Only the pointers are copied, so both records now address the same pixels and alpha plane.
    // The alpha plane stays owned by the other record.
    pixelAllocation = other.pixelAllocation;
    pixels = other.pixels;
    pitch = other.pitch;
    signedPitch = other.signedPitch;
    bytesPerPixel = other.bytesPerPixel;
    bottomUp = other.bottomUp;
    alphaAllocation = other.alphaAllocation;
    alphaPlane = other.alphaPlane;
    alphaPitch = other.alphaPitch;
    signedAlphaPitch = other.signedAlphaPitch;
    routines = other.routines;
    // The pixels are another record's now: what was kept of this one's, and whether its changes are told,
    // no longer hold.
    changesTracked = 0;
    // The field is cleared before Delete runs, so nothing reached from Delete can see the dying
    // copy.
    if (deviceCopy) std::exchange(deviceCopy, nullptr)->Delete();
    return *this;
}

// The palette reference is dropped and the alpha plane is freed only if this record owns it.
cSurfaceImplementation::~cSurfaceImplementation() {
    if (deviceCopy) std::exchange(deviceCopy, nullptr)->Delete();
    ReleaseSharedPalette(palette);
    palette = nullptr;
    FreeAlphaPlane();
}

// Bit 1 of freeFlags runs the destructor and frees the storage. Otherwise only the destructor runs
// and the storage stays with the caller. The returned address must not be used after a freeing
// call.
cSurfaceImplementation* cSurfaceImplementation::DestroyAndFree(unsigned freeFlags) {
    cSurfaceImplementation* self = this;
    if (freeFlags & 1)
        delete this;
    else
        this->~cSurfaceImplementation();
    return self;
}

// Trivial base bodies, expanded from the operation table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define VTR_BASE_BODY_Own(ret, name, params)
#define VTR_BASE_BODY_Pure(ret, name, params)
#define VTR_BASE_BODY_Zero(ret, name, params)                                                                \
    ret cSurfaceImplementation::name params {                                                                \
        return SurfaceZero<ret>();                                                                           \
    }
#define VTR_BASE_BODY_Nothing(ret, name, params)                                                             \
    ret cSurfaceImplementation::name params {}
#define VTR_BASE_BODY_MinusOne(ret, name, params)                                                            \
    ret cSurfaceImplementation::name params {                                                                \
        return -1;                                                                                           \
    }
#define VTR_BASE_BODY_One(ret, name, params)                                                                 \
    ret cSurfaceImplementation::name params {                                                                \
        return 1;                                                                                            \
    }
#define VTR_BASE_BODY_This(ret, name, params)                                                                \
    ret cSurfaceImplementation::name params {                                                                \
        return this;                                                                                         \
    }
// The base column picks the body. Own and Pure expand to nothing, so no base body is generated for
// those operations here.
#define VTR_BASE_BODY(slot, ret, name, params, args, base, error, front)                                     \
    VTR_BASE_BODY_##base(ret, name, params)
// Expands one base body for every operation in the table.
VTR_SURFACE_OPERATIONS(VTR_BASE_BODY)
#undef VTR_BASE_BODY
#pragma GCC diagnostic pop

void cSurfaceImplementation::Delete() {
    // Both destroys the record and frees its storage.
    DestroyAndFree(1);
}

void cSurfaceImplementation::SelectDepthRoutines(int newDepth) {
    depth = newDepth;
    depthIndex = DepthIndexOf(newDepth);
    // Rounds bits up to whole bytes: 15 gives 2, 24 gives 3, 32 gives 4.
    bytesPerPixel = (newDepth + 7) / 8;
    routines = GetPixelRoutineTable(depthIndex);
}

// An 8-bit surface takes the default shared palette.
int cSurfaceImplementation::SetDepth(int newDepth) {
    // Depths above 8 return at once and keep whatever palette is held.
    SelectDepthRoutines(newDepth);
    bottomUp = 0;
    if (newDepth > 8) return 1;
    SharedPalette* defaultPalette = GetSharedPalette(GetDefaultModePalette(3)->Log());
    // On failure the new depth stays in effect while the old palette is kept.
    if (!defaultPalette) return 0;
    ReleaseSharedPalette(palette);
    palette = defaultPalette;
    return 1;
}

int cSurfaceImplementation::LockPixels() {
    // The base version pins nothing. It only reports whether a pixel allocation exists.
    return pixelAllocation != nullptr;
}

win32::BYTE* cSurfaceImplementation::LockBuffer() {
    // Returns pixels whatever LockPixels reports, so the result may be null.
    LockPixels();
    return pixels;
}

// The pointer argument is ignored.
void cSurfaceImplementation::UnlockBuffer(void*) {
    UnlockPixels();
}

// Takes the format from the prototype but no pixels. The clip is set to the full new area, and a
// bottom-up prototype gives a negative row step, for example pitch 640 giving -640.
int cSurfaceImplementation::InitSize(const cSurfaceImplementation& prototype, int newWidth, int newHeight,
                                     int newPitch) {
    width = newWidth;
    height = newHeight;
    clipLeft = clipTop = 0;
    clipRight = newWidth;
    clipBottom = newHeight;
    depth = prototype.depth;
    depthIndex = prototype.depthIndex;
    transparentColor = prototype.transparentColor;
    transparentValue = prototype.transparentValue;
    pixelAllocation = nullptr;
    pixels = nullptr;
    pitch = newPitch;
    signedPitch = prototype.bottomUp ? -newPitch : newPitch;
    bytesPerPixel = prototype.bytesPerPixel;
    bottomUp = prototype.bottomUp;
    if (palette != prototype.palette) {
        AddRefSharedPalette(prototype.palette);
        ReleaseSharedPalette(palette);
        palette = prototype.palette;
    }
    FreeAlphaPlane();
    alphaPitch = signedAlphaPitch = 0;
    routines = prototype.routines;
    return 1;
}

BYTE* cSurfaceImplementation::AllocateAlphaPlane() {
    FreeAlphaPlane();
    // Rows are padded to a multiple of four bytes: width 5 gives 8, width 8 stays 8.
    const int rowBytes = (width + 3) & ~3;
    BYTE* block = nullptr;
    const std::size_t size = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
    // An empty size or a failed allocation leaves no plane and zero pitches. A successful plane
    // starts zeroed.
    if (width <= 0 || height <= 0 || !AllocZeroedMemory(size, &block)) {
        alphaPitch = signedAlphaPitch = 0;
        return nullptr;
    }
    alphaAllocation = block;
    alphaPlane = block;
    alphaPitch = signedAlphaPitch = rowBytes;
    flags |= SurfaceFlagOwnsAlpha;
    return block;
}

// Borrows the caller's plane. FreeAlphaPlane has cleared the ownership flag, so this record never
// frees it. A negative pitch keeps its sign for stepping, while alphaPitch holds the magnitude.
void cSurfaceImplementation::SetAlphaPlane(BYTE* plane, int planePitch) {
    FreeAlphaPlane();
    alphaAllocation = nullptr;
    alphaPlane = plane;
    alphaPitch = planePitch < 0 ? -planePitch : planePitch;
    signedAlphaPitch = planePitch;
}

void cSurfaceImplementation::FreeAlphaPlane() {
    if ((flags & SurfaceFlagOwnsAlpha) && alphaAllocation) FreeMemoryBlock(alphaAllocation);
    flags &= ~SurfaceFlagOwnsAlpha;
    alphaAllocation = nullptr;
    alphaPlane = nullptr;
}

// Hands the plane to the caller without freeing it, along with its signed pitch.
BYTE* cSurfaceImplementation::DetachAlphaPlane(int* planePitch) {
    BYTE* plane = alphaPlane;
    if (planePitch) *planePitch = signedAlphaPitch;
    flags &= ~SurfaceFlagOwnsAlpha;
    alphaAllocation = nullptr;
    alphaPlane = nullptr;
    alphaPitch = signedAlphaPitch = 0;
    return plane;
}

int cSurfaceImplementation::SetAlphaRows(const BYTE* rows, int rowsPitch) {
    // Allocates a plane on first use and returns 0 if that fails.
    if (!alphaPlane && !AllocateAlphaPlane()) return 0;
    // A rowsPitch of 0 means the source rows are laid out like the plane itself. A negative step
    // walks backwards from rows.
    const int step = rowsPitch == 0 ? signedAlphaPitch : rowsPitch;
    const int stepBytes = step < 0 ? -step : step;
    // Copies the smaller of the two row widths. For example, a plane pitch of 8 with rowsPitch 5
    // copies 5 bytes per row, and that count is returned.
    const int copy = stepBytes < alphaPitch ? stepBytes : alphaPitch;
    for (int y = 0; y < height; ++y)
        std::memcpy(AlphaRow(y), rows + static_cast<std::ptrdiff_t>(y) * step,
                    static_cast<std::size_t>(copy));
    return copy;
}

int cSurfaceImplementation::GetSize(int& w, int& h, int& d) const {
    w = width;
    h = height;
    d = depth;
    return 1;
}

COLORREF cSurfaceImplementation::GetPixelColorFast(int x, int y) const {
    // A missing routine table or getter reads as 0.
    if (!routines || !routines->GetPixel) return 0;
    const DWORD value = routines->GetPixel(*this, x, y);
    // 8-bit colours come from the palette (the entry as a word); without one the index is all there is.
    if (depth > 8 || !palette) return value;
    // An index past the palette's count gives 0 rather than reading beyond the entries.
    return value < palette->palette.count ? PaletteWord(palette->palette.entries[value]) : 0;
}

// Reads the single byte at column x of row y whatever the depth.
BYTE cSurfaceImplementation::GetPixelByteFast(int x, int y) const {
    return Row(y)[x];
}

void cSurfaceImplementation::SetPixelFast(int x, int y, COLORREF color) {
    if (routines && routines->SetPixel) routines->SetPixel(*this, x, y, color);
}

void cSurfaceImplementation::SetPixelByteFast(int x, int y, BYTE value) {
    Row(y)[x] = value;
}

namespace {
// Loads the pixel's bytes into the low bytes of v and compares them with the transparent value
// under a width mask. For example, a 16-bit pixel 0x1234 against key 0x1234 counts as not
// differing.
bool DiffersFromKey(const cSurfaceImplementation& s, int x, int y) {
    const BYTE* p = s.Row(y) + static_cast<std::ptrdiff_t>(x) * s.bytesPerPixel;
    DWORD v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(s.bytesPerPixel));
    // At 32 bits only the colour bytes take part in the comparison.
    const DWORD mask = s.bytesPerPixel >= 3 ? 0xFFFFFF : (s.bytesPerPixel == 2 ? 0xFFFF : 0xFF);
    return ((v ^ s.transparentValue) & mask) != 0;
}
} // namespace

// Returns 1 when some pixel in the w by h area is unlike the key on both surfaces, with each
// surface's area starting at its own offset. Mismatched pixel sizes or a failed lock also return
// 1.
int cSurfaceImplementation::TestOpaqueOverlap(cSurfaceImplementation& other, int otherX, int otherY, int x,
                                              int y, int w, int h) {
    if (bytesPerPixel != other.bytesPerPixel) return 1;
    if (!LockPixels()) return 1;
    if (!other.LockPixels()) {
        UnlockPixels();
        return 1;
    }
    int found = 0;
    for (int j = 0; j < h && !found; ++j)
        for (int i = 0; i < w; ++i)
            if (DiffersFromKey(*this, x + i, y + j) && DiffersFromKey(other, otherX + i, otherY + j)) {
                found = 1;
                break;
            }
    // Unlocks in the reverse order of locking.
    other.UnlockPixels();
    UnlockPixels();
    return found;
}

// The error surface.

cSurfaceImplementation* cErrorSurface::DestroyAndFree(unsigned) {
    // Leaves the error surface intact, so calling Delete on it neither destroys nor frees it.
    return this;
}

// Every call returns the same static instance.
cSurfaceImplementation* GetErrorSurface() {
    static cErrorSurface errorSurface;
    return &errorSurface;
}
