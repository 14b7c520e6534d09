// An object info's stored pieces: its header, its effect parameters, its definition (the common part of the
// kinds from type 2 up, and the backdrops of types 0 and 1) and what a definition carries (the animation and
// movement lists, and each kind's own data). Offsets count from the start of the piece they name; the writer
// lays the pieces out and the runtime reads them by these names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtrformat {

// The object info's header sub-chunk: u16 handle, i16 type, u16 flags, u16 0, u32 ink word, u32 parameter.
constexpr std::size_t InfoHandleAt = 0;
constexpr std::size_t InfoTypeAt = 2;
constexpr std::size_t InfoFlagsAt = 4;
constexpr std::size_t InfoInkAt = 8;
constexpr std::size_t InfoInkParameterAt = 12;
constexpr std::size_t InfoHeaderBytes = 16;

// The object info's effect sub-chunk: the effect's bank index, the parameter count, then one u32 value per
// parameter (an image parameter: the stored index in the low half, the working value in the high half).
constexpr std::size_t EffectParamsEffectAt = 0;
constexpr std::size_t EffectParamsCountAt = 4;
constexpr std::size_t EffectParamsValuesAt = 8;
constexpr std::size_t EffectParamValueBytes = 4;
constexpr std::size_t EffectParamWorkingAt = 2; // within a value

// A definition of type 2 and up: the fields that keep their place when the loader rearranges it.
constexpr std::size_t DefSize = 0; // u32
constexpr std::size_t DefObjectFlags = 16;
constexpr std::size_t DefQualifiers = 20; // i16 each, -1 ends
constexpr std::size_t DefQualifierCount = 8;
constexpr std::size_t DefValues = 38;  // offset of the alterable values: u16 count, i32 each
constexpr std::size_t DefStrings = 40; // offset of the alterable strings: u16 count, UTF-16 texts ended by 0
constexpr std::size_t DefObstacle = 42;
constexpr std::size_t DefOptions = 46; // u8
constexpr std::size_t DefIdentifier = 48;
constexpr std::size_t DefAppearing = 54;    // u32: the appearing transition's offset
constexpr std::size_t DefDisappearing = 58; // u32: the disappearing transition's offset
constexpr std::size_t DefCommonBytes = 62;
// The words the loader moves, at their stored places (each an offset from the definition's start).
constexpr std::size_t StoredDefAnimations = 4;
constexpr std::size_t StoredDefMovements = 6;
constexpr std::size_t StoredDefExtensionData = 12;
constexpr std::size_t StoredDefWord14 = 14; // a counter's values
constexpr std::size_t StoredDefTypeData = 36;

// Backdrops (types 0 and 1), kept as stored.
constexpr std::size_t BackdropObstacle = 4;
constexpr std::size_t BackdropBoxOnly = 6;
constexpr std::size_t BackdropWidth = 8; // i32
constexpr std::size_t BackdropHeight = 12;
constexpr std::size_t BackdropImage = 16; // type 1
constexpr std::size_t BackdropBytes = 28;
// Type 0's shape, from byte 16: border width and colour, shape, fill type, then the fill's data (a line's
// direction flags, one or two colours and the gradient's direction, or the motif's image).
constexpr std::size_t ShapeBorderWidthAt = 16;
constexpr std::size_t ShapeBorderColourAt = 18;
constexpr std::size_t ShapeKindAt = 22;
constexpr std::size_t BackdropFillType = 24;
constexpr std::size_t ShapeLineFlagsAt = 26;
constexpr std::size_t ShapeColour1At = 26;
constexpr std::size_t ShapeColour2At = 30;
constexpr std::size_t ShapeVerticalAt = 34;
constexpr std::size_t BackdropFillImage = 26;
constexpr std::size_t SolidBackdropBytes = ShapeColour1At + 4;
constexpr std::size_t GradientBackdropBytes = ShapeVerticalAt + 4;
constexpr std::uint16_t ShapeLine = 1;
constexpr std::uint16_t ShapeRectangle = 2;
constexpr std::uint16_t ShapeEllipse = 3;
constexpr std::uint16_t FillNone = 0;
constexpr std::uint16_t FillSolid = 1;
constexpr std::uint16_t FillGradient = 2;
constexpr std::uint16_t FillMotif = 3;
constexpr std::uint16_t BackdropFillImageType = FillMotif;

// The animation list: u16, u16 count, one i16 offset from the list per animation (0: none; negative: a
// substitute). An animation: one u16 word per direction, the offset of the direction's record from the
// animation (0: none; bit 15: a substitute). A direction record: two speeds, the loop count, the loop-back
// frame, the frame count, then one image per frame.
constexpr std::size_t AnimationListCount = 2;
constexpr std::size_t AnimationListOffsets = 4;
constexpr std::size_t AnimationDirectionWords = 64; // one word for each of the 32 directions
constexpr std::size_t DirectionMinSpeed = 0;
constexpr std::size_t DirectionMaxSpeed = 1;
constexpr std::size_t DirectionLoops = 2;
constexpr std::size_t DirectionLoopBack = 4;
constexpr std::size_t DirectionFrameCount = 6;
constexpr std::size_t DirectionImages = 8;

// The movement list: u32 count, then one entry per movement; the offsets an entry holds count from the
// list's start.
constexpr std::size_t MovementListCount = 0;
constexpr std::size_t MovementListEntries = 4;
constexpr std::size_t MovementEntryName = 0; // the module's name (type 14), zero-terminated; 0: none
constexpr std::size_t MovementEntryIdentifier = 4;
constexpr std::size_t MovementEntryData = 8;
constexpr std::size_t MovementEntrySize = 12;
constexpr std::size_t MovementEntryBytes = 16;
// A movement's data: a common part, then the type's own data.
constexpr std::size_t MovementDataPlayer = 0;
constexpr std::size_t MovementDataType = 2;
constexpr std::size_t MovementDataMovingAtStart = 4;
constexpr std::size_t MovementDataOptions = 5;
constexpr std::size_t MovementDataDirectionMask = 8; // the directions the object may start in
constexpr std::size_t MovementCommonBytes = 12;
// Extension movements (type 14): their module's data.
constexpr std::size_t MovementDataExtension = 26;

// The counter data of the score, lives and counter objects (types 5, 6 and 7), at the type data: i32 width,
// i32 height, u16 display type, u16 number format, u16 player; then for digits and animations a u16 image
// count and the images (u16 each), for bars the u16 fill kind and the two colours (u32 each), for text the
// u16 font and the u32 colour.
constexpr std::size_t CounterWidthAt = 0;
constexpr std::size_t CounterHeightAt = 4;
constexpr std::size_t CounterDisplayAt = 8;
constexpr std::size_t CounterFormatAt = 10;
constexpr std::size_t CounterPlayerAt = 12;
constexpr std::size_t CounterImageCountAt = 14; // or the fill kind, or the font
constexpr std::size_t CounterImagesAt = 16;
constexpr std::size_t CounterColour1At = 16;
constexpr std::size_t CounterColour2At = 20;
constexpr std::size_t CounterDataFixedBytes = 14;
// A counter's initial value, minimum and maximum (i32 each), at the offset the word at 14 holds.
constexpr std::size_t CounterInitialAt = 0;
constexpr std::size_t CounterMinimumAt = 4;
constexpr std::size_t CounterMaximumAt = 8;
constexpr std::size_t CounterValuesBytes = 12;
enum CounterDisplayType : std::uint16_t {
    CounterDigits = 1,
    CounterVerticalBar = 2,
    CounterHorizontalBar = 3,
    CounterAnimation = 4,
    CounterText = 5,
};

// The text data of text and question objects, at the type data: u32, width, height, the paragraph count,
// then the paragraphs' offsets from the data's start (u32 each). A paragraph: u16 font, u16 flags, u32
// colour, then its UTF-16 text ended by 0.
constexpr std::size_t TextDataWidthAt = 4;
constexpr std::size_t TextDataHeightAt = 8;
constexpr std::size_t TextParagraphCountAt = 12;
constexpr std::size_t TextParagraphOffsetsAt = 16;
constexpr std::size_t TextHeaderBytes = 16;
constexpr std::size_t ParagraphFontAt = 0;
constexpr std::size_t ParagraphFlagsAt = 2;
constexpr std::size_t ParagraphColourAt = 4;
constexpr std::size_t ParagraphTextAt = 8;
// Paragraph flags: a question's correct answer; a paragraph drawn over a white shadow.
constexpr std::uint16_t AnswerCorrect = 0x100;
constexpr std::uint16_t ParagraphWhiteShadow = 0x200;

// The sub-application data, at the type data: u32 size, width, height, u16, the start frame, the options,
// the icon's offset from the data's start (0: none), u32, then the data file's name in a field of PathUnits
// UTF-16 units.
constexpr std::size_t SubAppSizeAt = 0;
constexpr std::size_t SubAppWidthAt = 4;
constexpr std::size_t SubAppHeightAt = 8;
constexpr std::size_t SubAppStartFrameAt = 14;
constexpr std::size_t SubAppOptionsAt = 16;
constexpr std::size_t SubAppIconAt = 20;
constexpr std::size_t SubAppFileNameAt = 28;

// The rich text data, at the type data: 8 bytes not read, the options, the background colour, the width and
// the height (i16 each, 2 bytes after each), 4 bytes not read, then the RTF text's length and the text.
constexpr std::size_t RichTextOptionsAt = 8;
constexpr std::size_t RichTextBackgroundAt = 12;
constexpr std::size_t RichTextWidthAt = 16;
constexpr std::size_t RichTextHeightAt = 20;
constexpr std::size_t RichTextLengthAt = 28;
constexpr std::size_t RichTextTextAt = 32;
// The identifier a rich text definition carries ("RTF ").
constexpr std::uint32_t RichTextIdentifier = 0x20465452;

} // namespace vtrformat
