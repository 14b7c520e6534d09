/*
 * Checks entry names for a pack and plain file names, and words each refusal. CheckPackEntry runs
 * CheckPackEntryName's path checks first, then requires the library's name on the first entry and
 * on no other. PackNameFaultReason turns the resulting fault into a sentence and uses the UTF-16
 * length it is given only for a Length fault. Per-part limits are counted in UTF-8 bytes through
 * Utf8Length, while the whole-name limit is counted in UTF-16 units.
 */
#include "vtrformat/file_names.h"

#include <algorithm>
#include <string>

namespace vtrformat {

namespace {

constexpr bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

constexpr bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}

constexpr bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// The library's name is plain ASCII, and no other character folds to one of its letters.
bool IsLibraryName(std::u16string_view name) {
    // Only ASCII A to Z are lowered, by adding 32, and PackLibraryName is compared as stored, so
    // its letters must be lower case for any name to match.
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return name.size() == PackLibraryName.size() &&
           std::equal(name.begin(), name.end(), PackLibraryName.begin(),
                      [&](char16_t a, char16_t b) { return fold(a) == b; });
}

} // namespace

std::size_t Utf8Length(std::u16string_view name) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

PackNameFault CheckPackEntryName(std::u16string_view name) {
    // The checks run in a fixed order and the first one to fail is returned, so "/:x" is Rooted,
    // not Drive.
    if (name.empty() || name.size() > MaxPackNameLength) return PackNameFault::Length;
    if (IsSeparator(name.front())) return PackNameFault::Rooted;
    if (name.size() >= 2 && name[1] == u':') return PackNameFault::Drive;
    if (name.find(u'\0') != std::u16string_view::npos) return PackNameFault::Terminator;
    std::size_t folders = 0;
    PackNameFault found = PackNameFault::None;
    // Running while start equals size makes a trailing separator yield a final empty part, so "a/"
    // fails as BadPart, as do "a//b" and "./a".
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::u16string_view part = name.substr(start, end - start);
        // BadPart returns at once, ahead of any LongPart already recorded and ahead of the depth
        // check.
        if (part.empty() || part == u"." || part == u"..") return PackNameFault::BadPart;
        if (found == PackNameFault::None && Utf8Length(part) > MaxNamePartBytes)
            found = PackNameFault::LongPart;
        // Separators are counted, one fewer than the parts: "a/b/c" is 2 folders deep.
        if (end < name.size()) ++folders;
        start = end + 1;
    }
    if (found != PackNameFault::None) return found;
    return folders > MaxPackFolderDepth ? PackNameFault::TooDeep : PackNameFault::None;
}

// With first set, the name must be the library's, ignoring the case of ASCII letters; otherwise it
// must not be, so a later copy in another case is LibraryAgain.
PackNameFault CheckPackEntry(std::u16string_view name, bool first) {
    if (const PackNameFault fault = CheckPackEntryName(name); fault != PackNameFault::None) return fault;
    if (first != IsLibraryName(name))
        return first ? PackNameFault::NotTheLibrary : PackNameFault::LibraryAgain;
    return PackNameFault::None;
}

std::string PackNameFaultReason(PackNameFault fault, std::size_t units) {
    switch (fault) {
    case PackNameFault::None:
        return {};
    case PackNameFault::Length:
        return "it is " + std::to_string(units) + " units of UTF-16 long, where 1 to " +
               std::to_string(MaxPackNameLength) + " are taken";
    case PackNameFault::Rooted:
        return "it begins at a root";
    case PackNameFault::Drive:
        return "it names a drive";
    case PackNameFault::Terminator:
        return "it holds a terminator";
    case PackNameFault::BadPart:
        return "it has an empty, \".\" or \"..\" part";
    case PackNameFault::LongPart:
        return "a part of it is over " + std::to_string(MaxNamePartBytes) +
               " bytes, the longest name a file system takes";
    case PackNameFault::TooDeep:
        return "it lies more than " + std::to_string(MaxPackFolderDepth) + " folders deep";
    case PackNameFault::NotTheLibrary:
        return "it comes first, where the pack holds the library";
    case PackNameFault::LibraryAgain:
        return "it is the library's own name, which the pack holds once, first";
    }
    return "it is refused";
}

bool IsPlainFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"/\\:") == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos && Utf8Length(name) <= MaxNamePartBytes;
}

std::string PlainFileNameFault(std::u16string_view name) {
    if (IsPlainFileName(name)) return {};
    // The byte limit is tested first, so an over-long name that also has a slash gets the length
    // reason.
    if (Utf8Length(name) > MaxNamePartBytes)
        return "it is over " + std::to_string(MaxNamePartBytes) +
               " bytes, the longest name a file system takes";
    return "only a plain file name is taken, without a folder, a drive or \"..\"";
}

} // namespace vtrformat
