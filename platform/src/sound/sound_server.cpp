// Which of SDL's audio drivers a run asks for: all of them, but PulseAudio's when no server of it can be
// reached and its client library would leave its own runtime folder behind.
#include "sound/sound_server.h"

#include "sound/pulse_probe.h"

#include <SDL.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace win32::detail {

namespace {

constexpr std::string_view PulseDriver = "pulseaudio";
// SDL's drivers for testing, which it tries only when they are named.
constexpr std::string_view NamedOnlyDrivers[] = {"disk", "dummy"};
// The server's socket in its runtime folder.
constexpr std::string_view ServerSocket = "/native";
// The link a per-user server without XDG_RUNTIME_DIR leaves in its configuration folder:
// "<machine id>-runtime", to its runtime folder.
constexpr std::string_view RuntimeLinkSuffix = "-runtime";

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsSocket(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Where the client library keeps its configuration, and so a per-user server's link.
std::vector<std::string> PulseConfigFolders() {
    if (const std::string named = Variable("PULSE_CONFIG_PATH"); !named.empty()) return {named};
    std::vector<std::string> folders;
    const std::string home = Variable("HOME");
    if (const std::string config = Variable("XDG_CONFIG_HOME"); !config.empty())
        folders.push_back(config + "/pulse");
    else if (!home.empty())
        folders.push_back(home + "/.config/pulse");
    if (!home.empty()) folders.push_back(home + "/.pulse");
    return folders;
}

// A link of a per-user server to a runtime folder that holds its socket. Only the folder is listed: the
// library itself, asked, would make the folder and the link where there are none.
bool HoldsALinkToAServer(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (EndsWith(entry->d_name, RuntimeLinkSuffix) &&
            IsSocket(folder + "/" + entry->d_name + std::string(ServerSocket))) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool PulseServerCanBeReached() {
    for (const std::string& folder : PulseConfigFolders())
        if (HoldsALinkToAServer(folder)) return true;
    return PulseLibraryFindsAServer();
}

// With a runtime folder named, the client library uses that one.
bool PulseMakesItsOwnRuntimeFolder() {
    return Variable("XDG_RUNTIME_DIR").empty() && Variable("PULSE_RUNTIME_PATH").empty();
}

bool IsNamedOnly(std::string_view driver) {
    for (std::string_view named : NamedOnlyDrivers)
        if (driver == named) return true;
    return false;
}

// Every driver SDL would try by itself, in its order, but PulseAudio's.
std::string DriversButPulse() {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* name = SDL_GetAudioDriver(i);
        if (!name || name == PulseDriver || IsNamedOnly(name)) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    return drivers;
}

} // namespace

void SteerPastUnreachableSoundServer() {
    // Only where SDL_AUDIODRIVER names no driver. SDL takes the variable set but empty over a hint of lower
    // priority, and then tries every driver: the hint overrides it. A hint is not handed on to the programs
    // the run starts.
    static bool steered = false;
    const bool leaveOut =
        Variable("SDL_AUDIODRIVER").empty() && PulseMakesItsOwnRuntimeFolder() && !PulseServerCanBeReached();
    if (leaveOut) {
        const std::string drivers = DriversButPulse();
        if (!drivers.empty())
            steered = SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    } else if (steered) {
        // A server that came since is tried again.
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        steered = false;
    }
}

} // namespace win32::detail
