// Saved positions at names someone else prepared: a link planted where the save writes, a FIFO, a folder or a
// device in the file's place, a file far larger than any position. A save never writes through a link nor
// replaces what is no file; a load refuses what is no file without waiting on it; nothing is left beside.
#include "runtime/builtin/counters/counters_fixture.h"

#include "persist/saved_positions.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace vtrformat;

using namespace counterstest;

namespace {

namespace fs = std::filesystem;

// Larger than any position the runtime writes.
constexpr std::uintmax_t OversizedBytes = (std::uintmax_t{64} << 20) + 1;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool IsRegularFile(const fs::path& file) {
    struct stat st {};
    return lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class HostilePaths : public CounterTest {
protected:
    void SetUp() override {
        CounterTest::SetUp();
        StartDescribed(Application({CounterObject(1, TypeCounter, Digits(), {345, 0, 100000})},
                                   {{1, 1, 10, 10, 0, 0, 0}}));
        Tick();
        folder_ = fs::temp_directory_path() / "hostile-positions";
        fs::create_directories(folder_);
        std::ofstream(folder_ / "victim.txt") << "the user's own file";
    }
    void TearDown() override {
        fs::remove_all(folder_);
        CounterTest::TearDown();
    }
    fs::path At(const char* name) const { return folder_ / name; }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_))
            names.insert(e.path().filename().string());
        return names;
    }
    // A character device node of the null device's numbers, made where the test says (root only).
    bool MakeDevice(const fs::path& at) const {
        return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    }

    fs::path folder_;
};

struct SaveCase {
    const char* name;
    std::function<void(const fs::path& folder)> plant;
    bool saved;
};

// After each save the victim is as it was, the target is a regular file holding a position exactly when the
// save said so, and no other name is left in the folder.
TEST_F(HostilePaths, ASaveWritesOnlyItsOwnFile) {
    const fs::path victim = At("victim.txt");
    const SaveCase cases[] = {
        {"a link planted at the old temporary name",
         [&](const fs::path& f) { fs::create_symlink(victim, f / "pos.vpp.tmp"); }, true},
        {"a link at the target", [&](const fs::path& f) { fs::create_symlink(victim, f / "pos.vpp"); }, true},
        {"a link at the target to a missing file",
         [&](const fs::path& f) { fs::create_symlink(f / "made.txt", f / "pos.vpp"); }, true},
        {"a FIFO at the target",
         [](const fs::path& f) { ASSERT_EQ(mkfifo((f / "pos.vpp").c_str(), 0600), 0); }, false},
        {"a folder at the target", [](const fs::path& f) { fs::create_directory(f / "pos.vpp"); }, false},
    };
    alarm(60);
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(folder_);
        const std::set<std::string> before = Names();
        EXPECT_EQ(SaveApplicationPosition(At("pos.vpp").u16string().c_str()), c.saved ? 1 : 0);
        EXPECT_EQ(Contents(victim), "the user's own file");
        EXPECT_FALSE(fs::exists(At("made.txt")));
        EXPECT_EQ(IsRegularFile(At("pos.vpp")), c.saved);
        std::set<std::string> expected = before;
        if (c.saved) expected.insert("pos.vpp");
        EXPECT_EQ(Names(), expected) << "a file was left beside the target";
        if (c.saved) {
            EXPECT_EQ(LoadApplicationPosition(At("pos.vpp").u16string().c_str()), PositionLoad::Applied);
        }
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path() != victim) fs::remove_all(e.path());
    }
    alarm(0);
}

// A device node in the target's place stays (root alone can make one).
TEST_F(HostilePaths, ASaveLeavesADeviceInItsPlace) {
    if (!MakeDevice(At("pos.vpp"))) GTEST_SKIP() << "device nodes can be made by root alone";
    EXPECT_EQ(SaveApplicationPosition(At("pos.vpp").u16string().c_str()), 0);
    struct stat st {};
    ASSERT_EQ(lstat(At("pos.vpp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Names(), (std::set<std::string>{"pos.vpp", "victim.txt"}));
}

struct LoadCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;
};

// Every one is refused with the reading message, the frame going on as it was, and none is waited on: the
// watchdog ends the test if a load blocks.
TEST_F(HostilePaths, ALoadRefusesWhatIsNoPositionFileWithoutWaiting) {
    const LoadCase cases[] = {
        {"a FIFO no one writes to",
         [](const fs::path& f) {
             EXPECT_EQ(mkfifo((f / "fifo.vpp").c_str(), 0600), 0);
             return f / "fifo.vpp";
         }},
        {"a folder",
         [](const fs::path& f) {
             fs::create_directory(f / "folder.vpp");
             return f / "folder.vpp";
         }},
        {"a device that never ends", [](const fs::path&) { return fs::path("/dev/zero"); }},
        {"a sparse file larger than any position",
         [](const fs::path& f) {
             std::ofstream(f / "large.vpp") << "VTR2Position:";
             fs::resize_file(f / "large.vpp", OversizedBytes);
             return f / "large.vpp";
         }},
    };
    FrameRunState* before = CurrentRunState();
    RunObject* counter = Object(0);
    alarm(60);
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make(folder_);
        EXPECT_EQ(LoadApplicationPosition(path.u16string().c_str()), PositionLoad::Refused);
        EXPECT_EQ(CurrentRunState(), before);
        EXPECT_EQ(Object(0), counter);
    }
    alarm(0);
}

} // namespace
