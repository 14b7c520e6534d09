// The runtime's wiring: every host, call up, event raiser and routine table set, and the check that finds one
// left unset by its name.
#include "app/wiring.h"
#include "core/hosts.h"
#include "events/dispatch.h"
#include "objects/run_objects.h"
#include "shell/shell_events.h"

#include "vtrformat/codes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace vtrrt;
using ::testing::Contains;
using ::testing::IsEmpty;

TEST(RuntimeWiring, LeavesNoSlotUnset) {
    WireRuntime();
    EXPECT_THAT(UnsetSlots(), IsEmpty());
}

// A slot of each kind emptied after the wiring: the check names it, and wiring again sets it.
struct Emptied {
    const char* name;
    std::function<void()> empty;
    std::string reported;
};

// Named when the tests are listed; printed byte by byte, its padding would be read unwritten.
void PrintTo(const Emptied& e, std::ostream* out) {
    *out << e.name;
}

class RuntimeWiringCheck : public ::testing::TestWithParam<Emptied> {
protected:
    void TearDown() override { WireRuntime(); }
};

TEST_P(RuntimeWiringCheck, NamesTheSlotLeftUnsetAndTheWiringSetsItAgain) {
    WireRuntime();
    GetParam().empty();
    EXPECT_THAT(UnsetSlots(), Contains(GetParam().reported));
    WireRuntime();
    EXPECT_THAT(UnsetSlots(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Slots, RuntimeWiringCheck,
    ::testing::Values(
        Emptied{"Host", [] { installedHosts.windows = nullptr; }, "host windows"},
        Emptied{"CallUp", [] { up::DrawEmbeddedSubApps = nullptr; }, "call up DrawEmbeddedSubApps"},
        Emptied{"EventRaiser", [] { EventRaisers().resumed = nullptr; }, "event raiser resumed"},
        Emptied{"SystemRoutines", [] { ResetRoutineTables(); }, "routines of type -7"},
        Emptied{"KindRoutines", [] { KindRoutines()[vtrformat::TypeSubApplication].create = nullptr; },
                "object routines of type 9"}),
    [](const ::testing::TestParamInfo<Emptied>& info) { return std::string(info.param.name); });

} // namespace
