#include "persist/whole_files.h"

#include "core/error_message.h"

#include "win32/kernel.h"

#include <new>
#include <random>

namespace vtrrt {

using namespace win32;

namespace {

// Names tried before a write gives up: each is taken only when someone made it first.
constexpr int TemporaryNameAttempts = 16;

std::u16string Hex(std::uint32_t value) {
    constexpr char16_t digits[] = u"0123456789abcdef";
    std::u16string text(8, u'0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return text;
}

std::u16string Decimal(std::uint64_t value) {
    const std::string text = std::to_string(value);
    return {text.begin(), text.end()};
}

// The system's words for the last error, or the program's own where it has none.
std::u16string LastReason(ReasonString fallback) {
    std::u16string words = SystemReason(GetLastError());
    return words.empty() ? ProgramString(fallback) : words;
}

void Say(std::u16string* why, std::u16string text) {
    if (why) *why = std::move(text);
}

// A file made new beside `name` under a name no one can have foreseen: a name already there, file or link,
// is never opened, and another is drawn.
HANDLE CreateTemporaryBeside(const std::u16string& name, std::u16string& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        temporary = name + u"." + Hex(random()) + u".tmp";
        // Temporary: an end that cuts the write short removes it.
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

bool ReadWholeFile(const std::u16string& name, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                   std::u16string* why) {
    if (name.empty()) {
        Say(why, ProgramString(ReasonNoFileName));
        return false;
    }
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Say(why, OpenFailureReason(name.c_str(), GetLastError()));
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0;
    if (!ok) Say(why, LastReason(ReasonSizeUnreadable));
    if (ok && (static_cast<std::uint64_t>(size.QuadPart) > limit || size.QuadPart > LONGLONG{UINT32_MAX})) {
        ok = false;
        Say(why, ProgramString(ReasonTooLargeForLimit,
                               {Decimal(static_cast<std::uint64_t>(size.QuadPart)), Decimal(limit)}));
    }
    if (ok) {
        try {
            bytes.resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            ok = false;
            Say(why, ProgramString(ReasonNoMemory));
        }
    }
    DWORD read = 0;
    if (ok && !bytes.empty()) {
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
            ok = false;
            Say(why, LastReason(ReasonReadFailed));
        } else if (read != bytes.size()) {
            ok = false;
            Say(why, ProgramString(ReasonChangedWhileRead));
        }
    }
    CloseHandle(file);
    return ok;
}

bool ReplaceFileWhole(const std::u16string& name, std::span<const std::uint8_t> bytes, std::u16string* why) {
    if (name.empty()) {
        Say(why, ProgramString(ReasonNoFileName));
        return false;
    }
    if (bytes.size() > UINT32_MAX) {
        Say(why, ProgramString(ReasonTooLarge, {Decimal(bytes.size())}));
        return false;
    }
    // A folder or a FIFO at the name is never replaced: nothing is made beside it.
    if (std::u16string what = NotAFileReason(name.c_str()); !what.empty()) {
        Say(why, std::move(what));
        return false;
    }
    std::u16string temporary;
    HANDLE file = CreateTemporaryBeside(name, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        Say(why, LastReason(ReasonCannotBeCreated));
        return false;
    }
    DWORD written = 0;
    const auto size = static_cast<DWORD>(bytes.size());
    bool ok =
        WriteFile(file, bytes.data(), size, &written, nullptr) && written == size && FlushFileBuffers(file);
    if (!ok) Say(why, LastReason(ReasonWriteFailed));
    if (!CloseHandle(file) && ok) {
        ok = false;
        Say(why, LastReason(ReasonWriteFailed));
    }
    if (ok && MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    if (ok) Say(why, LastReason(ReasonCannotBeReplaced));
    DeleteFileW(temporary.c_str());
    return false;
}

} // namespace vtrrt
