// Files the process writes under a name of its own before it renames them into place: until they are
// renamed or deleted, an end that cuts the run short removes them, so that nothing half written stays beside
// the file they were to replace.
#pragma once

#include <chrono>
#include <string>

namespace win32::detail {

// A file just made by this process (CreateFileW with FILE_ATTRIBUTE_TEMPORARY); `path` as the host names it.
// Nothing is noted when every place is taken: the file is then only not removed at a cut end.
void NoteUnfinishedFile(const std::string& path);
// The file went by the layer (renamed or deleted): it is no longer the process's to remove.
void DropUnfinishedFile(const std::string& path);
// Removes the files still noted, on a thread of its own, waiting for it no longer than `within`: a file
// system that does not answer does not hold the end.
void RemoveUnfinishedFiles(std::chrono::milliseconds within);

} // namespace win32::detail
