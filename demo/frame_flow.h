// The demo's frames follow one another: the title waits for a key or a click and starts a game at level 1;
// a level goes to the next on its exit (the last level's to the frame that says the game is won), back to
// the title on Escape, and to the game-over frame when its time runs out or the last life is lost; the
// game-over and the won frames give the title back.
#pragma once

#include "appwriter/event_program_builder.h"
#include "appwriter/frame_writer.h"

#include <cstdint>
#include <vector>

// The frames by number (from 1), as every part of the game names them.
constexpr std::int32_t TitleFrame = 1;
constexpr std::int32_t Level1Frame = 2;
constexpr std::int32_t Level2Frame = 3;
constexpr std::int32_t GameOverFrame = 4;
constexpr std::int32_t HowToPlayFrame = 5;
// Run by the title in a box, never reached by the game's own jumps.
constexpr std::int32_t AttractFrame = 6;
constexpr std::int32_t WonFrame = 7;
constexpr std::int32_t FrameCount = 7;

// Seconds a level lasts before the game is over.
constexpr int LevelSeconds = 60;
// Seconds the game-over frame shows before it asks whether to play again.
constexpr int GameOverSeconds = 1;
// Seconds the won frame shows the final score before the title comes back.
constexpr int WonSeconds = 4;

// A condition or action of a system object, with its parameters.
appwriter::EventRecordDesc Record(std::int16_t type, std::int16_t number,
                                  std::vector<appwriter::EventParameterDesc> parameters = {});
// An event group of one condition and its actions.
appwriter::EventGroupDesc Group(appwriter::EventRecordDesc condition,
                                std::vector<appwriter::EventRecordDesc> actions);
// Jumps to a frame by its handle, its number less one, so that a copy of the game with its frames in
// another order (the level-first copy) keeps its jumps through the frame-handle table.
appwriter::EventRecordDesc JumpTo(std::int32_t frameNumber);

// Sets the global value of that index (from 0) to a number.
appwriter::EventRecordDesc StoreGlobalValue(std::int16_t value, std::int32_t to);
// Tested in every loop: the global value of that index (from 0) equals a number.
appwriter::EventRecordDesc GlobalValueEquals(std::int16_t value, std::int32_t n);

// The title's events: a key or a click starts a game (score 0, the first lives) at level 1, and so does a
// click on its attract box, which the attract frame's events pass on (AttractFlow). A modifier pressed alone
// (Shift, Control, Alt) is no key: it begins a shortcut.
std::vector<appwriter::EventGroupDesc> TitleFlow();
// The attract frame's events: the box takes the clicks on it, and passes them to the title.
std::vector<appwriter::EventGroupDesc> AttractFlow();
// A level's events: Escape gives the title back, the end of its time and the last life lost end the game.
std::vector<appwriter::EventGroupDesc> LevelFlow();
// The game-over frame's events: after a moment it asks "Play again?" with the question object of that handle
// at (x, y); its first answer starts a new game at level 1, its second gives the title back.
std::vector<appwriter::EventGroupDesc> GameOverFlow(std::uint16_t question, std::int16_t x, std::int16_t y);

// The won frame's events: the title comes back after a moment.
std::vector<appwriter::EventGroupDesc> WonFlow();

// A short cross-fade from or to black, through the runtime's transition module, between frames.
appwriter::Bytes BlackFade();

// Writes a frame's event program from its groups; `objectInfos` is the number of the application's object
// infos, among which the events find the objects they name.
void SetFrameEvents(appwriter::FrameContents& frame, const std::vector<appwriter::EventGroupDesc>& groups,
                    std::uint16_t objectInfos);
