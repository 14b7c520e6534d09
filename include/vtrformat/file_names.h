// The names a run writes files under in its temporary folder: the file pack's entries, the files stored
// behind the program, and the modules the application data names. Each must name a file inside that folder.
#pragma once

#include <cstddef>
#include <string_view>

namespace vtrformat {

// Pack entry names are 1..259 UTF-16 units.
constexpr std::size_t MaxPackNameLength = 259;

// Whether a pack entry name is 1..MaxPackNameLength units, stays inside the temporary folder and names a
// file there: relative, without a drive, a terminator inside, or an empty, "." or ".." component (so no
// trailing separator either). Both '\' and '/' separate folders.
bool IsSafePackEntryName(std::u16string_view name);

// A name that may name a file of the temporary folder and nothing else: no separator, drive, root or "..".
bool IsPlainFileName(std::u16string_view name);

} // namespace vtrformat
