// The program, headless, playing a sample as its frame starts on a machine where PulseAudio's client library
// finds no server that answers at once, for a user without XDG_RUNTIME_DIR: behind PulseAudio's plug-in for
// ALSA (with TMPDIR naming a folder and naming none), with a server that takes the connection and says
// nothing, with one that answers a few seconds later (one starting, on a busy machine), with one that answers
// the first requests and then says nothing (one stopped mid-run, also behind the plug-in), and with one that
// keeps the run's own device waiting long. In each its frames run on while the server has not answered, or
// keeps the device waiting, a termination signal ends it at once, in order, and it leaves nothing in TMPDIR
// or HOME and says nothing but that its sound device did not open (and why its files go to /tmp/); the late
// server gets the run's sound once it answers, and the device kept waiting gets the game's mix once it opens.
#include "platform/no_sound_device/alsa_pulse_plug_in.h"
#include "platform/no_sound_device/pulse_first_requests.h"
#include "support/event_record.h"

#include "appwriter/application_writer.h"
#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"
#include "appwriter/object_writer.h"
#include "appwriter/sound_writer.h"
#include "support/child_process.h"

#include "vtrformat/codes.h"
#include "vtrformat/event_records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vtrformat;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vtrtest::Record;

const fs::path BinDir = VTR_BIN_DIR;

// Frames have run past the sound's start once the frame has saved its position, a moment after it began.
constexpr std::int32_t SaveAfterMs = 300;
// Frames run well after the start once the frame has saved its position again, to a second file.
constexpr std::int32_t SaveAgainAfterMs = 2500;
// Generous for a sanitized program's start on a loaded machine; far below the half minute and more that a
// client library waits for a server that says nothing.
constexpr auto FramesRunWithin = 20s;
constexpr auto EndsWithin = 10s;
// Where the server keeps the run's own device waiting, the end waits for nothing of it.
constexpr auto EndsPromptlyWithin = 5s;

appwriter::EventGroupDesc SavePositionAfter(std::int32_t ms, const fs::path& position) {
    appwriter::EventGroupDesc save;
    save.conditions = {Record(TypeTimer, ConditionTimerReached, {appwriter::IntParameter(ParamTime, ms)})};
    const std::string name = position.string();
    save.actions = {
        Record(TypeStoryboard, ActionSavePosition,
               {appwriter::FileParameter(ParamFile, std::u16string(name.begin(), name.end())),
                appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(0))})};
    return save;
}

// One frame that plays a sample as it starts, saves its position to `position` a moment later and to `later`
// well after.
appwriter::ApplicationDescription PlayingApplication(const fs::path& position, const fs::path& later) {
    appwriter::ApplicationDescription d;
    d.header->windowWidth = 160;
    d.header->windowHeight = 120;
    appwriter::WavDesc tone;
    tone.samples = appwriter::ToneSamples(tone.rate, 1, 440.0, 8000, tone.rate / 5);
    const appwriter::BankPayload sounds =
        appwriter::WriteSoundBank({{0, u"tone", appwriter::WriteWav(tone)}}, appwriter::StringForm::Wide);
    d.extra.push_back({ChunkSoundBank, 0, sounds.items});
    d.extra.push_back({ChunkSoundOffsets, 0, appwriter::WriteBankOffsets(sounds.offsets)});
    appwriter::EventProgramBuilder events;
    events.conditionCounts[TypeStoryboard + 7] = 10;
    events.conditionCounts[TypeTimer + 7] = 8;
    appwriter::EventGroupDesc start;
    start.conditions = {Record(TypeStoryboard, ConditionStartOfFrame)};
    start.actions = {
        Record(TypeSpeaker, ActionPlaySample, {appwriter::SampleParameter(ParamSample, 0, 0, u"tone")})};
    events.AddGroup(start);
    events.AddGroup(SavePositionAfter(SaveAfterMs, position));
    events.AddGroup(SavePositionAfter(SaveAgainAfterMs, later));
    appwriter::FrameContents contents;
    contents.events = events.ChunkPayload();
    d.frames.push_back(appwriter::DescribeFrame(160, 120, 0x203040, contents));
    return d;
}

// What PULSE_SERVER names.
enum class Server {
    None,
    Silent, // takes connections and never answers, as a stopped or hung server
    Late,   // answers a few seconds after each connection
    // Answers every client's first requests and then says nothing, as a server stopped mid-run: the run's
    // question is answered, and its own device waits for good.
    StopsAfterAnswering,
    // Answers the run's question at once but keeps the run's own connections waiting until the test lets
    // them go, then ends them, as a server whose every answer comes seconds late; the run then takes the
    // next driver SDL_AUDIODRIVER names.
    KeepsTheRunWaiting,
};

struct SoundSetUp {
    const char* name;
    bool behindAlsasPlugIn;
    Server server;
    bool tmpdirNamesNoFolder;
    const char* audioDriver = nullptr; // SDL_AUDIODRIVER; null: unset
    // AUDIODEV; null: a device no machine has, so that nothing is heard.
    const char* audioDevice = nullptr;
    // ALSA's device StalledDevice, which takes sound until its pipe is full and then never again, as a sound
    // server stopped mid-run: closing it waits for good.
    bool deviceStopsTakingSound = false;
};

constexpr const char* StalledDevice = "vtr_stalled";

// The servers that answer the run's question and then keep its own device waiting.
bool KeepsTheDeviceWaiting(Server server) {
    return server == Server::StopsAfterAnswering || server == Server::KeepsTheRunWaiting;
}

// Where the sound keeps the run's device waiting, the end waits for nothing of it.
bool EndsPromptly(const SoundSetUp& s) {
    return KeepsTheDeviceWaiting(s.server) || s.deviceStopsTakingSound;
}

// ALSA's own configuration and StalledDevice: a file device writing into `pipe`, its timing ALSA's null
// device's.
std::string WriteStalledDeviceConf(const fs::path& conf, const fs::path& pipe) {
    std::ofstream(conf) << "pcm." << StalledDevice << " {\n"
                        << "  type file\n"
                        << "  slave.pcm \"null\"\n"
                        << "  file \"" << pipe.string() << "\"\n"
                        << "  format \"raw\"\n"
                        << "}\n";
    return std::string(no_sound_device::AlsasOwnConf) + ":" + conf.string();
}

// Whether the pipe holds all it can: its writer waits.
bool IsFull(int pipe) {
    int held = 0;
    const int size = fcntl(pipe, F_GETPIPE_SZ);
    return size > 0 && ioctl(pipe, FIONREAD, &held) == 0 && held >= size;
}

void PrintTo(const SoundSetUp& s, std::ostream* out) {
    *out << s.name;
}

const SoundSetUp setUps[] = {
    {"NoServerBehindAlsasPlugIn", true, Server::None, false},
    {"NoServerBehindAlsasPlugInWithTmpdirNamingNoFolder", true, Server::None, true},
    {"SilentServer", false, Server::Silent, false},
    {"SilentServerBehindAlsasPlugIn", true, Server::Silent, false},
    {"LateServer", false, Server::Late, false},
    {"LateServerBehindAlsasPlugIn", true, Server::Late, false},
    {"ServerStoppedAfterAnswering", false, Server::StopsAfterAnswering, false},
    // ALSA's default device, which the plug-in makes PulseAudio's.
    {"ServerStoppedAfterAnsweringBehindAlsasPlugIn", true, Server::StopsAfterAnswering, false, "alsa",
     "default"},
    // SDL's disk driver after PulseAudio's: a device that opens once the server has let go, whose file shows
    // the mix feeding it.
    {"ServerKeepingTheDeviceWaiting", false, Server::KeepsTheRunWaiting, false, "pulseaudio,disk"},
    {"DeviceThatStopsTakingSound", false, Server::None, false, "alsa", StalledDevice, true},
};

// Past the moment a run's frames run, within the time a server has to answer.
constexpr auto LateServerAnswersAfter = 4s;

// Stands in for the server at a socket of the test's. The run's own connections (SDL's, or the plug-in's in
// ALSA) are counted and closed at once, unless the server keeps the run's device waiting: its answers go no
// further than a client library's first requests. Every other connection (the run's question, asked in a
// child process) is answered as the server is set up: a silent one never, a late one some seconds after it
// came, the others at once.
class StandInServer {
public:
    StandInServer(const fs::path& path, Server kind) : kind_(kind) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(listener_, 64), 0);
        accepting_ = std::thread([this] { Accept(); });
    }
    ~StandInServer() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
            for (const int connection : connections_)
                shutdown(connection, SHUT_RDWR);
        }
        shutdown(listener_, SHUT_RDWR);
        accepting_.join();
        for (std::thread& serving : serving_)
            serving.join();
        for (const int connection : connections_)
            close(connection);
        close(listener_);
    }
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    void SetRun(pid_t run) { run_ = run; }
    // Questions asked and not answered yet, their connections still open.
    int Waiting() {
        std::lock_guard guard(lock_);
        return waiting_;
    }
    int RunsConnections() {
        std::lock_guard guard(lock_);
        return runsConnections_;
    }
    // The run's own connections the server keeps waiting.
    int RunsWaiting() {
        std::lock_guard guard(lock_);
        return runsWaiting_;
    }
    // The run's connections kept waiting, and those to come, are let go.
    void LetTheRunGo() { runLetGo_ = true; }

private:
    void Accept() {
        for (;;) {
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            ucred peer{};
            socklen_t size = sizeof(peer);
            getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size);
            std::lock_guard guard(lock_);
            if (stopping_) {
                close(connection);
                return;
            }
            if (peer.pid == run_) {
                ++runsConnections_;
                if (!KeepsTheDeviceWaiting(kind_)) {
                    close(connection);
                    continue;
                }
                ++runsWaiting_;
                connections_.push_back(connection);
                serving_.emplace_back([this, connection] { KeepWaiting(connection); });
                continue;
            }
            ++waiting_;
            connections_.push_back(connection);
            serving_.emplace_back([this, connection] { Serve(connection); });
        }
    }
    // The question waits, its connection open, until it is answered or the client lets go.
    void Serve(int connection) {
        const auto answerAt = std::chrono::steady_clock::now() + LateServerAnswersAfter;
        bool open = true;
        while (open && (kind_ == Server::Silent ||
                        (kind_ == Server::Late && std::chrono::steady_clock::now() < answerAt))) {
            pollfd gone{connection, POLLRDHUP, 0};
            open = poll(&gone, 1, 20) == 0 || !(gone.revents & (POLLRDHUP | POLLHUP | POLLERR));
        }
        {
            std::lock_guard guard(lock_);
            --waiting_;
        }
        if (open) no_sound_device::AnswerFirstRequests(connection);
    }
    // A connection of the run's own: answered and then kept waiting until the client lets go, or kept
    // waiting for its first answer until the test lets it go, and then ended.
    void KeepWaiting(int connection) {
        if (kind_ == Server::StopsAfterAnswering) {
            no_sound_device::AnswerFirstRequests(connection);
        } else {
            bool open = true;
            while (open && !runLetGo_) {
                pollfd gone{connection, POLLRDHUP, 0};
                open = poll(&gone, 1, 20) == 0 || !(gone.revents & (POLLRDHUP | POLLHUP | POLLERR));
            }
            shutdown(connection, SHUT_RDWR);
        }
        std::lock_guard guard(lock_);
        --runsWaiting_;
    }

    const Server kind_;
    int listener_ = -1;
    std::atomic<pid_t> run_{0};
    std::mutex lock_;
    bool stopping_ = false;
    int waiting_ = 0;
    int runsConnections_ = 0;
    int runsWaiting_ = 0;
    std::atomic<bool> runLetGo_{false};
    std::vector<int> connections_;
    std::vector<std::thread> serving_;
    std::thread accepting_;
};

// Everything under a folder, as names relative to it.
std::set<std::string> Contents(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// A file's size; 0 where there is none.
std::uintmax_t SizeOf(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

// stderr less the one line that says the sound device did not open, which a machine with a sound card
// that opens does not have, and what SDL's disk driver says of itself.
std::string WithoutNoSoundLine(const std::string& errors) {
    std::istringstream lines(errors);
    std::string rest;
    bool seen = false;
    for (std::string line; std::getline(lines, line);) {
        if (!seen && line.rfind("vtrrt: no sound: ", 0) == 0) {
            seen = true;
            continue;
        }
        if (line.rfind("CRITICAL: ", 0) == 0 && (line.find("disk i/o audio driver") != std::string::npos ||
                                                 line.find("Writing to file") != std::string::npos))
            continue;
        rest += line + "\n";
    }
    return rest;
}

class SoundServerRun : public ::testing::TestWithParam<SoundSetUp> {
protected:
    void SetUp() override {
        if (GetParam().behindAlsasPlugIn && !no_sound_device::PulsePlugInCanBeSetUp())
            GTEST_SKIP() << "no PulseAudio plug-in for ALSA (libasound2-plugins) to set up";
        std::string pattern = (fs::temp_directory_path() / "sound-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "tmp");
        // HOME as a user who had used a server would have it: the cookie a library that connects reads.
        fs::create_directories(root_ / "home" / ".config" / "pulse");
        std::ofstream(root_ / "home" / ".config" / "pulse" / "cookie") << std::string(256, 'c');
        ASSERT_TRUE(appwriter::ApplicationWriter(PlayingApplication(Position(), LaterPosition()))
                        .WriteFile((root_ / "app.vtg").string()));
    }
    void TearDown() override {
        server_.reset();
        if (pipe_ >= 0) close(pipe_);
        if (!root_.empty()) fs::remove_all(root_);
    }

    fs::path Position() const { return root_ / "frames.vpp"; }
    fs::path LaterPosition() const { return root_ / "later.vpp"; }
    // Where SDL's disk driver writes what the device is fed.
    fs::path DiskDevice() const { return root_ / "device.raw"; }

    std::vector<std::string> Environment() {
        const SoundSetUp& s = GetParam();
        std::vector<std::string> env{"SDL_VIDEODRIVER=dummy",
                                     "HOME=" + (root_ / "home").string(),
                                     "TMPDIR=" + (root_ / (s.tmpdirNamesNoFolder ? "gone" : "tmp")).string(),
                                     "AUDIODEV=" +
                                         std::string(s.audioDevice ? s.audioDevice : "vtr-no-such-device"),
                                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root_ / "no-bus").string(),
                                     "LSAN_OPTIONS=suppressions=" + std::string(VTR_LSAN_SUPPRESSIONS_FILE),
                                     "SDL_AUDIODRIVER",
                                     "XDG_RUNTIME_DIR",
                                     "XDG_CONFIG_HOME",
                                     "PULSE_SERVER",
                                     "PULSE_RUNTIME_PATH",
                                     "PULSE_CONFIG_PATH",
                                     "PULSE_CLIENTCONFIG",
                                     "WAYLAND_DISPLAY",
                                     "SSH_CONNECTION",
                                     "ALSA_CONFIG_PATH"};
        if (s.audioDriver) env.push_back("SDL_AUDIODRIVER=" + std::string(s.audioDriver));
        env.push_back("SDL_DISKAUDIOFILE=" + DiskDevice().string());
        if (s.behindAlsasPlugIn)
            env.push_back("ALSA_CONFIG_PATH=" + no_sound_device::WritePulsePlugInConf(root_ / "alsa"));
        if (s.deviceStopsTakingSound) {
            // Held open for reading and never read: the device opens at once and its writes fill the pipe.
            const fs::path pipe = root_ / "device.pipe";
            EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
            pipe_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_GE(pipe_, 0);
            env.push_back("ALSA_CONFIG_PATH=" + WriteStalledDeviceConf(root_ / "stalled.conf", pipe));
        }
        if (s.server != Server::None) {
            server_ = std::make_unique<StandInServer>(root_ / "server", s.server);
            env.push_back("PULSE_SERVER=unix:" + (root_ / "server").string());
        }
        return env;
    }

    fs::path root_;
    std::unique_ptr<StandInServer> server_;
    int pipe_ = -1; // the stalled device's pipe, read end
};

TEST_P(SoundServerRun, FramesRunASignalEndsTheRunAtOnceAndNothingIsLeft) {
    const std::set<std::string> homeBefore = Contents(root_ / "home");
    const fs::path err = root_ / "run.err";
    const pid_t pid = vtrtest::Spawn({(BinDir / "vtrrt").string(), "-F", (root_ / "app.vtg").string(), "/R0"},
                                     vtrtest::ChildEnvironment(Environment()), "/dev/null", err.c_str());
    ASSERT_GT(pid, 0);
    if (server_) server_->SetRun(pid);
    const auto start = std::chrono::steady_clock::now();
    bool ran = false, ended = false;
    while (!(ran = fs::exists(Position())) && !(ended = vtrtest::WaitFor(pid, 0ms).has_value()) &&
           std::chrono::steady_clock::now() - start < FramesRunWithin)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ran) << (ended ? "the run ended first: " : "no frame ran: ") << vtrtest::ReadFile(err);
    const Server kind = GetParam().server;
    if (server_ && !KeepsTheDeviceWaiting(kind)) {
        EXPECT_GT(server_->Waiting(), 0) << "the frames waited for the server's answer";
    }
    if (KeepsTheDeviceWaiting(kind)) {
        while (!ended && server_->RunsWaiting() == 0 &&
               std::chrono::steady_clock::now() - start < FramesRunWithin)
            ended = vtrtest::WaitFor(pid, 20ms).has_value();
        EXPECT_GT(server_->RunsWaiting(), 0) << "the run never asked the server for its device";
        // Well after the start, while the server still keeps the run's device waiting, the frames go on.
        while (!ended && !fs::exists(LaterPosition()) &&
               std::chrono::steady_clock::now() - start < FramesRunWithin)
            ended = vtrtest::WaitFor(pid, 20ms).has_value();
        EXPECT_TRUE(fs::exists(LaterPosition()))
            << "the frames stood still while the server kept the device waiting";
        EXPECT_GT(server_->RunsWaiting(), 0) << "the server let the run's device go";
    }
    if (kind == Server::KeepsTheRunWaiting) {
        // Let go, the server ends the run's connections; SDL opens its next driver's device, which the game's
        // mix then feeds.
        server_->LetTheRunGo();
        while (!ended && SizeOf(DiskDevice()) == 0 && std::chrono::steady_clock::now() - start < 30s)
            ended = vtrtest::WaitFor(pid, 20ms).has_value();
        EXPECT_GT(SizeOf(DiskDevice()), 0u) << "the device that opened late never got the game's mix";
    }
    if (GetParam().deviceStopsTakingSound) {
        // The device opened, took sound, and takes no more.
        while (!ended && !IsFull(pipe_) && std::chrono::steady_clock::now() - start < FramesRunWithin)
            ended = vtrtest::WaitFor(pid, 20ms).has_value();
        EXPECT_TRUE(IsFull(pipe_)) << "the device never opened, or never took the sound";
    }
    if (GetParam().server == Server::Late) {
        // The server's answer gives the run its sound: the run connects to it itself.
        while (!ended && server_->RunsConnections() == 0 && std::chrono::steady_clock::now() - start < 30s)
            ended = vtrtest::WaitFor(pid, 20ms).has_value();
        EXPECT_GT(server_->RunsConnections(), 0) << "the run never used the server that answered";
    }
    if (!ended) {
        kill(pid, SIGTERM);
        const std::optional<int> code =
            vtrtest::WaitFor(pid, EndsPromptly(GetParam()) ? EndsPromptlyWithin : EndsWithin);
        EXPECT_EQ(code, 0) << "a termination signal did not end the run in order at once";
        if (!code) {
            kill(pid, SIGKILL);
            vtrtest::WaitFor(pid, 10s);
        }
    }
    const std::string expected = GetParam().tmpdirNamesNoFolder
                                     ? "vtrrt: " + (root_ / "gone").string() +
                                           ": TMPDIR names no folder (No such file or directory); the run's "
                                           "files go to /tmp/ instead\n"
                                     : "";
    EXPECT_EQ(WithoutNoSoundLine(vtrtest::ReadFile(err)), expected);
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << ::testing::PrintToString(Contents(root_ / "tmp"));
    std::set<std::string> homeLeft;
    for (const std::string& name : Contents(root_ / "home"))
        if (!homeBefore.count(name)) homeLeft.insert(name);
    EXPECT_TRUE(homeLeft.empty()) << ::testing::PrintToString(homeLeft);
}

INSTANTIATE_TEST_SUITE_P(SetUps, SoundServerRun, ::testing::ValuesIn(setUps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
