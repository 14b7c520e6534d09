// The program run on a data file whose frame holds two sub-application objects, each running a second data
// file beside it, in a real X window (Xvfb): the first shows the child's frame in a child window of the
// frame window, where its object stands; the second in a popup, an X window of its own standing at its
// object's place on the screen.
#include "appwriter/application_writer.h"
#include "appwriter/frame_writer.h"
#include "appwriter/object_writer.h"
#include "appwriter/sample_applications.h"
#include "support/child_process.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path BinDir = VTR_BIN_DIR;
constexpr const char* Python = "/usr/bin/python3";

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb Background = {0x10, 0x50, 0x30};
constexpr int FrameWidth = 320, FrameHeight = 240;
constexpr std::int16_t SubApplicationType = 9;
constexpr std::uint32_t Popup = 0x20;
// Where the objects stand in the frame.
constexpr int ChildX = 20, ChildY = 30, PopupX = 200, PopupY = 120;

constexpr Rgb RgbOf(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16)};
}
// The child's first frame.
constexpr Rgb ChildColour = RgbOf(appwriter::ChildFrameColours[0]);

appwriter::ObjectInfoDesc SubApplication(std::uint16_t handle, std::uint32_t options) {
    appwriter::SubApplicationDesc sub;
    sub.width = appwriter::ChildFrameWidth;
    sub.height = appwriter::ChildFrameHeight;
    sub.options = options;
    sub.fileName = u"child.vtg";
    appwriter::ObjectInfoDesc o;
    o.handle = handle;
    o.type = SubApplicationType;
    o.name = u"Sub-application";
    o.definition.typeData = appwriter::SubApplicationData(sub);
    return o;
}

appwriter::ApplicationDescription ParentApplication() {
    appwriter::ApplicationDescription d;
    d.name = u"Parent";
    d.header->windowWidth = FrameWidth;
    d.header->windowHeight = FrameHeight;
    d.header->graphicMode = 8;
    const std::vector<appwriter::ObjectInfoDesc> objects{SubApplication(1, 0), SubApplication(2, Popup)};
    d.extra.push_back(
        {appwriter::ChunkObjectInfos, 0,
         appwriter::WriteObjectInfos(objects, appwriter::StringForm::Wide, appwriter::KeyOf(d))});
    appwriter::FrameContents contents;
    contents.layers[0].flags = 0x10;
    contents.instances = std::vector<appwriter::InstanceDesc>{{1, 1, ChildX, ChildY, 0, 0, 0},
                                                              {2, 2, PopupX, PopupY, 0, 0, 0}};
    const std::uint32_t background = Background[0] | (Background[1] << 8) | (Background[2] << 16);
    d.frames.push_back(appwriter::DescribeFrame(FrameWidth, FrameHeight, background, contents));
    return d;
}

struct Box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN; // inclusive
    int count = 0;
    void Add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
        ++count;
    }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The frame's area (where its background shows) and the child's colour in each half of the screen's
// columns from the frame's middle: the child window on its left, the popup on its right.
struct Seen {
    Box frame, child, popup;
};

Seen Look(const vtrtest::Screenshot& shot) {
    Seen seen;
    for (int y = 0; y < static_cast<int>(shot.height); ++y)
        for (int x = 0; x < static_cast<int>(shot.width); ++x)
            if (*shot.Rgb(x, y) == Background) seen.frame.Add(x, y);
    if (seen.frame.count == 0) return seen;
    const int middle = seen.frame.left + FrameWidth / 2;
    for (int y = 0; y < static_cast<int>(shot.height); ++y)
        for (int x = 0; x < static_cast<int>(shot.width); ++x)
            if (*shot.Rgb(x, y) == ChildColour) (x < middle ? seen.child : seen.popup).Add(x, y);
    return seen;
}

// One X window: its place on the screen and its size.
struct XWindow {
    int x, y, width, height;
};

class SubApplicationRun : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vtr-subapp-run-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "tmp");
        ASSERT_TRUE(
            appwriter::ApplicationWriter(ParentApplication()).WriteFile((root_ / "parent.vtg").string()));
        ASSERT_TRUE(appwriter::ApplicationWriter(appwriter::ChildApplication())
                        .WriteFile((root_ / "child.vtg").string()));
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            vtrtest::WaitFor(pid_, 10s);
        }
        fs::remove_all(root_);
    }
    void Start(const std::string& display) {
        pid_ = vtrtest::Spawn(
            {(BinDir / "vtrrt").string(), "-F", (root_ / "parent.vtg").string(), "/R0"},
            vtrtest::ChildEnvironment(
                {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "TMPDIR=" + (root_ / "tmp").string(),
                 "LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE)}),
            (root_ / "run.out").c_str(), (root_ / "run.err").c_str());
        ASSERT_GT(pid_, 0);
    }
    // The mapped windows at the top of the display's tree (the root's children), as X places them.
    std::vector<XWindow> TopLevelWindows(const std::string& display) {
        static constexpr const char* Script = "import sys\n"
                                              "from Xlib import X, display\n"
                                              "d = display.Display(sys.argv[1])\n"
                                              "root = d.screen().root\n"
                                              "for w in root.query_tree().children:\n"
                                              "    if w.get_attributes().map_state != X.IsViewable:\n"
                                              "        continue\n"
                                              "    g = w.get_geometry()\n"
                                              "    at = w.translate_coords(root, 0, 0)\n"
                                              "    print(-at.x, -at.y, g.width, g.height)\n";
        const std::string out = (root_ / "windows.out").string();
        const pid_t helper = vtrtest::Spawn({Python, "-c", Script, display}, vtrtest::ChildEnvironment({}),
                                            out.c_str(), "/dev/null");
        std::vector<XWindow> windows;
        if (helper <= 0 || vtrtest::WaitFor(helper, 20s) != 0) return windows;
        std::istringstream lines(vtrtest::ReadFile(out));
        for (XWindow w{}; lines >> w.x >> w.y >> w.width >> w.height;)
            windows.push_back(w);
        return windows;
    }
    std::optional<int> End() {
        kill(pid_, SIGTERM);
        const std::optional<int> code = vtrtest::WaitFor(pid_, 60s);
        if (code) pid_ = 0;
        return code;
    }
    std::string Output() const {
        return vtrtest::ReadFile(root_ / "run.out") + vtrtest::ReadFile(root_ / "run.err");
    }

    fs::path root_;
    pid_t pid_ = 0;
};

TEST_F(SubApplicationRun, TheChildShowsInAChildWindowAndInAPopupOfItsOwn) {
    vtrtest::VirtualDisplay display;
    if (!display.Start(640, 480)) GTEST_SKIP() << "Xvfb is not available";
    ASSERT_NO_FATAL_FAILURE(Start(display.Name()));
    const std::string shotPath = (root_ / "shot.xwd").string();
    constexpr int ChildPixels = appwriter::ChildFrameWidth * appwriter::ChildFrameHeight;
    std::optional<Seen> seen;
    for (int attempt = 0; attempt < 300 && !seen; ++attempt) {
        std::this_thread::sleep_for(100ms);
        ASSERT_FALSE(vtrtest::WaitFor(pid_, 0ms)) << "the run ended early:\n" << Output();
        vtrtest::Screenshot shot;
        if (!vtrtest::TakeScreenshot(display.Name(), shotPath) || !shot.Read(shotPath)) continue;
        const Seen look = Look(shot);
        if (look.child.count == ChildPixels && look.popup.count == ChildPixels) seen = look;
    }
    ASSERT_TRUE(seen) << "the two children never showed whole:\n" << Output();
    EXPECT_EQ(seen->frame.Width(), FrameWidth);
    EXPECT_EQ(seen->frame.Height(), FrameHeight);
    // Each child's frame stands whole where its object stands in the parent's frame.
    for (const auto& [box, x, y] :
         {std::tuple{seen->child, ChildX, ChildY}, std::tuple{seen->popup, PopupX, PopupY}}) {
        EXPECT_EQ(box.Width(), appwriter::ChildFrameWidth);
        EXPECT_EQ(box.Height(), appwriter::ChildFrameHeight);
        EXPECT_EQ(box.left - seen->frame.left, x);
        EXPECT_EQ(box.top - seen->frame.top, y);
    }
    // The popup is an X window of its own at its object's place; the child window is drawn in its parent's.
    const std::vector<XWindow> windows = TopLevelWindows(display.Name());
    const auto standsAt = [&](const Box& box) {
        return std::any_of(windows.begin(), windows.end(), [&](const XWindow& w) {
            return w.x == box.left && w.y == box.top && w.width == box.Width() && w.height == box.Height();
        });
    };
    EXPECT_TRUE(standsAt(seen->popup)) << windows.size() << " top-level windows";
    EXPECT_FALSE(standsAt(seen->child));
    ASSERT_EQ(End(), 0) << Output();
}

} // namespace
