/*
 * Chooses the run's display mode once, by asking an answerer for modes and keeping what it
 * answers. UpdateDisplayFlags builds the request from the command line or the application header.
 * ChooseDisplayMode negotiates it and stores the result in the shared services' display flags,
 * display type and vsync. SetColourDepth then turns those into an application's surface depth and
 * prototype, and ReportDisplayDriver reads the refusal flag the choice leaves behind.
 */
#include "startup/display_mode.h"

#include "core/application_record.h"
#include "core/command_line.h"
#include "core/error_message.h"
#include "core/runtime_services.h"
#include "startup/runtime_files.h"

#include "vtrs2/app_context.h"
#include "vtrs2/surface_prototypes.h"
#include "win32/d3d8.h"
#include "win32/kernel.h"

#include <array>

namespace vtrrt {

using namespace win32;

namespace {

constexpr WORD DepthNibble = 0x0F;
constexpr std::uint16_t Flags1StartFullScreen = 0x800;
constexpr std::uint16_t Flags2VSync = 0x1000;
constexpr std::uint16_t Flags3Direct3D9 = 0x4000;
constexpr std::uint16_t Flags3Direct3D8 = 0x8000;
constexpr int DriverKindDirect3D9 = 5;
constexpr int DriverKindDirect3D8 = 6;
constexpr int PublicTypeRenderTexture = 5;

bool IsDriverMode(int mode) {
    return (mode & (DisplayDriverFlag | DisplayDirect3D8Flag)) != 0;
}

// A function-local static, so the library's answerer is in place before any test replaces it,
// whatever the order of static initialisation.
DisplayModeAnswer& Answerer() {
    static DisplayModeAnswer answerer = SetAppDisplayMode;
    return answerer;
}

int Ask(int mode) {
    return Answerer()(Services().libraryContext, mode);
}

// Set when a display driver was asked for and the mode chosen has none.
bool& DriverRefused() {
    static bool refused = false;
    return refused;
}

// The names the layer tries, in its order, for the name the library asks for: the one a packed run unpacks,
// then this system's forms of it.
constexpr std::array<const char16_t*, 3> DriverNames{u"vtr2d3d8.dll", u"vtr2d3d8.so", u"libvtr2d3d8.so"};

// The driver tells why itself when it finds no 3D device; a driver module that cannot be loaded at all says
// nothing, so the run names the file that failed and why: the first of the names that is there (a damaged
// file, say), or the name asked for when none is.
void ReportUnloadableDriver() {
    // The driver names are looked for in the folder of the loaded library module; with no folder
    // separator in its path, nothing is reported.
    const std::u16string library = GetModulePath(GetModuleHandleW(u"vtrs2.dll"));
    const std::size_t cut = library.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return;
    const std::u16string folder = library.substr(0, cut + 1);
    const std::u16string asked = folder + DriverNames[0];
    if (HMODULE module = LoadLibraryW(asked.c_str())) {
        FreeLibrary(module);
        return;
    }
    // The reason is taken before the file checks below, which could change the last error.
    const std::u16string reason = SystemReason(GetLastError());
    std::u16string failed = asked;
    for (const char16_t* name : DriverNames)
        if (GetFileAttributesW((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES) {
            failed = folder + name;
            break;
        }
    ReportErrorLine(failed + u": the display driver cannot be loaded" +
                    (reason.empty() ? std::u16string() : u" (" + reason + u")") +
                    u", the library's own surfaces draw the game");
}

// Maps a depth code to bits per pixel, following the header's codes; any other code, 3 (256
// colours) included, gives 8.
int DepthOfType(int type) {
    switch (type) {
    case 4:
        return 24;
    case 6:
        return 15;
    case 7:
        return 16;
    case 8:
        return 32;
    default:
        return 8;
    }
}

} // namespace

bool DriverFullScreen() {
    return Services().fullScreen && (Services().displayFlags & DisplayDriverFlag);
}

void UpdateDisplayFlags(const ApplicationRecord& app) {
    RuntimeServices& services = Services();
    const CommandLineOptions& options = GetCommandLineOptions();
    services.displayFlags = 0;
    // A display kind named on the command line replaces the header's request whole, depth and
    // driver bits alike.
    if (options.displayKindRequest) {
        services.displayFlags = options.displayModeRequest;
        return;
    }
    // The header's depth is asked for only when it starts full screen and the command line allows
    // that; otherwise the depth code stays 0, the desktop's.
    if ((app.header.flags1 & Flags1StartFullScreen) && !options.noFullScreen)
        services.displayFlags = static_cast<WORD>(app.header.graphicMode & DepthNibble);
    // With both driver bits set in the header, the Direct3D 9 one wins.
    if (app.header.flags3 & Flags3Direct3D9)
        services.displayFlags |= DisplayDriverFlag;
    else if (app.header.flags3 & Flags3Direct3D8)
        services.displayFlags |= DisplayDriverFlag | DisplayDirect3D8Flag;
}

int ChooseDisplayMode(const ApplicationRecord& app) {
    RuntimeServices& services = Services();
    // Non-zero flags mean a mode was already chosen, so later applications keep it.
    if (services.displayFlags != 0) return 0;
    UpdateDisplayFlags(app);
    const WORD asked = services.displayFlags;
    int mode = -1;
    int depth = asked & DepthNibble;
    if (asked & DisplayDriverFlag) {
        // The driver is asked for without a depth, then the Direct3D 8 driver if the answer has no
        // driver. Example: asked 0x18 asks 0x10, and on a non-driver answer asks 0x90.
        int answer = Ask(asked & ~DepthNibble);
        if (!IsDriverMode(answer)) answer = Ask(DisplayDriverFlag | DisplayDirect3D8Flag);
        if (answer & DisplayDriverFlag) mode = answer;
        // Without a driver the desktop's depth is asked for.
        depth = 0;
    }
    if (mode < 0) {
        mode = Ask(depth);
        const CommandLineOptions& options = GetCommandLineOptions();
        const int headerDepth = app.header.graphicMode & DepthNibble;
        const bool fullScreen = (app.header.flags1 & Flags1StartFullScreen) && !options.noFullScreen;
        // A windowed application whose header wants 256 colours gets a 256-colour mode even when
        // the desktop answered another depth, unless the command line chose the kind or the answer
        // is a driver mode.
        if (!IsDriverMode(mode) && (mode & DepthNibble) != headerDepth && !options.displayKindRequest &&
            (mode & DepthNibble) != Palette256 && headerDepth == Palette256 && !fullScreen)
            mode = Palette256;
    }
    mode = Ask(mode);
    const int answered = mode & DepthNibble;
    // An answered depth code of 0, 2 or 5 is asked again as 256 colours with the other bits kept:
    // an answer of 0x12 becomes a request for 0x13.
    if (answered == 0 || answered == 2 || answered == 5) mode = Ask((mode & ~DepthNibble) | Palette256);
    services.displayFlags = static_cast<WORD>(mode);
    // Only remembered for ReportDisplayDriver; the run goes on with the library's own surfaces.
    DriverRefused() = (asked & DisplayDriverFlag) && !IsDriverMode(mode);
    services.displayType = static_cast<WORD>(mode & DepthNibble);
    services.vsync =
        (app.header.flags2 & Flags2VSync) || (GetRuntimeFiles().packHeader.options & FilePackOptionVSync) ? 1
                                                                                                          : 0;
    return 0;
}

int SetColourDepth(ApplicationRecord& app) {
    const RuntimeServices& services = Services();
    app.surfaceDepth = DepthOfType(services.displayType);
    int type = PublicTypeDib, kind = 0;
    if (services.displayFlags & DisplayDriverFlag) {
        // Through a driver, a sub-application drawn into its parent's surface gets a render
        // texture and every other case draws to the screen; without a driver the surface is a DIB
        // of kind 0.
        type = (app.parent && (app.subAppOptions & SubAppInParentSurface)) ? PublicTypeRenderTexture
                                                                           : PublicTypeScreen;
        kind = (services.displayFlags & DisplayDirect3D8Flag) ? DriverKindDirect3D8 : DriverKindDirect3D9;
    }
    GetSurfacePrototype(&app.surfacePrototype, app.surfaceDepth, type, kind);
    return app.surfacePrototype ? 1 : 0;
}

void ReportDisplayDriver() {
    if (DriverRefused()) ReportUnloadableDriver();
    const WORD flags = Services().displayFlags;
    // Renderer details exist only for the Direct3D 8 driver, so other modes stop here.
    if (!(flags & DisplayDriverFlag) || !(flags & DisplayDirect3D8Flag)) return;
    Direct3DRenderer renderer;
    if (!GetDirect3DRenderer(&renderer)) return;
    if (GetCommandLineOptions().debugTitle)
        ReportErrorLine(u"the display driver draws with " + FromUtf8(renderer.name) + u", OpenGL " +
                        FromUtf8(renderer.version) + u", on " + FromUtf8(renderer.place));
    if (renderer.software)
        ReportErrorLine(u"the display driver draws with a software rasteriser: " + FromUtf8(renderer.name));
}

void SetDisplayModeAnswerer(DisplayModeAnswer answerer) {
    // Null restores the library's answerer, so a test cannot leave the run without one.
    Answerer() = answerer ? answerer : SetAppDisplayMode;
}

} // namespace vtrrt
