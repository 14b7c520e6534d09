// Where the process's OpenGL context is made, over lists of EGL devices that no machine here has: hardware
// devices before devices marked software, those before Mesa's surfaceless platform, the default display
// last; a place whose context cannot be made gives way to the next; a run pinned to software never takes a
// hardware device. The process's own context says what it draws with.
#include "platform/src/d3d/context_choice.h"

#include "win32/d3d8.h"
#include "win32/d3d8_testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace win32::d3d {
// Defined in the candidate's own namespace so that argument-dependent lookup finds it, and gtest
// prints a ContextCandidate in failure messages as whatever DescribePlace gives instead of raw
// bytes.
void PrintTo(const ContextCandidate& c, std::ostream* os) {
    *os << DescribePlace(c);
}
} // namespace win32::d3d

namespace {

using win32::d3d::ContextCandidate;
using win32::d3d::ContextPlace;

// A hardware device's extension string: it lacks the EGL_MESA_device_software token, and the cases
// treat a device as hardware only when that token is absent.
const std::string Hardware = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
// It shares the render-node token with Hardware, so the software mark is the only thing that tells
// the two apart.
const std::string Software = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";

// Every client extension the choice looks at is present by default; each Without case drops
// exactly one to show which places that extension gates.
const std::set<std::string> AllClientExtensions = {"EGL_EXT_platform_base", "EGL_EXT_device_enumeration",
                                                   "EGL_EXT_platform_device",
                                                   "EGL_MESA_platform_surfaceless"};

// The candidate for the i-th entry of the case's device list, counted from zero; the third field
// says whether that device carries the software mark, and it takes part in equality.
constexpr ContextCandidate Device(std::size_t i) {
    return {ContextPlace::Device, i, false};
}
constexpr ContextCandidate SoftwareDevice(std::size_t i) {
    return {ContextPlace::Device, i, true};
}
// Places that name no device carry index 0 and no mark, so they compare equal to what
// ChooseContext reports for them.
constexpr ContextCandidate Surfaceless{ContextPlace::Surfaceless, 0, false};
constexpr ContextCandidate DefaultDisplay{ContextPlace::DefaultDisplay, 0, false};

// An EGL that reports what the case says and makes a context everywhere but where it is told to fail.
class FakeEgl final : public win32::d3d::EglSeam {
public:
    // Candidates in failing make MakeContext return false; they match by ==, so Device(1) does not
    // fail a SoftwareDevice(1).
    FakeEgl(std::set<std::string> client, std::vector<std::string> devices,
            std::vector<ContextCandidate> failing)
        : client_(std::move(client)), devices_(std::move(devices)), failing_(std::move(failing)) {}
    bool HasClientExtension(const char* name) override { return client_.count(name) != 0; }
    // Records that the device list was asked for. Each returned string stands for one device, and
    // its position is the index that Device and SoftwareDevice use.
    std::vector<std::string> DeviceExtensions() override {
        queried = true;
        return devices_;
    }
    // Every attempt is logged before success or failure is decided, so tried holds the failures
    // and then the one success, in call order.
    bool MakeContext(const ContextCandidate& candidate) override {
        tried.push_back(candidate);
        for (const ContextCandidate& f : failing_)
            if (f == candidate) return false;
        return true;
    }
    std::vector<ContextCandidate> tried;
    bool queried = false;

private:
    std::set<std::string> client_;
    std::vector<std::string> devices_;
    std::vector<ContextCandidate> failing_;
};

// Cases are filled by position in declaration order, and fields left out keep their defaults;
// NothingMakesAContext sets made to false as the sixth field, and the Without cases give client as
// the seventh.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> devices;
    // By default no place fails, so the first place tried is the one taken.
    std::vector<ContextCandidate> failing = {};
    bool pinned = false;
    std::vector<ContextCandidate> tried = {}; // the places tried, in order; the last one tried is taken
    bool made = true;                         // false: no place gave a context
    // The full set of client extensions unless a case names a smaller one.
    std::set<std::string> client = AllClientExtensions;
};

class ContextChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ContextChoice, TriesThePlacesInOrderAndTakesTheFirstThatMakesAContext) {
    const ChoiceCase& c = GetParam();
    FakeEgl egl(c.client, c.devices, c.failing);
    // An empty result means every place that was tried failed to make a context.
    const std::optional<ContextCandidate> chosen = win32::d3d::ChooseContext(egl, c.pinned);
    EXPECT_EQ(egl.tried, c.tried);
    // Without the extension the enumeration's entry point is not there to call.
    if (!c.client.count("EGL_EXT_device_enumeration")) {
        EXPECT_FALSE(egl.queried);
    }
    // ASSERT stops the test on a mismatch, so chosen is never dereferenced below when it is empty.
    ASSERT_EQ(chosen.has_value(), c.made);
    if (c.made) {
        // In HardwareListedSecond, {Software, Hardware} tries the hardware device at index 1
        // first; it succeeds, so tried is {Device(1)} and that candidate is the one chosen.
        EXPECT_EQ(*chosen, c.tried.back());
    }
}

// Returns a copy of the full set minus one name; erasing a name that is not present leaves the
// copy whole.
std::set<std::string> Without(const char* name) {
    std::set<std::string> client = AllClientExtensions;
    client.erase(name);
    return client;
}

// In AMarkThatOnlyBeginsTheSameIsNoMark, device 0's token only starts with the software mark, so
// it counts as hardware and the pinned run skips it; only SoftwareDevice(1) is tried.
INSTANTIATE_TEST_SUITE_P(
    Devices, ContextChoice,
    ::testing::Values(
        ChoiceCase{"HardwareOnly", {Hardware}, {}, false, {Device(0)}},
        ChoiceCase{"SoftwareOnly", {Software}, {}, false, {SoftwareDevice(0)}},
        ChoiceCase{"HardwareListedFirst", {Hardware, Software}, {}, false, {Device(0)}},
        ChoiceCase{"HardwareListedSecond", {Software, Hardware}, {}, false, {Device(1)}},
        ChoiceCase{"AHardwareDeviceWithoutAContextGivesWayToTheNext",
                   {Hardware, Software, Hardware},
                   {Device(0)},
                   false,
                   {Device(0), Device(2)}},
        ChoiceCase{"NoHardwareContextTakesTheSoftwareDevice",
                   {Software, Hardware},
                   {Device(1)},
                   false,
                   {Device(1), SoftwareDevice(0)}},
        ChoiceCase{"NoDeviceContextTakesTheSurfacelessPlatform",
                   {Hardware, Software},
                   {Device(0), SoftwareDevice(1)},
                   false,
                   {Device(0), SoftwareDevice(1), Surfaceless}},
        ChoiceCase{"NoDevicesListed", {}, {}, false, {Surfaceless}},
        ChoiceCase{"AMarkThatOnlyBeginsTheSameIsNoMark",
                   {"EGL_MESA_device_software_other", Software},
                   {},
                   true,
                   {SoftwareDevice(1)}},
        ChoiceCase{"NothingMakesAContext",
                   {Hardware},
                   {Device(0), Surfaceless, DefaultDisplay},
                   false,
                   {Device(0), Surfaceless, DefaultDisplay},
                   false},
        ChoiceCase{"PinnedToSoftwareLeavesHardwareOut", {Hardware, Software}, {}, true, {SoftwareDevice(1)}},
        ChoiceCase{"PinnedWithOnlyHardwareTakesTheSurfacelessPlatform", {Hardware}, {}, true, {Surfaceless}},
        ChoiceCase{"WithoutEnumerationNoDeviceIsAskedFor",
                   {Hardware},
                   {},
                   false,
                   {Surfaceless},
                   true,
                   Without("EGL_EXT_device_enumeration")},
        ChoiceCase{"WithoutTheDevicePlatformNoDeviceIsTried",
                   {Hardware},
                   {},
                   false,
                   {Surfaceless},
                   true,
                   Without("EGL_EXT_platform_device")},
        ChoiceCase{"WithoutTheSurfacelessPlatformTheDefaultDisplayFollowsTheDevices",
                   {Hardware},
                   {Device(0)},
                   false,
                   {Device(0), DefaultDisplay},
                   true,
                   Without("EGL_MESA_platform_surfaceless")},
        ChoiceCase{"WithoutPlatformDisplaysOnlyTheDefaultDisplay",
                   {Hardware},
                   {},
                   false,
                   {DefaultDisplay},
                   true,
                   Without("EGL_EXT_platform_base")}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// value is the variable's text, with nullptr standing for a variable that is not set.
struct PinCase {
    const char* name;
    const char* value;
    bool pinned;
};

class SoftwarePin : public ::testing::TestWithParam<PinCase> {};

// Per the cases, "1", "true", "y" and "YES" pin the run (the last shows that case is ignored),
// while "0", "false", the empty string and "2" do not.
TEST_P(SoftwarePin, ReadsTheVariableAsMesaDoes) {
    EXPECT_EQ(win32::d3d::SoftwarePinned(GetParam().value), GetParam().pinned);
}

INSTANTIATE_TEST_SUITE_P(Values, SoftwarePin,
                         ::testing::Values(PinCase{"Unset", nullptr, false}, PinCase{"One", "1", true},
                                           PinCase{"True", "true", true},
                                           PinCase{"YesInCapitals", "YES", true}, PinCase{"Y", "y", true},
                                           PinCase{"Zero", "0", false}, PinCase{"False", "false", false},
                                           PinCase{"Empty", "", false}, PinCase{"Two", "2", false}),
                         [](const ::testing::TestParamInfo<PinCase>& info) {
                             return std::string(info.param.name);
                         });

// marked says whether the device carried the software mark; software is the expected answer.
struct RendererCase {
    const char* name;
    const char* renderer;
    bool marked;
    bool software;
};

class RendererKind : public ::testing::TestWithParam<RendererCase> {};

// A renderer named llvmpipe or softpipe counts as software even unmarked, and a marked device
// counts as software whatever its name.
TEST_P(RendererKind, SaysWhetherItIsASoftwareRasteriser) {
    EXPECT_EQ(win32::d3d::IsSoftwareRenderer(GetParam().renderer, GetParam().marked), GetParam().software);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RendererKind,
    ::testing::Values(RendererCase{"Llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", false, true},
                      RendererCase{"Softpipe", "softpipe", false, true},
                      RendererCase{"MesasIntelDriver", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false,
                                   false},
                      RendererCase{"AVendorsDriver", "NVIDIA GeForce RTX 3060/PCIe/SSE2", false, false},
                      RendererCase{"ADeviceMarkedSoftware", "a renderer of another name", true, true}),
    [](const ::testing::TestParamInfo<RendererCase>& info) { return std::string(info.param.name); });

// The tests pin software: the process's context says it draws with llvmpipe, and where it was made.
TEST(ProcessRenderer, APinnedRunReportsItsSoftwareRasteriser) {
    // This runs against the process's real context, so it holds only in a run pinned to software.
    win32::Direct3DRenderer renderer;
    ASSERT_TRUE(win32::GetDirect3DRenderer(&renderer));
    EXPECT_NE(renderer.name.find("llvmpipe"), std::string::npos) << renderer.name;
    EXPECT_TRUE(renderer.software);
    EXPECT_FALSE(renderer.version.empty());
    EXPECT_FALSE(renderer.place.empty());
    // The testing name joins the two reported parts: a name N and a version V must give "N, OpenGL
    // V".
    EXPECT_EQ(win32::testing::RendererName(), renderer.name + ", OpenGL " + renderer.version);
}

} // namespace
