// The temporary folders this process owns: beside each lies its mark, a file this process keeps locked, so
// that the kernel gives the lock back when the process ends however it ends, and a later run can tell a
// folder left behind from one still in use. The mark lies beside the folder, not in it, so that the folder
// lists only what its users put there.
#pragma once

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace win32::detail {

// The mark of folder "<path>" is the file "<path>.owner".
inline constexpr const char* OwnerMarkSuffix = ".owner";

// Marks a folder just made as this process's own; false, with errno saying why (0 when the system gave no
// reason), when the mark cannot be made.
bool MarkFolderOwned(const std::string& path);
// After a folder was removed: drops its mark when it was one of this process's (its device and inode as they
// were before the removal).
void DropOwnerMark(dev_t device, ino_t inode);
// Removes every folder this process still owns, with everything in it down to a fixed depth; a folder not
// removed whole keeps its mark, for a later start. Safe inside a signal handler.
void RemoveOwnedFolders();
// Once in the process's life: every signal whose default ends the process, and that is still left to its
// default, removes the owned folders first, then ends it as it would (a SIGPIPE the process's own write
// raises only fails that write). Made at the first owned folder or the first console routine.
void CatchEndingSignals();
// Ends the process as the signal's default does, once its owned folders are removed, no signal breaking in
// meanwhile. Safe inside a signal handler.
void EndAsTheSignalWould(int number);
// Gives the calling thread a stack of its own for signal handlers, where it has none (a sanitizer gives every
// thread one), so that a fault on an overflowed stack still removes the owned folders; taken back at the
// end of its scope. The thread that makes the first owned folder gets one for its life; the layer's own
// threads hold one of these.
class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
};

// Ends the process at once after removing its owned folders: for ends that cannot run the program's clean-up
// (a display connection that is lost, a clean-up that does not finish in time).
[[noreturn]] void EndProcessAfterRemovingOwnedFolders(int status);

} // namespace win32::detail
