// What the end-to-end tests of the demo on a desktop share: an Xvfb of their own at 1280 x 800, bare or with
// a window manager on it (each test runs once bare and once under each of openbox, fluxbox, icewm, xfwm4 and
// mutter; skipped without Xvfb, xwd and python3-xlib, and a manager's rows without that manager), a private
// temporary folder, and the demo they start, killed when it still runs at the end.
#pragma once

#include "support/child_process.h"
#include "support/driver_drew.h"
#include "support/given_until.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <stdlib.h>

namespace e2e_desktop {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A bare X server, or one with that window manager on it.
using Desktop = std::optional<vtrtest::ManagerKind>;

inline std::string DesktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return info.param ? vtrtest::CommandOf(*info.param).name : "NoWindowManager";
}

inline std::vector<Desktop> AllDesktops() {
    std::vector<Desktop> all{std::nullopt};
    for (const auto& manager : vtrtest::ManagerCommands())
        all.push_back(manager.kind);
    return all;
}

inline constexpr int ScreenWidth = 1280, ScreenHeight = 800;
inline const fs::path Scripts = DEMO_TEST_DIR;
inline constexpr const char* Python = "/usr/bin/python3";

class DesktopTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xwd") ||
            !vtrtest::Runs({Python, "-c", "import Xlib.ext.xtest"}))
            GTEST_SKIP() << "needs Xvfb, xwd and python3-xlib";
        if (GetParam() && !vtrtest::WindowManager::Installed(*GetParam()))
            GTEST_SKIP() << "needs " << vtrtest::CommandOf(*GetParam()).binary
                         << ", which scripts/setup installs";
        ASSERT_TRUE(display_.Start(ScreenWidth, ScreenHeight, 20000, vtrtest::NeverReset))
            << "Xvfb did not start";
        std::string folder = (fs::temp_directory_path() / "vtr-desktop-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        temp_ = folder;
        fs::create_directory(temp_ / "run");
        if (GetParam()) {
            fs::create_directory(temp_ / "wm");
            ConfigureManager(temp_ / "wm", *GetParam());
            ASSERT_TRUE(manager_.Start(display_.Name(), (temp_ / "wm").string(), *GetParam()))
                << "the window manager did not start";
        }
    }
    // What a test writes into the manager's home before it starts (its settings, its rules for windows).
    virtual void ConfigureManager(const fs::path& /*home*/, vtrtest::ManagerKind /*kind*/) {}
    void TearDown() override {
        if (demo_ > 0 && !vtrtest::WaitFor(demo_, 0ms)) {
            kill(demo_, SIGKILL);
            vtrtest::WaitFor(demo_, 5s);
        }
        // The manager writes into its home while it runs.
        manager_.Stop();
        if (!temp_.empty()) fs::remove_all(temp_);
    }

    bool Managed() const { return GetParam().has_value(); }

    // Starts a program of the build (the packed demo unless named otherwise) and waits for its window of
    // that title: x, y, width, height of its client area on the screen. The run's temporary folder is
    // temp_/run, its stderr temp_/demo.err.
    std::optional<std::array<int, 4>> Launch(const std::vector<std::string>& args = {},
                                             const std::string& program = "vtrdemo",
                                             const char* title = "Demo") {
        std::vector<std::string> command{std::string(VTR_BIN_DIR) + "/" + program};
        command.insert(command.end(), args.begin(), args.end());
        const std::vector<std::string> env{"DISPLAY=" + display_.Name(),
                                           "SDL_VIDEODRIVER=x11",
                                           "SDL_AUDIODRIVER=dummy",
                                           "LIBGL_ALWAYS_SOFTWARE=1",
                                           "TMPDIR=" + (temp_ / "run").string(),
                                           "LSAN_OPTIONS=suppressions=" +
                                               std::string(VTR_LSAN_SUPPRESSIONS_FILE)};
        demo_ =
            vtrtest::Spawn(command, vtrtest::ChildEnvironment(env), nullptr, (temp_ / "demo.err").c_str());
        if (demo_ <= 0) return std::nullopt;
        std::optional<std::array<int, 4>> box;
        std::optional<int> early;
        for (int i = 0; i < 300 && !(box = Geometry(title)) && !(early = vtrtest::WaitFor(demo_, 50ms));
             ++i) {
        }
        if (early) {
            demo_ = -1;
            ADD_FAILURE() << "the program ended with " << *early
                          << " before its window appeared: " << vtrtest::ReadFile(temp_ / "demo.err");
            return std::nullopt;
        }
        if (!box) {
            ADD_FAILURE() << "the window did not appear: " << vtrtest::ReadFile(temp_ / "demo.err");
            return std::nullopt;
        }
        // A run meant for the driver that fell back to the library's surfaces could look much the same.
        if (std::find(args.begin(), args.end(), "-D3D8") != args.end())
            vtrtest::ExpectTheDriverDrew(display_.Name(), temp_ / "demo.err");
        std::this_thread::sleep_for(1s);
        return Geometry(title);
    }

    // What x11_window.py answers for a window of that title ("geometry", "close"), or nothing when it is
    // not there.
    std::optional<std::string> Window(const char* command, const char* title = "Demo") {
        const fs::path out = temp_ / "window.txt";
        const pid_t pid =
            vtrtest::Spawn({Python, (Scripts / "x11_window.py").string(), display_.Name(), command, title},
                           vtrtest::ChildEnvironment({}), out.c_str());
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return std::nullopt;
        return vtrtest::ReadFile(out);
    }

    // What x11_wm.py answers to those arguments (a window manager's view of a window, or a request to it),
    // or nothing when it failed.
    std::optional<std::string> Wm(const std::vector<std::string>& args) {
        const fs::path out = temp_ / "wm.txt";
        std::vector<std::string> command{Python, (Scripts / "x11_wm.py").string(), display_.Name()};
        command.insert(command.end(), args.begin(), args.end());
        const pid_t pid = vtrtest::Spawn(command, vtrtest::ChildEnvironment({}), out.c_str());
        if (pid <= 0 || vtrtest::WaitFor(pid, 10s) != 0) return std::nullopt;
        return vtrtest::ReadFile(out);
    }

    std::optional<std::array<int, 4>> Geometry(const char* title = "Demo") {
        const auto answer = Window("geometry", title);
        if (!answer) return std::nullopt;
        std::array<int, 4> box{};
        std::istringstream(*answer) >> box[0] >> box[1] >> box[2] >> box[3];
        return box;
    }

    // A click of the left button at a point of the screen, held that many seconds.
    bool Click(int x, int y, const char* held = "0") {
        return vtrtest::Runs({Python, (Scripts / "x11_click.py").string(), display_.Name(), std::to_string(x),
                              std::to_string(y), held});
    }

    // Holds a key down in the window of that title ("-": wherever the keyboard focus is) until `done`
    // shows, then lets it go: whether it showed.
    bool HoldUntil(const char* title, const char* key, const std::function<bool()>& done) {
        return vtrtest::HeldUntil(
            {Python, (Scripts / "x11_hold.py").string(), display_.Name(), title, key, "held"}, done);
    }

    std::optional<vtrtest::Screenshot> Shot() {
        return vtrtest::Shoot(display_.Name(), (temp_ / "shot.xwd").string());
    }

    // Closes the window once, as a window manager's close box does, and waits for the run to end: its exit
    // status, or nothing when the window was not there or the run still went on after the bound (a failure
    // then says the close was lost: it is not asked again).
    std::optional<int> CloseAndWait(const char* title = "Demo") {
        if (!Window("close", title)) {
            ADD_FAILURE() << "no window \"" << title << "\" to close";
            return std::nullopt;
        }
        std::optional<int> code;
        if (!vtrtest::WaitUntil([&] { return (code = vtrtest::WaitFor(demo_, 0ms)).has_value(); },
                                vtrtest::EffectBound)) {
            ADD_FAILURE() << "the close was lost: the run went on after its window \"" << title
                          << "\" was closed once";
            return std::nullopt;
        }
        demo_ = -1;
        return code;
    }

    // Closes a dialog (or any window but the game's) once, as a window manager's close box does, and waits
    // for it to go: whether it went (a failure then says the close was lost).
    bool CloseAndWaitGone(const char* title) {
        if (vtrtest::GivenOnce([&] { Window("close", title); }, [&] { return !Geometry(title); }))
            return true;
        ADD_FAILURE() << "the close was lost: \"" << title << "\" stayed after one close";
        return false;
    }

    // Nothing left in the run's temporary folder.
    void ExpectTheRunLeftNothing() {
        for (const auto& entry : fs::directory_iterator(temp_ / "run"))
            ADD_FAILURE() << "the run left " << entry.path();
    }

    vtrtest::VirtualDisplay display_;
    vtrtest::WindowManager manager_;
    pid_t demo_ = -1;
    fs::path temp_;
};

} // namespace e2e_desktop
