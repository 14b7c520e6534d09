// What the end-to-end tests of the demo share: an Xvfb of their own (skipped without Xvfb, xwd or
// python3-xlib), a private temporary folder, and the program they start, killed when it still runs at the
// end.
#pragma once

#include "support/child_process.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <signal.h>

namespace e2e_demo {

class XDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        using std::filesystem::exists;
        if (!exists("/usr/bin/Xvfb") || !exists("/usr/bin/xwd") ||
            !vtrtest::Runs({"/usr/bin/python3", "-c", "import Xlib.ext.xtest"}))
            GTEST_SKIP() << "needs Xvfb, xwd and python3-xlib";
        ASSERT_TRUE(display_.Start(1024, 768)) << "Xvfb did not start";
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

    vtrtest::VirtualDisplay display_;
    pid_t demo_ = -1;
    std::filesystem::path temp_;
};

} // namespace e2e_demo
