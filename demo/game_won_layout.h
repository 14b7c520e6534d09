// Where the frame that says the game is won shows its words and the final score, for the demo and its tests.
#pragma once

#include "demo_hud_layout.h"

#include <cstdint>

// Object handles of its two texts.
constexpr std::uint16_t WonBanner = 80, FinalScoreLabel = 81;
constexpr int WonBannerTop = 120, WonBannerHeight = 80;
constexpr int FinalScoreLabelTop = 230, FinalScoreLabelHeight = 30;
// The score's digits, centred: their left end and their top.
constexpr int FinalScoreLeft = (640 - ScoreDigits * DigitWidth) / 2, FinalScoreTop = 280;
constexpr std::uint32_t WonBackground = 0x183018;   // RGB(0x18, 0x30, 0x18)
constexpr std::uint32_t WonBannerColour = 0x40D0FF; // RGB(0xFF, 0xD0, 0x40)
