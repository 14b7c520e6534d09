// An event record of a written application: a condition or action of a type and number, with its
// parameters.
#pragma once

#include "appwriter/event_program_builder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vtrtest {

inline appwriter::EventRecordDesc Record(std::int16_t type, std::int16_t number,
                                         std::vector<appwriter::EventParameterDesc> parameters = {}) {
    appwriter::EventRecordDesc r;
    r.type = type;
    r.number = number;
    r.parameters = std::move(parameters);
    return r;
}

} // namespace vtrtest
