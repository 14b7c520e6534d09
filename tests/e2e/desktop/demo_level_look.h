// How the demo's first level looks on the screen, as the desktop tests that run it tell it from the title.
#pragma once

#include "support/x_display.h"

#include <array>
#include <cstdint>
#include <optional>

namespace e2e_desktop {

using Rgb = std::array<std::uint8_t, 3>;

// The level's ground and the top of its sky, which the title shows neither of.
constexpr Rgb Ground{0x70, 0x48, 0x20}, Sky{0x20, 0x50, 0xC0};
// The menu's highlight, which a selected bar item shows.
constexpr Rgb MenuHighlight{51, 153, 255};
constexpr int PlayWidth = 640, PlayHeight = 480;

// Whether a shot shows the level (and not the title), its play area's top left corner at left, top.
inline bool ShowsTheLevel(const std::optional<vtrtest::Screenshot>& shot, int left, int top) {
    return shot && shot->Rgb(left + 320, top + 420) == Ground && shot->Rgb(left + 10, top) == Sky;
}

} // namespace e2e_desktop
