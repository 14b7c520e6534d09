/*
 * Registers the routines of every system and built-in object by calling each install function in
 * turn. It also defines the two negation helpers those routines share: IsNegated reads bit 0 of
 * the record's negation byte, and Negatable flips a condition's result when that bit is set.
 */
#include "builtin/system_objects.h"

#include "builtin/common_objects.h"
#include "builtin/counters.h"
#include "builtin/question_object.h"
#include "builtin/sub_application.h"
#include "builtin/text_object.h"
#include "startup/event_program.h"

namespace vtrrt {

using namespace vtrformat;

void InstallSystemObjectRoutines() {
    InstallSpecialObjectRoutines();
    InstallTimerRoutines();
    InstallKeyboardMouseRoutines();
    InstallStoryboardRoutines();
    InstallSpeakerRoutines();
    InstallCreateObjectRoutines();
    InstallCommonConditionRoutines();
    InstallCommonActionRoutines();
    InstallDisplayActionRoutines();
    InstallObjectLoopRoutines();
    InstallCommonExpressionRoutines();
    InstallActiveObjectRoutines();
    InstallPlayerRoutines();
    InstallSpecialServiceRoutines();
    InstallSpecialExpressions();
    InstallCounterRoutines();
    InstallTextRoutines();
    InstallQuestionRoutines();
    InstallSubApplicationRoutines();
}

bool IsNegated(const std::uint8_t* record) {
    return record && (record[RecordNegation] & 1);
}

// With the bit set, a true result gives 0 and a false one gives 1. A null record is never negated,
// so the result passes through unchanged.
int Negatable(const std::uint8_t* record, bool result) {
    return result != IsNegated(record) ? 1 : 0;
}

} // namespace vtrrt
