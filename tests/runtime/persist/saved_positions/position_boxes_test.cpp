// The boxes a running game shows about its position files, a save that fails as a load that is refused, are
// titled with the game's name: never with the layer's own title, its English "Error", whatever the language
// the game runs in.
#include "runtime/builtin/counters/counters_fixture.h"

#include "core/command_line.h"
#include "persist/saved_positions.h"

#include "win32/dialog_testing.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace counterstest;

namespace {

namespace fs = std::filesystem;

// A named case: the action runs against the test's scratch folder and must raise exactly one box.
struct PositionBox {
    const char* name;
    std::function<void(const fs::path& folder)> act;
};

// Lets gtest print a case by its name rather than by the bytes of its function.
void PrintTo(const PositionBox& c, std::ostream* out) {
    *out << c.name;
}

class PositionBoxes : public CounterTest, public ::testing::WithParamInterface<PositionBox> {
protected:
    void SetUp() override {
        CounterTest::SetUp();
        // Starts a one-frame game holding one counter; the name set below is the title each box
        // must carry.
        appwriter::ApplicationDescription game = Application(
            {CounterObject(1, TypeCounter, Digits(), {345, 0, 100000})}, {{1, 1, 10, 10, 0, 0, 0}});
        game.name = u"Counting game";
        StartDescribed(game);
        Tick();
        // Scratch folder shared by the cases; TearDown removes it with whatever a case left
        // inside.
        folder_ = fs::temp_directory_path() / "position-boxes";
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        CounterTest::TearDown();
    }
    fs::path folder_;
};

// The titles of the boxes asked for.
std::vector<std::u16string>& Titles() {
    // Static, so the capture-less hook lambda can append to it; the test clears it before each
    // case runs.
    static std::vector<std::u16string> titles;
    return titles;
}

TEST_P(PositionBoxes, CarryTheGamesName) {
    Titles().clear();
    // The hook records each box's caption instead of showing the box.
    win32::testing::SetMessageBoxHook(
        [](const char16_t*, const char16_t* caption, win32::UINT) { Titles().push_back(caption); });
    // With errorBoxes at 1 the failure raises a box; it goes back to 0 and the hook is removed
    // afterwards, so later tests see neither.
    GetCommandLineOptions().errorBoxes = 1;
    ::testing::internal::CaptureStderr();
    GetParam().act(folder_);
    // The captured stderr is printed with a failing expectation, to show what the layer reported.
    const std::string line = ::testing::internal::GetCapturedStderr();
    GetCommandLineOptions().errorBoxes = 0;
    win32::testing::SetMessageBoxHook(nullptr);
    EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Counting game"}) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionBoxes,
    ::testing::Values(
        PositionBox{"AFailedSave",
                    [](const fs::path& folder) {
                        // A directory at the file's path makes the save fail, so it returns 0.
                        fs::create_directory(folder / "pos.vpp");
                        EXPECT_EQ(SaveApplicationPosition((folder / "pos.vpp").u16string().c_str()), 0);
                    }},
        PositionBox{"ARefusedLoad",
                    [](const fs::path& folder) {
                        // A file of plain text is not a position, so the load is refused.
                        std::ofstream(folder / "text.vpp") << "a text of the user's own";
                        EXPECT_EQ(LoadApplicationPosition((folder / "text.vpp").u16string().c_str()),
                                  PositionLoad::Refused);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
