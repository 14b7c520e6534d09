// ALSA's configuration as PulseAudio's package leaves it, for a process of the test's: ALSA's own, then the
// hook of PulseAudio's plug-in (libasound2-plugins), which asks PulseAudio's client library for a server as
// the configuration loads, and makes the default device PulseAudio's where it finds one. Loaded through
// ALSA_CONFIG_PATH, so that a test sets it up without the package, on a machine with or without it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace no_sound_device {

inline constexpr const char* AlsasOwnConf = "/usr/share/alsa/alsa.conf";

// The hook's module; empty where the plug-in is not installed.
inline std::filesystem::path PulsePlugInHook() {
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                               "/usr/lib64/alsa-lib", "/usr/lib/alsa-lib"})
        if (const auto module = std::filesystem::path(folder) / "libasound_module_conf_pulse.so";
            std::filesystem::exists(module))
            return module;
    return {};
}

inline bool PulsePlugInCanBeSetUp() {
    return !PulsePlugInHook().empty() && std::filesystem::exists(AlsasOwnConf);
}

// Writes the configuration into `folder` and answers the value of ALSA_CONFIG_PATH that loads it.
inline std::string WritePulsePlugInConf(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path hook = folder / "pulse.conf", device = folder / "pulse-default.conf";
    std::ofstream(hook) << "hook_func.pulse_load_if_running {\n"
                        << "  lib \"" << PulsePlugInHook().string() << "\"\n"
                        << "  func \"conf_pulse_hook_load_if_running\"\n"
                        << "}\n"
                        << "@hooks.1 {\n"
                        << "  func pulse_load_if_running\n"
                        << "  files [ \"" << device.string() << "\" ]\n"
                        << "  errors false\n"
                        << "}\n";
    std::ofstream(device) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    return std::string(AlsasOwnConf) + ":" + hook.string();
}

} // namespace no_sound_device
