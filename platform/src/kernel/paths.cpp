// Name resolution: separators, case-insensitive lookup and pattern matching.
#include "paths.h"

#include "text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace win32::detail {

namespace {

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a folder counts as a folder here.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Goes through UTF-16, taking one code point for each NextCodePoint call, which moves `i` on past
// what it read.
std::u32string Decode(std::string_view utf8) {
    std::u32string out;
    const std::u16string wide = FromUtf8(utf8);
    for (size_t i = 0; i < wide.size();)
        out.push_back(NextCodePoint(wide, i));
    return out;
}

// Folds one code point at a time with the char32_t FoldCase below, so a folded name has as many
// code points as the name itself.
std::u32string Folded(std::string_view utf8) {
    std::u32string text = Decode(utf8);
    std::transform(text.begin(), text.end(), text.begin(), [](char32_t c) { return FoldCase(c); });
    return text;
}

// The entry of `folder` equal to `name` without regard to case; the first in byte order when several are.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
    // An empty folder is the current one: a relative path before its first component.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    const std::u32string wanted = Folded(name);
    std::optional<std::string> best;
    while (dirent* entry = readdir(dir)) {
        std::string_view candidate = entry->d_name;
        // Every entry is decoded and folded on every lookup, so the cost grows with the folder's
        // size.
        if (Folded(candidate) != wanted) continue;
        // Byte order makes the choice independent of the order readdir lists in: of "Readme" and
        // "README", "README" wins, since 'E' (0x45) sorts before 'e' (0x65).
        if (!best || candidate < *best) best = std::string(candidate);
    }
    closedir(dir);
    return best;
}

// Empty components are dropped: "a//b/" gives {"a", "b"} and "/" gives none. The views point into
// `path`, which must outlive them.
std::vector<std::string_view> SplitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// '*' takes any run of code points, the empty run included, and '?' takes exactly one. For "a*c"
// against "abc", the star tries "bc" against "c" (which fails), then "c" against "c" (which
// matches).
bool MatchFrom(const std::u32string& name, size_t n, const std::u32string& pattern, size_t p) {
    while (p < pattern.size()) {
        if (pattern[p] == U'*') {
            while (p < pattern.size() && pattern[p] == U'*')
                ++p;
            if (p == pattern.size()) return true;
            for (size_t k = n; k <= name.size(); ++k)
                if (MatchFrom(name, k, pattern, p)) return true;
            return false;
        }
        if (n == name.size()) return false;
        if (pattern[p] != U'?' && pattern[p] != name[n]) return false;
        ++n;
        ++p;
    }
    // The pattern is used up: a match only if the name is too.
    return n == name.size();
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return Folded(a) == Folded(b);
}

std::u32string FoldCase(std::string_view utf8) {
    return Folded(utf8);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    const std::u32string n = Folded(name);
    const std::u32string p = Folded(pattern);
    if (MatchFrom(n, 0, p, 0)) return true;
    // "x.*" also takes "x", and "x." takes names that have no dot: the extension may be absent.
    if (p.size() >= 2 && p.ends_with(U".*")) return MatchFrom(n, 0, p.substr(0, p.size() - 2), 0);
    // "file." takes "file", but never "a.b", which has a dot.
    if (p.size() >= 1 && p.back() == U'.' && n.find(U'.') == std::u32string::npos)
        return MatchFrom(n, 0, p.substr(0, p.size() - 1), 0);
    return false;
}

// A name that exists as given is taken unchanged. Otherwise each component missing as typed is
// replaced by its case-insensitive match. The last error is set only when the name is rejected.
std::optional<HostPath> ResolvePath(std::u16string_view name) {
    if (name.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    std::string raw = ToUtf8(name);
    // Backslashes become separators before any check, so a host name that holds a backslash cannot
    // be reached.
    std::replace(raw.begin(), raw.end(), '\\', '/');
    // A NUL inside the name would cut short the C string the system calls get.
    if (raw.find('\0') != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    HostPath result;
    if (Exists(raw)) {
        result.path = std::move(raw);
        result.exists = result.parentExists = true;
        return result;
    }
    const bool absolute = raw.front() == '/';
    const std::vector<std::string_view> parts = SplitComponents(raw);
    std::string built = absolute ? "/" : "";
    bool folderExists = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string_view part = parts[i];
        std::string piece(part);
        // "." and ".." are never looked up. Once a folder is missing, the components after it stay
        // as typed.
        if (folderExists && part != "." && part != ".." && !Exists(built + piece)) {
            if (auto match = FindIgnoringCase(built, part)) piece = *match;
        }
        // Keeps the root "/" from being followed by a second slash.
        if (!built.empty() && built.back() != '/') built.push_back('/');
        built += piece;
        if (last) {
            result.parentExists = folderExists;
            result.exists = folderExists && Exists(built);
        } else if (folderExists) {
            // A component that is a file rather than a folder makes everything below it missing.
            folderExists = IsDirectory(built);
        }
    }
    if (parts.empty()) { // only separators: the root
        result.exists = result.parentExists = absolute;
    }
    result.path = built.empty() ? "." : built;
    return result;
}

std::optional<HostPath> ResolvePath(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    return ResolvePath(std::u16string_view(name));
}

// For "a/b/c" with "a/b" missing, the answer is ERROR_PATH_NOT_FOUND; with only "c" missing, it is
// ERROR_FILE_NOT_FOUND.
DWORD NotFoundError(const HostPath& path) {
    return path.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

namespace {

// Several errno values share one code, and any value not listed becomes ERROR_INVALID_PARAMETER.
DWORD CodeOfErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EILSEQ:
        return ERROR_INVALID_NAME;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

} // namespace

DWORD ErrorFromErrno(int error) {
    const DWORD code = CodeOfErrno(error);
    // EROFS gives ERROR_ACCESS_DENIED, and the pair noted here lets the next SetLastError of that
    // code keep EROFS, so FormatMessageW describes EROFS rather than EACCES.
    NoteHostError(code, error);
    return code;
}

std::u16string ToWide(std::string_view hostPath) {
    return FromUtf8(hostPath);
}

} // namespace win32::detail

namespace win32 {

char32_t FoldCase(char32_t c) {
    // Lower-cases ASCII, Latin-1 (except the multiplication sign 0xD7), Latin Extended-A, Greek
    // and Cyrillic. Every other code point is returned unchanged.
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c == 0x178) return 0xFF;
    // Upper case is even and lower case odd here: 0x100 becomes 0x101, and 0x101 stays.
    if (c >= 0x100 && c <= 0x137) return c | 1;
    // Here upper case is odd: 0x139 becomes 0x13A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Maps each lower-case form that FoldCase produces back to its upper-case one, over the same
// ranges.
char32_t UpperCase(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x137) return c & ~char32_t{1};
    if ((c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c >= 0x14A && c <= 0x177) return c & ~char32_t{1};
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Compares UTF-16 units one by one, so the two halves of a surrogate pair are compared as they
    // are, unfolded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return FoldCase(x) == FoldCase(y);
           });
}

} // namespace win32
