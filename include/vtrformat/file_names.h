// The names a run writes files under in its temporary folder: the file pack's entries, the files stored
// behind the program, and the modules the application data names. Each must name a file inside that folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vtrformat {

// Pack entry names are 1..259 UTF-16 units.
constexpr std::size_t MaxPackNameLength = 259;
// A pack entry lies at most this many folders below the temporary folder, so that whatever walks the folder
// (its removal above all, inside a signal handler) has a depth it can count on.
constexpr std::size_t MaxPackFolderDepth = 16;
// The longest name of one file or folder the file system takes, in bytes of UTF-8, the form the layer hands
// it (a unit that is no character counts as the three bytes of the replacement character).
constexpr std::size_t MaxNamePartBytes = 255;

// The library's name in a pack, whose first entry it is (it inflates every other), and no other entry's.
inline constexpr std::u16string_view PackLibraryName = u"libvtrs2.so";

// Why a pack entry name is refused.
enum class PackNameFault {
    None,
    Length,        // not 1..MaxPackNameLength units
    Rooted,        // begins with a separator
    Drive,         // names a drive
    Terminator,    // holds a terminator
    BadPart,       // an empty, "." or ".." part (a trailing separator among them)
    LongPart,      // a part over MaxNamePartBytes bytes
    TooDeep,       // more than MaxPackFolderDepth folders
    NotTheLibrary, // the first entry is not the library
    LibraryAgain,  // an entry after the first takes the library's name
};

// The first fault of a pack entry name, in the order above up to TooDeep; None when it names a file inside
// the temporary folder. Both '\' and '/' separate folders.
PackNameFault CheckPackEntryName(std::u16string_view name);

// The same for the name of the pack's first entry or of a later one: a fault of the name itself, else one of
// the library's place (its name compared without regard to case).
PackNameFault CheckPackEntry(std::u16string_view name, bool first);

// Why a pack entry name with that fault is refused, in words that follow the name ("it lies more than 16
// folders deep"), for a name `units` units long; empty for None.
std::string PackNameFaultReason(PackNameFault fault, std::size_t units);

// A name that may name a file of the temporary folder and nothing else: no separator, drive, root or "..",
// and no longer than the file system takes.
bool IsPlainFileName(std::u16string_view name);

// Why a name is no plain file name, in words that follow the name; empty when it is one.
std::string PlainFileNameFault(std::u16string_view name);

// The bytes of a name in UTF-8, as the layer writes it.
std::size_t Utf8Length(std::u16string_view name);

} // namespace vtrformat
