/*
 * Reads a counter definition from a definition's bytes: the counter block at the offset in its
 * type data word, then the initial, minimum and maximum values at the offset in word 10. Each part
 * is read only when its offset is non-zero and its fixed part fits; otherwise the defaults stay,
 * with present false and a 1 by 1 size.
 */
#include "startup/counter_definition.h"

#include "startup/object_infos.h"

#include <algorithm>

namespace vtrrt {

using namespace vtrformat;

CounterDefinition ReadCounterDefinition(std::span<const std::uint8_t> def) {
    CounterDefinition c;
    const std::size_t at = DefU16(def, DefTypeData);
    if (at != 0 && at + CounterDataFixedBytes <= def.size()) {
        c.present = true;
        c.width = DefI32(def, at + CounterWidthAt);
        c.height = DefI32(def, at + CounterHeightAt);
        c.displayType = DefU16(def, at + CounterDisplayAt);
        c.format = DefU16(def, at + CounterFormatAt);
        c.player = DefU16(def, at + CounterPlayerAt);
        c.imageCount = DefU16(def, at + CounterImageCountAt);
        // Digit and animation counters carry a list of 16-bit image entries, cut to the bytes left
        // in the definition; every other display kind carries two colours instead.
        if (c.displayType == CounterDigits || c.displayType == CounterAnimation) {
            const std::size_t first = at + CounterImagesAt;
            if (first <= def.size())
                c.images = def.subspan(first, std::min<std::size_t>(2u * c.imageCount, def.size() - first));
        } else {
            c.colour1 = DefU32(def, at + CounterColour1At);
            c.colour2 = DefU32(def, at + CounterColour2At);
        }
    }
    const std::size_t values = DefU16(def, DefWord10);
    if (values != 0 && values + CounterValuesBytes <= def.size()) {
        c.initial = DefI32(def, values + CounterInitialAt);
        c.minimum = DefI32(def, values + CounterMinimumAt);
        c.maximum = DefI32(def, values + CounterMaximumAt);
    }
    return c;
}

} // namespace vtrrt
