// The packed program run as a child process: where its runtime files go, that they are gone after it, and
// how it ends: on bad packs, odd set-ups and signals.
#include "startup_fixture.h"

#include "appwriter/application_writer.h"
#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/object_writer.h"
#include "appwriter/program_image.h"
#include "appwriter/sample_applications.h"
#include "appwriter/sound_writer.h"
#include "support/child_process.h"
#include "support/event_record.h"
#include "support/given_until.h"
#include "support/x_display.h"
#include "vtrformat/codes.h"
#include "vtrformat/event_records.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

using namespace startup_test;
using namespace std::chrono_literals;

namespace {

const fs::path BinDir = VTR_BIN_DIR;

std::string Field(const std::string& output, const std::string& key) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    return {};
}

// What a folder holds, as names relative to it.
std::vector<std::string> FolderContents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Neither an X nor a Wayland display, nor a runtime folder, as under su, sudo, ssh or cron (a name alone
// leaves its variable out).
const std::vector<std::string> WithoutDisplay{"SDL_AUDIODRIVER=dummy", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                              "XDG_RUNTIME_DIR"};

struct RunResult {
    int exitCode = -1;
    std::string output; // stdout
    std::string errors; // stderr
};

class PackedProgram : public PrivateTempFolder {
protected:
    // Starts a program with the private temporary folder (or `tempFolder`) and the report switch.
    pid_t Start(const fs::path& program, const std::vector<std::string>& arguments = {},
                std::optional<fs::path> tempFolder = std::nullopt) {
        return StartWith(program, arguments, {"SDL_VIDEODRIVER=dummy"}, "run", tempFolder);
    }
    // The same with more of the environment, the run's output in "<stem>.out" and "<stem>.err".
    pid_t StartWith(const fs::path& program, const std::vector<std::string>& arguments,
                    std::vector<std::string> environment, const std::string& stem,
                    std::optional<fs::path> tempFolder = std::nullopt) {
        std::vector<std::string> args{program.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        environment.push_back("VTR_TEST_REPORT_TEMP=1");
        environment.push_back("TMPDIR=" + tempFolder.value_or(root_).string());
        return vtrtest::Spawn(args, vtrtest::ChildEnvironment(environment), OutPath(stem).c_str(),
                              ErrPath(stem).c_str());
    }
    RunResult Finish(pid_t pid, const std::string& stem = "run") {
        RunResult result;
        if (pid <= 0) return result;
        std::optional<int> code = vtrtest::WaitFor(pid, 60s);
        if (!code) {
            kill(pid, SIGKILL);
            vtrtest::WaitFor(pid, 10s);
        }
        result.exitCode = code.value_or(-1);
        result.output = vtrtest::ReadFile(OutPath(stem));
        result.errors = vtrtest::ReadFile(ErrPath(stem));
        fs::remove(OutPath(stem));
        fs::remove(ErrPath(stem));
        return result;
    }
    // Waits until a started run reports its temporary folder, then a little more for its frame to start;
    // empty when it ended first.
    fs::path AwaitRunning(pid_t pid, const std::string& stem = "run") {
        fs::path temp;
        for (int i = 0; i < 1500 && temp.empty(); ++i) {
            const std::string output = vtrtest::ReadFile(OutPath(stem));
            if (!Field(output, "library").empty())
                temp = Field(output, "temp folder");
            else if (waitpid(pid, nullptr, WNOHANG) == pid)
                return {};
            else
                std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(300ms);
        return temp;
    }
    // The run ends with status 1 and one line of its own saying why no display serves it (beginning with
    // `why`), leaving nothing behind.
    void ExpectAnEndWithoutDisplay(pid_t pid, const std::string& why) {
        const RunResult run = Finish(pid);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors.rfind("vtrrt: no display: no video driver started (" + why, 0), 0u)
            << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
    }
    // A full application run on the X display of that name alone.
    pid_t StartOnDisplay(const std::string& display) {
        auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
        const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
        std::vector<std::string> environment = WithoutDisplay;
        environment.push_back("DISPLAY=" + display);
        return StartWith(program, {}, environment, "run");
    }
    RunResult Run(const fs::path& program, const std::vector<std::string>& arguments = {},
                  std::optional<fs::path> tempFolder = std::nullopt) {
        return Finish(Start(program, arguments, tempFolder));
    }

    // The packed program in a folder of its own, with no library beside it.
    fs::path WriteProgram(const Bytes& pack, const fs::path& folder = {}) {
        const fs::path dir = folder.empty() ? ProgramDir() : folder;
        fs::create_directories(dir);
        fs::path program = dir / "vtrrt";
        auto packed = appwriter::AppendFilePack(ReadBytes(BinDir / "vtrrt"), pack);
        EXPECT_TRUE(packed);
        WriteBytes(program, *packed);
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // A pack of the library and, when given, application data.
    static Bytes LibraryPack(const Bytes& data = {}) {
        appwriter::FilePackWriter writer;
        writer.AddLibrary(ReadBytes(BinDir / "libvtrs2.so"));
        if (!data.empty()) writer.SetApplicationData(data);
        return writer.Write();
    }

    // What the private temporary folder holds besides the program's own folder and the run's output.
    std::vector<std::string> TempContents() {
        std::vector<std::string> names;
        for (const std::string& name : Contents())
            if (name.rfind("program", 0) != 0 && name.rfind("run.", 0) != 0) names.push_back(name);
        return names;
    }

    fs::path ProgramDir() const { return root_ / "program"; }
    fs::path OutPath(const std::string& stem = "run") const { return root_ / (stem + ".out"); }
    fs::path ErrPath(const std::string& stem = "run") const { return root_ / (stem + ".err"); }
};

// Linked at load time, the library would be found beside the build's program before any pack was read.
TEST(Program, DoesNotLinkTheLibraryAtLoadTime) {
    std::string command = "readelf -d '" + (BinDir / "vtrrt").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        listing.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_NE(listing.find("libvtrplatform.so"), std::string::npos);
    EXPECT_EQ(listing.find("libvtrs2"), std::string::npos);
}

// The one line a run that has nothing to run ends on.
constexpr const char* NoData = "vtrrt: no application data is packed behind the program; name a file with -F "
                               "<file> (--help lists the switches)\n";

TEST_F(PackedProgram, BindsTheLibraryFromItsTempFolderAndRemovesEverythingAtExit) {
    fs::path module1 = root_ / "plugin.vxe";
    fs::path module2 = root_ / "plugin.mvx";
    WriteBytes(module1, Text("an object extension"));
    WriteBytes(module2, Text("a movement extension"));
    fs::create_directories(ProgramDir());
    fs::path program = ProgramDir() / "vtrrt";
    std::string pack = "'" + (BinDir / "vtrpack").string() + "' '" + (BinDir / "vtrrt").string() + "' '" +
                       (BinDir / "libvtrs2.so").string() + "' '" + program.string() + "' ext.vxe='" +
                       module1.string() + "' 'movements\\move.mvx=" + module2.string() + "'";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    fs::remove(module1);
    fs::remove(module2);

    RunResult run = Run(program);

    // The pack holds no application data: the run ends on that, with everything removed.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, NoData);
    fs::path temp = Field(run.output, "temp folder");
    fs::path library = Field(run.output, "library");
    ASSERT_FALSE(temp.empty()) << run.output;
    EXPECT_EQ(temp.parent_path(), root_);
    EXPECT_EQ(library, temp / "libvtrs2.so");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(TempContents().empty());
}

TEST_F(PackedProgram, ALibraryPackedAloneIsBoundFromTheTempFolderAtTheFirstCall) {
    RunResult run = Run(WriteProgram(LibraryPack()));
    EXPECT_EQ(run.exitCode, 1);
    fs::path temp = Field(run.output, "temp folder");
    ASSERT_FALSE(temp.empty()) << run.output;
    EXPECT_EQ(fs::path(Field(run.output, "library")), temp / "libvtrs2.so");
    EXPECT_TRUE(TempContents().empty());
}

TEST_F(PackedProgram, AProgramInstalledUnderALongPathFindsItsPack) {
    fs::path folder = root_ / "program";
    for (int i = 0; i < 4; ++i)
        folder /= std::string(120, static_cast<char>('a' + i));
    const fs::path program = WriteProgram(LibraryPack(), folder);
    ASSERT_GT(program.string().size(), 500u);
    const RunResult run = Run(program);
    EXPECT_EQ(run.errors, NoData) << "the pack was not found";
    const fs::path temp = Field(run.output, "temp folder");
    ASSERT_FALSE(temp.empty()) << run.output;
    EXPECT_EQ(fs::path(Field(run.output, "library")), temp / "libvtrs2.so");
    EXPECT_TRUE(TempContents().empty());
}

class CorruptPackedProgram : public PackedProgram, public ::testing::WithParamInterface<Corruption> {};

// Nothing is bound that the pack did not give whole: a library call would try the missing library beside the
// program and say it cannot bind it. The line names the program file, and the entry and why where one is at
// fault, as vtrpack would have refused its name.
TEST_P(CorruptPackedProgram, IsReportedInOneLineAndEndsOnTheErrorLeavingNothing) {
    fs::path program = WriteProgram(CorruptPack(GetParam(), ReadBytes(BinDir / "libvtrs2.so")));
    RunResult run = Run(program);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    if (GetParam() == Corruption::MissingPack)
        EXPECT_EQ(run.errors, NoData);
    else
        EXPECT_EQ(run.errors, "vtrrt: " + fs::canonical(program).string() +
                                  ": the file pack behind the program " + CaseOf(GetParam()).said + "\n");
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

INSTANTIATE_TEST_SUITE_P(Each, CorruptPackedProgram,
                         ::testing::Values(Corruption::MissingPack, Corruption::Truncated,
                                           Corruption::NameLengthZero, Corruption::NameLengthOver259,
                                           Corruption::RootedName, Corruption::DriveName,
                                           Corruption::ParentFolderName, Corruption::LongNamePart,
                                           Corruption::LongNamePart256, Corruption::NameWithTerminator,
                                           Corruption::EmptyNamePart, Corruption::ControlCharacterName,
                                           Corruption::TooDeep, Corruption::WrongExtensionChecksum,
                                           Corruption::NotDeflated, Corruption::DataOffsetBeforePack,
                                           Corruption::LibraryNotFirst, Corruption::LibraryTwice,
                                           Corruption::TruncatedInLibrary),
                         [](const auto& info) { return std::string(CorruptionName(info.param)); });

TEST_F(PackedProgram, ALibraryThatCannotBeBoundEndsTheRunOnTheError) {
    appwriter::FilePackWriter writer;
    writer.AddLibrary(Text("not a shared object"));
    writer.AddFile(u"ext.vxe", Text("an object extension"));
    fs::path program = WriteProgram(writer.Write());
    RunResult run = Run(program);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind("vtrrt: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("libvtrs2.so: the library cannot be bound\n"), std::string::npos) << run.errors;
    EXPECT_TRUE(TempContents().empty());
}

// A system temporary folder so deep that the run's folder cannot be made in it, which stops even a privileged
// user: the folder's name of "vrt" and six more does not fit in 4096 (4090), or the folder fits but not the
// mark beside it (4080 to 4085). Either is told with the system's reason.
class DeepTempFolder : public PackedProgram, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DeepTempFolder, IsReportedAsATemporaryFolderThatCannotBeMade) {
    const std::size_t length = GetParam();
    fs::path deep = root_ / "deep";
    while (deep.string().size() + 101 < length)
        deep /= std::string(100, 'd');
    deep /= std::string(length - deep.string().size() - 1, 'e');
    std::error_code made;
    fs::create_directories(deep, made);
    ASSERT_FALSE(made) << made.message();
    ASSERT_EQ(deep.string().size(), length);
    const RunResult run = Run(WriteProgram(LibraryPack()), {}, deep);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "vtrrt: " + deep.string() +
                              "/: a temporary folder cannot be made in it (File name too long)\n");
}

INSTANTIATE_TEST_SUITE_P(Lengths, DeepTempFolder, ::testing::Values(4080, 4085, 4090),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

// A limit on the size of the files the run writes, for as long as it lives, with the signal a write past it
// would raise ignored: it stands in for a full temporary drive, which the layer takes it for.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limit{bytes, saved_.rlim_max};
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
    sighandler_t oldHandler_ = SIG_DFL;
};

struct FullDriveCase {
    const char* name;
    bool inflated; // the module that does not fit is inflated by the library, else it is the library's copy
};

void PrintTo(const FullDriveCase& c, std::ostream* out) {
    *out << c.name;
}

class FullTempDrive : public PackedProgram, public ::testing::WithParamInterface<FullDriveCase> {};

// A temporary drive that takes no more ends the run with the folder it could not write in and the system's
// reason, whichever module filled it, and nothing is left.
TEST_P(FullTempDrive, EndsTheRunNamingTheFolderAndWhy) {
    const Bytes library = ReadBytes(BinDir / "libvtrs2.so");
    ASSERT_FALSE(library.empty());
    appwriter::FilePackWriter writer;
    writer.AddLibrary(library);
    // Zeros deflate to little: the pack stays small while the module unpacks larger than the limit.
    writer.AddFile(u"large.dat", Bytes(library.size() + (2 << 20), 0));
    const fs::path program = WriteProgram(writer.Write());
    pid_t pid = -1;
    {
        const FileSizeLimit limit(GetParam().inflated ? library.size() + (1 << 20) : library.size() / 2);
        ASSERT_TRUE(limit.Set());
        pid = Start(program);
    }
    const RunResult run = Finish(pid);
    EXPECT_EQ(run.exitCode, 1);
    const std::string said = "vtrrt: the file pack behind the program cannot be unpacked: a file cannot be "
                             "written in " +
                             root_.string() + "/vrt";
    const std::string why = "/ (No space left on device)\n";
    EXPECT_EQ(run.errors.rfind(said, 0), 0u) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(why)) << run.errors;
    EXPECT_EQ(run.errors.size(), said.size() + 6 + why.size()) << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

INSTANTIATE_TEST_SUITE_P(Modules, FullTempDrive,
                         ::testing::Values(FullDriveCase{"TheLibrary", false},
                                           FullDriveCase{"AnInflatedModule", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// TMPDIR naming no folder is passed over for the system's temporary folder, and the run says so once,
// naming TMPDIR and why, before it goes on.
TEST_F(PackedProgram, ATmpdirThatNamesNoFolderIsToldWithItsReasonAndTheRunGoesOnInTheSystemsFolder) {
    WriteBytes(root_ / "plain", Text("a file"));
    struct Case {
        fs::path tmpdir;
        const char* reason;
    };
    const fs::path program = WriteProgram(LibraryPack());
    for (const Case& c : {Case{root_ / "plain", "Not a directory"},
                          Case{root_ / "gone" / "tmp", "No such file or directory"}}) {
        const RunResult run = Run(program, {}, c.tmpdir);
        EXPECT_EQ(run.errors, "vtrrt: " + c.tmpdir.string() + ": TMPDIR names no folder (" + c.reason +
                                  "); the run's files go to /tmp/ instead\n" + NoData);
        EXPECT_EQ(Field(run.output, "temp folder").rfind("/tmp/vrt", 0), 0u) << run.output;
    }
}

// Every line begins with the name the program was started by; a path to a file that does not exist is that
// file, said to be missing, not switches.
TEST_F(PackedProgram, AMissingFileIsToldInOneLineUnderTheProgramsOwnName) {
    const fs::path program = WriteProgram(LibraryPack());
    const fs::path renamed = program.parent_path() / "mygame";
    fs::rename(program, renamed);
    const RunResult run = Run(renamed, {"/home/nobody/missing.vtg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors,
              "mygame: /home/nobody/missing.vtg: Error while opening file (No such file or directory)\n");
}

TEST_F(PackedProgram, NothingIsPurgedBeforeThereIsDataToRun) {
    // A runtime folder left by a run a week ago, beside the mark no run holds any more.
    const fs::path stale = root_ / "vrtOLD123";
    fs::create_directories(stale);
    WriteBytes(stale / "ext.vxe", Text("x"));
    WriteBytes(root_ / "vrtOLD123.owner", {});
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(24 * 7));
    const fs::path program = WriteProgram(LibraryPack());
    EXPECT_EQ(Run(program).errors, NoData);
    EXPECT_TRUE(fs::exists(stale / "ext.vxe"));
    // With a data file to run the purge comes, even though the data then turns out to be damaged.
    const fs::path data = root_ / "program" / "bad.vtg";
    WriteBytes(data, Text("not an applicati"));
    const RunResult run = Run(program, {"-F", data.string(), "/R0"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "vtrrt: " + data.string() + ": This is not an application file!\n");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(root_ / "vrtOLD123.owner"));
}

struct SignalCase {
    const char* name;
    int number;
    bool twice;
};

class SignalledProgram : public PackedProgram, public ::testing::WithParamInterface<SignalCase> {};

// With NOX the close box does nothing; a signal still ends the run: the frame ends, the shell shuts down and
// the runtime files go.
TEST_P(SignalledProgram, EndsTheRunInOrderWhateverNoxSays) {
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    const pid_t pid = Start(program, {"-NOX"});
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(AwaitRunning(pid).empty());
    ASSERT_EQ(kill(pid, GetParam().number), 0);
    // A signal sent to the program and then to its group comes twice.
    if (GetParam().twice) {
        ASSERT_EQ(kill(pid, GetParam().number), 0);
    }
    const RunResult run = Finish(pid);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const fs::path temp = Field(run.output, "temp folder");
    ASSERT_FALSE(temp.empty()) << run.output;
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(TempContents().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledProgram,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, false},
                                           SignalCase{"Termination", SIGTERM, false},
                                           SignalCase{"TwoInterrupts", SIGINT, true},
                                           SignalCase{"TwoTerminations", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One frame whose events play a tune of the music bank: the frame's start extracts it for the synthesiser.
appwriter::ApplicationDescription ApplicationWithMusic() {
    appwriter::ApplicationDescription d;
    appwriter::MidiDesc tune;
    tune.notes = {{0, 480, 0, 60, 100}};
    const appwriter::BankPayload bank =
        appwriter::WriteSoundBank({{0, u"Theme", appwriter::WriteMidi(tune)}}, appwriter::StringForm::Wide);
    d.extra.push_back({vtrformat::ChunkMusicBank, 0, bank.items});
    d.extra.push_back({vtrformat::ChunkMusicOffsets, 0, appwriter::WriteBankOffsets(bank.offsets)});
    appwriter::EventProgramBuilder events;
    events.conditionCounts[vtrformat::TypeSpecial + 7] = 40;
    appwriter::EventGroupDesc group;
    appwriter::EventRecordDesc condition;
    condition.type = vtrformat::TypeSpecial;
    condition.number = -3;
    group.conditions.push_back(condition);
    appwriter::EventRecordDesc play;
    play.type = vtrformat::TypeSpeaker;
    play.number = 2; // play music
    play.parameters.push_back(appwriter::SampleParameter(vtrformat::ParamMusic, 0, 0, u"Theme"));
    group.actions.push_back(play);
    events.AddGroup(group);
    appwriter::FrameContents contents;
    contents.events = events.ChunkPayload();
    d.frames.push_back(appwriter::DescribeFrame(320, 200, 0, contents));
    return d;
}

// The music a run extracts goes to the run's own temporary folder: while it runs there is that one folder,
// with its mark beside it, and once it has ended nothing is left.
TEST_F(PackedProgram, ARunWithMusicMakesOneFolderAndLeavesNothing) {
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(ApplicationWithMusic())));
    const pid_t pid = StartWith(program, {}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, "run");
    ASSERT_GT(pid, 0);
    const fs::path temp = AwaitRunning(pid);
    ASSERT_FALSE(temp.empty());
    for (int i = 0; i < 500 && !fs::exists(temp / "Mid0.mid"); ++i)
        std::this_thread::sleep_for(20ms);
    const std::string name = temp.filename().string();
    EXPECT_EQ(TempContents(),
              (std::vector<std::string>{name, name + ".owner", name + "/Mid0.mid", name + "/libvtrs2.so"}));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const RunResult run = Finish(pid);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

struct EndingCase {
    const char* name;
    int number;
    // A fault a sanitizer reports (its report then ends the process) when the build has one.
    bool fault = false;
};

// Shown by its name.
void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class EndingSignal : public PackedProgram, public ::testing::WithParamInterface<EndingCase> {};

// Every other signal whose default ends the process ends it so, sent from another process at any moment of
// the run, and the run's folders and their marks go first.
TEST_P(EndingSignal, EndsTheProcessAsTheSignalWouldWithNothingLeft) {
    const EndingCase& c = GetParam();
    // No core files: this test wants the ending, not its dump.
    const rlimit noCore{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    const pid_t pid = Start(program);
    ASSERT_GT(pid, 0);
    const fs::path temp = AwaitRunning(pid);
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(kill(pid, c.number), 0);
    int status = 0;
    for (int i = 0; i < 3000 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(20ms);
    const std::string errors = vtrtest::ReadFile(ErrPath());
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), c.number) << errors;
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "the signal did not end the run";
        EXPECT_TRUE(c.fault) << "status " << WEXITSTATUS(status) << ": " << errors;
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_NE(errors.find("Sanitizer"), std::string::npos) << errors;
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal,
    ::testing::Values(EndingCase{"Quit", SIGQUIT}, EndingCase{"User1", SIGUSR1}, EndingCase{"User2", SIGUSR2},
                      EndingCase{"BrokenPipe", SIGPIPE}, EndingCase{"Alarm", SIGALRM},
                      EndingCase{"VirtualAlarm", SIGVTALRM}, EndingCase{"Profiling", SIGPROF},
                      EndingCase{"CpuLimit", SIGXCPU}, EndingCase{"FileSizeLimit", SIGXFSZ},
                      EndingCase{"InputOutput", SIGIO}, EndingCase{"BadSystemCall", SIGSYS},
                      EndingCase{"Trap", SIGTRAP}, EndingCase{"Power", SIGPWR},
                      EndingCase{"StackFault", SIGSTKFLT}, EndingCase{"FirstRealTime", SIGRTMIN},
                      EndingCase{"LastRealTime", SIGRTMAX}, EndingCase{"Abort", SIGABRT, true},
                      EndingCase{"Segmentation", SIGSEGV, true}, EndingCase{"Bus", SIGBUS, true},
                      EndingCase{"FloatingPoint", SIGFPE, true}, EndingCase{"Illegal", SIGILL, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A pack whose one module lies as deep in folders as a pack may put it, with the application to run.
Bytes DeepPack(const Bytes& library, const Bytes& data) {
    std::u16string name;
    for (std::size_t i = 0; i < vtrformat::MaxPackFolderDepth; ++i)
        name += u"folder" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"/";
    appwriter::FilePackWriter writer;
    writer.AddLibrary(library);
    writer.AddFile(name + u"deep.mvx", Text("a movement module"));
    writer.SetApplicationData(data);
    return writer.Write();
}

struct DeepEndCase {
    const char* name;
    int number;
    // What is left: nothing, or (SIGKILL, which no process can catch) the folder for the next start.
    bool leavesItsFolder = false;
};

// How TMPDIR names the folder the runs' folders go in, under the test's folder, from which the runs start.
struct TmpdirForm {
    const char* name;
    // Makes the folder; gives the TMPDIR of the runs and sets `folder` to where their folders go.
    std::string (*make)(const fs::path& root, fs::path& folder);
};

std::string AbsoluteTmpdir(const fs::path& root, fs::path& folder) {
    folder = root / "tmp";
    fs::create_directories(folder);
    return folder.string();
}

std::string RelativeTmpdir(const fs::path& root, fs::path& folder) {
    folder = root / "tmp";
    fs::create_directories(folder);
    return "tmp";
}

// Longer than the 260 units a Windows path buffer holds.
std::string ThreeHundredCharacterTmpdir(const fs::path& root, fs::path& folder) {
    folder = root / "tmp";
    while (folder.string().size() < 300)
        folder /= std::string(60, static_cast<char>('a' + folder.string().size() % 26));
    fs::create_directories(folder);
    return folder.string();
}

std::string TmpdirThroughALink(const fs::path& root, fs::path& folder) {
    folder = root / "tmp";
    fs::create_directories(folder);
    fs::create_directory_symlink(folder, root / "link");
    return (root / "link").string();
}

const TmpdirForm tmpdirForms[] = {
    {"UnderAnAbsoluteTmpdir", AbsoluteTmpdir},
    {"UnderARelativeTmpdir", RelativeTmpdir},
    {"UnderA300CharacterTmpdir", ThreeHundredCharacterTmpdir},
    {"UnderATmpdirThroughALink", TmpdirThroughALink},
};

// Shown by their names.
void PrintTo(const DeepEndCase& c, std::ostream* out) {
    *out << c.name;
}

void PrintTo(const TmpdirForm& form, std::ostream* out) {
    *out << form.name;
}

class DeepPackEnded : public PackedProgram,
                      public ::testing::WithParamInterface<std::tuple<DeepEndCase, TmpdirForm>> {};

// A run whose pack goes as deep as a pack may (the unpack makes each of its folders current in turn), ended
// in order (SIGTERM), at once (SIGUSR1), by a fault (SIGSEGV) or outright (SIGKILL): its folder goes at its
// end, or at the next start, which then goes on to its own end, and nothing is left. So whatever TMPDIR names
// the folder by: relative to the folder the run starts in, longer than a Windows path, through a link.
TEST_P(DeepPackEnded, LeavesNothingOnceStartedAgain) {
    const auto& [c, form] = GetParam();
    const rlimit noCore{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    fs::path folder;
    const fs::path tmpdir = form.make(root_, folder);
    fs::current_path(root_);
    const auto data = appwriter::WriteApplication(appwriter::FullApplication(appwriter::StringForm::Wide));
    const fs::path program = WriteProgram(DeepPack(ReadBytes(BinDir / "libvtrs2.so"), data));
    const pid_t pid = Start(program, {}, tmpdir);
    ASSERT_GT(pid, 0);
    const fs::path temp = AwaitRunning(pid);
    ASSERT_FALSE(temp.empty()) << vtrtest::ReadFile(ErrPath());
    EXPECT_TRUE(temp.is_absolute()) << temp;
    EXPECT_TRUE(fs::equivalent(temp.parent_path(), folder)) << temp;
    ASSERT_TRUE(fs::exists(temp / "foldera" / "folderb"));
    ASSERT_EQ(kill(pid, c.number), 0);
    Finish(pid);
    EXPECT_EQ(fs::exists(temp), c.leavesItsFolder);
    EXPECT_EQ(fs::exists(temp.string() + ".owner"), c.leavesItsFolder);
    // The next start (of a program with no data packed) purges what is left, then ends on the data it is
    // given, which is damaged.
    const fs::path again = WriteProgram(LibraryPack(), root_ / "program-again");
    const fs::path bad = again.parent_path() / "bad.vtg";
    WriteBytes(bad, Text("not an applicati"));
    const RunResult run = Run(again, {"-F", bad.string(), "/R0"}, tmpdir);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_EQ(run.errors, "vtrrt: " + bad.string() + ": This is not an application file!\n");
    EXPECT_TRUE(fs::is_empty(folder)) << ::testing::PrintToString(FolderContents(folder));
}

INSTANTIATE_TEST_SUITE_P(Ends, DeepPackEnded,
                         ::testing::Combine(::testing::Values(DeepEndCase{"InOrder", SIGTERM},
                                                              DeepEndCase{"AtOnce", SIGUSR1},
                                                              DeepEndCase{"ByAFault", SIGSEGV},
                                                              DeepEndCase{"Outright", SIGKILL, true}),
                                            ::testing::ValuesIn(tmpdirForms)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The folder of a dead run may hold more than a pack makes: thirty folders deep, each with files beside the
// next. The next start removes it whole in one walk and goes on to its own end.
TEST_F(PackedProgram, TheNextStartRemovesADeadRunsFolderThirtyFoldersDeep) {
    const fs::path dead = root_ / "vrtDEAD01";
    fs::path folder = dead;
    for (int level = 0; level < 30; ++level) {
        fs::create_directories(folder / "sibling");
        WriteBytes(folder / "a.txt", Text("a"));
        WriteBytes(folder / "sibling" / "b.txt", Text("b"));
        folder /= "d";
    }
    fs::create_directories(folder);
    WriteBytes(folder / "x.txt", Text("x"));
    WriteBytes(root_ / "vrtDEAD01.owner", {});
    const fs::path data = root_ / "program" / "bad.vtg";
    fs::create_directories(data.parent_path());
    WriteBytes(data, Text("not an applicati"));
    const RunResult run = Run(WriteProgram(LibraryPack()), {"-F", data.string(), "/R0"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// A run whose stderr is a pipe no one reads any more does not die writing its line: the line is lost, the
// run ends on its error as it would, and leaves nothing.
TEST_F(PackedProgram, AClosedStderrDoesNotKillTheRun) {
    const fs::path program = WriteProgram(LibraryPack());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const std::vector<std::string> args{program.string()};
    const std::vector<std::string> environment = vtrtest::ChildEnvironment(
        {"SDL_VIDEODRIVER=dummy", "VTR_TEST_REPORT_TEMP=1", "TMPDIR=" + root_.string()});
    std::vector<char*> argv{const_cast<char*>(args[0].c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, OutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    for (int i = 0; i < 3000 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the run ends on its error: no data is packed";
    const fs::path temp = Field(vtrtest::ReadFile(OutPath()), "temp folder");
    EXPECT_FALSE(temp.empty());
    fs::remove(OutPath());
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// A run killed outright leaves its folder behind; the next start removes it however young it is, while the
// folder of a run still going, beside it, is never touched.
TEST_F(PackedProgram, TheNextStartRemovesWhatAKilledRunLeftButNotWhatALiveRunHolds) {
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    const pid_t killed = StartWith(program, {}, {"SDL_VIDEODRIVER=dummy"}, "run.killed");
    ASSERT_GT(killed, 0);
    const fs::path left = AwaitRunning(killed, "run.killed");
    ASSERT_FALSE(left.empty());
    kill(killed, SIGKILL);
    Finish(killed, "run.killed");
    ASSERT_TRUE(fs::exists(left / "libvtrs2.so"));

    const pid_t live = StartWith(program, {}, {"SDL_VIDEODRIVER=dummy"}, "run.live");
    ASSERT_GT(live, 0);
    const fs::path held = AwaitRunning(live, "run.live");
    ASSERT_FALSE(held.empty());
    // The live run purges as it starts, a moment after it says where its folder is (later on a busy
    // machine).
    EXPECT_TRUE(
        vtrtest::WaitUntil([&] { return !fs::exists(left) && !fs::exists(left.string() + ".owner"); }, 30s))
        << "the killed run's folder stayed";

    // A third run starts, purges and ends beside the live one, which keeps all it had, once it has all it
    // unpacks as it starts.
    std::vector<std::string> before = TempContents();
    vtrtest::WaitUntil(
        [&] {
            std::this_thread::sleep_for(300ms);
            std::vector<std::string> now = TempContents();
            const bool same = now == before;
            before = std::move(now);
            return same;
        },
        10s);
    const fs::path data = ProgramDir() / "bad.vtg";
    WriteBytes(data, Text("not an applicati"));
    const fs::path third = WriteProgram(LibraryPack(), root_ / "program-third");
    EXPECT_EQ(Run(third, {"-F", data.string(), "/R0"}).exitCode, 1);
    EXPECT_EQ(TempContents(), before);
    EXPECT_TRUE(fs::exists(held / "libvtrs2.so"));

    kill(live, SIGTERM);
    EXPECT_EQ(Finish(live, "run.live").exitCode, 0);
    EXPECT_TRUE(TempContents().empty());
}

// GNU timeout sends its signal to the program and then to its group, so each run gets it twice, at any moment
// of its start or its frames; thirty such runs, six at a time in one temporary folder, leave nothing in it.
TEST_F(PackedProgram, RunsEndedByTimeoutLeaveNothing) {
    const fs::path timeout = "/usr/bin/timeout";
    if (!fs::exists(timeout)) GTEST_SKIP() << "no timeout command";
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    constexpr int Runs = 30;
    constexpr int AtATime = 6;
    for (int first = 0; first < Runs; first += AtATime) {
        std::vector<pid_t> runs;
        for (int i = first; i < first + AtATime; ++i) {
            const std::vector<std::string> args{timeout.string(), "-s", "TERM", "3", program.string()};
            runs.push_back(vtrtest::Spawn(
                args, vtrtest::ChildEnvironment({"SDL_VIDEODRIVER=dummy", "TMPDIR=" + root_.string()})));
            ASSERT_GT(runs.back(), 0);
        }
        for (pid_t run : runs) {
            const std::optional<int> status = vtrtest::WaitFor(run, 30s);
            if (!status) kill(run, SIGKILL);
            // timeout's own status when the time ran out.
            EXPECT_EQ(status, 124);
        }
    }
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// A run whose X server goes away ends on that with status 1 and a line that says so, and leaves nothing.
TEST_F(PackedProgram, ARunWhoseDisplayGoesAwayLeavesNothing) {
    vtrtest::VirtualDisplay display;
    if (!display.Start(640, 480)) GTEST_SKIP() << "no Xvfb";
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    const pid_t pid = StartWith(
        program, {}, {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + display.Name()}, "run");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(AwaitRunning(pid).empty());
    std::this_thread::sleep_for(700ms);
    display.Stop();
    const RunResult run = Finish(pid);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("X connection to " + display.Name() + " broken: the run ends"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// A server that ends with its last client (as one started with -terminate does) serves the run: asking it
// whether it takes a connection does not leave it without clients before the run's own connection.
TEST_F(PackedProgram, AServerThatEndsWithItsLastClientServesTheRun) {
    vtrtest::VirtualDisplay display;
    if (!display.Start(640, 480, 20000, {"-terminate"})) GTEST_SKIP() << "no Xvfb";
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    const pid_t pid = StartWith(program, {},
                                {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + display.Name(),
                                 "LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE)},
                                "run");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(AwaitRunning(pid).empty());
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run ended";
    kill(pid, SIGTERM);
    const RunResult run = Finish(pid);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("no display"), std::string::npos) << run.errors;
}

// An X display nobody serves: its number has no socket.
std::string AbsentXDisplay() {
    for (int number = 4242;; ++number)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) return ":" + std::to_string(number);
}

std::string NameOf(const std::string& variable) {
    return variable.substr(0, variable.find('='));
}

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> environment; // beside WithoutDisplay
    std::string said;                     // part of the line
};

const NoDisplayCase noDisplayCases[] = {
    {"NoneNamed", {}, "(x11: DISPLAY is not set, wayland: WAYLAND_DISPLAY is not set"},
    {"AWaylandDisplayWithoutItsRuntimeFolder",
     {"WAYLAND_DISPLAY=wayland-0"},
     "wayland: XDG_RUNTIME_DIR is not set"},
    {"AnXDisplayNobodyServes",
     {"DISPLAY=" + AbsentXDisplay()},
     "(x11: nothing listens on " + AbsentXDisplay()},
    {"TheXDriverNamedWithoutAnXDisplay", {"SDL_VIDEODRIVER=x11"}, "(x11: DISPLAY is not set)"},
    {"AnEmptyVideoDriverVariable",
     {"SDL_VIDEODRIVER="},
     "(x11: DISPLAY is not set, wayland: WAYLAND_DISPLAY"},
};

class NoDisplay : public PackedProgram, public ::testing::WithParamInterface<NoDisplayCase> {};

// Without a display the run ends at once with status 1 and one line of its own, before it has made anything:
// neither a window nobody sees nor a message of a library's whose display is not there (SDL is not asked for
// it).
TEST_P(NoDisplay, EndsTheRunInOneLineOfItsOwn) {
    const NoDisplayCase& c = GetParam();
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    // The case's variables in place of those of the same names.
    std::vector<std::string> environment = c.environment;
    for (const std::string& variable : WithoutDisplay)
        if (std::none_of(c.environment.begin(), c.environment.end(),
                         [&](const std::string& e) { return NameOf(e) == NameOf(variable); }))
            environment.push_back(variable);
    const RunResult run = Finish(StartWith(program, {}, environment, "run"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.rfind("vtrrt: no display: no video driver started (", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find("); the run ends\n"), std::string::npos) << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

INSTANTIATE_TEST_SUITE_P(Table, NoDisplay, ::testing::ValuesIn(noDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An authority file of one cookie for any display, as the X server reads it: family, address, display
// number, the protocol's name and the cookie, each counted in two bytes, big-endian.
Bytes XAuthorityWithACookie(const std::string& cookie = "0123456789abcdef") {
    Bytes file{0xFF, 0xFF};
    for (const std::string& field :
         {std::string(), std::string(), std::string("MIT-MAGIC-COOKIE-1"), cookie}) {
        file.push_back(static_cast<std::uint8_t>(field.size() >> 8));
        file.push_back(static_cast<std::uint8_t>(field.size()));
        file.insert(file.end(), field.begin(), field.end());
    }
    return file;
}

// An X server that refuses the run (it asks for a cookie the run does not have) is one more display the run
// cannot have: the line says so and why, and nothing comes before it.
TEST_F(PackedProgram, AnXServerThatRefusesIsToldInTheRunsOwnLine) {
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    const fs::path authority = program.parent_path() / "server.auth";
    WriteBytes(authority, XAuthorityWithACookie());
    vtrtest::VirtualDisplay display;
    if (!display.Start(640, 480, 20000, {"-auth", authority.string()})) GTEST_SKIP() << "no Xvfb";
    std::vector<std::string> environment = WithoutDisplay;
    environment.push_back("DISPLAY=" + display.Name());
    environment.push_back("XAUTHORITY=" + (root_ / "no-cookies").string());
    const RunResult run = Finish(StartWith(program, {}, environment, "run"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.rfind("vtrrt: no display: no video driver started (x11: the X server on " +
                                   display.Name() + " refused the connection (",
                               0),
              0u)
        << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// A socket listening in the abstract namespace, where the X library looks first, under the first display
// number from `first` that nobody serves; its name in `display`. -1 when none is free.
int ListenOnAFreeXDisplay(int first, std::string& display) {
    for (int number = first; number < first + 100; ++number) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        if (fs::exists(path)) continue;
        const int candidate = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path + 1, sizeof(address.sun_path) - 2);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        if (bind(candidate, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(candidate, 16) == 0) {
            display = ":" + std::to_string(number);
            return candidate;
        }
        close(candidate);
    }
    return -1;
}

// A connection to the X server of `display` by its socket in /tmp/.X11-unix; -1 where none takes it.
int ConnectToXServer(const std::string& display) {
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ("/tmp/.X11-unix/X" + display.substr(1)).copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return server;
    close(server);
    return -1;
}

// Why no X server serves DISPLAY, case by case: nothing listens where it points, or the server refuses the
// connection, in its own words.
enum class XServerAbsence {
    NoSocket,
    ASocketNobodyListensOn,
    ATcpPortNobodyListensOn,
    NoCookie,
    AWrongCookie
};

struct NoXServerCase {
    const char* name;
    XServerAbsence absence;
};

class NoXServer : public PackedProgram, public ::testing::WithParamInterface<NoXServerCase> {
protected:
    void TearDown() override {
        if (socket_ >= 0) close(socket_);
        if (!socketPath_.empty()) fs::remove(socketPath_);
        PackedProgram::TearDown();
    }
    // A socket of the X servers' folder bound to a display number and never listening, as one a server that
    // died left behind: its display.
    std::string SocketNobodyListensOn() {
        for (int number = 4500; number < 4600; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (fs::exists(path)) continue;
            socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            path.copy(address.sun_path, sizeof(address.sun_path) - 1);
            if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                socketPath_ = path;
                return ":" + std::to_string(number);
            }
            close(socket_);
            socket_ = -1;
        }
        return "";
    }
    // A display on this machine's TCP loopback whose port nobody listens on.
    std::string TcpPortNobodyListensOn() {
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                           getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        close(probe);
        const int port = ntohs(address.sin_port);
        return bound && port > 6000 ? "127.0.0.1:" + std::to_string(port - 6000) : "";
    }

    int socket_ = -1;
    fs::path socketPath_;
};

// The line says why the X driver has no display: where nothing listens, the socket asked and the system's
// reason; where the server refuses, the server's own reason.
TEST_P(NoXServer, TheLineSaysWhy) {
    const XServerAbsence absence = GetParam().absence;
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    std::vector<std::string> environment = WithoutDisplay;
    vtrtest::VirtualDisplay server;
    std::string display;
    std::string why;
    switch (absence) {
    case XServerAbsence::NoSocket:
        display = AbsentXDisplay();
        why = "nothing listens on " + display + " (/tmp/.X11-unix/X" + display.substr(1) +
              ": No such file or directory)";
        break;
    case XServerAbsence::ASocketNobodyListensOn:
        // The servers' folder, as an X server makes it.
        if (!fs::exists("/tmp/.X11-unix") && !server.Start(320, 240)) GTEST_SKIP() << "no Xvfb";
        display = SocketNobodyListensOn();
        ASSERT_FALSE(display.empty()) << "no display number free";
        why = "nothing listens on " + display + " (" + socketPath_.string() + ": Connection refused)";
        break;
    case XServerAbsence::ATcpPortNobodyListensOn:
        display = TcpPortNobodyListensOn();
        ASSERT_FALSE(display.empty()) << "no port free";
        why = "nothing listens on " + display + " (127.0.0.1 port " +
              std::to_string(6000 + std::stoi(display.substr(display.find(':') + 1))) +
              ": Connection refused)";
        break;
    case XServerAbsence::NoCookie:
    case XServerAbsence::AWrongCookie: {
        const fs::path authority = program.parent_path() / "server.auth";
        WriteBytes(authority, XAuthorityWithACookie());
        if (!server.Start(320, 240, 20000, {"-auth", authority.string()})) GTEST_SKIP() << "no Xvfb";
        display = server.Name();
        const bool wrong = absence == XServerAbsence::AWrongCookie;
        const fs::path given = program.parent_path() / "cookies";
        if (wrong) WriteBytes(given, XAuthorityWithACookie("fedcba9876543210"));
        environment.push_back("XAUTHORITY=" + given.string());
        why = "the X server on " + display + " refused the connection (" +
              (wrong ? "Invalid MIT-MAGIC-COOKIE-1 key"
                     : "Authorization required, but no authorization protocol");
        break;
    }
    }
    environment.push_back("DISPLAY=" + display);
    const RunResult run = Finish(StartWith(program, {}, environment, "run"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.rfind("vtrrt: no display: no video driver started (x11: " + why, 0), 0u)
        << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoXServer,
    ::testing::Values(NoXServerCase{"NoSocket", XServerAbsence::NoSocket},
                      NoXServerCase{"ASocketNobodyListensOn", XServerAbsence::ASocketNobodyListensOn},
                      NoXServerCase{"ATcpPortNobodyListensOn", XServerAbsence::ATcpPortNobodyListensOn},
                      NoXServerCase{"NoCookie", XServerAbsence::NoCookie},
                      NoXServerCase{"AWrongCookie", XServerAbsence::AWrongCookie}),
    [](const auto& info) { return std::string(info.param.name); });

// An X display whose server takes connections and never answers, as a hung or stalled one does: a socket in
// the abstract namespace, where the X library looks first, under a display number nobody serves.
class SilentXServer {
public:
    SilentXServer() : listener_(ListenOnAFreeXDisplay(4300, display_)) {}
    ~SilentXServer() {
        for (const int client : clients_)
            shutdown(client, SHUT_RDWR);
        if (forwarding_.joinable()) forwarding_.join();
        for (const int client : clients_)
            close(client);
        if (listener_ >= 0) close(listener_);
    }
    SilentXServer(const SilentXServer&) = delete;
    SilentXServer& operator=(const SilentXServer&) = delete;

    const std::string& Name() const { return display_; }
    // Whether a client connected within the time; its connection is kept, unanswered.
    bool AwaitClient(std::chrono::milliseconds within) {
        pollfd ready{listener_, POLLIN, 0};
        if (listener_ < 0 || poll(&ready, 1, static_cast<int>(within.count())) <= 0) return false;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) clients_.push_back(client);
        return client >= 0;
    }
    // The first client is answered after all, by the real server on `display`, its bytes carried both ways;
    // every later one is not: as a server that stops answering after one connection. False when the first
    // client does not come or the real server cannot be reached.
    bool AnswerTheFirstClientBy(const std::string& display, std::chrono::milliseconds within) {
        if (!AwaitClient(within)) return false;
        const int server = ConnectToXServer(display);
        if (server < 0) return false;
        clients_.push_back(server);
        forwarding_ = std::thread([client = clients_.front(), server] {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char block[4096];
            for (;;) {
                if (poll(ends, 2, -1) <= 0) return;
                for (int from = 0; from < 2; ++from) {
                    if (!ends[from].revents) continue;
                    const ssize_t got = read(ends[from].fd, block, sizeof block);
                    if (got <= 0 ||
                        send(ends[1 - from].fd, block, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got)
                        return;
                }
            }
        });
        return true;
    }

private:
    std::string display_;
    int listener_ = -1;
    std::vector<int> clients_;
    std::thread forwarding_;
};

// An X server that takes the connection and never answers holds the run no longer than a few seconds: it
// then ends in one line of its own naming the display, status 1, its stderr its own again.
TEST_F(PackedProgram, AnXServerThatNeverAnswersIsToldInTheRunsOwnLine) {
    SilentXServer server;
    ASSERT_FALSE(server.Name().empty()) << "no display number free";
    const pid_t pid = StartOnDisplay(server.Name());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(server.AwaitClient(30s)) << "the run did not ask the server";
    ExpectAnEndWithoutDisplay(pid, "x11: the X server on " + server.Name() + " did not answer within ");
}

// A server that answers the run's check and then stops answering (SDL's own connection) holds the run no
// longer than it says nothing: it then ends in one line of its own naming the server, status 1, and naming
// no driver SDL did not try.
TEST_F(PackedProgram, AnXServerThatStopsAnsweringAsTheVideoDriverStartsIsToldInTheRunsOwnLine) {
    vtrtest::VirtualDisplay display;
    if (!display.Start(320, 240)) GTEST_SKIP() << "no Xvfb";
    SilentXServer server;
    ASSERT_FALSE(server.Name().empty()) << "no display number free";
    const pid_t pid = StartOnDisplay(server.Name());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(server.AnswerTheFirstClientBy(display.Name(), 30s)) << "the run did not ask the server";
    ExpectAnEndWithoutDisplay(
        pid, "x11: the X server on " + server.Name() +
                 " did not answer within 5 seconds, wayland: WAYLAND_DISPLAY is not set); the run ends\n");
}

// An X display forwarded to a real server over a slow link: every block of bytes, either way, sent for
// `slowFor` from the link's start arrives `delay` after it was sent (and those after it no sooner). Once the
// server has sent `silentAfter` bytes to the clients after the first (the run's check), the link carries
// nothing more on any connection, as a stalled one.
class SlowXLink {
public:
    SlowXLink(std::string server, std::chrono::milliseconds delay, std::chrono::seconds slowFor,
              std::size_t silentAfter = SIZE_MAX)
        : server_(std::move(server)), delay_(delay), slowUntil_(std::chrono::steady_clock::now() + slowFor),
          silentAfter_(silentAfter), listener_(ListenOnAFreeXDisplay(4400, display_)) {
        if (listener_ >= 0) accepting_ = std::thread([this] { Accept(); });
    }
    ~SlowXLink() {
        if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
        if (accepting_.joinable()) accepting_.join();
        {
            std::lock_guard guard(lock_);
            for (const int end : ends_)
                shutdown(end, SHUT_RDWR);
        }
        for (std::thread& carrying : carriers_)
            carrying.join();
        for (const int end : ends_)
            close(end);
        if (listener_ >= 0) close(listener_);
    }
    SlowXLink(const SlowXLink&) = delete;
    SlowXLink& operator=(const SlowXLink&) = delete;

    const std::string& Name() const { return display_; }
    // How many bytes the server has sent the clients that came after the first.
    std::size_t AnsweredLater() const { return answeredLater_; }

private:
    void Accept() {
        for (bool first = true;; first = false) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            const int server = ConnectToXServer(server_);
            std::lock_guard guard(lock_);
            ends_.push_back(client);
            if (server < 0) return;
            ends_.push_back(server);
            carriers_.emplace_back([this, client, server] { Carry(client, server, nullptr); });
            carriers_.emplace_back(
                [this, client, server, first] { Carry(server, client, first ? nullptr : &answeredLater_); });
        }
    }
    // The bytes from `from` to `to`, each block sent once its delay is over; `counted` adds up what is sent.
    void Carry(int from, int to, std::atomic<std::size_t>* counted) {
        std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> late;
        for (bool open = true; open || !late.empty();) {
            const auto now = std::chrono::steady_clock::now();
            while (!late.empty() && late.front().first <= now && !silent_) {
                const std::string& block = late.front().second;
                if (send(to, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size()))
                    return;
                if (counted && (*counted += block.size()) >= silentAfter_) silent_ = true;
                late.pop_front();
            }
            int wait = 50;
            if (!late.empty() && !silent_)
                wait = static_cast<int>(std::clamp<long>(
                    std::chrono::ceil<std::chrono::milliseconds>(late.front().first - now).count(), 0, 50));
            pollfd ready{from, static_cast<short>(open ? POLLIN : 0), 0};
            if (poll(&ready, 1, wait) > 0 && open) {
                char block[16384];
                const ssize_t got = read(from, block, sizeof block);
                if (got <= 0)
                    open = false;
                else
                    late.emplace_back(std::chrono::steady_clock::now() + (now < slowUntil_ ? delay_ : 0ms),
                                      std::string(block, static_cast<std::size_t>(got)));
            }
            if (!open && silent_) return;
        }
        shutdown(to, SHUT_WR);
    }

    const std::string server_;
    const std::chrono::milliseconds delay_;
    const std::chrono::steady_clock::time_point slowUntil_;
    const std::size_t silentAfter_;
    std::string display_;
    const int listener_;
    std::atomic<bool> silent_ = false;
    std::atomic<std::size_t> answeredLater_ = 0;
    std::mutex lock_;
    std::vector<int> ends_;
    std::vector<std::thread> carriers_;
    std::thread accepting_;
};

// One frame in a small window, which ends the application as it starts.
appwriter::ApplicationDescription ApplicationThatEndsByItself() {
    appwriter::ApplicationDescription d;
    d.header->windowWidth = 160;
    d.header->windowHeight = 120;
    appwriter::EventProgramBuilder events;
    events.conditionCounts[vtrformat::TypeStoryboard + 7] = 10;
    appwriter::EventGroupDesc end;
    end.conditions = {vtrtest::Record(vtrformat::TypeStoryboard, vtrformat::ConditionStartOfFrame)};
    end.actions = {vtrtest::Record(vtrformat::TypeStoryboard, 4 /* end the application */)};
    events.AddGroup(end);
    appwriter::FrameContents contents;
    contents.events = events.ChunkPayload();
    d.frames.push_back(appwriter::DescribeFrame(160, 120, 0x203040, contents));
    return d;
}

class SlowXDisplay : public PackedProgram {
protected:
    pid_t StartEndingByItself(const std::string& display) {
        const fs::path program =
            WriteProgram(LibraryPack(appwriter::WriteApplication(ApplicationThatEndsByItself())));
        std::vector<std::string> environment = WithoutDisplay;
        environment.push_back("DISPLAY=" + display);
        environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE));
        return StartWith(program, {}, environment, "run");
    }
    // The run's end, waited for as long as a start over a slow link may take.
    RunResult FinishSlowly(pid_t pid) {
        RunResult result;
        std::optional<int> code = vtrtest::WaitFor(pid, 180s);
        if (!code) {
            kill(pid, SIGKILL);
            vtrtest::WaitFor(pid, 10s);
        }
        result.exitCode = code.value_or(-1);
        result.errors = vtrtest::ReadFile(ErrPath("run"));
        return result;
    }
};

// A display forwarded over a slow link (a 400 ms round trip, as across an ocean) that goes on answering is
// waited for, however long SDL's start takes over it: the window shows, the application runs and ends by
// itself, status 0. SDL's start takes over 30 seconds at that pace; the link is slow for the first 20, longer
// than any bound on the start's length would allow, and then quick, so that the rest of the run (its windows,
// its frame, its end) does not take as long again.
TEST_F(SlowXDisplay, ADisplayThatAnswersSlowlyServesTheRun) {
    vtrtest::VirtualDisplay display;
    if (!display.Start(320, 240)) GTEST_SKIP() << "no Xvfb";
    SlowXLink link(display.Name(), 200ms, 20s);
    ASSERT_FALSE(link.Name().empty()) << "no display number free";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = StartEndingByItself(link.Name());
    ASSERT_GT(pid, 0);
    const RunResult run = FinishSlowly(pid);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    RecordProperty("run_ms", static_cast<int>(took.count()));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("no display"), std::string::npos) << run.errors;
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// A display that answers the run's first requests and then carries nothing more, on any connection, is given
// up after a few seconds of its silence, in one line of its own naming it, status 1.
TEST_F(SlowXDisplay, ADisplayThatFallsSilentAsTheVideoDriverStartsIsGivenUp) {
    vtrtest::VirtualDisplay display;
    if (!display.Start(320, 240)) GTEST_SKIP() << "no Xvfb";
    // Past the check's connection, the first answer to the next is the last.
    SlowXLink link(display.Name(), 0ms, 0s, 1);
    ASSERT_FALSE(link.Name().empty()) << "no display number free";
    const pid_t pid = StartEndingByItself(link.Name());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(vtrtest::WaitUntil([&] { return link.AnsweredLater() > 0; }, 60s))
        << "the run did not ask the server";
    const auto silent = std::chrono::steady_clock::now();
    ExpectAnEndWithoutDisplay(
        pid, "x11: the X server on " + link.Name() +
                 " did not answer within 5 seconds, wayland: WAYLAND_DISPLAY is not set); the run ends\n");
    RecordProperty("given_up_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - silent)
                                                       .count()));
}

// One interrupt, termination or hang-up signal ends a run that waits for its X server, as the signal would,
// within the bound of its end: the run cannot take it up where it waits. The wait for the server may give up
// first, and say so in its line.
TEST_F(PackedProgram, OneSignalEndsARunThatWaitsForItsXServer) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        SilentXServer server;
        ASSERT_FALSE(server.Name().empty()) << "no display number free";
        const pid_t pid = StartOnDisplay(server.Name());
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(server.AwaitClient(30s)) << "the run did not ask the server";
        kill(pid, number);
        int status = 0;
        bool ended = false;
        const auto sent = std::chrono::steady_clock::now();
        while (!(ended = waitpid(pid, &status, WNOHANG) == pid) &&
               std::chrono::steady_clock::now() - sent < 60s)
            std::this_thread::sleep_for(20ms);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == number)
            << (ended ? "it ended otherwise: status " + std::to_string(status) : "it did not end");
        const std::string errors = vtrtest::ReadFile(ErrPath("run"));
        EXPECT_TRUE(errors.empty() ||
                    (errors.rfind("vtrrt: no display: ", 0) == 0 && errors.find('\n') == errors.size() - 1))
            << errors;
        fs::remove(OutPath("run"));
        fs::remove(ErrPath("run"));
        EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
    }
}

// A driver named that shows nothing needs no display: the run goes on, unseen, until it is ended.
TEST_F(PackedProgram, ARunOffTheScreenNeedsNoDisplay) {
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    const fs::path program = WriteProgram(LibraryPack(appwriter::WriteApplication(app)));
    std::vector<std::string> environment = WithoutDisplay;
    environment.push_back("SDL_VIDEODRIVER=offscreen");
    const pid_t pid = StartWith(program, {}, environment, "run");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(AwaitRunning(pid).empty());
    kill(pid, SIGTERM);
    const RunResult run = Finish(pid);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// Nobody could press the button of an error's box drawn off the screen: the box is not waited on, as
// without a display.
TEST_F(PackedProgram, AnErrorOffTheScreenIsNotWaitedOn) {
    const fs::path program = WriteProgram(LibraryPack());
    const RunResult run =
        Finish(StartWith(program, {"/home/nobody/missing.vtg"},
                         {"SDL_VIDEODRIVER=offscreen", "WAYLAND_DISPLAY=wayland-0"}, "run"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors,
              "vtrrt: /home/nobody/missing.vtg: Error while opening file (No such file or directory)\n");
}

// The usage needs no display: without one it is all the program says.
TEST_F(PackedProgram, TheUsageNeedsNoDisplay) {
    const RunResult run = Finish(StartWith(BinDir / "vtrrt", {"--help"}, WithoutDisplay, "run"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Usage: vtrrt [switches] [file]\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("--help"), std::string::npos) << run.output;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(TempContents().empty()) << ::testing::PrintToString(TempContents());
}

// The usage begins with the name the program was started by, as every line of it does.
TEST_F(PackedProgram, TheUsageNamesTheProgramAsItWasStarted) {
    const fs::path program = WriteProgram(LibraryPack());
    const fs::path renamed = program.parent_path() / "mygame";
    fs::rename(program, renamed);
    const RunResult run = Finish(StartWith(renamed, {"--help"}, WithoutDisplay, "run"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Usage: mygame [switches] [file]\n", 0), 0u) << run.output;
}

// A driver module packed under one of the names the library tries, damaged.
struct DriverCase {
    const char* name;
    const char16_t* packedAs; // null: no driver packed
    const char* named;        // the file the line names
    const char* reason;
};

const DriverCase driverCases[] = {
    {"NoneIsPacked", nullptr, "vtr2d3d8.dll", "No such file or directory"},
    {"DamagedUnderItsBuildName", u"vtr2d3d8.so", "vtr2d3d8.so", "Exec format error"},
    {"DamagedUnderItsLibraryName", u"libvtr2d3d8.so", "libvtr2d3d8.so", "Exec format error"},
};

class UnloadableDriver : public PackedProgram, public ::testing::WithParamInterface<DriverCase> {};

// A program asked to draw through a display driver that cannot be loaded draws with the library's own
// surfaces and says in one line which file it could not load, and why.
TEST_P(UnloadableDriver, IsToldByTheFileThatFailedAndTheLibraryDraws) {
    const DriverCase& c = GetParam();
    auto app = appwriter::FullApplication(appwriter::StringForm::Wide);
    appwriter::FilePackWriter writer;
    writer.AddLibrary(ReadBytes(BinDir / "libvtrs2.so"));
    if (c.packedAs) writer.AddFile(c.packedAs, Text("not a shared object"));
    writer.SetApplicationData(appwriter::WriteApplication(app));
    const fs::path program = WriteProgram(writer.Write());
    const pid_t pid = Start(program, {"-D3D8"});
    ASSERT_GT(pid, 0);
    const fs::path temp = AwaitRunning(pid);
    ASSERT_FALSE(temp.empty());
    kill(pid, SIGTERM);
    const RunResult run = Finish(pid);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string line = "vtrrt: " + (temp / c.named).string() +
                             ": the display driver cannot be loaded (" + c.reason +
                             "), the library's own surfaces draw the game\n";
    EXPECT_EQ(run.errors, line);
}

INSTANTIATE_TEST_SUITE_P(Packed, UnloadableDriver, ::testing::ValuesIn(driverCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
