// PulseAudio's client library asked whether it reaches a server that answers: in a child process, so that
// what the library is given (its server and runtime folder, in the environment) and what it sets up (a
// context, a connection to the X display) stay out of this one, and with a runtime folder of its own where
// the user names none, since without one the library makes one in TMPDIR, with a link to it in the user's
// configuration folder, the moment it looks for a per-user server.
#include "sound/pulse_probe.h"

#include "win32/kernel.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>

namespace win32::detail {

namespace {

constexpr const char* PulseSoname = "libpulse.so.0";
// What the child writes back.
constexpr char Answered = 'y';
constexpr char Refused = 'n';
constexpr char Unable = 'u';
// How long a server has to answer. A local server answers within milliseconds, and within a few hundred on
// a machine under load; one that is starting (a socket-activated one) or on a busy machine within a few
// seconds. One that has said nothing by then is stopped or hung.
constexpr std::chrono::seconds AnswerWithin{10};
// How often a wait for the answer looks whether it is to stop.
constexpr long long StepMs = 50;

struct Pulse {
    decltype(&pa_mainloop_new) mainloopNew;
    decltype(&pa_mainloop_get_api) mainloopApi;
    decltype(&pa_mainloop_iterate) iterate;
    decltype(&pa_context_new) contextNew;
    decltype(&pa_context_connect) connect;
    decltype(&pa_context_get_state) state;
};

template <typename Function> bool Bind(void* module, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(module, name));
    return out != nullptr;
}

bool Load(Pulse& pulse) {
    void* module = dlopen(PulseSoname, RTLD_NOW | RTLD_LOCAL);
    return module && Bind(module, "pa_mainloop_new", pulse.mainloopNew) &&
           Bind(module, "pa_mainloop_get_api", pulse.mainloopApi) &&
           Bind(module, "pa_mainloop_iterate", pulse.iterate) &&
           Bind(module, "pa_context_new", pulse.contextNew) &&
           Bind(module, "pa_context_connect", pulse.connect) &&
           Bind(module, "pa_context_get_state", pulse.state);
}

// The servers the library's set-up names, else its per-user one and the system's, tried without starting
// one. Only a server that has answered the library's first requests counts: one that takes the connection
// and says nothing would hold up anyone who connects to it. The library makes no context in a child of a
// process that has used it.
char Ask(Pulse& pulse) {
    pa_mainloop* loop = pulse.mainloopNew();
    pa_context* context = loop ? pulse.contextNew(pulse.mainloopApi(loop), "probe") : nullptr;
    if (!context) return Unable;
    if (pulse.connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return Refused;
    pa_context_state_t state = pulse.state(context);
    while (state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state) && pulse.iterate(loop, 1, nullptr) >= 0)
        state = pulse.state(context);
    return state == PA_CONTEXT_READY ? Answered : Refused;
}

// The child: ends with its parent, says nothing on the terminal, writes its answer and ends without running
// anything of its parent's clean-up.
[[noreturn]] void AskAndEnd(pid_t parent, int answer, const std::optional<std::string>& usersServer,
                            const std::string& runtimeFolder) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    if (usersServer)
        setenv("PULSE_SERVER", usersServer->c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    if (!runtimeFolder.empty()) setenv("PULSE_RUNTIME_PATH", runtimeFolder.c_str(), 1);
    Pulse pulse{};
    const char said = Load(pulse) ? Ask(pulse) : Unable;
    [[maybe_unused]] const ssize_t written = write(answer, &said, 1);
    _exit(0);
}

} // namespace

std::unique_ptr<PulseProbe> PulseProbe::Start(const std::optional<std::string>& usersServer,
                                              const std::string& runtimeFolder) {
    std::unique_ptr<PulseProbe> probe(new (std::nothrow) PulseProbe);
    if (!probe) return nullptr;
    std::string folder = runtimeFolder;
    if (PulseMakesItsOwnRuntimeFolder() && folder.empty()) {
        // Marked as this process's, so that a signal meanwhile removes it, and a kill leaves it to the next
        // run.
        probe->folder_ = CreateUniqueTempFolder(u"vrt");
        if (probe->folder_.empty()) return nullptr;
        folder = ToUtf8(probe->folder_);
    }
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) return nullptr;
    // The child takes no signal of its parent's: its handlers would act for the parent.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) AskAndEnd(parent, pipe[1], usersServer, folder);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(pipe[1]);
    if (child < 0) {
        close(pipe[0]);
        return nullptr;
    }
    probe->child_ = child;
    probe->answer_ = pipe[0];
    probe->deadline_ = std::chrono::steady_clock::now() + AnswerWithin;
    return probe;
}

PulseProbe::~PulseProbe() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (answer_ >= 0) close(answer_);
    if (!folder_.empty()) RemoveDirectoryW(folder_.c_str());
}

std::optional<PulseAnswer> PulseProbe::Answer(std::chrono::milliseconds wait, bool (*stop)()) {
    using Clock = std::chrono::steady_clock;
    const auto until = std::min(Clock::now() + wait, deadline_);
    for (;;) {
        // In short steps where a signal for the run may come on another thread.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd ready{answer_, POLLIN, 0};
        const int got = poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 0, StepMs)));
        if (got > 0) {
            char said = Unable;
            if (read(answer_, &said, 1) != 1) return PulseAnswer::CannotAsk;
            if (said == Answered) return PulseAnswer::Answers;
            return said == Refused ? PulseAnswer::NoServer : PulseAnswer::CannotAsk;
        }
        if (got < 0 && errno != EINTR) return PulseAnswer::CannotAsk;
        const auto now = Clock::now();
        if (now >= deadline_) return PulseAnswer::NoAnswer;
        if (now >= until || (stop && stop())) return std::nullopt;
    }
}

bool PulseMakesItsOwnRuntimeFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH"})
        if (const char* value = std::getenv(name); value && *value) return false;
    return true;
}

} // namespace win32::detail
