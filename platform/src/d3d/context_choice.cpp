// The order in which the context's places are tried, apart from EGL itself.
#include "context_choice.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace win32::d3d {

namespace {

constexpr std::string_view SoftwareDeviceExtension = "EGL_MESA_device_software";
constexpr std::array<std::string_view, 2> SoftwareRasterisers = {"llvmpipe", "softpipe"};

// Lengths are compared first so std::equal never reads past the end of b; each char goes through
// unsigned char because std::tolower is undefined for negative values other than EOF.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Devices can be listed and opened only when all three client extensions are present.
bool DevicesEnumerated(EglSeam& egl) {
    return egl.HasClientExtension("EGL_EXT_device_enumeration") &&
           egl.HasClientExtension("EGL_EXT_platform_device") &&
           egl.HasClientExtension("EGL_EXT_platform_base");
}

bool SurfacelessPlatform(EglSeam& egl) {
    return egl.HasClientExtension("EGL_MESA_platform_surfaceless") &&
           egl.HasClientExtension("EGL_EXT_platform_base");
}

} // namespace

// Walks the list one word at a time, splitting on single spaces, and compares each word whole, so
// "EGL_EXT_platform" does not match inside "EGL_EXT_platform_base".
bool HasExtensionWord(std::string_view list, std::string_view name) {
    for (std::size_t at = 0; at < list.size();) {
        // The last word has no space after it, so find returns npos and the word runs to the end
        // of the list; for "a b" the words are "a" at 0 to 1 and "b" at 2 to 3, after which at is
        // 4 and the loop stops.
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (list.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

// Unmarked devices are added in enumeration order, and marked ones go after them. With extensions
// {software, plain, software} the order is device 1, then devices 0 and 2 marked software; pinned,
// device 1 is left out. The default display is always last, so the list is never empty.
std::vector<ContextCandidate> ContextCandidates(bool devicesEnumerated, bool surfaceless,
                                                const std::vector<std::string>& deviceExtensions,
                                                bool softwarePinned) {
    std::vector<ContextCandidate> candidates;
    if (devicesEnumerated) {
        std::vector<ContextCandidate> software;
        for (std::size_t i = 0; i < deviceExtensions.size(); ++i) {
            const bool marked = HasExtensionWord(deviceExtensions[i], SoftwareDeviceExtension);
            if (marked)
                software.push_back({ContextPlace::Device, i, true});
            else if (!softwarePinned)
                candidates.push_back({ContextPlace::Device, i, false});
        }
        candidates.insert(candidates.end(), software.begin(), software.end());
    }
    if (surfaceless) candidates.push_back({ContextPlace::Surfaceless, 0, false});
    candidates.push_back({ContextPlace::DefaultDisplay, 0, false});
    return candidates;
}

std::optional<ContextCandidate> ChooseContext(EglSeam& egl, bool softwarePinned) {
    const bool enumerated = DevicesEnumerated(egl);
    // DeviceExtensions is called only when enumeration is possible; otherwise no device candidates
    // are made.
    const std::vector<std::string> devices = enumerated ? egl.DeviceExtensions() : std::vector<std::string>{};
    for (const ContextCandidate& candidate :
         ContextCandidates(enumerated, SurfacelessPlatform(egl), devices, softwarePinned))
        if (egl.MakeContext(candidate)) return candidate;
    return std::nullopt;
}

bool SoftwarePinned(const char* value) {
    if (!value) return false;
    const std::string_view v(value);
    // "1" must match exactly, and the words match in any case, so "YES" and "Y" pin software while
    // "0", "false" or "on" do not.
    return v == "1" || SameIgnoringCase(v, "true") || SameIgnoringCase(v, "y") || SameIgnoringCase(v, "yes");
}

bool IsSoftwareRenderer(std::string_view renderer, bool deviceMarkedSoftware) {
    if (deviceMarkedSoftware) return true;
    // A plain substring search, so any renderer string containing "llvmpipe" or "softpipe"
    // anywhere counts.
    return std::any_of(SoftwareRasterisers.begin(), SoftwareRasterisers.end(),
                       [&](std::string_view name) { return renderer.find(name) != std::string_view::npos; });
}

std::string DescribePlace(const ContextCandidate& candidate) {
    switch (candidate.place) {
    case ContextPlace::Device:
        // For example, device 2 marked software reads "EGL device 2, marked software".
        return "EGL device " + std::to_string(candidate.device) +
               (candidate.software ? ", marked software" : "");
    case ContextPlace::Surfaceless:
        return "the surfaceless EGL platform";
    case ContextPlace::DefaultDisplay:
        // Falls out to the return after the switch, which also answers for any value outside the
        // three enumerators.
        break;
    }
    return "the default EGL display";
}

} // namespace win32::d3d
