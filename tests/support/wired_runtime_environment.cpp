// Every test binary that links the runtime wires it as the program does before its first test, and stops
// at once when the wiring leaves a slot unset: a test would otherwise crash on the first call through it.
#include "app/wiring.h"

#include <gtest/gtest.h>

namespace {

class WiredRuntimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        vtrrt::WireRuntime();
        ASSERT_EQ(vtrrt::UnsetSlots(), std::vector<std::string>{})
            << "the runtime's wiring leaves slots unset";
    }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new WiredRuntimeEnvironment);

} // namespace
