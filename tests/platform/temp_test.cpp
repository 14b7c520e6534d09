#include "temp_tree.h"

#include "win32/mm.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>

using namespace win32;

namespace {

using TempNames = TempTree;
namespace fs = std::filesystem;

// A table's cases are shown by their names.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

TEST(TempPath, EndsWithASeparatorAndNamesAFolder) {
    WCHAR path[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, path);
    ASSERT_GT(length, 0u);
    EXPECT_TRUE(IsPathSeparator(path[length - 1]));
    EXPECT_EQ(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetTempPathW(1, path), length + 1);
}

struct TmpdirCase {
    const char* name;
    const char* tmpdir;
    // The temporary path, under the test's folder ("" for the folder itself), or absolute.
    const char* expected;
};

class TempPathFixed : public TempTree, public ::testing::WithParamInterface<TmpdirCase> {
protected:
    void SetUp() override {
        TempTree::SetUp();
        if (const char* old = std::getenv("TMPDIR")) savedTmpdir_ = old;
        savedFolder_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(savedFolder_);
        if (savedTmpdir_)
            setenv("TMPDIR", savedTmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        TempTree::TearDown();
    }

private:
    std::optional<std::string> savedTmpdir_;
    fs::path savedFolder_;
};

// The temporary path is the folder TMPDIR names from the folder the process started in, however it then
// changes folders.
TEST_P(TempPathFixed, IsTakenFromTheFolderTheProcessStartedIn) {
    const TmpdirCase& c = GetParam();
    MakeFolder("tmp");
    fs::current_path(host_);
    setenv("TMPDIR", c.tmpdir, 1);
    FixTempPath();
    fs::current_path(host_ + "/tmp");
    const std::string expected = c.expected[0] == '/' ? c.expected : host_ + "/" + c.expected;
    const DWORD size = GetTempPathW(0, nullptr);
    std::u16string path(size, u'\0');
    path.resize(GetTempPathW(size, path.data()));
    EXPECT_EQ(ToUtf8(path), expected);
    EXPECT_EQ(std::string(std::getenv("TMPDIR")).front(), '/');
}

INSTANTIATE_TEST_SUITE_P(Forms, TempPathFixed,
                         ::testing::Values(TmpdirCase{"Relative", "tmp", "tmp/"},
                                           TmpdirCase{"RelativeFromDot", "./tmp/", "tmp/"},
                                           TmpdirCase{"TheStartFolder", ".", ""},
                                           TmpdirCase{"RelativeToNoFolder", "missing", "/tmp/"},
                                           TmpdirCase{"Absolute", "/", "/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempNames, EachCallCreatesANewEmptyFile) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 50; ++i) {
        WCHAR name[MAX_PATH];
        ASSERT_NE(GetTempFileNameW(root_.c_str(), u"vrtlong", 0, name), 0u);
        EXPECT_TRUE(seen.insert(name).second);
        EXPECT_EQ(GetFileAttributesW(name), FILE_ATTRIBUTE_NORMAL);
        const std::u16string text(name);
        EXPECT_EQ(text.substr(root_.size() + 1, 3), u"vrt"); // the prefix is cut to three characters
        EXPECT_TRUE(text.ends_with(u".tmp"));
    }
}

TEST_F(TempNames, SkipsNamesThatExistInAnyCase) {
    // Numbers are tried in sequence: take the next hundred, written in lower case where the layer writes
    // upper-case hex, and the call must step over all of them.
    WCHAR name[MAX_PATH];
    const UINT first = GetTempFileNameW(root_.c_str(), u"Z", 0, name);
    ASSERT_NE(first, 0u);
    for (UINT n = first + 1; n <= first + 100; ++n) {
        char file[32];
        std::snprintf(file, sizeof file, "/z%x.TMP", (n - 1) % 0xFFFF + 1);
        const int fd = open((host_ + file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const UINT next = GetTempFileNameW(root_.c_str(), u"Z", 0, name);
    ASSERT_NE(next, 0u);
    EXPECT_GT((next + 0xFFFF - first) % 0xFFFF, 100u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "Z%X.tmp", next);
    EXPECT_EQ(std::u16string(name), Path(FromUtf8(expected)));
}

TEST_F(TempNames, AGivenNumberOnlyMakesTheName) {
    WCHAR name[MAX_PATH];
    ASSERT_EQ(GetTempFileNameW(root_.c_str(), u"Q", 0x1A, name), 0x1Au);
    EXPECT_EQ(std::u16string(name), Path(u"Q1A.tmp"));
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
}

// A name of 260 units or more does not fit GetTempFileNameW's buffer: it is refused and no file is left,
// while CreateUniqueTempFile makes one in a folder of any length.
TEST_F(TempNames, AFolderOfAnyLengthTakesAFileThatAWindowsNameCannotHold) {
    std::string folder = host_;
    while (folder.size() < 300)
        folder += "/" + std::string(60, 'l');
    fs::create_directories(folder);
    WCHAR name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameW(FromUtf8(folder).c_str(), u"pos", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_TRUE(fs::is_empty(folder));
    const std::u16string made = CreateUniqueTempFile(FromUtf8(folder), u"position");
    ASSERT_FALSE(made.empty());
    const fs::path path = ToUtf8(made);
    EXPECT_EQ(path.parent_path().string(), folder);
    EXPECT_EQ(path.filename().string().rfind("pos", 0), 0u);
    EXPECT_EQ(path.extension().string(), ".tmp");
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(TempNameFolder, MissingFolderIsRefused) {
    WCHAR name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameW(u"/nonexistent-folder-for-tests", u"vrt", 0, name), 0u);
}

TEST(TempFolders, EachIsNewAndCarriesThePrefix) {
    const std::u16string a = CreateUniqueTempFolder(u"vrt");
    const std::u16string b = CreateUniqueTempFolder(u"vrt");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    for (const auto& folder : {a, b}) {
        EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);
        const size_t cut = folder.find_last_of(u'/');
        EXPECT_EQ(folder.substr(cut + 1, 3), u"vrt");
        EXPECT_EQ(folder.size() - cut - 1, 9u); // "vrt" and six characters
        EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
    }
    EXPECT_TRUE(CreateUniqueTempFolder(u"a/b").empty());
}

// What a folder holds, by name.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A run folder with something in it, as a run leaves it.
std::u16string MakeRunFolder() {
    const std::u16string folder = CreateUniqueTempFolder(u"vrt");
    if (folder.empty()) return folder;
    const std::string host = ToUtf8(folder);
    fs::create_directories(host + "/sub/deeper");
    std::ofstream(host + "/vtrtrans.dll") << "x";
    std::ofstream(host + "/sub/deeper/m.mvx") << "x";
    return folder;
}

using OwnedFolders = TempTree;

// A child owns a run folder until it is killed outright; then the folder is abandoned and goes whole, mark
// and all.
TEST_F(OwnedFolders, AFolderIsAbandonedOnceItsOwnerIsKilledAndNotBefore) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TMPDIR", host_.c_str(), 1);
        const std::string made = ToUtf8(MakeRunFolder()) + "\n";
        if (write(pipeFds[1], made.data(), made.size()) < 0) _exit(2);
        pause();
        _exit(0);
    }
    close(pipeFds[1]);
    std::string made;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        made.push_back(c);
    close(pipeFds[0]);
    ASSERT_FALSE(made.empty());
    const std::u16string folder = FromUtf8(made);
    EXPECT_FALSE(IsFolderAbandoned(folder.c_str()));
    EXPECT_FALSE(RemoveAbandonedFolder(folder.c_str()));
    EXPECT_TRUE(fs::exists(made + "/sub/deeper/m.mvx"));

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(IsFolderAbandoned(folder.c_str()));
    EXPECT_TRUE(RemoveAbandonedFolder(folder.c_str()));
    EXPECT_TRUE(Names(host_).empty());
}

// Folders of this live process, folders without a mark (just made, or a user's own, however old), links and
// plain files are never abandoned; a folder whose mark no one holds is.
TEST_F(OwnedFolders, OnlyFoldersWithoutALiveOwnerAreAbandoned) {
    setenv("TMPDIR", host_.c_str(), 1);
    const std::u16string mine = MakeRunFolder();
    unsetenv("TMPDIR");
    ASSERT_FALSE(mine.empty());
    MakeFolder("vrtFRESH0");
    MakeFolder("vrtmydata/inner");
    fs::last_write_time(host_ + "/vrtmydata",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    MakeFolder("vrtOLD000/inner");
    MakeFile("vrtOLD000.owner");
    fs::create_directory_symlink(host_ + "/vrtOLD000", host_ + "/vrtLINK00");
    MakeFile("vrtLINK00.owner");
    MakeFile("vrtFILE00");

    EXPECT_FALSE(IsFolderAbandoned(mine.c_str()));
    EXPECT_FALSE(IsFolderAbandoned(Path(u"vrtFRESH0").c_str()));
    EXPECT_FALSE(IsFolderAbandoned(Path(u"vrtmydata").c_str()));
    EXPECT_FALSE(IsFolderAbandoned(Path(u"vrtLINK00").c_str()));
    EXPECT_FALSE(IsFolderAbandoned(Path(u"vrtFILE00").c_str()));
    EXPECT_FALSE(IsFolderAbandoned(Path(u"missing").c_str()));
    EXPECT_TRUE(IsFolderAbandoned(Path(u"vrtOLD000").c_str()));

    EXPECT_FALSE(RemoveAbandonedFolder(mine.c_str()));
    EXPECT_FALSE(RemoveAbandonedFolder(Path(u"vrtmydata").c_str()));
    EXPECT_FALSE(RemoveAbandonedFolder(Path(u"vrtLINK00").c_str()));
    EXPECT_TRUE(RemoveAbandonedFolder(Path(u"vrtOLD000").c_str()));
    EXPECT_FALSE(HostExists("vrtOLD000"));
    EXPECT_FALSE(HostExists("vrtOLD000.owner"));
    EXPECT_TRUE(HostExists("vrtmydata/inner"));
    EXPECT_TRUE(fs::is_symlink(host_ + "/vrtLINK00"));
    EXPECT_TRUE(fs::exists(ToUtf8(mine) + "/vtrtrans.dll"));
}

// A death test's child runs the test again from its start, with a tree of its own: the parent's folder, where
// the child is to work and the parent looks afterwards, travels to it in the environment.
class SharedWithChild {
public:
    explicit SharedWithChild(const std::string& parentFolder) {
        if (const char* inherited = std::getenv(Variable)) {
            inChild_ = true;
            folder_ = inherited;
            return;
        }
        folder_ = parentFolder;
        setenv(Variable, folder_.c_str(), 1);
    }
    ~SharedWithChild() {
        if (!inChild_) unsetenv(Variable);
    }
    SharedWithChild(const SharedWithChild&) = delete;
    SharedWithChild& operator=(const SharedWithChild&) = delete;
    const std::string& Folder() const { return folder_; }
    bool InChild() const { return inChild_; }

private:
    static constexpr const char* Variable = "VTR_TEST_PARENT_FOLDER";
    bool inChild_ = false;
    std::string folder_;
};

// A tree of `depth` folders named "d", one inside the other, each holding `files` files and `width` - 1 empty
// sibling folders beside the next one, made relative to each folder so that no path grows long.
void MakeTree(const std::string& top, int depth, int files, int width) {
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && folder >= 0; ++level) {
        for (int f = 0; f < files; ++f)
            close(openat(folder, ("f" + std::to_string(f)).c_str(), O_CREAT | O_WRONLY, 0600));
        for (int w = 1; w < width; ++w)
            mkdirat(folder, ("s" + std::to_string(w)).c_str(), 0700);
        mkdirat(folder, "d", 0700);
        const int next = openat(folder, "d", O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = next;
    }
    if (folder >= 0) close(folder);
}

struct TreeCase {
    const char* name;
    int depth;
    int files;
    int width;
};

class AbandonedTreesDeathTest : public TempTree, public ::testing::WithParamInterface<TreeCase> {};

// A folder left by a run that ended goes whole, however deep or wide: each folder is entered once, never once
// per pass of the folders above it, and a start goes as deep as the folder does. Run apart, a walk that does
// not end is stopped by the alarm.
TEST_P(AbandonedTreesDeathTest, GoWholeInOneWalk) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TreeCase& c = GetParam();
    const SharedWithChild shared(host_);
    if (!shared.InChild()) {
        MakeFolder("vrtDEAD00");
        MakeFile("vrtDEAD00.owner");
        MakeTree(host_ + "/vrtDEAD00", c.depth, c.files, c.width);
    }
    EXPECT_EXIT(
        {
            alarm(60);
            const std::u16string folder = FromUtf8(shared.Folder() + "/vrtDEAD00");
            std::exit(RemoveAbandonedFolder(folder.c_str()) ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(Names(host_).empty()) << ::testing::PrintToString(Names(host_));
}

INSTANTIATE_TEST_SUITE_P(Trees, AbandonedTreesDeathTest,
                         ::testing::Values(TreeCase{"ThirtyFoldersDeep", 30, 3, 1},
                                           TreeCase{"ThirtyFoldersDeepAndWide", 30, 2, 16},
                                           TreeCase{"ManyEntriesInOneFolder", 1, 5000, 2000},
                                           TreeCase{"TwoHundredFoldersDeep", 200, 2, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Makes one file impossible to remove for this process, or possible again: its folder read-only for a user,
// the file immutable for root, whom no mode stops. False where that cannot be done.
bool SetUnremovable(const std::string& file, bool unremovable) {
    if (geteuid() != 0) {
        const std::string folder = fs::path(file).parent_path().string();
        return chmod(folder.c_str(), unremovable ? 0500 : 0700) == 0;
    }
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool changed = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = unremovable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    changed = changed && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return changed;
}

// A file made unremovable, made removable again at the end of the scope whatever the test found.
class RemovableAtEnd {
public:
    explicit RemovableAtEnd(std::string file) : file_(std::move(file)) {}
    ~RemovableAtEnd() {
        if (fs::exists(file_)) SetUnremovable(file_, false);
    }
    RemovableAtEnd(const RemovableAtEnd&) = delete;
    RemovableAtEnd& operator=(const RemovableAtEnd&) = delete;

private:
    std::string file_;
};

// The one run folder a test's child left in the test's folder, by its path; empty when there is none.
std::string LeftRunFolder(const std::string& host) {
    for (const std::string& name : Names(host))
        if (name.size() == 9 && name.rfind("vrt", 0) == 0) return host + "/" + name;
    return {};
}

struct UnfinishedCase {
    const char* name;
    // Makes what the owner cannot remove at its end in its run folder; false when it cannot be made.
    bool (*make)(const std::string& folder);
    // A later start removes it all as it is (else only once the file can go again).
    bool startRemovesIt;
};

bool MakeFortyFoldersDeep(const std::string& folder) {
    MakeTree(folder, 40, 1, 2);
    return true;
}

bool MakeAFileThatCannotGo(const std::string& folder) {
    fs::create_directories(folder + "/kept");
    std::ofstream(folder + "/kept/file") << "x";
    std::ofstream(folder + "/other") << "x";
    return SetUnremovable(folder + "/kept/file", true);
}

class FoldersNotRemovedWholeDeathTest : public TempTree,
                                        public ::testing::WithParamInterface<UnfinishedCase> {};

// What an owner cannot remove at its end (deeper than its end's walk goes, or a file that cannot go) stays
// with its mark, the mark no longer held: each later start tries it again, and says it failed while it
// fails, until the folder goes whole.
TEST_P(FoldersNotRemovedWholeDeathTest, KeepTheirMarkUntilTheyGoWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const UnfinishedCase& c = GetParam();
    const SharedWithChild shared(host_);
    if (!shared.InChild()) {
        MakeFolder("probe");
        const std::string probe = host_ + "/probe/file";
        MakeFile("probe/file");
        const bool settable = c.make != MakeAFileThatCannotGo || SetUnremovable(probe, true);
        if (settable) SetUnremovable(probe, false);
        fs::remove_all(host_ + "/probe");
        if (!settable) GTEST_SKIP() << "no file can be made unremovable here";
    }
    EXPECT_EXIT(
        {
            setenv("TMPDIR", shared.Folder().c_str(), 1);
            const std::u16string folder = CreateUniqueTempFolder(u"vrt");
            if (folder.empty() || !c.make(ToUtf8(folder))) std::_Exit(2);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    const std::string left = LeftRunFolder(host_);
    ASSERT_FALSE(left.empty()) << ::testing::PrintToString(Names(host_));
    EXPECT_TRUE(fs::exists(left + ".owner"));
    const RemovableAtEnd removable(left + "/kept/file");
    const std::u16string folder = FromUtf8(left);
    EXPECT_TRUE(IsFolderAbandoned(folder.c_str()));
    if (!c.startRemovesIt) {
        EXPECT_FALSE(RemoveAbandonedFolder(folder.c_str()));
        EXPECT_TRUE(fs::exists(left + "/kept/file"));
        EXPECT_TRUE(fs::exists(left + ".owner"));
        EXPECT_TRUE(IsFolderAbandoned(folder.c_str()));
        ASSERT_TRUE(SetUnremovable(left + "/kept/file", false));
    }
    EXPECT_TRUE(RemoveAbandonedFolder(folder.c_str()));
    EXPECT_TRUE(Names(host_).empty()) << ::testing::PrintToString(Names(host_));
}

INSTANTIATE_TEST_SUITE_P(Left, FoldersNotRemovedWholeDeathTest,
                         ::testing::Values(UnfinishedCase{"FortyFoldersDeep", MakeFortyFoldersDeep, true},
                                           UnfinishedCase{"AFileThatCannotGo", MakeAFileThatCannotGo, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes a line to a file of /proc, as a user namespace's maps are set.
bool WriteProcFile(const char* path, const std::string& line) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0) close(fd);
    return written;
}

// Puts the calling process (single-threaded: a child just forked) in a mount namespace of its own, where
// its mounts are seen by no one else and go with it: as root at once, as another user inside a user
// namespace where it is root.
bool EnterMountNamespaceOfItsOwn() {
    if (unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(geteuid());
        const std::string gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    return mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0;
}

struct MountCase {
    const char* name;
    // Null: the test's own file system, mounted by no one.
    const char* type;
};

class DeadFoldersOnAFileSystem : public TempTree, public ::testing::WithParamInterface<MountCase> {};

// How a child that mounts a file system for a test ends when it cannot.
constexpr int NoMountNamespace = 20;
constexpr int NoMount = 21;

// Whatever a file system numbers a folder's listing by (ramfs, and tmpfs before Linux 6.6, count entries from
// its start, so an offset taken before entries went points past others; ext4 numbers it by hashes), a dead
// run's folder with many folders in it, none empty, goes whole. The file system is mounted over the test's
// folder in a mount namespace of a child's own, which ends with it.
TEST_P(DeadFoldersOnAFileSystem, GoWholeWithManyFoldersInThem) {
    constexpr int Folders = 200;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        const char* type = GetParam().type;
        if (type && !EnterMountNamespaceOfItsOwn()) _exit(NoMountNamespace);
        if (type && mount("vtrtest", host_.c_str(), type, 0, "mode=0700") != 0) _exit(NoMount);
        const std::string dead = host_ + "/vrtDEAD00";
        for (int i = 0; i < Folders; ++i) {
            fs::create_directories(dead + "/folder" + std::to_string(i));
            std::ofstream(dead + "/folder" + std::to_string(i) + "/file") << "x";
        }
        std::ofstream(dead + ".owner");
        const bool removed = RemoveAbandonedFolder(FromUtf8(dead).c_str());
        std::string left = removed ? "" : "not removed;";
        for (const std::string& name : Names(host_))
            left += " " + name;
        if (fs::exists(dead)) left += " with " + std::to_string(Names(dead).size()) + " entries";
        if (write(report[1], left.data(), left.size()) < 0) _exit(2);
        _exit(left.empty() ? 0 : 1);
    }
    close(report[1]);
    std::string left;
    char buffer[256];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        left.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == NoMountNamespace) GTEST_SKIP() << "no mount namespace of its own can be made";
    if (WEXITSTATUS(status) == NoMount) GTEST_SKIP() << GetParam().type << " cannot be mounted";
    EXPECT_EQ(WEXITSTATUS(status), 0) << left;
    EXPECT_EQ(left, "");
}

INSTANTIATE_TEST_SUITE_P(Each, DeadFoldersOnAFileSystem,
                         ::testing::Values(MountCase{"Ramfs", "ramfs"}, MountCase{"Tmpfs", "tmpfs"},
                                           MountCase{"TheTestsOwn", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

using OwnedFoldersDeathTest = TempTree;

// Deep enough to run past any stack a thread has: the frames are kept apart.
[[gnu::noinline]] int Overflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) return 0;
    return Overflow(depth + 1) + frame[0];
}

void OverflowOnTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    Overflow(0);
}

// The address sanitizer gives every thread a signal stack of its own, which would hide a thread without
// one: the children of a death test in its scope run without them, as a build without the sanitizer does.
class NoSanitizerSignalStacks {
public:
    NoSanitizerSignalStacks() {
        if (const char* old = std::getenv(Variable)) saved_ = old;
        const std::string options = saved_ && !saved_->empty() ? *saved_ + ":" : "";
        setenv(Variable, (options + "use_sigaltstack=0").c_str(), 1);
    }
    ~NoSanitizerSignalStacks() {
        if (saved_)
            setenv(Variable, saved_->c_str(), 1);
        else
            unsetenv(Variable);
    }
    NoSanitizerSignalStacks(const NoSanitizerSignalStacks&) = delete;
    NoSanitizerSignalStacks& operator=(const NoSanitizerSignalStacks&) = delete;

private:
    static constexpr const char* Variable = "ASAN_OPTIONS";
    std::optional<std::string> saved_;
};

// A stack that overflowed: the fault's handler cannot run on it, so the owned folders go on a stack of their
// own, on the main thread as on the layer's timer threads. The process then ends on the fault (or the
// sanitizer's report of it).
TEST_F(OwnedFoldersDeathTest, AStackOverflowLeavesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SharedWithChild shared(host_);
    const NoSanitizerSignalStacks ownStacksOnly;
    const auto endedOnTheFault = [](int status) {
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
               (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2);
    };
    EXPECT_EXIT(
        {
            setenv("TMPDIR", shared.Folder().c_str(), 1);
            const rlimit noCore{};
            setrlimit(RLIMIT_CORE, &noCore);
            if (MakeRunFolder().empty()) std::_Exit(2);
            Overflow(0);
            std::_Exit(2);
        },
        endedOnTheFault, "");
    EXPECT_TRUE(Names(host_).empty());
    EXPECT_EXIT(
        {
            setenv("TMPDIR", shared.Folder().c_str(), 1);
            const rlimit noCore{};
            setrlimit(RLIMIT_CORE, &noCore);
            if (MakeRunFolder().empty()) std::_Exit(2);
            if (!timeSetEvent(1, 1, OverflowOnTimer, 0, TIME_ONESHOT)) std::_Exit(2);
            sleep(30);
            std::_Exit(2);
        },
        endedOnTheFault, "");
    EXPECT_TRUE(Names(host_).empty());
}

// Whatever ends the process without its clean-up, what it owned in the temporary folder goes.
TEST_F(OwnedFoldersDeathTest, AProcessThatExitsWithoutItsCleanUpLeavesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SharedWithChild shared(host_);
    EXPECT_EXIT(
        {
            setenv("TMPDIR", shared.Folder().c_str(), 1);
            if (MakeRunFolder().empty() || MakeRunFolder().empty()) std::_Exit(2);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(Names(host_).empty());
    EXPECT_EXIT(
        {
            setenv("TMPDIR", shared.Folder().c_str(), 1);
            if (MakeRunFolder().empty()) std::_Exit(2);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(Names(host_).empty());
    // A quit ends the process at once, as the signal does, but not before its folders are gone.
    EXPECT_EXIT(
        {
            setenv("TMPDIR", shared.Folder().c_str(), 1);
            const rlimit noCore{};
            setrlimit(RLIMIT_CORE, &noCore);
            if (MakeRunFolder().empty()) std::_Exit(2);
            kill(getpid(), SIGQUIT);
            pause();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGQUIT), "");
    EXPECT_TRUE(Names(host_).empty());
}

void OtherHandler(int) {}

sighandler_t HandlerOf(int number) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    return current.sa_handler;
}

// Made in a process that owns no folder yet: the first folder it owns sets up the signals.
bool MakeFirstRunFolder() {
    const std::u16string folder = CreateUniqueTempFolder(u"vrt");
    return !folder.empty();
}

// A write of the process's own to a pipe no one reads fails with its error instead of ending the process;
// a handler someone else installed and a signal the process was started to ignore are left as they were
// once it owns a folder, and the other signals whose default ends it are caught.
TEST(OwnedFolderSignalsDeathTest, AClosedPipeFailsTheWriteAndOtherHandlersStay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(SIGPIPE, SIG_DFL);
            if (!MakeFirstRunFolder()) std::_Exit(2);
            int ends[2];
            if (pipe(ends) != 0) std::_Exit(2);
            close(ends[0]);
            const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
            std::exit(failed ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            ::signal(SIGUSR1, OtherHandler);
            ::signal(SIGUSR2, SIG_IGN);
            ::signal(SIGALRM, SIG_DFL);
            if (!MakeFirstRunFolder()) std::_Exit(2);
            const bool kept = HandlerOf(SIGUSR1) == OtherHandler && HandlerOf(SIGUSR2) == SIG_IGN &&
                              HandlerOf(SIGALRM) != SIG_DFL;
            std::exit(kept ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
