// Where a PulseAudio server is set up for a user without XDG_RUNTIME_DIR (su, sudo, ssh, cron, containers),
// with and without PulseAudio's plug-in behind ALSA's default device: SDL is asked for PulseAudio's driver
// wherever a server answers its client library, nothing in the process waits for a server that takes the
// connection and says nothing, and nothing of that library is left in TMPDIR or HOME. Each set-up plays a
// sound in a process of its own (the mix is one per process), with HOME and TMPDIR in a folder of the test
// and a sound device that does not open.
#include "alsa_pulse_plug_in.h"
#include "pulse_first_requests.h"
#include "root_window_property.h"

#include "support/x_display.h"
#include "win32/dsound.h"
#include "win32/kernel.h"
#include "win32/shell.h"
#include "win32/sound_testing.h"
#include "win32/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace win32;
using namespace std::chrono_literals;

// Where the set-up names the server (or where it is found without a name).
enum class Named {
    Nowhere,
    PulseServerVariable,
    UsersClientConf,
    ClientConfigVariable,     // the file PULSE_CLIENTCONFIG names
    SystemsClientConf,        // /etc/pulse, in a mount namespace of the test's
    RootWindowProperty,       // PULSE_SERVER on the root window of an X server of the test's, over ssh
    RootWindowPropertyOffSsh, // the same where the library does not read it: not over ssh
    UsersRuntimeLink,         // a per-user server's link in ~/.config/pulse
    UsersClientConfButNoServerThere,
};

// What listens where the set-up names the server.
enum class Server {
    Answering, // answers a client library's first requests, as a running server does
    Silent,    // takes the connection and says nothing, as a stopped or hung one
};

struct ServerSetUp {
    const char* name;
    Named named;
    bool pulseAsked;
    Server server = Server::Answering;
    const char* audioDriver = nullptr; // SDL_AUDIODRIVER; null: unset
    // ALSA's configuration with PulseAudio's plug-in, as its package installs it: the default device is
    // PulseAudio's where the plug-in's hook finds a server.
    bool behindAlsasPlugIn = false;
    // How often the sound device opens: after the first, a second once the device is tried again.
    int opens = 1;
};

// Shown by its name.
void PrintTo(const ServerSetUp& c, std::ostream* out) {
    *out << c.name;
}

const ServerSetUp setUps[] = {
    {"NoServer", Named::Nowhere, false},
    {"NoServerAndAnEmptyDriverVariable", Named::Nowhere, false, Server::Answering, ""},
    {"NamedByPulseServer", Named::PulseServerVariable, true},
    {"NamedInTheUsersClientConf", Named::UsersClientConf, true},
    {"NamedInTheUsersClientConfAndAnEmptyDriverVariable", Named::UsersClientConf, true, Server::Answering,
     ""},
    {"NamedInTheClientConfOfPulseClientConfig", Named::ClientConfigVariable, true},
    {"NamedInTheSystemsClientConf", Named::SystemsClientConf, true},
    {"NamedOnTheRootWindowOverSsh", Named::RootWindowProperty, true},
    {"NamedOnTheRootWindowOffSsh", Named::RootWindowPropertyOffSsh, false},
    {"TheUsersOwnThroughItsRuntimeLink", Named::UsersRuntimeLink, true},
    {"NamedInTheUsersClientConfButNotThere", Named::UsersClientConfButNoServerThere, false},
    // A server that does not answer is none.
    {"SilentNamedByPulseServer", Named::PulseServerVariable, false, Server::Silent},
    {"SilentNamedOnTheRootWindowOverSsh", Named::RootWindowProperty, false, Server::Silent},
    {"TheUsersOwnStoppedThroughItsRuntimeLink", Named::UsersRuntimeLink, false, Server::Silent},
    // The library asked again once the process has used it: it answers as it did.
    {"NamedByPulseServerAskedAgainOnARetry", Named::PulseServerVariable, true, Server::Answering, nullptr,
     false, 2},
    // The plug-in asks the library for a server whatever driver SDL takes.
    {"NoServerBehindAlsasPlugIn", Named::Nowhere, false, Server::Answering, nullptr, true},
    {"NoServerBehindAlsasPlugInWithAlsaNamed", Named::Nowhere, false, Server::Answering, "alsa", true},
    {"NamedInTheUsersClientConfBehindAlsasPlugIn", Named::UsersClientConf, true, Server::Answering, nullptr,
     true},
    {"SilentNamedByPulseServerBehindAlsasPlugIn", Named::PulseServerVariable, false, Server::Silent, nullptr,
     true},
    {"SilentNamedByPulseServerBehindAlsasPlugInWithAlsaNamed", Named::PulseServerVariable, false,
     Server::Silent, "alsa", true},
};

// The parent's folder and X display travel to the death test's child, which runs the test again from its
// start, in the environment.
constexpr const char* SharedFolder = "VTR_TEST_PARENT_FOLDER";
constexpr const char* SharedDisplay = "VTR_TEST_PARENT_DISPLAY";
// Exit statuses of a child whose set-up failed, above any count of opens.
constexpr int SetUpFailed = 100;
constexpr int ServerDoesNotListen = SetUpFailed + 1;
constexpr int SoundFailed = SetUpFailed + 2;
// The sound held up the thread that started it, as a server that does not answer would.
constexpr int HeldUp = SetUpFailed + 3;
// A program the process started saw another sound server than the user named.
constexpr int ServerNotHandedOn = SetUpFailed + 4;
// Far above the time a probe may take, far below the time a client library waits for a silent server.
constexpr auto HeldUpAfter = 10s;
// The layer tries a sound device that did not open again after this long.
constexpr auto DeviceRetriedAfter = 5s + 200ms;

fs::path ServerSocket(const fs::path& folder) {
    return folder / "server" / "native";
}

std::string ServerName(const fs::path& folder) {
    return "unix:" + ServerSocket(folder).string();
}

fs::path UsersPulseFolder(const fs::path& folder) {
    return folder / "home" / ".config" / "pulse";
}

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A client.conf naming the server; autospawn off, so that a library that found no server does not start
// one (and make its runtime folder for it) where the test runs as a user other than root.
std::string ClientConf(const std::string& server) {
    std::string text = "autospawn = no\n";
    if (!server.empty()) text += "default-server = " + server + "\n";
    return text;
}

std::string MachineId() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    std::getline(in, id);
    return id;
}

// HOME as a user who had used a server would have it: the cookie made, so that a library that connects
// reads it rather than making one.
void Prepare(const ServerSetUp& c, const fs::path& folder) {
    fs::create_directories(folder / "tmp");
    fs::create_directories(folder / "server");
    fs::permissions(folder / "server", fs::perms::owner_all);
    const fs::path pulse = UsersPulseFolder(folder);
    Write(pulse / "cookie", std::string(256, 'c'));
    switch (c.named) {
    case Named::UsersClientConf:
        Write(pulse / "client.conf", ClientConf(ServerName(folder)));
        break;
    case Named::UsersClientConfButNoServerThere:
        Write(pulse / "client.conf", ClientConf("unix:" + (folder / "server" / "gone").string()));
        break;
    case Named::ClientConfigVariable:
        Write(folder / "named.conf", ClientConf(ServerName(folder)));
        break;
    case Named::SystemsClientConf:
        // The system's file is read only where the user has none.
        Write(folder / "etc-pulse" / "client.conf", ClientConf(ServerName(folder)));
        break;
    case Named::UsersRuntimeLink:
        Write(pulse / "client.conf", ClientConf(""));
        fs::create_directory_symlink(folder / "server", pulse / (MachineId() + "-runtime"));
        break;
    default:
        Write(pulse / "client.conf", ClientConf(""));
        break;
    }
}

std::atomic<int> ownConnections{0};

// Stands in for the server. An answering one answers the library in other processes (the probe's) and
// closes this process's own connections at once (SDL's, or the plug-in's in ALSA), counting them: its
// answers go no further than a library's first requests. A silent one answers nobody and keeps every
// connection open.
void Serve(const fs::path& socketPath, Server server) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    unlink(socketPath.c_str());
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 16) != 0)
        std::_Exit(ServerDoesNotListen);
    std::thread([listener, server] {
        for (;;) {
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            ucred peer{};
            socklen_t size = sizeof(peer);
            const bool own =
                getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == getpid();
            if (own) ++ownConnections;
            if (server == Server::Silent) continue;
            if (own) {
                close(connection);
                continue;
            }
            std::thread([connection] {
                no_sound_device::AnswerFirstRequests(connection);
                close(connection);
            }).detach();
        }
    }).detach();
}

// The system's configuration folder replaced by the test's, for this process alone.
bool UseTestsSystemConf(const fs::path& folder) {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount((folder / "etc-pulse").c_str(), "/etc/pulse", nullptr, MS_BIND, nullptr) == 0;
}

// Messages read until the sound server's answer is taken up, as the program reads them while it plays: a
// server that answers a moment after the sound started gets the sound then.
void TakeUpTheAnswer() {
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         win32::testing::SoundServerAwaited() && std::chrono::steady_clock::now() < end;) {
        MSG msg{};
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::sleep_for(10ms);
    }
}

// A short sound; false when it cannot be played. What holds up the thread that starts it is timed.
bool PlayASound(const ServerSetUp& c, std::chrono::steady_clock::duration& startedIn) {
    const auto start = std::chrono::steady_clock::now();
    IDirectSound* sound = nullptr;
    if (DirectSoundCreate(nullptr, &sound, nullptr) != DS_OK) return false;
    startedIn = std::chrono::steady_clock::now() - start;
    // A silent server is never answered: the sound stays unheard.
    if (c.server == Server::Answering) TakeUpTheAnswer();
    const auto created = std::chrono::steady_clock::now();
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0, 4410, 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    const bool played =
        sound->CreateSoundBuffer(&d, &buffer, nullptr) == DS_OK && buffer->Play(0, 0, 0) == DS_OK;
    startedIn += std::chrono::steady_clock::now() - created;
    if (played) std::this_thread::sleep_for(200ms);
    if (buffer) buffer->Release();
    sound->Release();
    return played;
}

// Whether a program the process starts finds PULSE_SERVER as the user set it (unset: "none").
bool StartedProgramSeesServer(const std::string& server) {
    const std::u16string parameters = u"-c \"[ \\\"${PULSE_SERVER-none}\\\" = \\\"$1\\\" ]\" check " +
                                      std::u16string(server.begin(), server.end());
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = u"/bin/sh";
    info.lpParameters = parameters.c_str();
    if (!ShellExecuteExW(&info)) return false;
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 500 && GetExitCodeProcess(info.hProcess, &code) && code == STILL_ACTIVE; ++i)
        std::this_thread::sleep_for(20ms);
    CloseHandle(info.hProcess);
    return code == 0;
}

// Plays a sound in the set-up (twice where asked, once the device is tried again), then ends with the
// number of times this process connected to the server as the sound device opened.
[[noreturn]] void PlayIn(const ServerSetUp& c, const fs::path& folder, const std::string& display) {
    for (const char* name : {"SDL_AUDIODRIVER", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_SERVER",
                             "PULSE_RUNTIME_PATH", "PULSE_CONFIG_PATH", "PULSE_CLIENTCONFIG", "PULSE_COOKIE",
                             "DISPLAY", "WAYLAND_DISPLAY", "SSH_CONNECTION", "ALSA_CONFIG_PATH"})
        unsetenv(name);
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    // A device no machine has: ALSA's default one may itself lead to the sound server.
    setenv("AUDIODEV", "vtr-no-such-device", 1);
    if (c.audioDriver) setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
    if (c.behindAlsasPlugIn)
        setenv("ALSA_CONFIG_PATH", no_sound_device::WritePulsePlugInConf(folder / "alsa").c_str(), 1);
    const std::string usersServer = c.named == Named::PulseServerVariable ? ServerName(folder) : "none";
    if (c.named == Named::PulseServerVariable) setenv("PULSE_SERVER", usersServer.c_str(), 1);
    if (c.named == Named::ClientConfigVariable)
        setenv("PULSE_CLIENTCONFIG", (folder / "named.conf").c_str(), 1);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // A session bus that is not there: without one named, SDL's D-Bus library starts one for an X display
    // (writing its address in ~/.dbus), which is not what this test is about.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    // The library reads the root window only for a client that runs over ssh, as an X display forwarded.
    if (c.named == Named::RootWindowProperty) setenv("SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22", 1);
    if (c.named == Named::SystemsClientConf && !UseTestsSystemConf(folder)) std::_Exit(SetUpFailed);
    if (c.named != Named::Nowhere && c.named != Named::UsersClientConfButNoServerThere)
        Serve(ServerSocket(folder), c.server);
    // A set-up that holds the process far longer ends it, by the signal, rather than hold up the test.
    alarm(60);
    int asked = 0;
    for (int open = 0; open < c.opens; ++open) {
        if (open > 0) std::this_thread::sleep_for(DeviceRetriedAfter);
        const int before = ownConnections;
        std::chrono::steady_clock::duration startedIn{};
        if (!PlayASound(c, startedIn)) std::_Exit(SoundFailed);
        if (startedIn > HeldUpAfter) std::_Exit(HeldUp);
        if (ownConnections > before) ++asked;
    }
    if (!StartedProgramSeesServer(usersServer)) std::_Exit(ServerNotHandedOn);
    std::exit(asked);
}

// Everything in HOME and TMPDIR.
std::set<std::string> Contents(const fs::path& folder) {
    std::set<std::string> found;
    for (const char* part : {"home", "tmp"})
        for (const auto& entry : fs::recursive_directory_iterator(folder / part))
            found.insert(fs::relative(entry.path(), folder).string());
    return found;
}

class SoundServerSetUp : public ::testing::TestWithParam<ServerSetUp> {};

TEST_P(SoundServerSetUp, AsksForPulseAudioOnlyWhereAServerAnswersItsLibraryAndLeavesNothing) {
    const ServerSetUp& c = GetParam();
    const bool inChild = std::getenv(SharedFolder) != nullptr;
    if (!inChild) {
        if (c.named == Named::SystemsClientConf && (geteuid() != 0 || !fs::is_directory("/etc/pulse")))
            GTEST_SKIP() << "the system's client.conf is replaced for the test only by root, over /etc/pulse";
        if (c.named == Named::UsersRuntimeLink && MachineId().empty())
            GTEST_SKIP() << "no /etc/machine-id to name the link by";
        if (c.behindAlsasPlugIn && !no_sound_device::PulsePlugInCanBeSetUp())
            GTEST_SKIP() << "no PulseAudio plug-in for ALSA (libasound2-plugins) to set up";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path folder;
    std::string displayName;
    vtrtest::VirtualDisplay display;
    no_sound_device::RootWindowProperty property;
    if (inChild) {
        folder = std::getenv(SharedFolder);
        if (const char* shared = std::getenv(SharedDisplay)) displayName = shared;
    } else {
        std::string pattern = (fs::temp_directory_path() / "server-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        Prepare(c, folder);
        if (c.named == Named::RootWindowProperty || c.named == Named::RootWindowPropertyOffSsh) {
            if (!display.Start(320, 240)) {
                fs::remove_all(folder);
                GTEST_SKIP() << "no Xvfb";
            }
            displayName = display.Name();
            ASSERT_TRUE(property.Set(displayName, "PULSE_SERVER", ServerName(folder)));
            setenv(SharedDisplay, displayName.c_str(), 1);
        }
        setenv(SharedFolder, folder.c_str(), 1);
    }
    const std::set<std::string> before = Contents(folder);
    const int expected = c.pulseAsked ? c.opens : 0;
    EXPECT_EXIT(PlayIn(c, folder, displayName), ::testing::ExitedWithCode(expected), "");
    unsetenv(SharedFolder);
    unsetenv(SharedDisplay);
    std::set<std::string> left;
    for (const std::string& entry : Contents(folder))
        if (!before.count(entry)) left.insert(entry);
    fs::remove_all(folder);
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundServerSetUp, ::testing::ValuesIn(setUps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
