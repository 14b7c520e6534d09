// Owned temporary folders: their marks, the test and removal a later run makes of them, and their removal
// when the process has to end before its own clean-up could run.
#include "kernel/owned_folders.h"

#include "kernel/console_control.h"
#include "paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace win32 {

namespace {

// How many folders deep below the folder it removes the removal at a process's end goes (a file pack lies at
// most 16 deep, and a run may make a few more of its own), so that a signal handler's stack holds its walk;
// a folder deeper than that stays, with its mark, for a later start, whose removal goes as deep as it must.
constexpr std::size_t EndingRemovalDepth = 32;

enum SlotState : int { SlotFree, SlotFilling, SlotOwned, SlotRemoving, SlotReleased };

// One owned folder. A slot's path is written only while no one else may read it (free or released, taken
// by the filling thread), and a signal handler takes an owned slot before it reads the path, so that it never
// sees a path half written over another.
struct OwnedSlot {
    std::atomic<int> state{SlotFree};
    pid_t owner = 0;
    dev_t device = 0;
    ino_t inode = 0;
    int markFd = -1;
    std::array<char, PATH_MAX> path{};
};

constexpr std::size_t MaxOwnedFolders = 256;
std::array<OwnedSlot, MaxOwnedFolders> slots;

OwnedSlot* TakeSlot() {
    for (OwnedSlot& slot : slots) {
        for (int from : {SlotFree, SlotReleased}) {
            int expected = from;
            if (slot.state.compare_exchange_strong(expected, SlotFilling)) return &slot;
        }
    }
    return nullptr;
}

bool IsDotName(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

enum class Leaf { Removed, Gone, Kept };

// Removes a file, a link, or a folder that is empty; links are removed, never followed. Kept leaves errno
// saying why.
Leaf RemoveLeaf(int parent, const char* name) {
    if (unlinkat(parent, name, 0) == 0) return Leaf::Removed;
    if (errno == ENOENT) return Leaf::Gone;
    // A folder answers EISDIR, or EPERM on some file systems.
    if (errno != EISDIR && errno != EPERM) return Leaf::Kept;
    if (unlinkat(parent, name, AT_REMOVEDIR) == 0) return Leaf::Removed;
    return errno == ENOENT ? Leaf::Gone : Leaf::Kept;
}

// A folder by what it is rather than by name: the removal, going back up through "..", checks that it is
// where it came down from, so that a folder moved away meanwhile does not take it elsewhere.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool Identify(int fd, FolderIdentity& identity) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

bool operator==(const FolderIdentity& a, const FolderIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// One folder the removal is inside of.
struct RemovalLevel {
    FolderIdentity identity;
    // Where its pass goes on once the folder entered from it is emptied; 0: a pass from its start.
    off_t resumeAt = 0;
    // Its pass from its start removed or entered something: another pass from its start follows.
    bool changed = false;
    // The folder in it last left empty: entered again, it would only be filling as fast as it goes, or
    // listed as empty while it is not.
    FolderIdentity left;
};

enum class Removal { Whole, Kept, TooDeep };

enum class Pass { Ended, Entered, Failed, TooDeep };

// Goes on with a folder's pass where its level says, removing each entry, until the listing ends or a
// folder that is not empty comes, which it opens in `entered` when it may go deeper. A pass from the start
// lists the folder open afresh: ext4 lists nothing from a descriptor whose first listing began at its end,
// even once taken back to the start.
Pass RemoveListedEntries(int& fd, RemovalLevel& level, bool mayEnter, int& entered, char* buffer,
                         std::size_t size) {
    if (level.resumeAt == 0) {
        const int fresh = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fresh < 0) return Pass::Failed;
        close(fd);
        fd = fresh;
    } else if (lseek(fd, level.resumeAt, SEEK_SET) != level.resumeAt) {
        return Pass::Failed;
    }
    ssize_t got;
    while ((got = getdents64(fd, buffer, size)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (IsDotName(entry->d_name)) continue;
            const Leaf leaf = RemoveLeaf(fd, entry->d_name);
            // An entry listed after it went changes nothing: a listing that keeps showing it ends all the
            // same.
            if (leaf == Leaf::Gone) continue;
            level.changed = true;
            if (leaf == Leaf::Removed) continue;
            if (errno != ENOTEMPTY && errno != EEXIST) return Pass::Failed;
            if (!mayEnter) return Pass::TooDeep;
            entered = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            level.resumeAt = entry->d_off;
            return entered >= 0 ? Pass::Entered : Pass::Failed;
        }
    }
    return got < 0 ? Pass::Failed : Pass::Ended;
}

// Empties the folder open in `fd` (and closes it), without recursion, going down as deep as `capacity`
// levels hold and back up through "..". A folder's pass goes on after the folder it entered, and whenever a
// pass changed anything another pass lists the folder from its start: the folder is empty only once a whole
// pass from its start found nothing, so that no entry is passed over on a file system whose listing offsets
// count entries from its start (ramfs, tmpfs before Linux 6.6), where an offset taken before entries went
// points past others. Each folder is entered once, and listed again only while its passes change something.
// The walk stops at the first entry that does not go (a file it may not remove, a folder deeper than it may
// go, a listing cut short): the folder is then not removed whole. Uses only calls that are safe inside a
// signal handler.
Removal EmptyFolder(int fd, RemovalLevel* levels, std::size_t capacity, char* buffer, std::size_t size) {
    std::size_t depth = 0;
    Removal result = Removal::Kept;
    levels[0] = {};
    if (!Identify(fd, levels[0].identity)) {
        close(fd);
        return result;
    }
    for (;;) {
        RemovalLevel& level = levels[depth];
        int entered = -1;
        const Pass pass = RemoveListedEntries(fd, level, depth + 1 < capacity, entered, buffer, size);
        if (pass == Pass::Entered) {
            RemovalLevel& inner = levels[depth + 1];
            inner = {};
            // A folder of another file system (one mounted there meanwhile) is not ours to empty.
            if (!Identify(entered, inner.identity) || inner.identity.device != level.identity.device ||
                inner.identity == level.left) {
                close(entered);
                break;
            }
            ++depth;
            close(fd);
            fd = entered;
            continue;
        }
        if (pass == Pass::TooDeep) result = Removal::TooDeep;
        if (pass != Pass::Ended) break;
        if (level.changed) {
            level.changed = false;
            level.resumeAt = 0;
            continue;
        }
        if (depth == 0) {
            result = Removal::Whole;
            break;
        }
        // Empty: back to the folder above, whose next pass from its start removes this one.
        const int above = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FolderIdentity identity;
        if (above < 0 || !Identify(above, identity) || !(identity == levels[depth - 1].identity)) {
            if (above >= 0) close(above);
            break;
        }
        levels[depth - 1].left = level.identity;
        close(fd);
        fd = above;
        --depth;
    }
    close(fd);
    return result;
}

// Removes an entry of a folder and, when it is a folder itself, everything in it (see EmptyFolder).
Removal RemoveEntryAt(int parent, const char* name, RemovalLevel* levels, std::size_t capacity) {
    if (RemoveLeaf(parent, name) != Leaf::Kept) return Removal::Whole;
    if (errno != ENOTEMPTY && errno != EEXIST) return Removal::Kept;
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Removal::Kept;
    alignas(dirent64) char buffer[2048];
    const Removal emptied = EmptyFolder(fd, levels, capacity, buffer, sizeof buffer);
    if (emptied != Removal::Whole) return emptied;
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? Removal::Whole : Removal::Kept;
}

// At a process's end, in a signal handler as elsewhere: no allocation, a fixed stack.
bool RemoveAtEnd(const char* folder) {
    RemovalLevel levels[EndingRemovalDepth + 1];
    return RemoveEntryAt(AT_FDCWD, folder, levels, EndingRemovalDepth + 1) == Removal::Whole;
}

// At a later start: as deep as the folder goes, the levels' room growing as the walk meets deeper folders.
bool RemoveWhole(const std::string& folder) {
    std::vector<RemovalLevel> levels(EndingRemovalDepth + 1);
    for (;;) {
        const Removal removal = RemoveEntryAt(AT_FDCWD, folder.c_str(), levels.data(), levels.size());
        if (removal != Removal::TooDeep) return removal == Removal::Whole;
        levels.resize(levels.size() * 4);
    }
}

void RemoveOwnedFoldersAtExit() {
    detail::RemoveOwnedFolders();
}

// The faults that end a process: its folders go first, then what the signal did before runs (the default
// end, or a sanitizer's report): a fault comes back when the instruction runs again, a raised signal is
// raised again.
constexpr std::array<int, 5> FaultSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, FaultSignals.size()> previousFault{};

void OnFault(int number, siginfo_t* info, void*) {
    detail::RemoveOwnedFolders();
    for (std::size_t i = 0; i < FaultSignals.size(); ++i)
        if (FaultSignals[i] == number) sigaction(number, &previousFault[i], nullptr);
    // Sent (by abort, raise or kill) rather than raised by the processor on an instruction.
    if (info->si_code <= 0) raise(number);
}

// A signal stack of this size and a guard page below it: the removal's levels and the sanitizers' frames
// fit with room to spare.
constexpr std::size_t SignalStackBytes = 64 * 1024;

std::size_t PageBytes() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// The bytes of an alternate stack for this machine: its own minimum (larger with wide vector registers) on
// top of ours, whole pages.
std::size_t SignalStackSize() {
    const long minimum = sysconf(_SC_SIGSTKSZ);
    const std::size_t wanted = SignalStackBytes + (minimum > 0 ? static_cast<std::size_t>(minimum) : 0);
    const std::size_t page = PageBytes();
    return (wanted + page - 1) / page * page;
}

bool HasSignalStack() {
    stack_t current{};
    return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

void RemoveOwnedFoldersOnFaults() {
    // Kept for the process's life: the thread that owns the first folder is the run's main thread.
    static detail::ThreadSignalStack* const stack = new detail::ThreadSignalStack;
    (void)stack;
    for (std::size_t i = 0; i < FaultSignals.size(); ++i) {
        struct sigaction ours {};
        ours.sa_sigaction = OnFault;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        sigaction(FaultSignals[i], &ours, &previousFault[i]);
    }
}

// The signals whose default ends the process, besides the faults: a quit, the console's three (which the
// console routines take while there are any), the alarms, the user's, a closed pipe, the limits, I/O, a bad
// system call, a trap, the power and stack-fault signals, and the real-time signals (added where they are
// installed: their numbers are known only at run time). SIGKILL and SIGSTOP cannot be caught.
constexpr std::array<int, 17> EndingSignals{SIGQUIT, SIGINT,  SIGTERM,   SIGHUP,  SIGUSR1,  SIGUSR2,
                                            SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ,
                                            SIGIO,   SIGSYS,  SIGTRAP,   SIGPWR,  SIGSTKFLT};

// A write of this process's own to a pipe or socket that no one reads any more: the kernel sends the signal
// as from this process. Caught rather than ignored, the write fails with EPIPE and the run goes on to end in
// order (a closed stderr does not kill it), and the programs the run starts get the default back.
bool IsOwnClosedPipe(int number, const siginfo_t* info) {
    return number == SIGPIPE && info->si_code == SI_USER && info->si_pid == getpid();
}

void OnEndingSignal(int number, siginfo_t* info, void*) {
    if (IsOwnClosedPipe(number, info)) return;
    detail::EndAsTheSignalWould(number);
}

void CatchEndingSignal(int number, const sigset_t& mask) {
    struct sigaction current {};
    // Only a signal left to its default: one the process was started to ignore stays ignored, and a handler
    // someone else installed (the console routines, a sanitizer, a fuzzer) stays theirs.
    if (sigaction(number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
        current.sa_handler != SIG_DFL)
        return;
    struct sigaction ours {};
    ours.sa_sigaction = OnEndingSignal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    // No other of them breaks in while the folders are removed.
    ours.sa_mask = mask;
    sigaction(number, &ours, nullptr);
}

void CatchEndingSignalsNow() {
    std::vector<int> numbers(EndingSignals.begin(), EndingSignals.end());
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        numbers.push_back(number);
    sigset_t mask;
    sigemptyset(&mask);
    for (int number : numbers)
        sigaddset(&mask, number);
    for (int number : numbers)
        CatchEndingSignal(number, mask);
}

// Whatever ends the process before its own clean-up, once it owns a folder.
void RemoveOwnedFoldersAtAnyEnd() {
    static const bool installed = [] {
        std::atexit(RemoveOwnedFoldersAtExit);
        RemoveOwnedFoldersOnFaults();
        detail::CatchEndingSignals();
        return true;
    }();
    (void)installed;
}

std::string MarkPath(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + detail::OwnerMarkSuffix;
}

// The mark of a folder that no live process owns, its lock taken (so that two runs starting together do not
// both go at the folder); -1 when there is none, or it is held. Only a mark that is a file of this user's
// counts: a folder without one is not known to be a run's, whatever its name, and a mark someone else put
// beside it (a FIFO among them, which is not waited on) says nothing.
int TakeAbandonedMark(const std::string& folder) {
    const int mark = open(MarkPath(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mark < 0) return -1;
    struct stat st;
    if (fstat(mark, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        flock(mark, LOCK_EX | LOCK_NB) != 0) {
        close(mark);
        return -1;
    }
    return mark;
}

// Removes a folder that no live process owns, with its mark; one not removed whole keeps its mark, so that
// a later start tries it again.
bool RemoveIfAbandoned(const std::string& folder) {
    const int mark = TakeAbandonedMark(folder);
    if (mark < 0) return false;
    const bool removed = RemoveWhole(folder);
    if (removed) unlink(MarkPath(folder).c_str());
    close(mark);
    return removed;
}

// A real folder of this user's: links and other users' folders are never examined.
bool IsOwnFolder(const std::string& folder, struct stat& st) {
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

namespace detail {

bool MarkFolderOwned(const std::string& path) {
    RemoveOwnedFoldersAtAnyEnd();
    const std::string markPath = MarkPath(path);
    // The caller tells why from errno: every way out says it.
    if (markPath.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    const int fd = open(markPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    errno = 0;
    OwnedSlot* slot = flock(fd, LOCK_EX | LOCK_NB) == 0 ? TakeSlot() : nullptr;
    if (!slot) {
        const int error = errno;
        close(fd);
        unlink(markPath.c_str());
        errno = error;
        return false;
    }
    slot->owner = getpid();
    slot->device = st.st_dev;
    slot->inode = st.st_ino;
    slot->markFd = fd;
    std::memcpy(slot->path.data(), path.c_str(), path.size() + 1);
    slot->state.store(SlotOwned, std::memory_order_release);
    return true;
}

void DropOwnerMark(dev_t device, ino_t inode) {
    // Every slot of that folder: one whose folder went some other way may hold an inode number used again.
    for (OwnedSlot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != SlotOwned || slot.owner != getpid() ||
            slot.device != device || slot.inode != inode)
            continue;
        int expected = SlotOwned;
        if (!slot.state.compare_exchange_strong(expected, SlotRemoving)) continue;
        unlink(MarkPath(slot.path.data()).c_str());
        close(slot.markFd);
        slot.markFd = -1;
        slot.state.store(SlotReleased, std::memory_order_release);
    }
}

void RemoveOwnedFolders() {
    const pid_t self = getpid();
    for (OwnedSlot& slot : slots) {
        // A child made by fork alone owns nothing of its parent's.
        if (slot.state.load(std::memory_order_acquire) != SlotOwned || slot.owner != self) continue;
        int expected = SlotOwned;
        if (!slot.state.compare_exchange_strong(expected, SlotRemoving)) continue;
        // What is not removed whole keeps its mark, which the kernel lets go at the process's end: a later
        // start removes the rest.
        if (RemoveAtEnd(slot.path.data())) {
            // The mark's path, made without allocating.
            char mark[PATH_MAX + 8];
            const std::size_t length = std::strlen(slot.path.data());
            std::memcpy(mark, slot.path.data(), length);
            std::memcpy(mark + length, OwnerMarkSuffix, std::strlen(OwnerMarkSuffix) + 1);
            unlink(mark);
        }
        slot.state.store(SlotReleased, std::memory_order_release);
    }
}

void CatchEndingSignals() {
    static const bool caught = [] {
        CatchEndingSignalsNow();
        return true;
    }();
    (void)caught;
}

void EndAsTheSignalWould(int number) {
    // Nothing breaks in: a second signal must not end the process halfway through the removal.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    RemoveOwnedFolders();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(number, &defaultAction, nullptr);
    raise(number);
    // Delivered as the mask lets it through: the process ends here.
    sigdelset(&previous, number);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ThreadSignalStack::ThreadSignalStack() {
    if (HasSignalStack()) return;
    const std::size_t page = PageBytes();
    const std::size_t size = SignalStackSize();
    void* mapping = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    // A handler that overran it faults on the guard page instead of writing over what lies below.
    mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(mapping, size + page);
        return;
    }
    mapping_ = mapping;
    size_ = size + page;
}

ThreadSignalStack::~ThreadSignalStack() {
    if (!mapping_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (sigaltstack(&off, nullptr) == 0) munmap(mapping_, size_);
}

void EndProcessAfterRemovingOwnedFolders(int status) {
    // A run already ending on a signal ends as that signal would, whatever else ends it on the way.
    if (const int number = EndingSignal()) EndAsTheSignalWould(number);
    RemoveOwnedFolders();
    _exit(status);
}

} // namespace detail

BOOL IsFolderAbandoned(LPCWSTR folder) {
    auto path = detail::ResolvePath(folder);
    struct stat st;
    if (!path || !path->exists || !IsOwnFolder(path->path, st)) return FALSE;
    // The owner holds the lock for as long as it lives; taking it here shows it is gone.
    const int mark = TakeAbandonedMark(path->path);
    if (mark < 0) return FALSE;
    close(mark);
    return TRUE;
}

BOOL RemoveAbandonedFolder(LPCWSTR folder) {
    auto path = detail::ResolvePath(folder);
    struct stat st;
    if (!path || !path->exists || !IsOwnFolder(path->path, st)) return FALSE;
    return RemoveIfAbandoned(path->path) ? TRUE : FALSE;
}

} // namespace win32
