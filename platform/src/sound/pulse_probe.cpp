// PulseAudio's client library asked whether it finds a server: in a child process, so that what the library
// is given (its runtime folder, in the environment) and what it sets up (a context, a connection to the X
// display) stay out of this one, and with a runtime folder of its own, since without one named the library
// makes one in TMPDIR, with a link to it in the user's configuration folder, the moment it looks for a
// per-user server.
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

#include <cerrno>
#include <cstdlib>
#include <string>

namespace win32::detail {

namespace {

constexpr const char* PulseSoname = "libpulse.so.0";
constexpr char Found = 'y';
constexpr char NoServer = 'n';
// A local server answers at once; only a remote one named in the set-up takes longer, and SDL may wait for
// that one itself.
constexpr int AnswerWithinMs = 500;

struct Pulse {
    decltype(&pa_mainloop_new) mainloopNew;
    decltype(&pa_mainloop_get_api) mainloopApi;
    decltype(&pa_mainloop_iterate) iterate;
    decltype(&pa_context_new) contextNew;
    decltype(&pa_context_set_state_callback) setStateCallback;
    decltype(&pa_context_connect) connect;
    decltype(&pa_context_get_state) state;
    // A connection that reached a server: past connecting, whatever the server says then.
    bool reached = false;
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
           Bind(module, "pa_context_set_state_callback", pulse.setStateCallback) &&
           Bind(module, "pa_context_connect", pulse.connect) &&
           Bind(module, "pa_context_get_state", pulse.state);
}

void NoteState(pa_context* context, void* data) {
    auto& pulse = *static_cast<Pulse*>(data);
    const pa_context_state_t state = pulse.state(context);
    if (state == PA_CONTEXT_AUTHORIZING || state == PA_CONTEXT_SETTING_NAME || state == PA_CONTEXT_READY)
        pulse.reached = true;
}

// The servers the library's set-up names, else its per-user one (in the folder given, where none is) and
// the system's, tried without starting one.
bool Reaches(Pulse& pulse) {
    pa_mainloop* loop = pulse.mainloopNew();
    pa_context* context = loop ? pulse.contextNew(pulse.mainloopApi(loop), "probe") : nullptr;
    if (!context) return false;
    pulse.setStateCallback(context, NoteState, &pulse);
    if (pulse.connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return pulse.reached;
    while (!pulse.reached && PA_CONTEXT_IS_GOOD(pulse.state(context)) &&
           pulse.iterate(loop, 1, nullptr) >= 0) {
    }
    return pulse.reached;
}

// The child: ends with its parent, says nothing on the terminal, writes its answer and ends without running
// anything of its parent's clean-up.
[[noreturn]] void AskAndEnd(pid_t parent, int answer, const std::string& runtimeFolder) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    setenv("PULSE_RUNTIME_PATH", runtimeFolder.c_str(), 1);
    Pulse pulse{};
    if (Load(pulse)) {
        const char said = Reaches(pulse) ? Found : NoServer;
        [[maybe_unused]] const ssize_t written = write(answer, &said, 1);
    }
    _exit(0);
}

char AnswerOf(int answer) {
    pollfd wait{answer, POLLIN, 0};
    char said = Found;
    if (poll(&wait, 1, AnswerWithinMs) == 1 && read(answer, &said, 1) != 1) said = Found;
    return said;
}

} // namespace

bool PulseLibraryFindsAServer() {
    // Marked as this process's, so that a signal meanwhile removes it, and a kill leaves it to the next run.
    const std::u16string folder = CreateUniqueTempFolder(u"vrt");
    if (folder.empty()) return true;
    const std::string runtimeFolder = ToUtf8(folder);
    char said = Found;
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) == 0) {
        // The child takes no signal of its parent's: its handlers would act for the parent.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) AskAndEnd(parent, pipe[1], runtimeFolder);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        close(pipe[1]);
        if (child > 0) {
            said = AnswerOf(pipe[0]);
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        close(pipe[0]);
    }
    RemoveDirectoryW(folder.c_str());
    return said != NoServer;
}

} // namespace win32::detail
