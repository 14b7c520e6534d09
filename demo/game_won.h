// The frame that says the game is won: "You win!" in large letters over the final score, shown for a
// moment after the last level's door before the title comes back.
#pragma once

#include "demo_objects.h"
#include "game_won_layout.h"

#include "appwriter/application_writer.h"
#include "appwriter/frame_writer.h"

#include <cstdint>

// Adds the frame's texts.
void AddWonObjects(DemoObjects& all);
// The frame, with its events written for an application of `objectInfos` object infos.
appwriter::FrameDesc DescribeWon(std::uint16_t objectInfos);
