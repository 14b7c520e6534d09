#include "vtrformat/file_names.h"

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
    if (name.empty() || name.size() > MaxPackNameLength) return PackNameFault::Length;
    if (IsSeparator(name.front())) return PackNameFault::Rooted;
    if (name.size() >= 2 && name[1] == u':') return PackNameFault::Drive;
    if (name.find(u'\0') != std::u16string_view::npos) return PackNameFault::Terminator;
    std::size_t folders = 0;
    PackNameFault found = PackNameFault::None;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::u16string_view part = name.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return PackNameFault::BadPart;
        if (found == PackNameFault::None && Utf8Length(part) > MaxNamePartBytes)
            found = PackNameFault::LongPart;
        if (end < name.size()) ++folders;
        start = end + 1;
    }
    if (found != PackNameFault::None) return found;
    return folders > MaxPackFolderDepth ? PackNameFault::TooDeep : PackNameFault::None;
}

bool IsSafePackEntryName(std::u16string_view name) {
    return CheckPackEntryName(name) == PackNameFault::None;
}

bool IsPlainFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"/\\:") == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos && Utf8Length(name) <= MaxNamePartBytes;
}

} // namespace vtrformat
