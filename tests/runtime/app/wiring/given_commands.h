// The runtime's commands as a player gives them, what they change, and what the frames are drawn by: shared
// by the tables of commands given while a frame fades and while a question waits.
#pragma once

#include "core/command_line.h"
#include "core/runtime_services.h"
#include "shell/application_menu.h"
#include "startup/display_mode.h"
#include "support/dialog_driver.h"

#include "win32/menu.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace wiringtest {

// How a command is given: from its menu item, or by its shortcut's key.
enum class Given { Menu, Shortcut };

inline void GiveCommand(win32::UINT id, Given given, int key) {
    const win32::HWND main = vtrrt::Services().mainWindow;
    if (given == Given::Menu) {
        win32::PostMessageW(main, win32::WM_COMMAND, id, 0);
        return;
    }
    win32::PostMessageW(main, win32::WM_KEYDOWN, static_cast<win32::WPARAM>(key), 1);
    win32::PostMessageW(main, win32::WM_KEYUP, static_cast<win32::WPARAM>(key),
                        static_cast<win32::LPARAM>(0xC0000001));
}

inline bool Greyed(win32::UINT id) {
    return win32::GetMenuState(vtrrt::CurrentMenu().menu, id, win32::MF_BYCOMMAND) & win32::MF_GRAYED;
}

// What a command changes, as a text read before and after it is given; the driver has closed and counted
// every dialog shown meanwhile.
using Observed = std::function<std::string(const test_support::DialogDriver&)>;

inline const Observed DialogsShown = [](const test_support::DialogDriver& dialogs) {
    return std::to_string(dialogs.Shown().size());
};
inline const Observed Quitting = [](const test_support::DialogDriver&) {
    return std::string(vtrrt::CurrentApplication()->runState == vtrrt::StateQuit ? "quits" : "runs");
};
// A restart builds the application's menu anew.
inline const Observed MenuBuilt = [](const test_support::DialogDriver&) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(vtrrt::CurrentMenu().menu));
};
inline Observed Flag(std::uint16_t bit) {
    return [bit](const test_support::DialogDriver&) {
        return std::string(vtrrt::Services().flags & bit ? "on" : "off");
    };
}
inline const Observed MenuBarShown = [](const test_support::DialogDriver&) {
    return std::string(win32::GetMenu(vtrrt::Services().mainWindow) ? "shown" : "hidden");
};
inline const Observed FullScreen = [](const test_support::DialogDriver&) {
    return std::string(vtrrt::Services().fullScreen ? "full screen" : "windowed");
};

// What the frames are drawn by: the library's own surfaces, or the display driver, whose fades draw in
// textures of its device.
enum class Drawn { ByTheLibrary, ThroughTheDriver };

inline void PrintTo(Drawn drawn, std::ostream* out) {
    *out << (drawn == Drawn::ByTheLibrary ? "by the library" : "through the driver");
}

inline void DrawThroughTheDriver(bool driver) {
    vtrrt::CommandLineOptions& options = vtrrt::GetCommandLineOptions();
    options.displayKindRequest = driver ? 1 : 0;
    options.displayModeRequest = driver ? vtrrt::DisplayDriverFlag | vtrrt::DisplayDirect3D8Flag : 0;
}

} // namespace wiringtest
