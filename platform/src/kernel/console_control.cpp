// Console control handler routines over SIGINT, SIGTERM and SIGHUP. While a routine is registered the
// signals are taken on a thread of their own, blocked on every other: no wait of the program's (a display, a
// sound server, a file on a hung mount) holds them. That thread only notes the signal and keeps the bound of
// the run's end; the routines run later, where the program reads its messages, so that they may touch
// anything the program owns.
#include "kernel/console_control.h"

#include "kernel/owned_folders.h"
#include "kernel/unfinished_files.h"
#include "win32/kernel.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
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

// The signal waiting to be delivered, 0 when none.
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// How long the run has, from the first signal, to end in order whatever it meets on the way (a dialog of a
// hung display, a sound server that stopped, a save to a slow disk), and from a second one: a signal sent to
// the program and then to its group arrives twice at once, and the second gives the run a little while to
// finish what the first started.
constexpr std::chrono::milliseconds FirstSignalBound{9500};
constexpr std::chrono::milliseconds SecondSignalBound{2000};
// What the end at the bound gives the removal of the files the run was writing under names of their own.
constexpr std::chrono::milliseconds UnfinishedFilesRemovedWithin{300};

// The run's end once a signal came: the first signal's number, and the monotonic time (ns) at which the
// process is ended as that signal would end it; 0 while no signal came since the first routine.
std::atomic<int> endingSignal{0};
std::atomic<std::int64_t> endAt{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// The signals taken while a routine is registered (those the process was not started to ignore), and whether
// they are: read by the signal thread and by threads that take their own, written under the state's lock.
sigset_t takenSignals;
std::atomic<bool> taking{false};

// The signal thread's descriptors: its signals, and the eventfd that has it look at its state again.
int signalFd = -1;
int wakeFd = -1;

std::int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void Wake() {
    const std::uint64_t one = 1;
    if (wakeFd >= 0) (void)!write(wakeFd, &one, sizeof one);
}

// The end is brought forward, never put back.
void EndBy(std::int64_t at) {
    std::int64_t set = endAt.load();
    while ((set == 0 || at < set) && !endAt.compare_exchange_weak(set, at)) {
    }
}

// A signal came: the routines are to hear of it, and the run's end has its bound. Safe inside a signal
// handler: a thread made before the first routine does not block the signals and may take one itself.
void Note(int number) {
    int none = 0;
    pending.compare_exchange_strong(none, number);
    none = 0;
    const bool first = endingSignal.compare_exchange_strong(none, number);
    const auto bound = first ? FirstSignalBound : SecondSignalBound;
    EndBy(Now() + std::chrono::duration_cast<std::chrono::nanoseconds>(bound).count());
    Wake();
}

// The run did not end in time: whatever it waits for, it ends here as the signal would, the files it was
// writing and its folders removed. Nothing here waits on anything outside but the removals, the files' one
// bounded.
[[noreturn]] void EndAtTheBound(int number) {
    detail::RemoveUnfinishedFiles(UnfinishedFilesRemovedWithin);
    detail::EndAsTheSignalWould(number);
    _exit(128 + number);
}

// Takes the signals the calling thread holds (raised by a thread of the run's own, which blocks them) or
// that wait for the process.
void TakeWaitingSignals() {
    if (!taking.load()) return;
    const timespec none{};
    siginfo_t info;
    for (int number; (number = sigtimedwait(&takenSignals, &info, &none)) > 0;)
        Note(number);
}

void OnSignal(int number) {
    // The interrupted code keeps its error number.
    const int savedErrno = errno;
    Note(number);
    errno = savedErrno;
}

// The signal thread: takes the signals, and ends the run at its bound. It runs for the process's life; while
// no routine is registered it takes no signal.
void WatchTheEnd() {
    for (;;) {
        pollfd ready[2] = {{wakeFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
        std::int64_t at = endAt.load();
        int timeout = -1;
        if (at != 0) {
            const int number = endingSignal.load();
            // A run that got to its end as a signal came has no bound any more.
            if (number == 0) {
                endAt.compare_exchange_strong(at, 0);
                continue;
            }
            const std::int64_t now = Now();
            if (now >= at) EndAtTheBound(number);
            timeout = static_cast<int>(std::min<std::int64_t>((at - now + 999'999) / 1'000'000, 60'000));
        }
        if (poll(ready, taking.load() ? 2 : 1, timeout) <= 0) continue;
        if (ready[0].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!read(wakeFd, &count, sizeof count);
        }
        if (!(ready[1].revents & POLLIN)) continue;
        signalfd_siginfo info{};
        if (read(signalFd, &info, sizeof info) != sizeof info) continue;
        const int number = static_cast<int>(info.ssi_signo);
        if (taking.load())
            Note(number);
        else
            // The last routine went meanwhile: the signal goes where it goes without one.
            kill(getpid(), number);
    }
}

void* RunWatch(void*) {
    WatchTheEnd();
    return nullptr;
}

// The signal thread, made once, with every signal blocked: it takes its own through its descriptor.
bool StartWatch() {
    if (wakeFd >= 0) return true;
    sigset_t none;
    sigemptyset(&none);
    const int signals = signalfd(-1, &none, SFD_CLOEXEC);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_t thread{};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    signalFd = signals;
    wakeFd = wake;
    const bool started =
        signals >= 0 && wake >= 0 && pthread_create(&thread, &attributes, RunWatch, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started) return true;
    if (signals >= 0) close(signals);
    if (wake >= 0) close(wake);
    signalFd = wakeFd = -1;
    return false;
}

void CatchSignals(ConsoleControl& state) {
    sigemptyset(&takenSignals);
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        struct sigaction current {};
        sigaction(CaughtSignals[i].number, nullptr, &current);
        // A signal the process was started to ignore (a background job's interrupt) stays ignored: it is not
        // blocked either, since a blocked signal is kept rather than ignored.
        state.caught[i] = current.sa_handler != SIG_IGN;
        if (!state.caught[i]) continue;
        // For a thread made before the first routine, which does not block them.
        struct sigaction ours {};
        ours.sa_handler = OnSignal;
        ours.sa_flags = SA_RESTART;
        sigemptyset(&ours.sa_mask);
        sigaction(CaughtSignals[i].number, &ours, &state.previous[i]);
        sigaddset(&takenSignals, CaughtSignals[i].number);
    }
    if (!StartWatch()) return;
    signalfd(signalFd, &takenSignals, SFD_CLOEXEC);
    // Every thread the calling one makes from now on (SDL's, the sound's, the timers') inherits the mask.
    pthread_sigmask(SIG_BLOCK, &takenSignals, nullptr);
    taking = true;
    Wake();
}

void ReleaseSignals(ConsoleControl& state) {
    if (taking.exchange(false)) {
        Wake();
        // A signal the run got to its end before it took up is forgotten, as one that came too late.
        const timespec none{};
        siginfo_t info;
        while (sigtimedwait(&takenSignals, &info, &none) > 0) {
        }
        pthread_sigmask(SIG_UNBLOCK, &takenSignals, nullptr);
    }
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        if (state.caught[i]) sigaction(CaughtSignals[i].number, &state.previous[i], nullptr);
        state.caught[i] = false;
    }
    // The run got to its end in time.
    endAt = 0;
    endingSignal = 0;
    pending = 0;
    Wake();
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
    TakeWaitingSignals();
    if (pending.load(std::memory_order_relaxed) == 0) return;
    const int number = pending.exchange(0);
    if (number == 0) return;
    std::vector<PHANDLER_ROUTINE> routines;
    {
        ConsoleControl& state = State();
        std::lock_guard guard(state.lock);
        routines = state.routines;
    }
    // Outside the lock: a routine may add or remove routines. Taking the signal up leaves the bound of the
    // run's end as it is: the end the routines start may still meet a wait that does not end.
    for (auto it = routines.rbegin(); it != routines.rend(); ++it)
        if ((*it)(EventOf(number))) return;
    EndAsTheSignalWould(number);
}

bool ConsoleControlEventPending() {
    TakeWaitingSignals();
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

int EndingSignal() {
    return endingSignal.load();
}

void SignalMaskForPrograms(sigset_t& mask) {
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    if (!taking.load()) return;
    for (const CaughtSignal& s : CaughtSignals)
        if (sigismember(&takenSignals, s.number) == 1) sigdelset(&mask, s.number);
}

} // namespace detail

} // namespace win32
