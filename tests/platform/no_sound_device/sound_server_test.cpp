// Where a PulseAudio server is set up for a user without XDG_RUNTIME_DIR (su, sudo, ssh, cron, containers):
// SDL is asked for PulseAudio's driver wherever its client library finds a server, and nothing of that
// library is left in TMPDIR or HOME where it finds none. Each set-up plays a sound in a process of its own
// (the mix is one per process), with HOME and TMPDIR in a folder of the test and a sound device that does not
// open. The server stands in for PulseAudio's: it takes connections and closes them, counting those SDL made.
#include "root_window_property.h"

#include "support/x_display.h"
#include "win32/dsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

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

struct ServerSetUp {
    const char* name;
    Named named;
    const char* audioDriver; // SDL_AUDIODRIVER; null: unset
    bool pulseAsked;
};

const ServerSetUp setUps[] = {
    {"NoServer", Named::Nowhere, nullptr, false},
    {"NoServerAndAnEmptyDriverVariable", Named::Nowhere, "", false},
    {"NamedByPulseServer", Named::PulseServerVariable, nullptr, true},
    {"NamedInTheUsersClientConf", Named::UsersClientConf, nullptr, true},
    {"NamedInTheUsersClientConfAndAnEmptyDriverVariable", Named::UsersClientConf, "", true},
    {"NamedInTheClientConfOfPulseClientConfig", Named::ClientConfigVariable, nullptr, true},
    {"NamedInTheSystemsClientConf", Named::SystemsClientConf, nullptr, true},
    {"NamedOnTheRootWindowOverSsh", Named::RootWindowProperty, nullptr, true},
    {"NamedOnTheRootWindowOffSsh", Named::RootWindowPropertyOffSsh, nullptr, false},
    {"TheUsersOwnThroughItsRuntimeLink", Named::UsersRuntimeLink, nullptr, true},
    {"NamedInTheUsersClientConfButNotThere", Named::UsersClientConfButNoServerThere, nullptr, false},
};

// The parent's folder and X display travel to the death test's child, which runs the test again from its
// start, in the environment.
constexpr const char* SharedFolder = "VTR_TEST_PARENT_FOLDER";
constexpr const char* SharedDisplay = "VTR_TEST_PARENT_DISPLAY";
// Exit statuses of a child whose set-up failed, above any count of connections.
constexpr int SetUpFailed = 100;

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

std::atomic<int> sdlConnections{0};

// Takes every connection and closes it at once, counting those of this process (SDL's, not the library's
// probe, which asks from a process of its own).
void Serve(const fs::path& socketPath) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    unlink(socketPath.c_str());
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 16) != 0)
        std::_Exit(SetUpFailed + 1);
    std::thread([listener] {
        for (;;) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            ucred peer{};
            socklen_t size = sizeof(peer);
            if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == getpid())
                ++sdlConnections;
            close(connection);
        }
    }).detach();
}

// The system's configuration folder replaced by the test's, for this process alone.
bool UseTestsSystemConf(const fs::path& folder) {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount((folder / "etc-pulse").c_str(), "/etc/pulse", nullptr, MS_BIND, nullptr) == 0;
}

// Plays a short sound in the set-up, then ends with the number of SDL's connections to the server.
[[noreturn]] void PlayIn(const ServerSetUp& c, const fs::path& folder, const std::string& display) {
    for (const char* name : {"SDL_AUDIODRIVER", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_SERVER",
                             "PULSE_RUNTIME_PATH", "PULSE_CONFIG_PATH", "PULSE_CLIENTCONFIG", "PULSE_COOKIE",
                             "DISPLAY", "WAYLAND_DISPLAY", "SSH_CONNECTION"})
        unsetenv(name);
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    // A device no machine has: ALSA's default one may itself lead to the sound server.
    setenv("AUDIODEV", "vtr-no-such-device", 1);
    if (c.audioDriver) setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
    if (c.named == Named::PulseServerVariable) setenv("PULSE_SERVER", ServerName(folder).c_str(), 1);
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
        Serve(ServerSocket(folder));
    IDirectSound* sound = nullptr;
    if (DirectSoundCreate(nullptr, &sound, nullptr) != DS_OK) std::_Exit(SetUpFailed + 2);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0, 4410, 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    if (sound->CreateSoundBuffer(&d, &buffer, nullptr) != DS_OK || buffer->Play(0, 0, 0) != DS_OK)
        std::_Exit(SetUpFailed + 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    buffer->Release();
    sound->Release();
    std::exit(std::min(sdlConnections.load(), 50));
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

TEST_P(SoundServerSetUp, AsksForPulseAudioOnlyWhereItsLibraryFindsAServerAndLeavesNothing) {
    const ServerSetUp& c = GetParam();
    const bool inChild = std::getenv(SharedFolder) != nullptr;
    if (!inChild) {
        if (c.named == Named::SystemsClientConf && (geteuid() != 0 || !fs::is_directory("/etc/pulse")))
            GTEST_SKIP() << "the system's client.conf is replaced for the test only by root, over /etc/pulse";
        if (c.named == Named::UsersRuntimeLink && MachineId().empty())
            GTEST_SKIP() << "no /etc/machine-id to name the link by";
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
    const auto asked = [&c](int status) {
        return WIFEXITED(status) && WEXITSTATUS(status) < SetUpFailed &&
               (WEXITSTATUS(status) > 0) == c.pulseAsked;
    };
    EXPECT_EXIT(PlayIn(c, folder, displayName), asked, "");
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
