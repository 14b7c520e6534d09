// The system's codes that data and the runtime share: object types, ink codes, direction counts, and the
// condition and action numbers the runtime names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtrformat {

// Object types: the system objects below 0, the built-in kinds from 0 to 9, extensions from 32.
constexpr std::int16_t TypePlayer = -7;
constexpr std::int16_t TypeKeyboardMouse = -6;
constexpr std::int16_t TypeCreate = -5;
constexpr std::int16_t TypeTimer = -4;
constexpr std::int16_t TypeStoryboard = -3;
constexpr std::int16_t TypeSpeaker = -2;
constexpr std::int16_t TypeSpecial = -1;
constexpr std::int16_t TypeActive = 2;
constexpr std::int16_t TypeText = 3;
constexpr std::int16_t TypeQuestion = 4;
constexpr std::int16_t TypeScoreDisplay = 5;
constexpr std::int16_t TypeLivesDisplay = 6;
constexpr std::int16_t TypeCounter = 7;
constexpr std::int16_t TypeRichText = 8;
constexpr std::int16_t TypeSubApplication = 9;
constexpr int FirstSystemType = -7;
constexpr int FirstKindType = 2; // the first kind with the common conditions and actions
constexpr int LastKindType = 9;
constexpr std::int16_t FirstExtensionType = 32;

// Ink codes: the effect in the low word, option bits above.
constexpr std::uint32_t InkCodeMask = 0xFFFF;
constexpr std::uint32_t InkSemiTransparent = 1;
constexpr std::uint32_t InkEffectObject = 13; // drawn through an effect object of the effect bank

// An animated object turns in 32 directions, 0 = right, counter-clockwise.
constexpr int DirectionCount = 32;

// Obstacle kinds a movement tests: obstacles only, or obstacles and platforms.
constexpr std::int32_t ObstaclesOnly = 0;
constexpr std::int32_t ObstaclesAndPlatforms = 1;

// Stored paths and file names hold at most this many UTF-16 units, terminator included.
constexpr std::size_t PathUnits = 260;

// An object definition's flag: the object is not created when its frame starts.
constexpr std::uint32_t DefinitionNotCreatedAtStart = 0x20000;
// A sub-application's option: it keeps sharing the globals of its parent.
constexpr std::uint32_t SubAppKeepsSharing = 0x4000;

// The border-state bits of an object that conditions -11 and -12 read.
constexpr std::uint16_t EventFlagEntered = 1;
constexpr std::uint16_t EventFlagLeft = 2;

// The numbers of conditions (negative), actions and expressions, by the object they belong to: those the
// runtime names beyond its routine tables, and those the writers of events (the demo, the tests) use. A
// kind's table names its entries here; numbers nothing else uses stay in their table alone.
constexpr int CommonConditionSlots = 81;

// The special object.
constexpr std::int16_t ConditionAlways = -1;
constexpr std::int16_t ConditionKeepGroupFlag = -6; // the preparation keeps the group's flags
constexpr std::int16_t ConditionOnlyOnceWhileTrue = -7;
constexpr std::int16_t ConditionCompareGlobalValue = -8;
constexpr std::int16_t ConditionGroupOpen = -10;
constexpr std::int16_t ConditionGroupClose = -11;
constexpr std::int16_t ConditionMenuCommand = -14;
constexpr std::int16_t ConditionFilesDropped = -15;
constexpr std::int16_t ConditionNamedLoop = -16;
constexpr std::int16_t ConditionCloseRequested = -21;
constexpr std::int16_t ConditionRunOncePerActivation = -23;
constexpr std::int16_t ConditionFilteredOr = -24;
constexpr std::int16_t ConditionLogicalOr = -25;
constexpr std::int16_t ActionSetGlobalValue = 3;
constexpr std::int16_t ActionAddToGlobalValue = 5;
constexpr std::int16_t ActionEnableMenuItem = 8;
constexpr std::int16_t ActionGreyMenuItem = 9;
constexpr std::int16_t ActionStartLoop = 14;
constexpr std::int16_t ActionSendMenuCommand = 18;
constexpr std::int16_t ExpressionRandom = 1;
constexpr std::int16_t ExpressionLoopIndex = 46;
constexpr std::int16_t ExpressionCachedLoopIndex = 66;

// The speaker.
constexpr std::int16_t ConditionNoMusicPlaying = -4;
constexpr std::int16_t ActionPlaySample = 0;
constexpr std::int16_t ActionPlayMusic = 2;

// The storyboard.
constexpr std::int16_t ConditionStartOfFrame = -1;
constexpr std::int16_t ConditionEndOfFrame = -2;
constexpr std::int16_t ConditionEndOfApplication = -4;
constexpr std::int16_t ConditionResumed = -8;
constexpr std::int16_t ConditionPositionLoaded = -9;
constexpr std::int16_t ConditionPositionSaved = -10;
constexpr std::int16_t ActionJumpToFrame = 2;
constexpr std::int16_t ActionCentreDisplayX = 8;
constexpr std::int16_t ActionSavePosition = 28;
constexpr std::int16_t ActionLoadPosition = 29;
constexpr std::int16_t ActionPlayBackRecording = 31;

// The timer.
constexpr std::int16_t ConditionTimerGreater = -1;
constexpr std::int16_t ConditionTimerLess = -2;
constexpr std::int16_t ConditionTimerReached = -3;
constexpr std::int16_t ConditionOnTimedEvent = -6;

// The create object.
constexpr std::int16_t ActionCreateObject = 0;

// The keyboard and mouse.
constexpr std::int16_t ConditionKeyPressed = -1;
constexpr std::int16_t ConditionKeyIsDown = -2;
constexpr std::int16_t ConditionPointerOver = -4;
constexpr std::int16_t ConditionClicked = -5;
constexpr std::int16_t ConditionClickedInZone = -6;
constexpr std::int16_t ConditionClickOnObject = -7;
constexpr std::int16_t ConditionAnyKey = -9;
constexpr std::int16_t ConditionWheelUp = -11;
constexpr std::int16_t ConditionWheelDown = -12;

// The player.
constexpr std::int16_t ConditionPlayerControls = -4;
constexpr std::int16_t ConditionNoLivesLeft = -5;
constexpr std::int16_t ActionSetScore = 0;
constexpr std::int16_t ActionSetLives = 1;
constexpr std::int16_t ActionAddToScore = 4;
constexpr std::int16_t ActionSubtractLives = 7;

// Every object kind (types 2 and up).
constexpr std::int16_t ConditionAnimationOver = -2;
constexpr std::int16_t ConditionOverlap = -4;
constexpr std::int16_t ConditionEntersArea = -11; // the play area
constexpr std::int16_t ConditionLeavesArea = -12;
constexpr std::int16_t ConditionBackdrop = -13;
constexpr std::int16_t ConditionCollision = -14; // two objects collide
constexpr std::int16_t ConditionNodeReached = -20;
constexpr std::int16_t ConditionPathEnded = -21;
constexpr std::int16_t ConditionCompareCount = -32;
constexpr std::int16_t ConditionLastInstanceDestroyed = -33;
constexpr std::int16_t ConditionNamedNodeReached = -35;
constexpr std::int16_t ConditionOnObjectLoop = -41;
constexpr std::int16_t ActionSetPosition = 1;
constexpr std::int16_t ActionSetX = 2;
constexpr std::int16_t ActionSetY = 3;
constexpr std::int16_t ActionStop = 4; // with bounce, what a collision runs at once
constexpr std::int16_t ActionStart = 5;
constexpr std::int16_t ActionSetSpeed = 6;
constexpr std::int16_t ActionBounce = 9;
constexpr std::int16_t ActionDestroy = 24;
constexpr std::int16_t ActionSwapPositions = 25; // takes snapshots of the values it swaps
constexpr std::int16_t ActionAddToValue = 32;
constexpr std::int16_t ExpressionX = 11;
constexpr std::int16_t ExpressionAlterableValue = 16;

// The kinds' own numbers, from 80 (conditions from -81).
constexpr std::int16_t ConditionCompareCounter = -81; // of the counter
constexpr std::int16_t ActionSetCounter = 80;
constexpr std::int16_t ConditionAnswerCorrect = -81; // of the question
constexpr std::int16_t ConditionAnswerWrong = -82;
constexpr std::int16_t ConditionAnswerNumber = -83;
constexpr std::int16_t ActionCreateQuestion = 80;

} // namespace vtrformat
