// Ellipse backdrops drawn through the Direct3D 8 display driver: painted once into a surface whose copy the
// device keeps, drawn from it while they stay the same, and shown as the library's own surfaces show them.
#include "backgrounds_fixture.h"

#include "core/command_line.h"
#include "startup/display_mode.h"

#include "plugin/display_driver.h"
#include "vtrs2/app_window.h"
#include "vtrs2/surface.h"
#include "win32/d3d8_testing.h"

#include "support/driver_device.h"

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using namespace backgroundstest;

struct ShapeCase {
    const char* name;
    BackdropDesc backdrop;
    bool sentOnce; // false: painted and sent again at every draw, as before
    int tolerance; // per channel, between the driver's and the library's pictures (blends round apart)
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

BackdropDesc Ellipse(std::uint16_t fill, std::uint16_t border, std::uint32_t ink = 0,
                     std::uint32_t parameter = 0) {
    BackdropDesc b;
    b.shape = ShapeEllipse;
    b.obstacle = 0;
    b.width = 46;
    b.height = 30;
    b.fill = fill;
    b.borderWidth = border;
    b.borderColour = 0x1080F0;
    b.colour1 = 0x20C040;
    b.colour2 = 0xC02080;
    b.ink = ink;
    b.inkParameter = parameter;
    return b;
}

// What a run of the scene shows after two more loops, and the uploads from memory its device took for the
// frame's first display and in the two loops.
struct Seen {
    bool throughDriver = false;
    std::vector<COLORREF> pixels;
    unsigned firstDisplayUploads = 0, loopUploads = 0;
};

class DriverShapes : public BackgroundsTest, public ::testing::WithParamInterface<ShapeCase> {
protected:
    void TearDown() override {
        BackgroundsTest::TearDown();
        UseDriver(false);
    }
    static void UseDriver(bool driver) {
        CommandLineOptions& options = GetCommandLineOptions();
        options.displayKindRequest = driver ? 1 : 0;
        options.displayModeRequest = driver ? DisplayDriverFlag | DisplayDirect3D8Flag : 0;
        Services().displayFlags = 0;
    }
    static win32::IDirect3DDevice8* FrameDevice() {
        cSurface* screen = GetWindowSurface(Services().frameLibraryWindow, 0);
        display_driver::DriverInfo info{};
        info.size = display_driver::DriverInfoSize;
        if (!screen || screen->GetDriverInfo(&info) != static_cast<int>(display_driver::DriverInfoSize))
            return nullptr;
        return static_cast<win32::IDirect3DDevice8*>(info.device);
    }
    // Two copies of the backdrop: one inside the window, one cut by its left and top edges.
    void Run(bool driver, Seen& seen) {
        UseDriver(driver);
        Scene scene;
        scene.backdrops = {GetParam().backdrop};
        scene.placed = {{10, 30, 40}, {10, -20, -9}};
        ASSERT_NO_FATAL_FAILURE(StartScene(scene));
        seen.throughDriver = (Services().displayFlags & DisplayDriverFlag) != 0;
        win32::IDirect3DDevice8* device = seen.throughDriver ? FrameDevice() : nullptr;
        const auto uploads = [&] { return device ? win32::testing::TextureUploadCount(device) : 0u; };
        seen.firstDisplayUploads = uploads();
        Tick();
        Tick();
        seen.loopUploads = uploads() - seen.firstDisplayUploads;
        seen.pixels = Pixels();
        scene::EndAndClose(app_);
        SetFrameClock(previousClock_);
    }
};

TEST_P(DriverShapes, AreSentOnceAndShowAsOnTheLibrarysSurfaces) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const ShapeCase& c = GetParam();
    Seen library, driver;
    ASSERT_NO_FATAL_FAILURE(Run(false, library));
    ASSERT_NO_FATAL_FAILURE(Run(true, driver));
    VTR_NEEDS_3D_DEVICE(driver.throughDriver);
    if (c.sentOnce) {
        // Both copies draw from one surface, sent for the first display only.
        EXPECT_EQ(driver.firstDisplayUploads, 1u);
        EXPECT_EQ(driver.loopUploads, 0u);
    } else {
        EXPECT_GT(driver.loopUploads, 0u);
    }
    ASSERT_EQ(driver.pixels.size(), library.pixels.size());
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < driver.pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(static_cast<int>((driver.pixels[i] >> shift) & 0xFF) -
                                   static_cast<int>((library.pixels[i] >> shift) & 0xFF));
            if (d > worst) worst = d, at = i;
        }
    EXPECT_LE(worst, c.tolerance) << "at (" << at % FrameWidth << ", " << at / FrameWidth << ")";
    // The shape was drawn: its ring, or the left end of its inside, is not the background.
    EXPECT_NE(driver.pixels[static_cast<std::size_t>(55 * FrameWidth + 31)], Background);
}

constexpr std::uint32_t Blend = 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverShapes,
    ::testing::Values(ShapeCase{"Solid", Ellipse(FillSolid, 0), true, 0},
                      ShapeCase{"GradientInABorder", Ellipse(FillGradient, 3), true, 0},
                      ShapeCase{"RingAlone", Ellipse(FillNone, 2), true, 0},
                      ShapeCase{"Blended", Ellipse(FillSolid, 0, Blend, 64), true, 2},
                      // Inside and ring put on one after the other, each blended: as before.
                      ShapeCase{"BlendedInABorder", Ellipse(FillSolid, 3, Blend, 64), false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
