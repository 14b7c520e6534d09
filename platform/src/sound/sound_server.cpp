// Which of SDL's audio drivers a run asks for, and which server PulseAudio's client library in the run looks
// for: the user's, unless no server answers the library's own probe; then SDL is asked for its drivers but
// PulseAudio's, and the library is given a server that refuses at once.
#include "sound/sound_server.h"

#include "sound/pulse_probe.h"

#include "kernel/console_control.h"

#include <SDL.h>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace win32::detail {

namespace {

constexpr std::string_view PulseDriver = "pulseaudio";
// SDL's driver whose default device may be PulseAudio's plug-in.
constexpr std::string_view AlsaDriver = "alsa";
// SDL's drivers for testing, which it tries only when they are named.
constexpr std::string_view NamedOnlyDrivers[] = {"disk", "dummy"};
// The server's socket in its runtime folder.
constexpr std::string_view ServerSocket = "/native";
// The link a per-user server without XDG_RUNTIME_DIR leaves in its configuration folder:
// "<machine id>-runtime", to its runtime folder.
constexpr std::string_view RuntimeLinkSuffix = "-runtime";
constexpr const char* ServerVariable = "PULSE_SERVER";
// The server the library is given where none answers: a socket path where none can listen, so that it gives
// up at once, before it looks for a runtime folder.
constexpr const char* NoServer = "unix:/dev/null";

struct PulseState {
    // What the library last answered. Once a server has not answered in time, that stands for the run:
    // asking again would hold the sound up as long each time.
    std::optional<bool> answers;
    bool settled = false;
    // The question under way, until its answer is taken up.
    std::unique_ptr<PulseProbe> probe;
    // An answer that came while the sound waited, for the device it opens: not asked again.
    bool fresh = false;
    // PULSE_SERVER as the user set it (unset: nothing), while the run has given the library its own.
    std::optional<std::optional<std::string>> usersServer;
    bool steered = false;
};

PulseState& State() {
    static PulseState state;
    return state;
}

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A variable's value, empty where it is unset.
std::string Text(const char* name) {
    return Variable(name).value_or("");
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
    if (const std::string named = Text("PULSE_CONFIG_PATH"); !named.empty()) return {named};
    std::vector<std::string> folders;
    const std::string home = Text("HOME");
    if (const std::string config = Text("XDG_CONFIG_HOME"); !config.empty())
        folders.push_back(config + "/pulse");
    else if (!home.empty())
        folders.push_back(home + "/.config/pulse");
    if (!home.empty()) folders.push_back(home + "/.pulse");
    return folders;
}

// The runtime folder a per-user server's link leads to, where it holds the server's socket; empty where
// there is none. Only the folder is listed: the library itself, asked, would make the folder and the link
// where there are none.
std::string LinkedRuntimeFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        const std::string link = folder + "/" + entry->d_name;
        char target[PATH_MAX];
        if (EndsWith(entry->d_name, RuntimeLinkSuffix) && IsSocket(link + std::string(ServerSocket)) &&
            realpath(link.c_str(), target)) {
            found = target;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The runtime folder the probe gives the library where the user names none: a per-user server's.
std::string PerUserServerFolder() {
    if (!PulseMakesItsOwnRuntimeFolder()) return {};
    for (const std::string& folder : PulseConfigFolders())
        if (std::string linked = LinkedRuntimeFolder(folder); !linked.empty()) return linked;
    return {};
}

std::optional<std::string> UsersServer() {
    const PulseState& state = State();
    return state.usersServer ? *state.usersServer : Variable(ServerVariable);
}

void TakeAnswer(PulseAnswer said) {
    PulseState& state = State();
    switch (said) {
    case PulseAnswer::Answers:
        state.answers = true;
        break;
    case PulseAnswer::NoServer:
        state.answers = false;
        break;
    case PulseAnswer::NoAnswer:
        state.answers = false;
        state.settled = true;
        break;
    case PulseAnswer::CannotAsk:
        // The library used in this process already (by SDL, or by ALSA's plug-in) answers no more in a
        // child: its last answer stands. Never asked, SDL is left to find out.
        break;
    }
}

// Whether a server answers; nothing while the answer is still awaited. The first look waits for it until
// `lookUntil`, and no longer once a signal for the run came.
std::optional<bool> PulseServerAnswers(std::chrono::steady_clock::time_point lookUntil) {
    PulseState& state = State();
    if (state.settled || std::exchange(state.fresh, false)) return state.answers.value_or(true);
    std::chrono::milliseconds wait{0};
    if (!state.probe) {
        state.probe = PulseProbe::Start(UsersServer(), PerUserServerFolder());
        wait = std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                          lookUntil - std::chrono::steady_clock::now()));
    }
    const std::optional<PulseAnswer> said =
        state.probe ? state.probe->Answer(wait, ConsoleControlEventPending) : PulseAnswer::CannotAsk;
    if (!said) return std::nullopt;
    state.probe.reset();
    TakeAnswer(*said);
    return state.answers.value_or(true);
}

// Set only while SDL's audio is down, so that no thread of its reads the environment meanwhile.
void TellPulseLibrary(bool serverAnswers) {
    PulseState& state = State();
    if (!serverAnswers && !state.usersServer) {
        state.usersServer = Variable(ServerVariable);
        setenv(ServerVariable, NoServer, 1);
    } else if (serverAnswers && state.usersServer) {
        if (*state.usersServer)
            setenv(ServerVariable, (*state.usersServer)->c_str(), 1);
        else
            unsetenv(ServerVariable);
        state.usersServer.reset();
    }
}

bool IsDriver(std::string_view named, std::string_view driver) {
    return named.size() == driver.size() && strncasecmp(named.data(), driver.data(), named.size()) == 0;
}

// Whether SDL, given this list of drivers (separated by commas, in any case), may reach the library.
bool MayReachPulse(std::string_view named) {
    if (named.empty()) return true;
    while (!named.empty()) {
        const std::size_t comma = named.find(',');
        const std::string_view driver = named.substr(0, comma);
        if (IsDriver(driver, PulseDriver) || IsDriver(driver, AlsaDriver)) return true;
        named = comma == std::string_view::npos ? std::string_view() : named.substr(comma + 1);
    }
    return false;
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

bool PrepareForSoundServer(std::chrono::steady_clock::time_point lookUntil) {
    const std::string named = Text("SDL_AUDIODRIVER");
    bool leaveOut = false;
    if (MayReachPulse(named)) {
        const std::optional<bool> answers = PulseServerAnswers(lookUntil);
        if (!answers) return false;
        TellPulseLibrary(*answers);
        leaveOut = named.empty() && !*answers;
    }
    // Only where SDL_AUDIODRIVER names no driver. SDL takes the variable set but empty over a hint of lower
    // priority, and then tries every driver: the hint overrides it. A hint is not handed on to the programs
    // the run starts.
    PulseState& state = State();
    if (leaveOut) {
        const std::string drivers = DriversButPulse();
        if (!drivers.empty())
            state.steered = SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    } else if (state.steered) {
        // A server that came since is tried again.
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        state.steered = false;
    }
    return true;
}

bool SoundServerAnswerCame() {
    PulseState& state = State();
    if (!state.probe) return false;
    const std::optional<PulseAnswer> said = state.probe->Answer(std::chrono::milliseconds(0));
    if (!said) return false;
    state.probe.reset();
    TakeAnswer(*said);
    state.fresh = true;
    return true;
}

std::vector<std::string> EnvironmentForPrograms() {
    const PulseState& state = State();
    const std::string prefix = std::string(ServerVariable) + "=";
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (!state.usersServer || std::string_view(*entry).substr(0, prefix.size()) != prefix)
            variables.emplace_back(*entry);
    if (state.usersServer && *state.usersServer) variables.push_back(prefix + **state.usersServer);
    return variables;
}

} // namespace win32::detail
