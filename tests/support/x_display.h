// Test support for end-to-end checks on a real X server: a private Xvfb and XWD screenshots.
#pragma once

#include "support/child_process.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vtrtest {

// An X server of our own on a display it picks itself (-displayfd), so that parallel tests never collide;
// stopped by its process id when the object goes. `more` are further arguments of the server's ("-auth",
// FILE).
// The server's arguments that keep it from resetting as its last client goes, for tests that start the
// program while helper scripts connect and go: one closing as the program connects would otherwise take the
// program's connection with it.
inline const std::vector<std::string> NeverReset{"-noreset"};

class VirtualDisplay {
public:
    bool Start(int width, int height, int startTimeoutMs = 20000, const std::vector<std::string>& more = {}) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,          "-screen",
                                         "0",    screen,       "-nolisten", "tcp"};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1 /* O_WRONLY */, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid_ = 0;
            close(fds[0]);
            return false;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, startTimeoutMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The server dies at once, as a crashed one would; its clients lose their connection.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    const std::string& Name() const { return display_; }
    // The server's process, for a test that stops it (SIGSTOP) as a hung server.
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// The window managers the desktop tests run under, all of which Debian ships and which start on Xvfb.
enum class ManagerKind { Openbox, Fluxbox, IceWM, Xfwm4, Mutter };

struct ManagerCommand {
    ManagerKind kind;
    const char* name;   // as a test's row is named
    const char* binary; // installed when this exists
    std::vector<std::string> args;
};

// xfwm4 and mutter read their settings over D-Bus: each gets a session bus of its own for its lifetime.
inline const std::vector<ManagerCommand>& ManagerCommands() {
    static const std::vector<ManagerCommand> commands{
        {ManagerKind::Openbox, "Openbox", "/usr/bin/openbox", {"/usr/bin/openbox", "--sm-disable"}},
        {ManagerKind::Fluxbox, "Fluxbox", "/usr/bin/fluxbox", {"/usr/bin/fluxbox"}},
        {ManagerKind::IceWM, "IceWM", "/usr/bin/icewm", {"/usr/bin/icewm"}},
        {ManagerKind::Xfwm4,
         "Xfwm4",
         "/usr/bin/xfwm4",
         {"/usr/bin/dbus-run-session", "--", "/usr/bin/xfwm4", "--compositor=off"}},
        {ManagerKind::Mutter,
         "Mutter",
         "/usr/bin/mutter",
         {"/usr/bin/dbus-run-session", "--", "/usr/bin/mutter", "--x11", "--replace"}},
    };
    return commands;
}

inline const ManagerCommand& CommandOf(ManagerKind kind) {
    for (const auto& c : ManagerCommands())
        if (c.kind == kind) return c;
    return ManagerCommands().front();
}

// A window manager on a display. Its home, cache and configuration go to a folder the caller names (the
// test's own), so that it leaves nothing elsewhere. It runs in a process group of its own, so that a manager
// started through its own session bus goes with the bus; stopped when the object goes, before the display.
class WindowManager {
public:
    static bool Installed(ManagerKind kind = ManagerKind::Openbox) {
        const auto& command = CommandOf(kind);
        return access(command.binary, X_OK) == 0 && access(command.args.front().c_str(), X_OK) == 0;
    }

    // True once the manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK naming a
    // window that is there), so that windows made after it are managed.
    bool Start(const std::string& display, const std::string& folder, ManagerKind kind = ManagerKind::Openbox,
               int startTimeoutMs = 9000) {
        const std::vector<std::string> env = ChildEnvironment(
            {"DISPLAY=" + display, "HOME=" + folder, "XDG_CACHE_HOME=" + folder, "XDG_CONFIG_HOME=" + folder,
             "XDG_DATA_HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "SESSION_MANAGER="});
        std::vector<std::string> args{"/usr/bin/setsid"};
        const auto& command = CommandOf(kind).args;
        args.insert(args.end(), command.begin(), command.end());
        pid_ = Spawn(args, env, "/dev/null", "/dev/null");
        if (pid_ <= 0) return false;
        return Announced(display, startTimeoutMs);
    }
    // True once a manager has announced itself on the root window within that many milliseconds.
    static bool Announced(const std::string& display, int timeoutMs = 9000) {
        const std::string wait = "import sys, time\n"
                                 "from Xlib import X, display, error\n"
                                 "d = display.Display(sys.argv[1])\n"
                                 "root = d.screen().root\n"
                                 "check = d.intern_atom('_NET_SUPPORTING_WM_CHECK')\n"
                                 "end = time.time() + float(sys.argv[2])\n"
                                 "while time.time() < end:\n"
                                 "    p = root.get_full_property(check, X.AnyPropertyType)\n"
                                 "    try:\n"
                                 "        if p is not None and p.value:\n"
                                 "            d.create_resource_object('window', p.value[0]).get_geometry()\n"
                                 "            sys.exit(0)\n"
                                 "    except error.BadDrawable:\n"
                                 "        pass\n"
                                 "    time.sleep(0.05)\n"
                                 "sys.exit(1)\n";
        return Runs({"/usr/bin/python3", "-c", wait, display, std::to_string(timeoutMs / 1000.0)});
    }
    // Whether the manager ended on its own (another took its place) within the bound; what its group left
    // is ended with it.
    bool EndsWithin(std::chrono::milliseconds bound) {
        if (pid_ <= 0 || !WaitFor(pid_, bound)) return false;
        kill(-pid_, SIGKILL);
        pid_ = 0;
        return true;
    }
    ~WindowManager() { Stop(); }
    // Ends the manager and what its process group holds, so that nothing of it writes into its folder after.
    void Stop() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        if (!WaitFor(pid_, std::chrono::seconds(5))) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        // What the group's other members (a session bus) leave.
        kill(-pid_, SIGKILL);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// The root window's pixels, read from an XWD dump; colours come back as red, green, blue.
struct Screenshot {
    std::uint32_t width = 0, height = 0, bytesPerLine = 0, bitsPerPixel = 0, byteOrder = 0;
    std::uint32_t masks[3] = {};
    std::vector<unsigned char> pixels;

    static std::uint32_t Big(const std::vector<unsigned char>& b, std::size_t at) {
        return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
               (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
    }
    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (b.size() < 100) return false;
        const std::uint32_t headerSize = Big(b, 0);
        const std::uint32_t colours = Big(b, 19 * 4);
        width = Big(b, 4 * 4);
        height = Big(b, 5 * 4);
        byteOrder = Big(b, 7 * 4);
        bitsPerPixel = Big(b, 11 * 4);
        bytesPerLine = Big(b, 12 * 4);
        for (int i = 0; i < 3; ++i)
            masks[i] = Big(b, (14 + i) * 4);
        const std::uint64_t start = std::uint64_t(headerSize) + std::uint64_t(colours) * 12;
        if (bitsPerPixel != 32 && bitsPerPixel != 24) return false;
        if (start + std::uint64_t(bytesPerLine) * height > b.size()) return false;
        pixels.assign(b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
        return true;
    }
    static std::uint8_t Component(std::uint32_t value, std::uint32_t mask) {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        return static_cast<std::uint8_t>((value & mask) >> shift);
    }
    // Red, green and blue of one pixel, or nothing outside the picture.
    std::optional<std::array<std::uint8_t, 3>> Rgb(int x, int y) const {
        if (x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height) return std::nullopt;
        const std::size_t bytes = bitsPerPixel / 8;
        const std::size_t at = std::size_t(y) * bytesPerLine + std::size_t(x) * bytes;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint32_t byte = pixels[at + i];
            v |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
        }
        return std::array<std::uint8_t, 3>{Component(v, masks[0]), Component(v, masks[1]),
                                           Component(v, masks[2])};
    }
};

// Dumps the root window of a display into an XWD file.
inline bool TakeScreenshot(const std::string& display, const std::string& path) {
    std::vector<std::string> args = {"xwd", "-root", "-silent", "-display", display, "-out", path};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "xwd", nullptr, nullptr, argv.data(), environ) != 0) return false;
    // A stuck dump fails the test instead of hanging it.
    const std::optional<int> code = WaitFor(pid, std::chrono::seconds(20));
    if (!code) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return code == 0;
}

// The root window of a display as it shows now, dumped into that XWD file; nothing when it cannot be read.
inline std::optional<Screenshot> Shoot(const std::string& display, const std::string& path) {
    Screenshot shot;
    if (!TakeScreenshot(display, path) || !shot.Read(path)) return std::nullopt;
    return shot;
}

// The screen once a rectangle of it (x, y, width, height) has stopped changing, as after a picture drawn
// last reached it: the later of two shots 300 ms apart that agree there, within `bound` (a busy machine may
// take a while); the last shot taken when they never agree, nothing when none could be taken.
inline std::optional<Screenshot> SettledShot(const std::string& display, const std::string& path,
                                             const std::array<int, 4>& area,
                                             std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto same = [&](const Screenshot& a, const Screenshot& b) {
        for (int y = area[1]; y < area[1] + area[3]; ++y)
            for (int x = area[0]; x < area[0] + area[2]; ++x)
                if (a.Rgb(x, y) != b.Rgb(x, y)) return false;
        return true;
    };
    const auto end = std::chrono::steady_clock::now() + bound;
    std::optional<Screenshot> last = Shoot(display, path);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::optional<Screenshot> now = Shoot(display, path);
        if (!now) return last;
        const bool settled = last && same(*last, *now);
        last = std::move(now);
        if (settled || std::chrono::steady_clock::now() > end) return last;
    }
}

} // namespace vtrtest
