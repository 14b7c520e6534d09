// The program given a position made to hurt it, loaded by the storyboard's load action as its frame starts:
// children's positions nested 4000 deep, 37 deep each counting 65536 objects, a child's 30,000,000 empty
// chains (57 MiB) and eight children's positions of 65,535 objects each (40 MiB). Each is refused with its
// message, the frame goes on and ends the run a moment later, and the program's peak memory stays far
// below what the counts would take (the program runs headless, on SDL's dummy drivers).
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

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace vtrformat;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path BinDir = VTR_BIN_DIR;

// The storyboard's action that ends the application, some loops after the load.
constexpr std::int16_t EndApplication = 4;
constexpr std::int32_t EndAfterMs = 300;
// A run's peak resident memory, well above the program's own with the file it reads whole (under the
// sanitizers too) and far below what the counts would take.
constexpr long PeakKilobytes = 300 * 1024;

using vtrtest::Record;

// "Parent": one frame whose object info 1 is a sub-application running "child.vtg"; as the frame starts it
// loads the position "hostile.vpp" (from the current folder) with stamp 0, and a moment later it ends.
appwriter::ApplicationDescription LoadingApplication() {
    appwriter::EventProgramBuilder events = nestedpositions::ParentEvents();
    appwriter::EventGroupDesc load;
    load.conditions = {Record(TypeStoryboard, ConditionStartOfFrame)};
    load.actions = {
        Record(TypeStoryboard, ActionLoadPosition,
               {appwriter::FileParameter(ParamFile, u"hostile.vpp"),
                appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(0))})};
    events.AddGroup(load);
    appwriter::EventGroupDesc end;
    end.conditions = {
        Record(TypeTimer, ConditionTimerGreater, {appwriter::IntParameter(ParamTime, EndAfterMs)})};
    end.actions = {Record(TypeStoryboard, EndApplication)};
    events.AddGroup(end);
    return nestedpositions::ParentApplication(events);
}

struct Finished {
    int status = -1; // the exit status, or 128 and more for a signal
    long peakKilobytes = 0;
};

// The peak resident memory of the program the process runs, as the process tells it while it runs (0 once it
// has ended). Its rusage would not do: a spawned child's counts the test's own peak, whose memory it shared
// until it started the program.
long HighWaterKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Waits at most a minute for the run to end, watching its peak memory; the process is killed when it does
// not end.
Finished WaitForRun(pid_t pid) {
    Finished done;
    const auto end = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        int status = 0;
        done.peakKilobytes = std::max(done.peakKilobytes, HighWaterKilobytes(pid));
        if (waitpid(pid, &status, WNOHANG) == pid) {
            done.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return done;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return done;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// A nest, and what the message says of it after "the sub-application of object 0".
struct HostileNest {
    const char* name;
    nestedpositions::Nest nest;
    std::string reason;
};

void PrintTo(const HostileNest& n, std::ostream* out) {
    *out << n.name;
}

class HostilePositionRun : public ::testing::TestWithParam<HostileNest> {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vtr-hostile-position-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "tmp");
        ASSERT_TRUE(
            appwriter::ApplicationWriter(LoadingApplication()).WriteFile((root_ / "app.vtg").string()));
        ASSERT_TRUE(appwriter::ApplicationWriter(appwriter::ChildApplication())
                        .WriteFile((root_ / "child.vtg").string()));
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path Position() const { return root_ / "hostile.vpp"; }

    // The program, started in the folder of the files.
    Finished Run() {
        const std::string err = (root_ / "run.err").string();
        const pid_t pid = vtrtest::Spawn(
            {"/usr/bin/env", "-C", root_.string(), (BinDir / "vtrrt").string(), "-F",
             (root_ / "app.vtg").string(), "/R0"},
            vtrtest::ChildEnvironment(
                {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TMPDIR=" + (root_ / "tmp").string(),
                 "LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE)}),
            "/dev/null", err.c_str());
        EXPECT_GT(pid, 0);
        return pid > 0 ? WaitForRun(pid) : Finished{};
    }

    fs::path root_;
};

TEST_P(HostilePositionRun, IsRefusedWithItsMessageInLittleMemory) {
    const std::vector<std::uint8_t> bytes = nestedpositions::Position(GetParam().nest);
    std::ofstream(Position(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const Finished run = Run();
    EXPECT_EQ(run.status, 0) << "the frame goes on after the refusal and ends the run";
    EXPECT_LT(run.peakKilobytes, PeakKilobytes) << "for a file of " << bytes.size() << " bytes";
    EXPECT_EQ(
        vtrtest::ReadFile(root_ / "run.err"),
        "vtrrt: hostile.vpp: An error has occurred while reading the file (Damaged: the position of the "
        "sub-application of object 0" +
            GetParam().reason + ")\n");
}

HostileNest Deep(const char* name, int depth, std::uint32_t objects, std::string reason) {
    HostileNest n{name, {}, std::move(reason)};
    n.nest.depth = depth;
    n.nest.childObjects = n.nest.childCapacity = objects;
    return n;
}

// A child's `chains` chains, all empty, so that its object stands in none.
HostileNest EmptyChains(const char* name, std::uint32_t chains) {
    HostileNest n = Deep(name, 1, 1, ": The objects' orders and chains do not agree");
    n.nest.emptyChains = chains;
    return n;
}

// `depth` children's positions of `objects` objects each: plain ones, then the sub-application whose child
// nests. The innermost is refused for its handles past 32767, which read negative.
HostileNest PlainLevels(const char* name, int depth, std::uint32_t objects) {
    HostileNest n = Deep(name, depth, objects, "");
    for (int level = 1; level < depth; ++level)
        n.reason += " > 0";
    n.reason += ": Object -32768 is out of the frame's range or written twice";
    n.nest.plainObjects = objects - 1;
    return n;
}

INSTANTIATE_TEST_SUITE_P(
    Nests, HostilePositionRun,
    ::testing::Values(Deep("FourThousandDeep", 4000, 1,
                           " > 0 > 0 > 0 > 0 > 0 > 0 > 0 > 0: sub-applications nest at most 8 deep"),
                      // The first child's count is read at byte 0x103 of its position.
                      Deep("ThirtySevenDeepCounting65536Objects", 37, 65536,
                           ": Damaged data at offset 0x107"),
                      // 57 MiB.
                      EmptyChains("ThirtyMillionEmptyChains", 30'000'000),
                      // 40 MiB.
                      PlainLevels("EightLevelsOf65535PlainObjects", 8, 65535)),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
