// The title's words: the game's name in large letters above the spinners, and what starts it below the
// panel.
#pragma once

#include "demo_objects.h"
#include "title_layout.h"

#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"

#include <cstdint>
#include <vector>

// Adds the texts' objects.
// A text object as wide as the window, its one line centred, drawn on a keyed sprite over what lies behind.
appwriter::ObjectInfoDesc CentredText(std::uint16_t handle, const char16_t* name, int height,
                                      std::uint16_t font, std::uint32_t colour, const char16_t* text);
void AddTitleTexts(DemoObjects& all);
// Places them on the title's layer, numbering the placements on from `handle`.
void PlaceTitleTexts(std::vector<appwriter::InstanceDesc>& title, std::uint16_t handle);
// The title's events that make the prompt once its fade-in is over: the title takes no key while it fades,
// so the prompt shows when a key starts the game, not before.
std::vector<appwriter::EventGroupDesc> ShowTitlePrompt();
