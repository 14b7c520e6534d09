// Where the process's OpenGL context is made: a hardware EGL device first, then a device EGL marks as a
// software rasteriser, then Mesa's surfaceless platform, then the default display. The choice runs over what
// the EGL calls report, behind a seam, so that any list of devices can be tried without a GPU.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32::d3d {

enum class ContextPlace { Device, Surfaceless, DefaultDisplay };

struct ContextCandidate {
    ContextPlace place = ContextPlace::DefaultDisplay;
    std::size_t device = 0; // the device's index in the enumeration
    bool software = false;  // a device whose extensions mark it as a software rasteriser
    bool operator==(const ContextCandidate&) const = default;
};

// The EGL calls the choice makes.
class EglSeam {
public:
    virtual ~EglSeam() = default;
    virtual bool HasClientExtension(const char* name) = 0;
    // The extension string of each enumerated device, in the enumeration's order.
    virtual std::vector<std::string> DeviceExtensions() = 0;
    // A core context made there and made current; false leaves nothing behind.
    virtual bool MakeContext(const ContextCandidate& candidate) = 0;
};

// Whether a space-separated extension list holds the name as a whole word.
bool HasExtensionWord(std::string_view list, std::string_view name);

// The places worth trying, in order. A run pinned to software (`softwarePinned`) leaves hardware devices
// out, so that a test's pixels never depend on the machine's GPU, whichever vendor's EGL drives it.
std::vector<ContextCandidate> ContextCandidates(bool devicesEnumerated, bool surfaceless,
                                                const std::vector<std::string>& deviceExtensions,
                                                bool softwarePinned);

// Tries the candidates in order: the first place where a context was made, or none.
std::optional<ContextCandidate> ChooseContext(EglSeam& egl, bool softwarePinned);

// LIBGL_ALWAYS_SOFTWARE's value read as Mesa reads it: "1", "true", "y" or "yes" (any case) pin software.
bool SoftwarePinned(const char* value);

// Whether the renderer draws in software: Mesa's llvmpipe or softpipe, or a device marked software.
bool IsSoftwareRenderer(std::string_view renderer, bool deviceMarkedSoftware);

// Where a context was made, in words for a diagnostic line.
std::string DescribePlace(const ContextCandidate& candidate);

} // namespace win32::d3d
