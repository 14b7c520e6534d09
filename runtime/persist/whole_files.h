// Files the runtime reads and writes in one piece (saved positions, input recordings): a read whose size is
// checked before anything is read, and a write that replaces the file only once it is complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vtrrt {

// False when the name is no regular file (a FIFO, a device or a folder is never waited on), when the file is
// larger than `limit` bytes, or when it cannot be read whole; `why` then says which, in the system's words
// where the system has them.
bool ReadWholeFile(const std::u16string& name, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                   std::u16string* why = nullptr);

// Writes the bytes under a new name beside the file, made for this write alone (never through a link
// someone planted there), then renames it over the file. A failed write keeps the old file, leaves nothing
// beside it and says why in `why`; a link at the file's name is replaced, not followed.
bool ReplaceFileWhole(const std::u16string& name, std::span<const std::uint8_t> bytes,
                      std::u16string* why = nullptr);

} // namespace vtrrt
