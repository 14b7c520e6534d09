#include "raster.h"

#include <algorithm>
#include <cstdint>

namespace win32::d3d {

D3DRASTER_STATUS RasterAt(DWORD milliseconds, UINT refreshHz, UINT visibleLines) {
    constexpr std::uint64_t MillisPerSecond = 1000;
    const std::uint64_t rate = std::max<UINT>(1, refreshHz);
    const std::uint64_t lines = std::max<UINT>(1, visibleLines);
    const std::uint64_t total = lines + std::max<std::uint64_t>(1, lines / 24);
    // How far into its period the beam is, in thousandths of a period, counted exactly: a period rounded to
    // whole microseconds (16666 at 60 Hz) would drift from the clock the longer the run goes.
    const std::uint64_t into = static_cast<std::uint64_t>(milliseconds) * rate % MillisPerSecond;
    const std::uint64_t line = into * total / MillisPerSecond;
    if (line >= lines) return D3DRASTER_STATUS{TRUE, 0};
    return D3DRASTER_STATUS{FALSE, static_cast<UINT>(line)};
}

} // namespace win32::d3d
