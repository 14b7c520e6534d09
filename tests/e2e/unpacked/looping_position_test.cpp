// The program given a position its frame loads as it starts, made from the application's own save with the
// run's block zeroed, so that it says the frame is in its first loop: the position is loaded once and the
// frame goes on to its own end, whether the position is taken or its child's part refused (its line then
// written once); one SIGTERM ends such a run in order, however many runs go on at once. A sub-application's
// file name read from a position, holding a newline and escape sequences, shows in its error line printable.
// The program runs headless, on SDL's dummy drivers.
#include "support/child_process.h"
#include "support/event_record.h"
#include "support/nested_positions.h"

#include "appwriter/application_writer.h"
#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/object_writer.h"
#include "appwriter/sample_applications.h"

#include "vtrformat/codes.h"
#include "vtrformat/event_records.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vtrformat;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path BinDir = VTR_BIN_DIR;

constexpr std::int16_t EndApplication = 4;
// The bytes of the application's own save set to zero: the end of the stamp, the frame's index and the run's
// block up to its activity limits (its loop count and frame clock among them).
constexpr std::size_t ZeroedFrom = 32, ZeroedTo = 86;
// Far beyond the run's own end at 2.5 s, on a busy machine and under the sanitizers.
constexpr auto RunBound = 30s;
// Far beyond the time a run takes to end in order once a signal is taken up.
constexpr auto EndBound = 20s;

using vtrtest::Record;

appwriter::EventGroupDesc Group(appwriter::EventRecordDesc condition, appwriter::EventRecordDesc action) {
    appwriter::EventGroupDesc g;
    g.conditions = {std::move(condition)};
    g.actions = {std::move(action)};
    return g;
}

appwriter::EventRecordDesc PositionAction(std::int16_t action, const char16_t* file) {
    return Record(
        TypeStoryboard, action,
        {appwriter::FileParameter(ParamFile, file),
         appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(0))});
}

appwriter::EventRecordDesc Timer(std::int16_t condition, std::int32_t ms) {
    return Record(TypeTimer, condition, {appwriter::IntParameter(ParamTime, ms)});
}

// "Parent": one frame whose object 0 is a sub-application running "child.vtg". As the frame starts it loads
// "in.vpp" (from the current folder, stamp 0); it saves "at500.vpp" and "at1500.vpp" when its timer reaches
// those times, and ends the application after 2.5 s.
appwriter::ApplicationDescription LoadingApplication() {
    appwriter::EventProgramBuilder events = nestedpositions::ParentEvents();
    events.AddGroup(
        Group(Record(TypeStoryboard, ConditionStartOfFrame), PositionAction(ActionLoadPosition, u"in.vpp")));
    events.AddGroup(
        Group(Timer(ConditionTimerReached, 500), PositionAction(ActionSavePosition, u"at500.vpp")));
    events.AddGroup(
        Group(Timer(ConditionTimerReached, 1500), PositionAction(ActionSavePosition, u"at1500.vpp")));
    events.AddGroup(Group(Timer(ConditionTimerGreater, 2500), Record(TypeStoryboard, EndApplication)));
    return nestedpositions::ParentApplication(events);
}

// A folder of the application, its child and a run folder; removed at the end.
class RunFolder {
public:
    explicit RunFolder(const std::string& name)
        : root_(fs::temp_directory_path() /
                ("vtr-looping-position-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "tmp");
    }
    ~RunFolder() { fs::remove_all(root_); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path Err() const { return root_ / "run.err"; }

    bool Write(const appwriter::ApplicationDescription& child) const {
        return appwriter::ApplicationWriter(LoadingApplication()).WriteFile((root_ / "app.vtg").string()) &&
               appwriter::ApplicationWriter(child).WriteFile((root_ / "child.vtg").string());
    }
    void WritePosition(const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(root_ / "in.vpp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The program, started in the folder.
    pid_t Start() const {
        return vtrtest::Spawn(
            {"/usr/bin/env", "-C", root_.string(), (BinDir / "vtrrt").string(), "-F",
             (root_ / "app.vtg").string(), "/R0"},
            vtrtest::ChildEnvironment(
                {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TMPDIR=" + (root_ / "tmp").string(),
                 "LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE)}),
            "/dev/null", Err().c_str());
    }

    // The run's end status; a run still going at the bound is killed, and gives nothing.
    static std::optional<int> Finish(pid_t pid, std::chrono::milliseconds bound) {
        std::optional<int> status = vtrtest::WaitFor(pid, bound);
        if (!status) {
            kill(pid, SIGKILL);
            vtrtest::WaitFor(pid, 10s);
        }
        return status;
    }

    bool RunFolderEmpty() const { return fs::is_empty(root_ / "tmp"); }

private:
    fs::path root_;
};

// The program's stderr as written, or its first line and how many there were when it wrote more than a few
// (a run that writes its line again and again fills megabytes).
std::string Shown(const std::string& text) {
    constexpr std::size_t Few = 3;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lines <= Few) return text;
    return text.substr(0, text.find('\n') + 1) + "... " + std::to_string(lines) + " lines\n";
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    const std::string text = vtrtest::ReadFile(path);
    return {text.begin(), text.end()};
}

// The application's own position, saved 500 ms into a run that found nothing to load.
const std::vector<std::uint8_t>& OwnSave() {
    static const std::vector<std::uint8_t> saved = [] {
        RunFolder folder("own");
        if (!folder.Write(appwriter::ChildApplication())) return std::vector<std::uint8_t>{};
        const pid_t pid = folder.Start();
        if (pid <= 0 || RunFolder::Finish(pid, RunBound) != 0) {
            ADD_FAILURE() << "the run that saves: " << Shown(vtrtest::ReadFile(folder.Err()));
            return std::vector<std::uint8_t>{};
        }
        return ReadBytes(folder.Root() / "at500.vpp");
    }();
    return saved;
}

std::vector<std::uint8_t> Zeroed(std::vector<std::uint8_t> bytes) {
    if (bytes.size() > ZeroedTo) std::fill(bytes.begin() + ZeroedFrom, bytes.begin() + ZeroedTo + 1, 0);
    return bytes;
}

// The child's name as a position keeps it: its byte size with the terminator, the units, the terminator.
std::vector<std::uint8_t> KeptName(std::u16string_view name) {
    std::vector<std::uint8_t> bytes;
    const auto size = static_cast<std::uint16_t>((name.size() + 1) * 2);
    bytes.push_back(static_cast<std::uint8_t>(size & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(size >> 8));
    for (char16_t c : name) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The position with the sub-application's file name replaced; empty when it holds no such name.
std::vector<std::uint8_t> WithChildName(std::vector<std::uint8_t> bytes, std::u16string_view name) {
    const std::vector<std::uint8_t> kept = KeptName(u"child.vtg");
    const auto at = std::search(bytes.begin(), bytes.end(), kept.begin(), kept.end());
    if (at == bytes.end()) return {};
    const std::vector<std::uint8_t> given = KeptName(name);
    const auto offset = at - bytes.begin();
    bytes.erase(at, at + static_cast<std::ptrdiff_t>(kept.size()));
    bytes.insert(bytes.begin() + offset, given.begin(), given.end());
    return bytes;
}

// What the child is when the position is loaded, and the line the load writes.
struct LoopingCase {
    const char* name;
    bool childOfAnotherApplication; // refused: the child's position names "Child"
    std::string line;
};

void PrintTo(const LoopingCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string ChildRefused = "vtrrt: in.vpp: This file was not saved by this application (The "
                                 "sub-application of object 0: Saved by \"Child\")\n";

appwriter::ApplicationDescription ChildFor(const LoopingCase& c) {
    appwriter::ApplicationDescription child = appwriter::ChildApplication();
    if (c.childOfAnotherApplication) child.name = u"Other";
    return child;
}

class LoopingPosition : public ::testing::TestWithParam<LoopingCase> {};

// Loaded once as the frame starts, the frame then going on from the position's first loop to its own end:
// its timer runs from the zeroed clock, saves at 1.5 s and ends the application at 2.5 s.
TEST_P(LoopingPosition, IsLoadedOnceAndTheRunReachesItsOwnEnd) {
    ASSERT_FALSE(OwnSave().empty()) << "the application's own save";
    RunFolder folder(GetParam().name);
    ASSERT_TRUE(folder.Write(ChildFor(GetParam())));
    folder.WritePosition(Zeroed(OwnSave()));
    const pid_t pid = folder.Start();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(RunFolder::Finish(pid, RunBound), 0) << "the run ends by itself, in order";
    EXPECT_EQ(Shown(vtrtest::ReadFile(folder.Err())), GetParam().line)
        << "its line once, for the one load asked";
    EXPECT_TRUE(fs::exists(folder.Root() / "at1500.vpp")) << "the frame went on from the loaded position";
    EXPECT_FALSE(fs::exists(folder.Root() / "at500.vpp")) << "the position's timer event had fired";
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopingPosition,
                         ::testing::Values(LoopingCase{"Taken", false, ""},
                                           LoopingCase{"ItsChildsPartRefused", true, ChildRefused}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight runs at once of the position whose child's part is refused, each sent one SIGTERM once its line shows
// that the load was done: each ends in order (status 0, its run folder removed) with the line written once.
// Where a run takes the signal up (in a load or between loops) is a matter of timing.
TEST(LoopingPositionSignal, OneSigtermEndsEachOfEightRunsInOrder) {
    ASSERT_FALSE(OwnSave().empty()) << "the application's own save";
    const LoopingCase refused{"Refused", true, ChildRefused};
    constexpr std::size_t Runs = 8;
    std::vector<std::unique_ptr<RunFolder>> folders;
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < Runs; ++i) {
        folders.push_back(std::make_unique<RunFolder>("term-" + std::to_string(i)));
        ASSERT_TRUE(folders.back()->Write(ChildFor(refused)));
        folders.back()->WritePosition(Zeroed(OwnSave()));
    }
    for (const auto& folder : folders) {
        pids.push_back(folder->Start());
        ASSERT_GT(pids.back(), 0);
    }
    for (std::size_t i = 0; i < Runs; ++i) {
        const fs::path err = folders[i]->Err();
        const auto until = std::chrono::steady_clock::now() + RunBound;
        while (vtrtest::ReadFile(err).find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        kill(pids[i], SIGTERM);
    }
    const auto signalled = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < Runs; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            signalled + EndBound - std::chrono::steady_clock::now());
        EXPECT_EQ(RunFolder::Finish(pids[i], std::max(left, 0ms)), 0) << "run " << i;
        EXPECT_EQ(Shown(vtrtest::ReadFile(folders[i]->Err())), refused.line) << "run " << i;
        EXPECT_TRUE(folders[i]->RunFolderEmpty()) << "run " << i;
    }
}

// The child's file name kept in the position holds a newline, an escape sequence and a C1 control sequence
// introducer: the file is not there, and both lines say so as one line each, every control character shown
// as '?'.
TEST(PositionNames, AChildsFileNameFromAPositionShowsPrintableInItsLine) {
    ASSERT_FALSE(OwnSave().empty()) << "the application's own save";
    RunFolder folder("name");
    ASSERT_TRUE(folder.Write(appwriter::ChildApplication()));
    const std::vector<std::uint8_t> bytes = WithChildName(OwnSave(), u"chi\nld\x1B[31m\x9B"
                                                                     u"2J.vtg");
    ASSERT_FALSE(bytes.empty()) << "the save names child.vtg";
    folder.WritePosition(bytes);
    const pid_t pid = folder.Start();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(RunFolder::Finish(pid, RunBound), 0);
    EXPECT_EQ(vtrtest::ReadFile(folder.Err()),
              "vtrrt: the sub-application file " + (folder.Root() / "chi?ld?[31m?2J.vtg").string() +
                  " is not there: its object runs no application\n"
                  "vtrrt: in.vpp: The current frame is not the same as the saved one (The sub-application of "
                  "object 0 did not start)\n");
}

} // namespace
