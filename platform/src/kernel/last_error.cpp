// The last error of each thread, with the host's own failure behind it, and the system's words for it.
#include "paths.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace win32 {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;
// The errno the last error was made from (0 when it came from elsewhere), and the one a mapping just made,
// which the next SetLastError of the same code takes over.
thread_local int lastHostError = 0;
struct HostError {
    DWORD code;
    int error;
};
thread_local std::optional<HostError> mapped;

// The host failure each code stands for when the one behind it is not known.
struct UsualFailure {
    DWORD code;
    int error;
};
constexpr std::array<UsualFailure, 17> UsualFailures{{
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_INVALID_NAME, EILSEQ},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_MOD_NOT_FOUND, ENOENT},
    {ERROR_BAD_EXE_FORMAT, ENOEXEC},
}};

int HostErrorOf(DWORD code) {
    if (code == lastError && lastHostError) return lastHostError;
    for (const UsualFailure& usual : UsualFailures)
        if (usual.code == code) return usual.error;
    return 0;
}

} // namespace

namespace detail {
void NoteHostError(DWORD code, int error) {
    mapped = HostError{code, error};
}
} // namespace detail

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD code) {
    lastError = code;
    lastHostError = mapped && mapped->code == code ? mapped->error : 0;
    mapped.reset();
}

DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, std::va_list*) {
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || source || languageId ||
        !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int error = HostErrorOf(messageId);
    if (!error) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    char text[256];
    const std::u16string words = FromUtf8(strerror_r(error, text, sizeof text));
    if (words.size() >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, words.c_str(), (words.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(words.size());
}

} // namespace win32
