// Test support for runs of the program through the Direct3D 8 display driver (-D3D8 with -DEBUG): the proof
// that the driver drew, which a run that fell back to the library's own surfaces would not give, however
// alike its pictures.
#pragma once

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vtrtest {

// What the driver says when it finds no 3D device and leaves the drawing to the library.
inline constexpr const char* DriverFallbackLine =
    "vtr2d3d8: no 3D device, the library's own surfaces are used";

// The titles of a display's windows, one a line (through python3-xlib); `scratch` holds them on the way.
inline std::string WindowTitles(const std::string& display, const std::filesystem::path& scratch) {
    static constexpr const char* Script = "import sys\n"
                                          "from Xlib import display\n"
                                          "def walk(w):\n"
                                          "    yield w\n"
                                          "    for c in w.query_tree().children:\n"
                                          "        yield from walk(c)\n"
                                          "for w in walk(display.Display(sys.argv[1]).screen().root):\n"
                                          "    name = w.get_wm_name()\n"
                                          "    if name:\n"
                                          "        print(name)\n";
    const pid_t helper = Spawn({"/usr/bin/python3", "-c", Script, display}, ChildEnvironment({}),
                               scratch.c_str(), "/dev/null");
    std::string titles;
    if (helper > 0 && WaitFor(helper, std::chrono::seconds(20)) == 0) titles = ReadFile(scratch);
    std::error_code ignored;
    std::filesystem::remove(scratch, ignored);
    return titles;
}

// While a run with -D3D8 and -DEBUG goes on: within half a minute a window's title says " - D3D8 Mode",
// which it says only once the driver has taken the display, and the run's stderr (the file `errors`) holds no
// fallback line.
inline void ExpectTheDriverDrew(const std::string& display, const std::filesystem::path& errors) {
    constexpr const char* DriverTitle = " - D3D8 Mode";
    const std::filesystem::path scratch = errors.parent_path() / "driver-drew-titles.txt";
    std::string titles;
    for (int attempt = 0; attempt < 100; ++attempt) {
        titles = WindowTitles(display, scratch);
        if (titles.find(DriverTitle) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(titles.find(DriverTitle), std::string::npos)
        << "no window's title says the display driver draws; the titles:\n"
        << titles << "stderr:\n"
        << ReadFile(errors);
    EXPECT_EQ(ReadFile(errors).find(DriverFallbackLine), std::string::npos) << ReadFile(errors);
}

} // namespace vtrtest
