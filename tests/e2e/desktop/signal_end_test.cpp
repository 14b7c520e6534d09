// One termination signal ends the run whatever its end meets: with its X server stopped (hung) while the
// level runs or a modal loop is open (the paused dialog, About, a menu, a file dialog, a message box, the
// game-over question), the run ends within the bound of its end, its temporary folder removed; and a save
// that a slow disk holds is not cut: one that completes within the bound is written whole and the run then
// ends in order, one that cannot leaves the old file whole and nothing beside it.
#include "demo/game_over_layout.h"
#include "support/child_process.h"
#include "support/given_until.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path Scripts = DEMO_TEST_DIR;
constexpr const char* Python = "/usr/bin/python3";

// How long a run may take from the signal to its end here: its bound is ten seconds, and a busy machine may
// be slow to start the process's end and to see it.
constexpr auto EndsWithin = 20s;

// What a run's end came to: whether it ended, how (the wait status), and how long after the signal.
struct RunEnd {
    bool ended = false;
    int status = 0;
    std::chrono::milliseconds after{};
    bool KilledBy(int number) const { return ended && WIFSIGNALED(status) && WTERMSIG(status) == number; }
    bool InOrder() const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

std::ostream& operator<<(std::ostream& out, const RunEnd& end) {
    if (!end.ended) return out << "still running " << end.after.count() << " ms after the signal";
    if (WIFSIGNALED(end.status))
        return out << "killed by signal " << WTERMSIG(end.status) << " after " << end.after.count() << " ms";
    return out << "status " << WEXITSTATUS(end.status) << " after " << end.after.count() << " ms";
}

class SignalEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !vtrtest::Runs({Python, "-c", "import Xlib.ext.xtest"}))
            GTEST_SKIP() << "needs Xvfb and python3-xlib";
        ASSERT_TRUE(display_.Start(1280, 800, 20000, vtrtest::NeverReset)) << "Xvfb did not start";
        std::string folder = (fs::temp_directory_path() / "vtr-signal-end-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        temp_ = folder;
        fs::create_directory(temp_ / "run");
    }
    void TearDown() override {
        // A stopped server takes no signal to end: it goes on first.
        if (display_.Pid() > 0) kill(display_.Pid(), SIGCONT);
        if (demo_ > 0) {
            kill(demo_, SIGKILL);
            waitpid(demo_, nullptr, 0);
        }
        if (!temp_.empty()) fs::remove_all(temp_);
    }

    // Starts the program on a data file of the build and waits for its window; false when it does not show.
    bool Launch(const char* data, const std::vector<std::string>& more = {}) {
        std::vector<std::string> env{"DISPLAY=" + display_.Name(),
                                     "SDL_VIDEODRIVER=x11",
                                     "SDL_AUDIODRIVER=dummy",
                                     "LIBGL_ALWAYS_SOFTWARE=1",
                                     "TMPDIR=" + (temp_ / "run").string(),
                                     "LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE)};
        env.insert(env.end(), more.begin(), more.end());
        demo_ =
            vtrtest::Spawn({std::string(VTR_BIN_DIR) + "/vtrrt", "-F", std::string(VTR_BIN_DIR) + "/" + data},
                           vtrtest::ChildEnvironment(env), nullptr, (temp_ / "demo.err").c_str());
        if (demo_ <= 0) return false;
        if (vtrtest::WaitUntil([&] { return Count("Demo") > 0 || vtrtest::WaitFor(demo_, 0ms); }, 30s) &&
            Count("Demo") > 0)
            return true;
        ADD_FAILURE() << "the window did not appear: " << Errors();
        return false;
    }
    std::string Errors() { return vtrtest::ReadFile(temp_ / "demo.err"); }

    // Keys pressed together into the window of that title ("-": wherever the keyboard focus is).
    bool Chord(const std::vector<std::string>& keys, const char* window = "Demo") {
        std::vector<std::string> command{Python, (Scripts / "x11_desktop.py").string(), "chord",
                                         display_.Name(), window};
        command.insert(command.end(), keys.begin(), keys.end());
        return vtrtest::Runs(command);
    }
    bool Press(const char* key) {
        return vtrtest::Runs({Python, (Scripts / "x11_press.py").string(), display_.Name(), "-", key});
    }
    bool Type(const char* title, const std::string& text) {
        return vtrtest::Runs({Python, (Scripts / "x11_type.py").string(), display_.Name(), title, text});
    }
    // What x11_desktop.py lists (windows of a title, or popup menus), one line each.
    std::size_t Listed(const std::vector<std::string>& what) {
        const fs::path out = temp_ / "listed.txt";
        std::vector<std::string> command{Python, (Scripts / "x11_desktop.py").string(), what[0],
                                         display_.Name()};
        command.insert(command.end(), what.begin() + 1, what.end());
        const pid_t pid = vtrtest::Spawn(command, vtrtest::ChildEnvironment({}), out.c_str());
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return 0;
        std::istringstream lines(vtrtest::ReadFile(out));
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line);)
            count += !line.empty();
        return count;
    }
    std::size_t Count(const char* title) { return Listed({"windows", title}); }
    bool PopupShows() { return Listed({"popups"}) > 0; }

    // Gives the chord to the game once and waits until it `shows`.
    bool Open(const std::vector<std::string>& keys, const std::function<bool()>& shows) {
        return vtrtest::GivenOnce([&] { Chord(keys); }, shows);
    }
    // The File menu, then, once its popup shows, its item by its key, until a window of that title shows.
    bool OpenFromFileMenu(const char* item, const char* title) {
        return Open({"Alt_L", "f"}, [&] { return PopupShows(); }) &&
               vtrtest::GivenOnce([&] { Chord({item}, "-"); }, [&] { return Count(title) > 0; });
    }

    // Sends the signal and waits for the run's end.
    RunEnd SignalAndAwaitEnd(int number) {
        const auto sent = std::chrono::steady_clock::now();
        kill(demo_, number);
        RunEnd end;
        while (!(end.ended = waitpid(demo_, &end.status, WNOHANG) == demo_) &&
               std::chrono::steady_clock::now() - sent < EndsWithin)
            std::this_thread::sleep_for(20ms);
        end.after =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        if (end.ended) demo_ = -1;
        // Shown in the test's output: the figures of the bound.
        std::printf("%s: %s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    ::testing::PrintToString(end).c_str());
        return end;
    }

    void ExpectTheRunLeftNothing() {
        for (const auto& entry : fs::directory_iterator(temp_ / "run"))
            ADD_FAILURE() << "the run left " << entry.path();
    }

    vtrtest::VirtualDisplay display_;
    pid_t demo_ = -1;
    fs::path temp_;
};

// ---- a hung display ----

enum class Where { Level, Paused, About, Menu, FileDialog, MessageBox, Question };

struct HungCase {
    const char* name;
    Where where;
};

class HungDisplay : public SignalEnd, public ::testing::WithParamInterface<HungCase> {
protected:
    // Opens the case's modal loop over the level (or the game-over frame's question); false when it did not
    // show.
    bool OpenTheCase() {
        switch (GetParam().where) {
        case Where::Level:
            return Launch("demo_level.vtg");
        case Where::Paused:
            return Launch("demo_level.vtg") &&
                   Open({"Control_L", "p"}, [&] { return Count("Application paused") > 0; });
        case Where::About:
            return Launch("demo_level.vtg") && Open({"Control_L", "a"}, [&] { return Count("About") > 0; });
        case Where::Menu:
            return Launch("demo_level.vtg") && Open({"Alt_L", "f"}, [&] { return PopupShows(); });
        case Where::FileDialog:
            return Launch("demo_level.vtg") && OpenFromFileMenu("s", "Save As");
        case Where::MessageBox: {
            // A file that is no position: its load is refused in a message box named after the game.
            const fs::path junk = temp_ / "junk.vpp";
            std::ofstream(junk) << "no position at all";
            return Launch("demo_level.vtg") && OpenFromFileMenu("l", "Open") &&
                   vtrtest::GivenOnce([&] { Type("Open", junk.string()); },
                                      [&] { return Count("Demo") > 1; });
        }
        case Where::Question:
            return Launch("demo_game_over.vtg") && QuestionShows();
        }
        return false;
    }
    // The question's box, grey inside, where the game-over frame stands it.
    bool QuestionShows() {
        return vtrtest::WaitUntil(
            [&] {
                const auto shot = vtrtest::Shoot(display_.Name(), (temp_ / "shot.xwd").string());
                const fs::path out = temp_ / "geometry.txt";
                const pid_t pid = vtrtest::Spawn(
                    {Python, (Scripts / "x11_window.py").string(), display_.Name(), "geometry", "Demo"},
                    vtrtest::ChildEnvironment({}), out.c_str());
                if (!shot || pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return false;
                int x = 0, y = 0, width = 0, height = 0;
                std::istringstream(vtrtest::ReadFile(out)) >> x >> y >> width >> height;
                const int left = x + QuestionX, top = y + height - 480 + QuestionY;
                return shot->Rgb(left + 3, top + 3) == std::array<std::uint8_t, 3>{0xC0, 0xC0, 0xC0};
            },
            30s);
    }
};

TEST_P(HungDisplay, OneTerminationSignalEndsTheRunWithinItsBoundWithItsFoldersRemoved) {
    ASSERT_TRUE(OpenTheCase()) << GetParam().name << " did not open: " << Errors();
    ASSERT_EQ(kill(display_.Pid(), SIGSTOP), 0);
    const RunEnd end = SignalAndAwaitEnd(SIGTERM);
    // Ended in order where nothing it met waited on the server, else as the signal would.
    EXPECT_TRUE(end.KilledBy(SIGTERM) || end.InOrder()) << end << ": " << Errors();
    ExpectTheRunLeftNothing();
}

INSTANTIATE_TEST_SUITE_P(Loops, HungDisplay,
                         ::testing::Values(HungCase{"Level", Where::Level}, HungCase{"Paused", Where::Paused},
                                           HungCase{"About", Where::About}, HungCase{"Menu", Where::Menu},
                                           HungCase{"FileDialog", Where::FileDialog},
                                           HungCase{"MessageBox", Where::MessageBox},
                                           HungCase{"Question", Where::Question}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a save on a slow disk ----

struct SlowSaveCase {
    const char* name;
    const char* fsyncDelayMs; // added to the fsync of the file the save writes
    bool completes;           // within the bound of the run's end
};

class SlowSave : public SignalEnd, public ::testing::WithParamInterface<SlowSaveCase> {};

TEST_P(SlowSave, OneSignalNeitherCutsTheSaveNorLeavesAnythingHalfWritten) {
    const SlowSaveCase& c = GetParam();
    const fs::path saves = temp_ / "saves";
    fs::create_directory(saves);
    const fs::path position = saves / "position.vpp";
    const std::string old = "the player's old position";
    std::ofstream(position) << old;
    // The sanitizers' runtime asks to come first among the preloaded libraries: here it need not.
    ASSERT_TRUE(
        Launch("demo_level.vtg", {"LD_PRELOAD=" + std::string(VTR_SLOW_FSYNC), "VTR_SLOW_FSYNC_SUFFIX=.tmp",
                                  std::string("VTR_SLOW_FSYNC_MS=") + c.fsyncDelayMs,
                                  "ASAN_OPTIONS=intercept_tls_get_addr=0:verify_asan_link_order=0"}));
    ASSERT_TRUE(OpenFromFileMenu("s", "Save As")) << "no save dialog: " << Errors();
    ASSERT_TRUE(Type("Save As", position.string()));
    // The file is there: the question whether to replace it, a window of the dialog's title beside it, is
    // answered yes (its default button) once it shows.
    ASSERT_TRUE(vtrtest::WaitUntil([&] { return Count("Save As") > 1; }, vtrtest::EffectBound))
        << "no question whether to replace the position: " << Errors();
    const auto writing = [&] {
        for (const auto& entry : fs::directory_iterator(saves))
            if (entry.path().extension() == ".tmp") return true;
        return false;
    };
    ASSERT_TRUE(vtrtest::GivenOnce([&] { Press("Return"); }, writing))
        << "the save did not begin: " << Errors();

    const RunEnd end = SignalAndAwaitEnd(SIGTERM);
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(saves))
        if (entry.path() != position) beside.push_back(entry.path().filename().string());
    EXPECT_TRUE(beside.empty()) << "left beside the position: " << ::testing::PrintToString(beside);
    if (c.completes) {
        EXPECT_TRUE(end.InOrder()) << end << ": " << Errors();
        const std::string saved = vtrtest::ReadFile(position);
        EXPECT_NE(saved, old) << "the position was not written";
        EXPECT_GT(saved.size(), old.size());
    } else {
        EXPECT_TRUE(end.KilledBy(SIGTERM)) << end << ": " << Errors();
        EXPECT_EQ(vtrtest::ReadFile(position), old) << "the old position did not stay whole";
    }
    ExpectTheRunLeftNothing();
}

INSTANTIATE_TEST_SUITE_P(Disks, SlowSave,
                         ::testing::Values(SlowSaveCase{"CompletesWithinTheBound", "4000", true},
                                           SlowSaveCase{"CannotComplete", "60000", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
