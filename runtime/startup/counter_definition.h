// The counter data of the definitions of the score, lives and counter objects (types 5, 6 and 7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vtrformat/object_definitions.h"

namespace vtrrt {

constexpr int CounterDigitImages = 14; // '0'..'9', '-', '+', '.', 'e'
constexpr std::uint16_t CounterFillGradient = 2;

// The counter data of a definition (at its type data offset, laid out as `vtrformat/object_definitions.h`
// says), and the counter's initial value, minimum and maximum at the offset in the definition's word 10.
struct CounterDefinition {
    bool present = false;
    std::int32_t width = 1, height = 1;
    std::uint16_t displayType = 0;
    std::uint16_t format = 0;
    std::uint16_t player = 0;
    std::uint16_t imageCount = 0; // or the fill kind, or the font
    std::span<const std::uint8_t> images;
    std::uint32_t colour1 = 0, colour2 = 0;
    std::int32_t initial = 0, minimum = 0, maximum = 0;
};
CounterDefinition ReadCounterDefinition(std::span<const std::uint8_t> definition);

} // namespace vtrrt
