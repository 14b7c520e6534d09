// SDL's video drivers a process asks for: those that may find a display, so that a process without one
// learns it at once, in a line of its own, rather than from a library's message or a window nobody sees.
#include "display/video_drivers.h"

#include "kernel/owned_folders.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A connection to the X server DISPLAY names, with the screen it names.
struct XConnection {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    void Close() {
        if (connection) xcb_disconnect(connection);
        connection = nullptr;
    }
};

// The connection asked with, kept until SDL has its own: a server whose last client leaves resets, or ends
// when started to end then, and SDL would connect to a server going through that, or to none.
struct HeldConnection : XConnection {
    ~HeldConnection() { Close(); }
};
HeldConnection AskedWith;

// How long an X server may say nothing to a request of the run's: a local one answers at once, one forwarded
// over a slow link within a second or two, and one that has said nothing by then is hung or stalled and
// would hold the run for good, as it holds every client that connects to it. A server that answers, however
// slowly, is waited for as long as it goes on answering.
constexpr std::chrono::seconds XAnswerWithin{5};
// How long SDL's video drivers have to start where no X server is watched (Wayland's, the kernel's): they
// connect, ask for their outputs and find their input method, which may take a while on a loaded machine.
constexpr std::chrono::seconds DriverStartsWithin{15};
// How long the watch of an X server waits between an answer and its next request: the server is asked a
// few times a second, so that its silence is seen soon and its other clients do not notice.
constexpr std::chrono::milliseconds XAskedEvery{100};

// A connection made on a thread of its own, so that the check can stop waiting for it: the X library waits
// for the server's answer to the connection for good.
struct XConnectionAttempt {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool givenUp = false;
    XConnection made;
};

// The display `name` connected to (the connection holding its error where no server takes it or the server
// refuses it); nothing where the server has not answered within the bound. The setup is one request and
// its answer, so the bound is that of its silence. The attempt is then left to its thread, which closes the
// connection if it ever comes.
std::optional<XConnection> ConnectWithin(const std::string& name, std::chrono::seconds bound) {
    auto attempt = std::make_shared<XConnectionAttempt>();
    std::thread([attempt, name] {
        XConnection made;
        made.connection = xcb_connect(name.c_str(), &made.screen);
        std::lock_guard guard(attempt->lock);
        if (attempt->givenUp) made.Close();
        attempt->made = made;
        attempt->done = true;
        attempt->ended.notify_all();
    }).detach();
    std::unique_lock guard(attempt->lock);
    if (attempt->ended.wait_for(guard, bound, [&] { return attempt->done; })) return attempt->made;
    attempt->givenUp = true;
    return std::nullopt;
}

// How long the run asks once more where the X library found no server: a socket that takes no connection
// says so at once, and the answer only names why.
constexpr std::chrono::seconds ProbeWithin{2};

// Errno of a connection to `address` that failed (ETIMEDOUT when it did not come within the bound); 0 where
// it was taken.
int ConnectionRefusal(const sockaddr* address, socklen_t size, int family) {
    const int probe = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return errno;
    int error = connect(probe, address, size) == 0 ? 0 : errno;
    if (error == EINPROGRESS || error == EAGAIN) {
        pollfd done{probe, POLLOUT, 0};
        socklen_t length = sizeof error;
        if (poll(&done, 1, static_cast<int>(std::chrono::milliseconds(ProbeWithin).count())) <= 0)
            error = ETIMEDOUT;
        else if (getsockopt(probe, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
    }
    close(probe);
    return error;
}

// Why the socket the X library reaches a display on takes no connection, as the system says; empty where one
// is taken after all (a server that came in the meantime).
std::string WhyNoSocketAnswers(const std::string& host, int number) {
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        const int error = ConnectionRefusal(reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_UNIX);
        return error ? path + ": " + std::strerror(error) : "";
    }
    const std::string port = std::to_string(6000 + number);
    addrinfo asked{};
    asked.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &asked, &found); failed != 0)
        return host + ": " + gai_strerror(failed);
    std::string why;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        const int error = ConnectionRefusal(at->ai_addr, at->ai_addrlen, at->ai_family);
        if (!error) {
            why.clear();
            break;
        }
        if (why.empty()) why = host + " port " + port + ": " + std::strerror(error);
    }
    freeaddrinfo(found);
    return why;
}

// Why no X server takes a connection on the display `name`, which the X library could not reach: the name
// is none, or nothing listens where it points (no socket, or one that refuses connections).
std::string NoXServerOn(const std::string& name, int error) {
    if (error == XCB_CONN_CLOSED_PARSE_ERR) return "DISPLAY names no display (" + OneLine(name) + ")";
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    if (!xcb_parse_display(name.c_str(), &host, &number, &screen))
        return "DISPLAY names no display (" + OneLine(name) + ")";
    const std::string hostName = host;
    std::free(host);
    const std::string why = WhyNoSocketAnswers(hostName, number);
    if (why.empty()) return "the X server on " + name + " closed the connection";
    return "nothing listens on " + name + " (" + OneLine(why) + ")";
}

// Why the X server DISPLAY names cannot serve the run: none listens there, it refuses a connection
// ("Authorization required, ...", which the X library writes to stderr whenever one is refused) or does not
// answer in time. Empty when it takes one.
std::string XServerMissing(const std::string& name) {
    // As SDL's X driver does before its own connection; once is enough.
    XInitThreads();
    AskedWith.Close();
    std::optional<XConnection> made;
    const std::string said = OneLine(CaptureStderr([&] { made = ConnectWithin(name, XAnswerWithin); }));
    if (!made)
        return "the X server on " + name + " did not answer within " + std::to_string(XAnswerWithin.count()) +
               " seconds";
    const int error = xcb_connection_has_error(made->connection);
    if (!error) {
        static_cast<XConnection&>(AskedWith) = *made;
        return "";
    }
    made->Close();
    if (!said.empty()) return "the X server on " + name + " refused the connection (" + said + ")";
    return NoXServerOn(name, error);
}

// SDL's X driver takes a DirectColor visual where the screen has one, and some window managers (mutter) draw
// the decorations of a window on it black, without its title and buttons. Nothing of the run needs more than
// the screen's default visual, on which every other program's windows are: it is asked for every window the
// run makes, unless the user names a visual.
void AskForTheDefaultVisual(const XConnection& x) {
    if (!x.connection || std::getenv("SDL_VIDEO_X11_VISUALID")) return;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(x.connection));
    for (int i = 0; i < x.screen && screen.rem; ++i)
        xcb_screen_next(&screen);
    if (!screen.rem) return;
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_WINDOW_VISUALID,
                            std::to_string(screen.data->root_visual).c_str(), SDL_HINT_NORMAL);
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

// What the watch of an X server shares with its thread, which may outlive it (waiting for a server that
// never answered its connection).
struct XServerWatch {
    std::mutex lock;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point lastAnswer = std::chrono::steady_clock::now();
    bool over = false; // SDL's start is done: nothing more is watched
    bool lost = false; // the watch's connection failed: its server's silence cannot be told
};

bool WatchOver(XServerWatch& watch) {
    std::lock_guard guard(watch.lock);
    return watch.over;
}

// One request and its answer on the watch's connection; false where the connection failed or the watch is
// over before the answer came.
bool RoundTrip(xcb_connection_t* connection, XServerWatch& watch) {
    const xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(connection);
    xcb_flush(connection);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, asked.sequence, &reply, &error)) {
            std::free(reply);
            std::free(error);
            return !xcb_connection_has_error(connection);
        }
        if (xcb_connection_has_error(connection) || WatchOver(watch)) return false;
        pollfd answer{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&answer, 1, static_cast<int>(XAskedEvery.count()));
    }
}

// The watch's own connection to the server, asked one request after another, each answer noted, until SDL's
// start is done.
void AskXServer(const std::shared_ptr<XServerWatch>& watch, const std::string& name) {
    XConnection own;
    own.connection = xcb_connect(name.c_str(), &own.screen);
    for (bool answered = !xcb_connection_has_error(own.connection);
         answered && (answered = RoundTrip(own.connection, *watch));) {
        std::unique_lock guard(watch->lock);
        watch->lastAnswer = std::chrono::steady_clock::now();
        watch->changed.notify_all();
        if (watch->changed.wait_for(guard, XAskedEvery, [&] { return watch->over; })) break;
    }
    own.Close();
    std::lock_guard guard(watch->lock);
    watch->lost = true;
    watch->changed.notify_all();
}

// SDL's start on the drivers asked for, bounded: where an X server is asked for, by its silence (a server
// that answered the check and then says nothing to SDL's own connection would hold the run for good, while
// one that answers slowly is waited for); elsewhere by its length. Past the bound the run ends as it does
// without a display, its line saying which drivers were tried (and why the others were not asked for).
class DriverStartDeadline {
public:
    // `xServer` is the X display watched, empty for none; `why` is the line's reason past the bound.
    DriverStartDeadline(const std::string& xServer, std::string why)
        : why_(std::move(why)), watch_(std::make_shared<XServerWatch>()) {
        if (!xServer.empty()) std::thread([watch = watch_, xServer] { AskXServer(watch, xServer); }).detach();
        bound_ = std::thread(
            xServer.empty() ? &DriverStartDeadline::BoundLength : &DriverStartDeadline::BoundSilence, this);
    }
    ~DriverStartDeadline() {
        {
            std::lock_guard guard(watch_->lock);
            watch_->over = true;
        }
        watch_->changed.notify_all();
        bound_.join();
    }
    DriverStartDeadline(const DriverStartDeadline&) = delete;
    DriverStartDeadline& operator=(const DriverStartDeadline&) = delete;

private:
    void BoundLength() {
        std::unique_lock guard(watch_->lock);
        if (!watch_->changed.wait_for(guard, DriverStartsWithin, [this] { return watch_->over; })) End(guard);
    }
    // Each answer of the server renews the bound; a watch whose connection failed bounds nothing more, as
    // SDL's connection then fails too.
    void BoundSilence() {
        std::unique_lock guard(watch_->lock);
        while (!watch_->over && !watch_->lost) {
            const auto due = watch_->lastAnswer + XAnswerWithin;
            if (std::chrono::steady_clock::now() >= due) End(guard);
            watch_->changed.wait_until(guard, due);
        }
    }
    [[noreturn]] void End(std::unique_lock<std::mutex>& guard) {
        guard.unlock();
        EndRunWithoutDisplay(why_);
    }

    const std::string why_;
    const std::shared_ptr<XServerWatch> watch_;
    std::thread bound_;
};

// The line past the bound where an X server is watched: the drivers SDL tried before its X driver did not
// start, the X server said nothing in time, and those after it were never tried.
std::string XServerSilent(const std::vector<std::string>& candidates,
                          const std::vector<std::string>& missing) {
    std::string why;
    bool tried = true;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const bool x = Same(candidates[i], "x11");
        if (!missing[i].empty())
            Add(why, candidates[i] + ": " + missing[i], ", ");
        else if (x)
            Add(why,
                candidates[i] + ": the X server on " + Variable("DISPLAY") + " did not answer within " +
                    std::to_string(XAnswerWithin.count()) + " seconds",
                ", ");
        else if (tried)
            Add(why, DidNotStart(candidates[i]), ", ");
        if (x && missing[i].empty()) tried = false;
    }
    return why;
}

} // namespace

bool StartVideoDrivers(std::string& why) {
    std::vector<std::string> candidates = NamedDrivers(Variable("SDL_VIDEODRIVER"));
    if (candidates.empty()) candidates = SdlsOwnDrivers();
    // Per driver, in SDL's order: why it is not asked for, or empty where it is.
    std::vector<std::string> missing;
    std::string asked;
    bool xAsked = false;
    for (const std::string& name : candidates) {
        const DisplayDriver* driver = DisplayDriverNamed(name);
        missing.push_back(driver ? driver->missing() : "");
        if (!missing.back().empty()) continue;
        Add(asked, name, ",");
        xAsked = xAsked || Same(name, "x11");
    }
    bool started = false;
    if (!asked.empty()) {
        const DriverStartDeadline deadline(
            xAsked ? Variable("DISPLAY") : "",
            xAsked ? XServerSilent(candidates, missing)
                   : NoneStarted(candidates, missing,
                                 " within " + std::to_string(DriverStartsWithin.count()) + " seconds"));
        // Read by SDL only while it starts; above SDL_VIDEODRIVER, which it would take even when empty.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, asked.c_str(), SDL_HINT_OVERRIDE);
        AskForTheDefaultVisual(AskedWith);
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
