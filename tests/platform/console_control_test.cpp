// Console control routines: signals reach them where messages are read, newest routine first; what the
// signals did before comes back with the last routine.
#include "win32/kernel.h"
#include "win32/shell.h"
#include "win32/user.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using namespace win32;

namespace {

std::vector<std::pair<char, DWORD>>& Calls() {
    static std::vector<std::pair<char, DWORD>> calls;
    return calls;
}

BOOL Takes(DWORD event) {
    Calls().push_back({'T', event});
    return TRUE;
}
BOOL Declines(DWORD event) {
    Calls().push_back({'D', event});
    return FALSE;
}

void ReadMessages() {
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

void Marker(int) {}

sighandler_t HandlerOf(int number) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    return current.sa_handler;
}

class ConsoleControl : public ::testing::Test {
protected:
    void SetUp() override {
        Calls().clear();
        savedInt_ = ::signal(SIGINT, Marker);
        savedTerm_ = ::signal(SIGTERM, Marker);
        savedHangUp_ = ::signal(SIGHUP, Marker);
    }
    void TearDown() override {
        while (SetConsoleCtrlHandler(Takes, FALSE)) {
        }
        while (SetConsoleCtrlHandler(Declines, FALSE)) {
        }
        ::signal(SIGINT, savedInt_);
        ::signal(SIGTERM, savedTerm_);
        ::signal(SIGHUP, savedHangUp_);
    }

private:
    sighandler_t savedInt_ = SIG_DFL;
    sighandler_t savedTerm_ = SIG_DFL;
    sighandler_t savedHangUp_ = SIG_DFL;
};

struct SignalCase {
    const char* name;
    int number;
    DWORD event;
};

class ConsoleSignal : public ConsoleControl, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ConsoleSignal, WaitsForTheMessageQueueThenReachesTheRoutine) {
    ASSERT_TRUE(SetConsoleCtrlHandler(Takes, TRUE));
    ASSERT_EQ(::raise(GetParam().number), 0);
    EXPECT_TRUE(Calls().empty()) << "the routine ran inside the signal handler";
    ReadMessages();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].second, GetParam().event);
    // Delivered once: reading again calls nothing, and a later signal is delivered again.
    ReadMessages();
    EXPECT_EQ(Calls().size(), 1u);
    ::raise(GetParam().number);
    ReadMessages();
    EXPECT_EQ(Calls().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignal,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, CTRL_C_EVENT},
                                           SignalCase{"Termination", SIGTERM, CTRL_CLOSE_EVENT},
                                           SignalCase{"HangUp", SIGHUP, CTRL_CLOSE_EVENT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleControl, NewestRoutineFirstAndADeclinedEventPassesOn) {
    ASSERT_TRUE(SetConsoleCtrlHandler(Takes, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(Declines, TRUE));
    ::raise(SIGINT);
    ReadMessages();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].first, 'D');
    EXPECT_EQ(Calls()[1].first, 'T');
}

TEST_F(ConsoleControl, TheLastRoutineRemovedGivesTheSignalsBackAndIgnoredOnesStayIgnored) {
    ::signal(SIGINT, SIG_IGN);
    ASSERT_TRUE(SetConsoleCtrlHandler(Takes, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(Declines, TRUE));
    EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
    EXPECT_NE(HandlerOf(SIGTERM), Marker);
    ::raise(SIGINT);
    ReadMessages();
    EXPECT_TRUE(Calls().empty());

    ASSERT_TRUE(SetConsoleCtrlHandler(Takes, FALSE));
    EXPECT_NE(HandlerOf(SIGTERM), Marker) << "one routine is still registered";
    ASSERT_TRUE(SetConsoleCtrlHandler(Declines, FALSE));
    EXPECT_EQ(HandlerOf(SIGTERM), Marker);
    EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
    EXPECT_FALSE(SetConsoleCtrlHandler(Declines, FALSE)) << "not registered any more";
    EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
}

// The signals the routines' thread takes are blocked on the run's threads, not on the programs it starts:
// those can be interrupted and ended as before.
TEST_F(ConsoleControl, AProgramTheRunStartsTakesTheSignalsItWouldWithoutTheRoutines) {
    ::signal(SIGINT, SIG_DFL);
    ASSERT_TRUE(SetConsoleCtrlHandler(Takes, TRUE));
    const std::string told = (std::filesystem::temp_directory_path() / "blocked.txt").string();
    // A copy of its own status, as the program (which changes no signal of its own) began with it.
    const std::u16string parameters = u"/proc/self/status " + FromUtf8(told);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = u"/bin/cp";
    info.lpParameters = parameters.c_str();
    ASSERT_TRUE(ShellExecuteExW(&info));
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 3000 && code == STILL_ACTIVE; ++i) {
        ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        if (code == STILL_ACTIVE) usleep(10000);
    }
    CloseHandle(info.hProcess);
    ASSERT_EQ(code, 0u);
    std::ifstream in(told);
    std::string line;
    while (std::getline(in, line) && line.rfind("SigBlk:", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("SigBlk:", 0), 0u);
    const unsigned long long blocked = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_FALSE((blocked >> (number - 1)) & 1) << strsignal(number) << " is blocked: " << line;
    std::filesystem::remove(told);
}

// The death tests' processes make their run folder in a temporary folder of the test's own. The dying
// process runs the test afresh, set-up included: it finds the folder the test made in its environment, so
// that what the test then looks at is the folder the dying process used.
constexpr const char* DeathTempVariable = "VTR_CONSOLE_DEATH_TEMP";

class ConsoleControlDeathTest : public ConsoleControl {
protected:
    void SetUp() override {
        ConsoleControl::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* made = std::getenv(DeathTempVariable)) {
            temp_ = made;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "console-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        temp_ = pattern;
        setenv(DeathTempVariable, temp_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv(DeathTempVariable);
        std::filesystem::remove_all(temp_);
        ConsoleControl::TearDown();
    }
    // In the dying process: a run folder with a file in it.
    void MakeRunFolder() const {
        setenv("TMPDIR", temp_.c_str(), 1);
        const std::u16string folder = CreateUniqueTempFolder(u"vrt");
        if (folder.empty()) std::_Exit(2);
        std::ofstream(ToUtf8(folder) + "/libvtrs2.so") << "x";
    }
    bool TempIsEmpty() const { return std::filesystem::is_empty(temp_); }

    std::filesystem::path temp_;
};

// A signal sent to the program and then to its group arrives twice before the program reads its messages: the
// run still gets to end in order, and once it has, nothing ends it later.
TEST_F(ConsoleControlDeathTest, ASecondSignalBeforeTheFirstIsDeliveredLeavesTheRunItsEnd) {
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_DFL);
            SetConsoleCtrlHandler(Takes, TRUE);
            ::raise(SIGINT);
            ::raise(SIGINT);
            ReadMessages();
            if (Calls().size() != 1) std::_Exit(2);
            SetConsoleCtrlHandler(Takes, FALSE);
            // Past the deadline the second signal set.
            sleep(3);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Whether the signal waits for the process still, no thread having taken it.
bool WaitsForTheProcess(int number) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
    return false;
}

// A signal from outside the run, sent to the process as kill sends it, once a thread of the run took it.
void SendFromOutside(int number) {
    kill(getpid(), number);
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         WaitsForTheProcess(number) && std::chrono::steady_clock::now() < end;)
        usleep(1000);
}

// A wait of the run's that no signal breaks (a display, a sound server, a file on a hung mount, a dialog
// that cannot go): the run does not get to its end by itself, not long past its bound either.
[[noreturn]] void WaitForGood() {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
         std::chrono::steady_clock::now() < end;)
        usleep(20000);
    std::_Exit(4);
}

// A run that does not get to its end in time after a second signal is ended as the signal would end it, its
// folders removed.
TEST_F(ConsoleControlDeathTest, ARunThatDoesNotEndByTheDeadlineEndsWithItsFoldersRemoved) {
    EXPECT_EXIT(
        {
            MakeRunFolder();
            ::signal(SIGTERM, SIG_DFL);
            SetConsoleCtrlHandler(Takes, TRUE);
            SendFromOutside(SIGTERM);
            kill(getpid(), SIGTERM);
            WaitForGood();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(TempIsEmpty());
}

// A run that waits where it does not read its messages, or that took the signal up and then meets a wait
// that does not end, is ended by the bound of one signal, as the signal would end it, its folders removed; a
// run that gets to its end in order within the bound ends as it would.
struct UntakenCase {
    const char* name;
    int number;
    bool takenUp;
    bool endsInOrder;
};

void PrintTo(const UntakenCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleSignalBound : public ConsoleControlDeathTest, public ::testing::WithParamInterface<UntakenCase> {
protected:
    void Run() {
        const UntakenCase& c = GetParam();
        const auto waits = [&] {
            MakeRunFolder();
            ::signal(c.number, SIG_DFL);
            SetConsoleCtrlHandler(Takes, TRUE);
            SendFromOutside(c.number);
            if (c.takenUp) ReadMessages();
            if (!c.endsInOrder) WaitForGood();
            // A while of the run's own (its clean-up, a save being written), which no bound cuts.
            for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                 std::chrono::steady_clock::now() < end;)
                usleep(20000);
            SetConsoleCtrlHandler(Takes, FALSE);
            std::_Exit(Calls().size() == 1 ? 0 : 3);
        };
        if (c.endsInOrder) {
            EXPECT_EXIT(waits(), ::testing::ExitedWithCode(0), "");
            return;
        }
        EXPECT_EXIT(waits(), ::testing::KilledBySignal(c.number), "");
        EXPECT_TRUE(TempIsEmpty());
    }
};

class ConsoleSignalNotTakenUp : public ConsoleSignalBound {};

TEST_P(ConsoleSignalNotTakenUp, EndsTheRunAsTheSignalWouldWithItsFoldersRemoved) {
    Run();
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignalNotTakenUp,
                         ::testing::Values(UntakenCase{"Interrupt", SIGINT, false, false},
                                           UntakenCase{"Termination", SIGTERM, false, false},
                                           UntakenCase{"HangUp", SIGHUP, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class ConsoleSignalTakenUp : public ConsoleSignalBound {};

TEST_P(ConsoleSignalTakenUp, LeavesTheRunItsEndWithinTheBoundAndNoLonger) {
    Run();
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignalTakenUp,
                         ::testing::Values(UntakenCase{"EndsInOrder", SIGTERM, true, true},
                                           UntakenCase{"ThenWaitsForGood", SIGTERM, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// At the bound, a file the run was writing under a temporary name goes with its folders; one it renamed into
// place, and one made without the attribute, stay.
TEST_F(ConsoleControlDeathTest, TheBoundRemovesOnlyTheFilesStillBeingWritten) {
    const std::string writing = (temp_.parent_path() / "writing.tmp").string();
    const std::string placed = (temp_.parent_path() / "placed.vpp").string();
    const std::string plain = (temp_.parent_path() / "plain.tmp").string();
    const auto make = [](const std::string& name, DWORD attributes) {
        HANDLE file =
            CreateFileW(FromUtf8(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE) std::_Exit(2);
        CloseHandle(file);
    };
    EXPECT_EXIT(
        {
            MakeRunFolder();
            ::signal(SIGTERM, SIG_DFL);
            SetConsoleCtrlHandler(Takes, TRUE);
            make(writing, FILE_ATTRIBUTE_TEMPORARY);
            make(placed + ".tmp", FILE_ATTRIBUTE_TEMPORARY);
            if (!MoveFileExW(FromUtf8(placed + ".tmp").c_str(), FromUtf8(placed).c_str(), 0)) std::_Exit(3);
            make(plain, FILE_ATTRIBUTE_NORMAL);
            SendFromOutside(SIGTERM);
            WaitForGood();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_FALSE(std::filesystem::exists(writing));
    EXPECT_TRUE(std::filesystem::exists(placed));
    EXPECT_TRUE(std::filesystem::exists(plain));
    std::filesystem::remove(placed);
    std::filesystem::remove(plain);
}

// Once the last routine is gone, the signals still remove the run's folders before they end the process; and
// from the first routine on, a write to a pipe no one reads fails instead of ending the process.
TEST_F(ConsoleControlDeathTest, AfterTheLastRoutineASignalStillRemovesTheFolders) {
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGPIPE, SIG_DFL);
            SetConsoleCtrlHandler(Takes, TRUE);
            int ends[2];
            if (pipe(ends) != 0) std::_Exit(2);
            close(ends[0]);
            if (write(ends[1], "x", 1) >= 0 || errno != EPIPE) std::_Exit(3);
            MakeRunFolder();
            SetConsoleCtrlHandler(Takes, FALSE);
            ::raise(SIGINT);
            std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(ConsoleControlDeathTest, AnEventEveryRoutineDeclinesEndsTheProcessAsTheSignalWould) {
    EXPECT_EXIT(
        {
            MakeRunFolder();
            SetConsoleCtrlHandler(Declines, TRUE);
            ::raise(SIGTERM);
            ReadMessages();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(TempIsEmpty());
}

} // namespace
