// Loads arbitrary bytes as application data held in memory. Seeds: the sample applications of appsamples and
// the demo's own games, whose extension and movement module are loaded from beside the target.
#include "app/application_loader.h"
#include "app/wiring.h"
#include "core/command_line.h"
#include "frame_run.h"
#include "quiet_target.h"

#include "vtrs2/streams.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The loader reaches the layers above it (extensions, movements) through the wiring.
    vtrrt::WireRuntime();
    CloseTargetStderr(argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    vtrrt::GetCommandLineOptions().errorBoxes = 0;
    // Closing an application frees the modules it loaded; the fuzzer's counters in them must outlive that.
    framerun::ModulesFromProgramFolder({"vtrgauge.vxe", "vtrpatrol.mvx"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    CInputMemFile* stream = NewInputMemFile();
    if (!stream) return 0;
    stream->Attach(data, static_cast<win32::LONG>(size));
    int code = 0;
    vtrrt::ApplicationRecord* app =
        vtrrt::LoadApplicationFromStream(stream, u"/fuzz/app.vtg", 0, nullptr, nullptr, 0, 0, &code);
    vtrrt::CloseApplication(app);
    return 0;
}
