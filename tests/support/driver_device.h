// Test support for tests that draw through the display driver inside the test binary: a driver that made
// no 3D device fails them, since every machine the suite runs on has Mesa, unless the environment says the
// machine has no OpenGL at all (VTR_NO_OPENGL=1), where they are skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace vtrtest {

inline bool NoOpenGl() {
    const char* value = std::getenv("VTR_NO_OPENGL");
    return value && std::string_view(value) == "1";
}

} // namespace vtrtest

// Ends the test unless `made` (the driver made its 3D device): a failure, or a skip under VTR_NO_OPENGL=1.
// The switch keeps the macro one statement, safe before an else.
#define VTR_NEEDS_3D_DEVICE(made)                                                                            \
    switch (0)                                                                                               \
    case 0:                                                                                                  \
    default:                                                                                                 \
        if (made) {                                                                                          \
        } else if (::vtrtest::NoOpenGl())                                                                    \
            GTEST_SKIP() << "VTR_NO_OPENGL=1: no 3D device here";                                            \
        else                                                                                                 \
            FAIL() << "the display driver made no 3D device (set VTR_NO_OPENGL=1 on a machine without "      \
                      "OpenGL)"
