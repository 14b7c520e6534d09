// The prototype holders, the surface library's thread table and the binding of the display drivers.
#include "vtrs2/surface_prototypes.h"

#include "plugin/display_driver.h"
#include "vtrs2/export.h"
#include "vtrs2/gdi_surfaces.h"
#include "vtrs2/memory_surfaces.h"
#include "vtrs2/palettes.h"
#include "vtrs2/surface.h"
#include "vtrs2/surface_implementation.h"
#include "win32/kernel.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace win32;

namespace {

// Order of the depths for the memory, section and dibDC holder arrays: index 2 always holds the
// 16-bit prototypes, and NormalisedDepth yields only these five values.
constexpr std::array<int, 5> CanonicalDepths{8, 15, 16, 24, 32};
constexpr int DriverTypes = 4;
// The driver types are consecutive public types starting at the screen type, so holder i of a
// driver serves type FirstDriverType + i.
constexpr int FirstDriverType = PublicTypeScreen;
// Keeps the system from showing error dialogs while a driver file that is missing or broken is
// loaded.
constexpr UINT QuietLoad = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
constexpr int ModuleNameUnits = 260;

using display_driver::FreeFunction;
using display_driver::InitializeFunction;
using display_driver::PrototypeFunction;

// Forgets a driver's prototype without deleting it: the driver owns what it handed out.
void EmptyDriverHolder(cSurface& holder) {
    // Constructs a fresh empty cSurface over the holder without running the old one's destructor,
    // so the prototype it pointed to is dropped, not deleted.
    new (&holder) cSurface;
}

// One display-driver file: loaded at most once until it is unloaded, never again after a failure.
struct DriverLibrary {
    HMODULE module = nullptr;
    // Once set, BindDisplayDriver returns 0 without loading again; Unload leaves it set when no
    // module is loaded, so only SetDisplayDriverFolder clears it.
    std::int32_t failed = 0;
    InitializeFunction initialize = nullptr;
    FreeFunction free = nullptr;
    PrototypeFunction getPrototype = nullptr;

    void Load(const std::u16string& path);
    void Unload() {
        if (!module) return;
        FreeLibrary(module);
        module = nullptr;
        failed = 0;
        initialize = nullptr;
        free = nullptr;
        getPrototype = nullptr;
    }
    // Used for any failure after LoadLibraryW succeeded: the module is freed at once and the file
    // is not tried again.
    void Fail() {
        if (module) FreeLibrary(module);
        module = nullptr;
        failed = 1;
    }
};

struct ThreadEntry {
    DWORD thread;
    // How many InitSurfaceLibrary calls of this thread are not yet matched by ExitSurfaceLibrary.
    int count;
};

// Everything of the surface library the process shares. The holders keep what they hold until the last
// thread leaves.
struct SurfaceLibrary {
    std::array<cSurface, CanonicalDepths.size()> memory;
    cSurface alpha;
    std::array<cSurface, CanonicalDepths.size()> section;
    std::array<cSurface, CanonicalDepths.size()> dibDC;
    std::array<cSurface, DriverTypes> d3d8Holders;
    std::array<cSurface, DriverTypes> d3d9Holders;
    DriverLibrary driver8;
    DriverLibrary driver9;
    std::recursive_mutex lock;
    std::vector<ThreadEntry> threads;
    // Number of distinct threads in the table: the first to arrive makes the prototypes, the last
    // to leave empties them.
    int threadCount = 0;
    int ntFamily = 0;
    std::u16string folderOverride;
    int loadAttempts = 0;

    // The driver holders are forgotten before the modules are freed, so the member destructors
    // that run after this body find them empty rather than holding objects of an unloaded module.
    ~SurfaceLibrary() {
        EmptyDrivers();
        driver8.Unload();
        driver9.Unload();
    }
    std::array<cSurface, DriverTypes>& Holders(bool nine) { return nine ? d3d9Holders : d3d8Holders; }
    DriverLibrary& Driver(bool nine) { return nine ? driver9 : driver8; }
    void EmptyDrivers() {
        for (cSurface& holder : d3d8Holders)
            EmptyDriverHolder(holder);
        for (cSurface& holder : d3d9Holders)
            EmptyDriverHolder(holder);
    }
};

SurfaceLibrary& Library() {
    // Built on first use from any entry point, with initialisation that the language makes safe
    // against concurrent first calls.
    static SurfaceLibrary library;
    return library;
}

// On allocation failure or a refused depth the holder stays empty, and the lookups below then
// report no prototype for that depth.
template <typename Surface> void MakePrototype(cSurface& holder, int depth) {
    auto* prototype = new (std::nothrow) Surface;
    if (!prototype) return;
    if (prototype->SetDepth(depth))
        holder.SetImplementation(prototype);
    else
        prototype->Delete();
}

void MakeLibraryPrototypes(SurfaceLibrary& library) {
    for (std::size_t i = 0; i < CanonicalDepths.size(); ++i) {
        MakePrototype<cBufferSurface>(library.memory[i], CanonicalDepths[i]);
        MakePrototype<cDIBSectionSurface>(library.section[i], CanonicalDepths[i]);
        MakePrototype<cDIBDCSurface>(library.dibDC[i], CanonicalDepths[i]);
    }
    // Only an 8-bit alpha prototype exists.
    MakePrototype<cAlphaBufferSurface>(library.alpha, 8);
}

void EmptyLibraryPrototypes(SurfaceLibrary& library) {
    for (std::size_t i = 0; i < CanonicalDepths.size(); ++i) {
        library.memory[i].Reset();
        library.section[i].Reset();
        library.dibDC[i].Reset();
    }
    library.alpha.Reset();
    // Driver prototypes belong to their driver, so they are forgotten, not reset like the
    // library's own.
    library.EmptyDrivers();
}

// The library's own file name, cut after its last separator; empty when it cannot be had.
std::u16string LibraryFolder(const SurfaceLibrary& library) {
    if (!library.folderOverride.empty()) return library.folderOverride;
    WCHAR name[ModuleNameUnits]{};
    // Finds the surface library only if it is loaded under this module name; otherwise the folder
    // is empty and no driver is loaded.
    HMODULE self = GetModuleHandleW(u"vtrs2.dll");
    if (!self || GetModuleFileNameW(self, name, ModuleNameUnits) == 0) return {};
    const std::u16string path(name);
    const std::size_t cut = path.find_last_of(u"\\/");
    // The separator is kept, for example "dir\\lib.dll" gives "dir\\", so a driver file name can
    // be appended directly.
    return cut == std::u16string::npos ? std::u16string{} : path.substr(0, cut + 1);
}

void DriverLibrary::Load(const std::u16string& path) {
    const UINT previous = SetErrorMode(QuietLoad);
    module = LoadLibraryW(path.c_str());
    // The previous error mode is restored right after the load, so the process setting changes
    // only for this call.
    SetErrorMode(previous);
    if (!module) {
        failed = 1;
        return;
    }
    // The null ends the loop, and the order must match the casts of found[0] to found[2] below.
    static constexpr const char* Names[] = {display_driver::InitializeName, display_driver::FreeName,
                                            display_driver::PrototypeName, nullptr};
    void* found[3] = {};
    for (int i = 0; Names[i]; ++i) {
        found[i] = GetProcAddress(module, Names[i]);
        if (!found[i]) {
            Fail();
            return;
        }
    }
    initialize = reinterpret_cast<InitializeFunction>(found[0]);
    free = reinterpret_cast<FreeFunction>(found[1]);
    getPrototype = reinterpret_cast<PrototypeFunction>(found[2]);
    // A driver whose initialisation reports failure is freed and marked failed like one with a
    // missing export.
    if (!initialize()) Fail();
}

// 8 or less gives 8, 9 to 15 gives 15, 16 stays, 17 to 24 gives 24, above gives 32.
int NormalisedDepth(int depth) {
    if (depth <= 8) return 8;
    if (depth <= 15) return 15;
    if (depth == 16) return 16;
    if (depth <= 24) return 24;
    return 32;
}

} // namespace

// The thread that loads the library starts the surface library, and ends it when the library goes.
namespace {
struct SurfaceLibraryAttachment {
    SurfaceLibraryAttachment() { InitSurfaceLibrary(); }
    ~SurfaceLibraryAttachment() { ExitSurfaceLibrary(); }
};
} // namespace

void InitSurfaceLibrary() {
    SurfaceLibrary& library = Library();
    // Held through prototype creation, so a second thread waits until the first has filled the
    // holders.
    std::lock_guard guard(library.lock);
    const DWORD thread = GetCurrentThreadId();
    // A repeated call from the same thread only raises its count; the CPU and palette steps run
    // once per thread.
    for (ThreadEntry& entry : library.threads)
        if (entry.thread == thread) {
            ++entry.count;
            return;
        }
    library.threads.push_back({thread, 1});
    // This platform's system family is the NT one.
    library.ntFamily = 1;
    GetCpuFeatureWord();
    RestartPaletteThread();
    // Post-increment: only the call that finds zero threads makes the prototypes.
    if (library.threadCount++ == 0) MakeLibraryPrototypes(library);
}

void ExitSurfaceLibrary() {
    SurfaceLibrary& library = Library();
    {
        std::lock_guard guard(library.lock);
        const DWORD thread = GetCurrentThreadId();
        auto entry = std::find_if(library.threads.begin(), library.threads.end(),
                                  [&](const ThreadEntry& e) { return e.thread == thread; });
        if (entry == library.threads.end()) return;
        // The count stops at zero, so extra exits never make it negative.
        if (entry->count > 0) --entry->count;
        if (entry->count > 0) return;
        library.threads.erase(entry);
        if (--library.threadCount == 0) EmptyLibraryPrototypes(library);
    }
    // Runs outside the lock, and only when this thread's count reached zero.
    FreeThreadPalettes();
}

int BindDisplayDriver(int direct3D9) {
    SurfaceLibrary& library = Library();
    const bool nine = direct3D9 != 0;
    std::array<cSurface, DriverTypes>& holders = library.Holders(nine);
    // A driver counts as bound once its screen-type holder has a prototype.
    if (holders[0].HasImplementation()) return 1;
    DriverLibrary& driver = library.Driver(nine);
    if (driver.failed) return 0;
    if (!driver.module) {
        const std::u16string folder = LibraryFolder(library);
        if (folder.empty()) return 0;
        // Counts real load attempts, not calls; tests read it through
        // GetDisplayDriverLoadAttempts.
        ++library.loadAttempts;
        driver.Load(folder + (nine ? u"vtr2d3d9.dll" : u"vtr2d3d8.dll"));
    }
    // A type for which the driver gives null leaves its holder as it was; if the screen holder
    // stays empty the result is 0, and the next call asks the loaded module again without
    // reloading it.
    if (driver.module)
        for (int i = 0; i < DriverTypes; ++i)
            if (cSurfaceImplementation* prototype =
                    driver.getPrototype(static_cast<unsigned>(FirstDriverType + i)))
                holders[static_cast<std::size_t>(i)].SetImplementation(prototype);
    return holders[0].HasImplementation() ? 1 : 0;
}

void UnloadDisplayDrivers() {
    SurfaceLibrary& library = Library();
    // Holders are emptied before each Unload, so none point into a freed module.
    for (bool nine : {false, true}) {
        for (cSurface& holder : library.Holders(nine))
            EmptyDriverHolder(holder);
        library.Driver(nine).Unload();
    }
}

cSurface* GetDriverPrototypeHolder(int direct3D9, int type) {
    // For example FirstDriverType + 3 gives the last holder and FirstDriverType + 4 gives null; an
    // empty holder in range is still returned.
    if (type < FirstDriverType || type >= FirstDriverType + DriverTypes) return nullptr;
    return &Library().Holders(direct3D9 != 0)[static_cast<std::size_t>(type - FirstDriverType)];
}

cSurface* GetDibSectionPrototype(int depthIndex) {
    if (depthIndex < 0 || depthIndex >= static_cast<int>(CanonicalDepths.size())) return nullptr;
    cSurface& holder = Library().section[static_cast<std::size_t>(depthIndex)];
    return holder.HasImplementation() ? &holder : nullptr;
}

// The holder is stored even when the result is 0; 1 means an exact depth match. Example: depth 12
// normalises to 15, so a memory request gets the 15-bit prototype but returns 0.
int GetSurfacePrototype(cSurface** prototype, int depth, int type, int driverKind) {
    if (!prototype) return 0;
    SurfaceLibrary& library = Library();
    const int normalised = NormalisedDepth(depth);
    const auto index = static_cast<std::size_t>(DepthIndexOf(normalised));
    *prototype = nullptr;
    const auto own = [&](cSurface& holder) {
        *prototype = holder.HasImplementation() ? &holder : nullptr;
        return *prototype && normalised == depth ? 1 : 0;
    };
    if (type == PublicTypeMemory) return own(library.memory[index]);
    // Negative types and types beyond the known range fall to the plain section prototype.
    if (type == PublicTypeDibSectionToo || type > PublicTypeManagedTexture || type < 0)
        return own(library.section[index]);
    bool failedBind = false;
    if (driverKind == DriverKindDirect3D9 || driverKind == DriverKindDirect3D8) {
        const bool nine = driverKind == DriverKindDirect3D9;
        // Set before binding, so it stays true when binding succeeds but no usable driver
        // prototype is found; a screen request then takes the device-context section below.
        failedBind = true;
        if (BindDisplayDriver(nine ? 1 : 0)) {
            cSurface* chosen = &library.section[index];
            // Types below the driver range use the section prototype of that depth.
            if (type >= FirstDriverType) {
                cSurface& holder = library.Holders(nine)[static_cast<std::size_t>(type - FirstDriverType)];
                if (holder.HasImplementation()) chosen = &holder;
            }
            if (chosen->HasImplementation() && chosen->GetDepth() != 0) {
                *prototype = chosen;
                // Depths 9 to 15 are accepted by a 15-bit driver prototype: depth 12 with a 15-bit
                // prototype returns 1 here, unlike the memory path.
                const int asked = depth >= 9 && depth <= 15 ? 15 : depth;
                return chosen->GetDepth() == asked ? 1 : 0;
            }
        }
    }
    // The library's GDI surfaces: a device-context section for the window's surfaces (and for the screen a
    // driver could not give), plain sections else.
    if (type == PublicTypeDib || (type == PublicTypeScreen && failedBind)) return own(library.dibDC[index]);
    return own(library.section[index]);
}

// For tests, declared in tests/support/testing/vtrs2/driver_testing.h.
VTRS2_API void SetDisplayDriverFolder(const char16_t* folder) {
    SurfaceLibrary& library = Library();
    // Unloading first and clearing the failed flags makes the next bind load from the new folder.
    UnloadDisplayDrivers();
    library.driver8.failed = library.driver9.failed = 0;
    library.folderOverride = folder ? folder : u"";
    // Ensures a trailing '/', so the driver file name can be appended as BindDisplayDriver does.
    if (!library.folderOverride.empty() && library.folderOverride.back() != u'/')
        library.folderOverride += u'/';
}

VTRS2_API int GetDisplayDriverLoadAttempts() {
    return Library().loadAttempts;
}

namespace {
// Constructed after the functions it calls are defined; the holders it fills outlive it.
SurfaceLibraryAttachment attachment;
} // namespace
