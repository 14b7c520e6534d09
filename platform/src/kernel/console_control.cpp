// Console control handler routines over SIGINT, SIGTERM and SIGHUP. The signal handler only notes the signal
// and sets the deadline of the run's end; the routines run later, where the program reads its messages, so
// they may touch anything the program owns.
#include "kernel/console_control.h"

#include "kernel/owned_folders.h"
#include "win32/kernel.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace win32 {

namespace {

struct CaughtSignal {
    int number;
    DWORD event;
};
// A hang-up is what a program started from a terminal gets when the terminal closes: the console went.
constexpr std::array<CaughtSignal, 3> CaughtSignals{
    {{SIGINT, CTRL_C_EVENT}, {SIGTERM, CTRL_CLOSE_EVENT}, {SIGHUP, CTRL_CLOSE_EVENT}}};

struct ConsoleControl {
    std::mutex lock;
    std::vector<PHANDLER_ROUTINE> routines; // oldest first
    std::array<struct sigaction, CaughtSignals.size()> previous{};
    std::array<bool, CaughtSignals.size()> caught{};
};

ConsoleControl& State() {
    static ConsoleControl state;
    return state;
}

// The signal waiting to be delivered, 0 when none; the signal handler may touch nothing else.
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// How long a run has to take a signal up (the process reads its messages at least that often), and to end in
// order once a second signal came before it took the first.
constexpr unsigned EndDeadlineSeconds = 2;

// The deadline of the run's end: 0 while none is set, else the signal that ends the process at it, with
// FirmDeadline beside it once taking the signal up no longer lifts the deadline.
constexpr int FirmDeadline = 0x100;
static_assert(FirmDeadline > 64, "above every signal number");
std::atomic<int> deadline{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction previousAlarm {};
bool alarmCaught = false;

// The folders the run owns go first: whatever ends the process here, nothing of the run stays behind.
using detail::EndAsTheSignalWould;

// An alarm no deadline set (sent by someone else, or one taken back just too late) does what it did before.
void PassAlarmOn(int number, siginfo_t* info, void* context) {
    if (previousAlarm.sa_flags & SA_SIGINFO) {
        previousAlarm.sa_sigaction(number, info, context);
    } else if (previousAlarm.sa_handler == SIG_DFL) {
        EndAsTheSignalWould(number);
    } else if (previousAlarm.sa_handler != SIG_IGN) {
        previousAlarm.sa_handler(number);
    }
}

void OnDeadline(int number, siginfo_t* info, void* context) {
    const int set = deadline.load();
    if (set == 0) return PassAlarmOn(number, info, context);
    EndAsTheSignalWould(set & ~FirmDeadline);
}

// A signal the run has not taken up within the deadline ends it: it waits somewhere it does not read its
// messages (a display, a sound server, a file on a hung mount), and would otherwise wait for good. A signal
// sent to the program and then to its group arrives twice at once: the second gives the run a little while
// to finish what the first started, taken up or not.
void SetEndDeadline(int number, bool firm) {
    const int wanted = number | (firm ? FirmDeadline : 0);
    int set = deadline.load();
    do {
        if ((set & FirmDeadline) || (set != 0 && !firm)) return;
    } while (!deadline.compare_exchange_weak(set, wanted));
    ::alarm(EndDeadlineSeconds);
}

// The run has taken its signal up: a deadline only that signal set is lifted.
void LiftEndDeadline() {
    int set = deadline.load();
    if (set == 0 || (set & FirmDeadline) || !deadline.compare_exchange_strong(set, 0)) return;
    ::alarm(0);
    // A signal that came between the two set a deadline of its own, which the alarm just taken back held.
    if (deadline.load() != 0) ::alarm(EndDeadlineSeconds);
}

void CatchAlarm() {
    struct sigaction ours {};
    ours.sa_sigaction = OnDeadline;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    alarmCaught = sigaction(SIGALRM, &ours, &previousAlarm) == 0;
}

void ReleaseAlarm() {
    ::alarm(0);
    deadline = 0;
    if (alarmCaught) sigaction(SIGALRM, &previousAlarm, nullptr);
    alarmCaught = false;
}

void OnSignal(int number) {
    // The interrupted code keeps its error number.
    const int savedErrno = errno;
    int none = 0;
    SetEndDeadline(number, !pending.compare_exchange_strong(none, number));
    errno = savedErrno;
}

void CatchSignals(ConsoleControl& state) {
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        struct sigaction current {};
        sigaction(CaughtSignals[i].number, nullptr, &current);
        // A signal the process was started to ignore (a background job's interrupt) stays ignored.
        state.caught[i] = current.sa_handler != SIG_IGN;
        if (!state.caught[i]) continue;
        struct sigaction ours {};
        ours.sa_handler = OnSignal;
        ours.sa_flags = SA_RESTART;
        sigemptyset(&ours.sa_mask);
        sigaction(CaughtSignals[i].number, &ours, &state.previous[i]);
    }
    CatchAlarm();
}

void ReleaseSignals(ConsoleControl& state) {
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        if (state.caught[i]) sigaction(CaughtSignals[i].number, &state.previous[i], nullptr);
        state.caught[i] = false;
    }
    // The run got to its end in time.
    ReleaseAlarm();
    pending = 0;
}

DWORD EventOf(int number) {
    for (const CaughtSignal& s : CaughtSignals)
        if (s.number == number) return s.event;
    return CTRL_C_EVENT;
}

} // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ConsoleControl& state = State();
    std::lock_guard guard(state.lock);
    auto& routines = state.routines;
    if (add) {
        if (routines.empty()) {
            // The process's other ending signals first, so that what the routines give back removes the
            // folders too.
            detail::CatchEndingSignals();
            CatchSignals(state);
        }
        routines.push_back(routine);
        return TRUE;
    }
    const auto found = std::find(routines.rbegin(), routines.rend(), routine);
    if (found == routines.rend()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    routines.erase(std::next(found).base());
    if (routines.empty()) ReleaseSignals(state);
    return TRUE;
}

namespace detail {

void DeliverConsoleControlEvents() {
    if (pending.load(std::memory_order_relaxed) == 0) return;
    // Before the signal is taken from `pending`: one that comes in between finds the first still there, and
    // sets the deadline a second signal sets.
    LiftEndDeadline();
    const int number = pending.exchange(0);
    if (number == 0) return;
    std::vector<PHANDLER_ROUTINE> routines;
    {
        ConsoleControl& state = State();
        std::lock_guard guard(state.lock);
        routines = state.routines;
    }
    // Outside the lock: a routine may add or remove routines.
    for (auto it = routines.rbegin(); it != routines.rend(); ++it)
        if ((*it)(EventOf(number))) return;
    EndAsTheSignalWould(number);
}

bool ConsoleControlEventPending() {
    return pending.load(std::memory_order_relaxed) != 0;
}

bool QueueConsoleInterrupt() {
    ConsoleControl& state = State();
    std::lock_guard guard(state.lock);
    if (state.routines.empty()) return false;
    int none = 0;
    pending.compare_exchange_strong(none, SIGINT);
    return true;
}

} // namespace detail

} // namespace win32
