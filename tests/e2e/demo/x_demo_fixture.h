// What the end-to-end tests of the demo share: an Xvfb of their own (skipped without Xvfb, xwd or
// python3-xlib), a private temporary folder, the program they start, killed when it still runs at the end,
// and the looks and the close each gives a window of it once.
#pragma once

#include "support/child_process.h"
#include "support/given_until.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

namespace e2e_demo {

class XDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        using std::filesystem::exists;
        if (!exists("/usr/bin/Xvfb") || !exists("/usr/bin/xwd") ||
            !vtrtest::Runs({"/usr/bin/python3", "-c", "import Xlib.ext.xtest"}))
            GTEST_SKIP() << "needs Xvfb, xwd and python3-xlib";
        ASSERT_TRUE(display_.Start(1024, 768, 20000, vtrtest::NeverReset)) << "Xvfb did not start";
        std::string folder = (std::filesystem::temp_directory_path() / "vtr-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        temp_ = folder;
    }
    void TearDown() override {
        using namespace std::chrono_literals;
        if (demo_ > 0 && !vtrtest::WaitFor(demo_, 0ms)) {
            kill(demo_, SIGKILL);
            vtrtest::WaitFor(demo_, 5s);
        }
        if (!temp_.empty()) std::filesystem::remove_all(temp_);
    }

    // Whether a window of that title shows (is mapped): a box or a dialog ready for its input.
    bool Shows(const char* title) { return Script({"x11_desktop.py", "windows", display_.Name(), title}); }
    // Whether the X keyboard focus is on the window of that title, so that keys typed where the focus is
    // reach it.
    bool Focused(const char* title) { return Script({"x11_desktop.py", "focused", display_.Name(), title}); }
    // Asks the window of that title to close, once, as a window manager's close box does.
    bool Close(const char* title) { return Script({"x11_window.py", display_.Name(), "close", title}); }

    // Closes the window of that title once, once it shows, and waits for it to go: whether it went (a
    // failure says the close was lost).
    bool CloseAndWaitGone(const char* title) {
        if (!vtrtest::WaitUntil([&] { return Shows(title); }, vtrtest::EffectBound)) {
            ADD_FAILURE() << "no window \"" << title << "\" showed to be closed";
            return false;
        }
        const bool gone = vtrtest::GivenOnce([&] { Close(title); }, [&] { return !Shows(title); });
        if (!gone) ADD_FAILURE() << "the close was lost: \"" << title << "\" stayed after one close";
        return gone;
    }

    // Closes the program's window once and waits for the run to end: its status, or none (a failure says
    // the close was lost) when it still runs after the bound.
    std::optional<int> CloseAndWaitForTheEnd(const char* title = "Demo") {
        std::optional<int> code;
        vtrtest::GivenOnce([&] { Close(title); },
                           [&] { return (code = vtrtest::WaitFor(demo_, {})).has_value(); });
        if (!code) {
            ADD_FAILURE() << "the close was lost: the run went on after its window \"" << title
                          << "\" was closed once";
            return std::nullopt;
        }
        demo_ = -1;
        return code;
    }

    // Runs a helper script beside this file with those arguments: whether it said yes (exit status 0).
    static bool Script(std::vector<std::string> args) {
        args[0] = (std::filesystem::path(DEMO_TEST_DIR) / args[0]).string();
        args.insert(args.begin(), "/usr/bin/python3");
        return vtrtest::Runs(args);
    }

    vtrtest::VirtualDisplay display_;
    pid_t demo_ = -1;
    std::filesystem::path temp_;
};

} // namespace e2e_demo
