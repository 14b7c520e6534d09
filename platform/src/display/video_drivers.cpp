// SDL's video drivers a process asks for: those that may find a display, so that a process without one
// learns it at once, in a line of its own, rather than from a library's message or a window nobody sees.
#include "display/video_drivers.h"

#include "kernel/owned_folders.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace win32::detail {

namespace {

constexpr int ExitWithoutDisplay = 1;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What the process writes to its stderr while `step` runs, kept off it: a library that writes there itself
// has its say in the run's own line instead. The pipe never blocks a writer; what it cannot hold is lost.
template <typename Step> std::string CaptureStderr(Step step) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        step();
        return {};
    }
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const bool redirected = saved >= 0 && dup2(ends[1], STDERR_FILENO) >= 0;
    close(ends[1]);
    step();
    if (redirected) {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (saved >= 0) close(saved);
    std::string said;
    char block[512];
    for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;)
        said.append(block, static_cast<std::size_t>(n));
    close(ends[0]);
    return said;
}

// Text another program sent, as one line: its line breaks and other control characters as spaces, runs of
// blanks as one, and at most a few hundred characters.
std::string OneLine(const std::string& text) {
    constexpr std::size_t Longest = 200;
    std::string line;
    for (const char c : text) {
        const char shown = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        if (shown == ' ' && (line.empty() || line.back() == ' ')) continue;
        line.push_back(shown);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.size() > Longest) line = line.substr(0, Longest) + "...";
    return line;
}

// The connection asked with, kept until SDL has its own: a server whose last client leaves resets, or ends
// when started to end then, and SDL would connect to a server going through that, or to none.
struct HeldConnection {
    Display* display = nullptr;
    void Close() {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }
    ~HeldConnection() { Close(); }
};
HeldConnection AskedWith;

// How long an X server has to answer a connection: a local one answers at once, one forwarded over a slow
// link within a second or two; one that has said nothing by then is hung or stalled and would hold the run
// for good, as it holds every client that connects to it.
constexpr std::chrono::seconds XAnswerWithin{5};
// How long SDL's video driver has to start on a display that answered: it connects again, asks the server
// for its extensions and screens, and finds its input method, which may take a while on a loaded machine.
constexpr std::chrono::seconds DriverStartsWithin{15};

// A connection made on a thread of its own, so that the check can stop waiting for it.
struct XConnectionAttempt {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool givenUp = false;
    Display* display = nullptr;
};

// The display DISPLAY names, opened (null where no server takes the connection or it refuses it); nothing
// where the server has not answered within the bound. The attempt is then left to its thread, which closes
// the connection if it ever comes.
std::optional<Display*> OpenXDisplayWithin(std::chrono::seconds bound) {
    auto attempt = std::make_shared<XConnectionAttempt>();
    std::thread([attempt] {
        Display* display = XOpenDisplay(nullptr);
        std::lock_guard guard(attempt->lock);
        if (attempt->givenUp && display) XCloseDisplay(display);
        if (!attempt->givenUp) attempt->display = display;
        attempt->done = true;
        attempt->ended.notify_all();
    }).detach();
    std::unique_lock guard(attempt->lock);
    if (attempt->ended.wait_for(guard, bound, [&] { return attempt->done; })) return attempt->display;
    attempt->givenUp = true;
    return std::nullopt;
}

// Why the X server DISPLAY names cannot serve the run: it refuses a connection ("Authorization required,
// ...", which its library writes to stderr whenever one is refused) or does not answer in time. Empty when it
// takes one, or when no server is there at all (SDL then says nothing either).
std::string XServerMissing(const std::string& name) {
    // As SDL's X driver does before its own connection; once is enough.
    XInitThreads();
    AskedWith.Close();
    std::optional<Display*> display;
    const std::string said = OneLine(CaptureStderr([&] { display = OpenXDisplayWithin(XAnswerWithin); }));
    if (!display)
        return "the X server on " + name + " did not answer within " + std::to_string(XAnswerWithin.count()) +
               " seconds";
    AskedWith.display = *display;
    if (*display || said.empty()) return "";
    return "the X server on " + name + " refused the connection (" + said + ")";
}

// SDL's X driver takes a DirectColor visual where the screen has one, and some window managers (mutter) draw
// the decorations of a window on it black, without its title and buttons. Nothing of the run needs more than
// the screen's default visual, on which every other program's windows are: it is asked for every window the
// run makes, unless the user names a visual.
void AskForTheDefaultVisual(Display* display) {
    if (!display || std::getenv("SDL_VIDEO_X11_VISUALID")) return;
    const VisualID id = XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display)));
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(id).c_str(), SDL_HINT_NORMAL);
}

// Why an X display cannot be there; empty where it may.
std::string XDisplayMissing() {
    const std::string display = Variable("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    return XServerMissing(display);
}

// As the Wayland library looks for its compositor: a socket handed over, a display given by its path, or a
// display's name in the runtime folder.
std::string WaylandDisplayMissing() {
    if (!Variable("WAYLAND_SOCKET").empty()) return "";
    const std::string display = Variable("WAYLAND_DISPLAY");
    if (display.empty()) return "WAYLAND_DISPLAY is not set";
    if (display[0] != '/' && Variable("XDG_RUNTIME_DIR").empty()) return "XDG_RUNTIME_DIR is not set";
    return "";
}

struct DisplayDriver {
    const char* name;
    const char* displayVariable; // what it connects to
    std::string (*missing)();
};

// The drivers that connect to a display server, which a variable names.
constexpr DisplayDriver DisplayDrivers[] = {
    {"x11", "DISPLAY", XDisplayMissing},
    {"wayland", "WAYLAND_DISPLAY", WaylandDisplayMissing},
};

// SDL's drivers that show nothing: asked for only by name.
constexpr const char* ShowNothing[] = {"offscreen", "dummy", "evdev"};

// SDL matches driver names without regard to case.
bool Same(std::string_view a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

const DisplayDriver* DisplayDriverNamed(std::string_view name) {
    for (const DisplayDriver& driver : DisplayDrivers)
        if (Same(name, driver.name)) return &driver;
    return nullptr;
}

bool ShowsNothing(std::string_view name) {
    for (const char* driver : ShowNothing)
        if (Same(name, driver)) return true;
    return false;
}

std::vector<std::string> NamedDrivers(const std::string& list) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        if (end > at) names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

std::vector<std::string> SdlsOwnDrivers() {
    std::vector<std::string> names;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (const char* name = SDL_GetVideoDriver(i); name && !ShowsNothing(name)) names.push_back(name);
    return names;
}

void Add(std::string& list, const std::string& item, const char* separator) {
    if (!list.empty()) list += separator;
    list += item;
}

std::string DidNotStart(const std::string& name) {
    const DisplayDriver* driver = DisplayDriverNamed(name);
    const std::string display = driver ? Variable(driver->displayVariable) : "";
    return name + ": did not start" + (display.empty() ? "" : " on " + display);
}

// Why no driver started, driver by driver: why it was not asked for, or that it did not start (and `more`).
std::string NoneStarted(const std::vector<std::string>& candidates, const std::vector<std::string>& missing,
                        const std::string& more) {
    std::string why;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        Add(why, missing[i].empty() ? DidNotStart(candidates[i]) + more : candidates[i] + ": " + missing[i],
            ", ");
    return why;
}

// SDL's start on the drivers asked for, bounded as the check is: a server that answered the check and stops
// answering SDL's own connection would hold the run for good. Past the bound the run ends as it does without
// a display, its line saying which drivers did not start in time (and why the others were not asked for).
class DriverStartDeadline {
public:
    explicit DriverStartDeadline(std::string why) : why_(std::move(why)) {
        watch_ = std::thread([this] {
            std::unique_lock guard(lock_);
            if (!ended_.wait_for(guard, DriverStartsWithin, [this] { return started_; }))
                EndRunWithoutDisplay(why_);
        });
    }
    ~DriverStartDeadline() {
        {
            std::lock_guard guard(lock_);
            started_ = true;
        }
        ended_.notify_all();
        watch_.join();
    }
    DriverStartDeadline(const DriverStartDeadline&) = delete;
    DriverStartDeadline& operator=(const DriverStartDeadline&) = delete;

private:
    const std::string why_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool started_ = false;
    std::thread watch_;
};

} // namespace

bool StartVideoDrivers(std::string& why) {
    std::vector<std::string> candidates = NamedDrivers(Variable("SDL_VIDEODRIVER"));
    if (candidates.empty()) candidates = SdlsOwnDrivers();
    // Per driver, in SDL's order: why it is not asked for, or empty where it is.
    std::vector<std::string> missing;
    std::string asked;
    for (const std::string& name : candidates) {
        const DisplayDriver* driver = DisplayDriverNamed(name);
        missing.push_back(driver ? driver->missing() : "");
        if (missing.back().empty()) Add(asked, name, ",");
    }
    bool started = false;
    if (!asked.empty()) {
        const DriverStartDeadline deadline(NoneStarted(
            candidates, missing, " within " + std::to_string(DriverStartsWithin.count()) + " seconds"));
        // Read by SDL only while it starts; above SDL_VIDEODRIVER, which it would take even when empty.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, asked.c_str(), SDL_HINT_OVERRIDE);
        AskForTheDefaultVisual(AskedWith.display);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    AskedWith.Close();
    why = started ? "" : NoneStarted(candidates, missing, "");
    return started;
}

bool NamedVideoDriversShowNothing() {
    const std::vector<std::string> named = NamedDrivers(Variable("SDL_VIDEODRIVER"));
    return !named.empty() && std::all_of(named.begin(), named.end(), ShowsNothing);
}

void EndRunWithoutDisplay(const std::string& why) {
    std::fprintf(stderr, "%s: no display: no video driver started (%s); the run ends\n",
                 program_invocation_short_name, why.c_str());
    std::fflush(stderr);
    EndProcessAfterRemovingOwnedFolders(ExitWithoutDisplay);
}

} // namespace win32::detail
