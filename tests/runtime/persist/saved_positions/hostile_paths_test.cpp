// Saved positions at names someone else prepared: a link planted where the save writes, a FIFO, a folder or a
// device in the file's place, a file far larger than any position, a place no file can be written. A save
// never writes through a link nor replaces what is no file, and one that fails says which file and why; a
// load refuses what is no file without waiting on it, naming the file and why; nothing is left beside.
#include "runtime/builtin/counters/counters_fixture.h"

#include "persist/saved_positions.h"

#include "win32/kernel.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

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

// The line a refused load or a failed save writes on stderr.
std::string Line(const fs::path& file, const std::string& text) {
    return "vtrrt: " + file.string() + ": " + text + "\n";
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

struct FailedSave {
    const char* name;
    // Makes what the save meets and gives the file it writes.
    std::function<fs::path(const fs::path& folder)> make;
    std::set<std::string> reasons; // what the system may say, where it depends on how it is mounted
};

// A save that cannot be written says which file and why, in one line; whatever stood at the name is left as
// it was, and nothing is left beside it.
TEST_F(HostilePaths, ASaveThatFailsSaysWhyAndKeepsWhatWasThere) {
    std::vector<FailedSave> cases{
        {"a FIFO at the target",
         [](const fs::path& f) {
             EXPECT_EQ(mkfifo((f / "pos.vpp").c_str(), 0600), 0);
             return f / "pos.vpp";
         },
         {"Not a regular file"}},
        {"a folder at the target",
         [](const fs::path& f) {
             fs::create_directory(f / "pos.vpp");
             return f / "pos.vpp";
         },
         {"Is a folder"}},
        {"a file in a folder that is not there",
         [](const fs::path& f) { return f / "none" / "pos.vpp"; },
         {"No such file or directory"}},
        {"a file in the process file system",
         [](const fs::path&) { return fs::path("/proc/pos.vpp"); },
         {"No such file or directory"}},
        {"a file in the kernel's objects",
         [](const fs::path&) { return fs::path("/sys/kernel/pos.vpp"); },
         {"Permission denied", "Read-only file system"}},
    };
    // Root writes in a folder without write permission.
    if (geteuid() != 0)
        cases.push_back({"a file in a read-only folder",
                         [](const fs::path& f) {
                             fs::create_directory(f / "locked");
                             std::ofstream(f / "locked" / "pos.vpp") << "the old position";
                             fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
                             return f / "locked" / "pos.vpp";
                         },
                         {"Permission denied"}});
    alarm(60);
    for (const FailedSave& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = c.make(folder_);
        const fs::path beside = target.parent_path();
        // What stands beside the target; a process's folder in /proc comes and goes with the process.
        const auto listing = [&] {
            std::set<std::string> names;
            std::error_code ignored;
            for (const auto& e : fs::directory_iterator(beside, ignored)) {
                const std::string name = e.path().filename().string();
                if (beside != "/proc" || name.find_first_not_of("0123456789") != std::string::npos)
                    names.insert(name);
            }
            return names;
        };
        const std::set<std::string> before = listing();
        std::error_code error;
        // A FIFO is not opened: it would wait for a writer.
        const auto kept = [&] {
            std::error_code ignored;
            const fs::file_type type = fs::symlink_status(target, ignored).type();
            return std::pair(type, type == fs::file_type::regular ? Contents(target) : std::string());
        };
        const auto old = kept();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SaveApplicationPosition(target.u16string().c_str()), 0);
        const std::string line = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(), [&](const std::string& reason) {
            return line == Line(target, "File error (" + reason + ")");
        })) << line;
        EXPECT_EQ(kept(), old);
        EXPECT_EQ(listing(), before) << "a file was left beside the target";
        fs::permissions(folder_ / "locked", fs::perms::owner_all, error);
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path() != At("victim.txt")) fs::remove_all(e.path());
    }
    alarm(0);
}

// A write cut short (here by the process's file-size limit) keeps the old position whole and leaves no
// temporary file.
TEST_F(HostilePaths, AWriteCutShortKeepsTheOldPosition) {
    const fs::path target = At("pos.vpp");
    std::ofstream(target) << "the old position";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Room for the line captured in a file, not for the position.
    const std::size_t room = WriteApplicationPosition(CurrentRunState()->positionStamp).size() - 1;
    ASSERT_GT(room, Line(target, "File error (No space left on device)").size());
    const rlimit small{room, limit.rlim_max};
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStderr();
    const int saved = SaveApplicationPosition(target.u16string().c_str());
    const std::string line = ::testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(line, Line(target, "File error (No space left on device)"));
    EXPECT_EQ(Contents(target), "the old position");
    EXPECT_EQ(Names(), (std::set<std::string>{"pos.vpp", "victim.txt"}));
}

struct RefusedLoad {
    const char* name;
    std::function<fs::path(const fs::path& folder, const std::vector<std::uint8_t>& position)> make;
    std::string line; // after the file's name
};

void WriteAt(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A refused load names the file and what was found in its place or in it; the frame goes on as it was.
TEST_F(HostilePaths, ARefusedLoadSaysWhichFileAndWhy) {
    const std::string reading = "An error has occurred while reading the file (";
    const std::vector<RefusedLoad> cases{
        {"a FIFO",
         [](const fs::path& f, const auto&) {
             EXPECT_EQ(mkfifo((f / "fifo.vpp").c_str(), 0600), 0);
             return f / "fifo.vpp";
         },
         reading + "Not a regular file)"},
        {"a device", [](const fs::path&, const auto&) { return fs::path("/dev/zero"); },
         reading + "Not a regular file)"},
        {"a folder",
         [](const fs::path& f, const auto&) {
             fs::create_directory(f / "folder.vpp");
             return f / "folder.vpp";
         },
         reading + "Is a folder)"},
        {"a link in a loop",
         [](const fs::path& f, const auto&) {
             fs::create_symlink(f / "loop.vpp", f / "loop.vpp");
             return f / "loop.vpp";
         },
         reading + "Too many levels of symbolic links)"},
        {"a missing file", [](const fs::path& f, const auto&) { return f / "none.vpp"; },
         reading + "No such file or directory)"},
        {"a file larger than any position",
         [](const fs::path& f, const auto&) {
             std::ofstream(f / "large.vpp") << "VTR2Position:";
             fs::resize_file(f / "large.vpp", OversizedBytes);
             return f / "large.vpp";
         },
         reading + "Too large: 67108865 bytes, more than 67108864)"},
        {"two bytes",
         [](const fs::path& f, const auto&) {
             std::ofstream(f / "two.vpp") << "VT";
             return f / "two.vpp";
         },
         reading + "Too short: 2 bytes)"},
        {"a position cut to 20 bytes",
         [](const fs::path& f, const auto& position) {
             WriteAt(f / "cut.vpp", {position.begin(), position.begin() + 20});
             return f / "cut.vpp";
         },
         reading + "Truncated after 20 bytes)"},
        {"another kind of file",
         [](const fs::path& f, const auto&) {
             std::ofstream(f / "text.vpp") << "a text of the user's own";
             return f / "text.vpp";
         },
         "This file is not a VTR application position file."},
        {"a later version",
         [](const fs::path& f, auto position) {
             position[13] = 14;
             WriteAt(f / "later.vpp", position);
             return f / "later.vpp";
         },
         "This file was saved with an incompatible version of VTR runtime (Saved as version 14, where "
         "versions 10 to 13 are read)"},
    };
    const std::vector<std::uint8_t> position = WriteApplicationPosition(CurrentRunState()->positionStamp);
    ASSERT_GT(position.size(), 20u);
    FrameRunState* before = CurrentRunState();
    RunObject* counter = Object(0);
    alarm(60);
    for (const RefusedLoad& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make(folder_, position);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadApplicationPosition(path.u16string().c_str()), PositionLoad::Refused);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), Line(path, c.line));
        EXPECT_EQ(CurrentRunState(), before);
        EXPECT_EQ(Object(0), counter);
    }
    alarm(0);
}

} // namespace
