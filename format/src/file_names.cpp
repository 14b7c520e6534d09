#include "vtrformat/file_names.h"

namespace vtrformat {

namespace {

constexpr bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

} // namespace

bool IsSafePackEntryName(std::u16string_view name) {
    if (name.empty() || name.size() > MaxPackNameLength || IsSeparator(name.front())) return false;
    if (name.size() >= 2 && name[1] == u':') return false;
    if (name.find(u'\0') != std::u16string_view::npos) return false;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::u16string_view component = name.substr(start, end - start);
        if (component.empty() || component == u"." || component == u"..") return false;
        start = end + 1;
    }
    return true;
}

bool IsPlainFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"/\\:") == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos;
}

} // namespace vtrformat
