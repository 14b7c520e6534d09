#include "core/error_message.h"

#include "core/application_record.h"
#include "core/command_line.h"
#include "core/runtime_services.h"

#include "win32/kernel.h"
#include "win32/resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace win32;

namespace vtrrt {

namespace {

constexpr UINT StringOutOfMemory = 8;
constexpr UINT StringFileError = 9;
constexpr int MessageUnits = 256;
// The library's stream result codes share this high word.
constexpr unsigned StreamCodeBase = 0x40000000;
constexpr unsigned StreamCodeMask = 0xFFFF0000;

UINT StringIdOf(int code) {
    const unsigned value = static_cast<unsigned>(code);
    if ((value & StreamCodeMask) == StreamCodeBase)
        return value == StreamCodeBase ? StringOutOfMemory : StringFileError;
    return static_cast<UINT>(code);
}

constexpr UINT StringCannotFind = 13;
constexpr UINT StringCannotLoad = 21;

// The text as one line on stderr, then in a box with the information icon when asked, under the caption
// given (null: the layer's own, "Error").
void Report(HWND owner, const std::u16string& text, bool box, const WCHAR* caption = nullptr) {
    ReportErrorLine(text);
    if (box) MessageBoxW(owner, text.c_str(), caption, MB_ICONINFORMATION);
}

// The running game's name, which titles every box it shows (none: an empty title).
const WCHAR* GameName() {
    const ApplicationRecord* app = CurrentApplication();
    return app && app->name ? app->name : u"";
}

} // namespace

std::u16string ProgramString(UINT id, std::initializer_list<std::u16string_view> values) {
    WCHAR message[MessageUnits];
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, message, MessageUnits);
    std::u16string text(message, static_cast<std::size_t>(std::max(length, 0)));
    std::size_t from = 0;
    for (std::u16string_view value : values) {
        const std::size_t at = text.find(u"%s", from);
        if (at == std::u16string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

namespace {

// A module's message begins with the data file that names the module, as every other error line does.
std::u16string ModuleMessage(UINT id, const WCHAR* dataFile, const WCHAR* name) {
    std::u16string text = dataFile ? PrintableName(dataFile) + u": " : std::u16string();
    return text + ProgramString(id, {PrintableName(name ? name : u"")});
}

constexpr UINT StringDamagedChunk = 24;
constexpr UINT StringDamagedChunkList = 25;
constexpr UINT StringFrameNotLoaded = 26;
constexpr UINT StringFrameNotStarted = 27;

std::u16string& ProgramNameStore() {
    static std::u16string name = u"vtrrt";
    return name;
}

// "what went wrong (why)": the sentence's own full stop or exclamation mark gives way to the reason.
std::u16string WithReason(std::u16string text, std::u16string_view reason) {
    if (reason.empty()) return text;
    while (!text.empty() && (text.back() == u'.' || text.back() == u'!' || text.back() == u' '))
        text.pop_back();
    text += u" (";
    text += reason;
    text += u')';
    return text;
}

std::u16string Hex(std::int64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return std::u16string(text, text + std::strlen(text));
}

} // namespace

void SetProgramName(std::u16string_view name) {
    if (!name.empty()) ProgramNameStore().assign(name);
}

const std::u16string& ProgramName() {
    return ProgramNameStore();
}

std::u16string SystemReason(DWORD error) {
    WCHAR words[MessageUnits];
    const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                       error, 0, words, MessageUnits, nullptr);
    return std::u16string(words, units);
}

std::u16string NotAFileReason(const WCHAR* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ProgramString(ReasonIsAFolder);
    if (attributes & FILE_ATTRIBUTE_DEVICE) return ProgramString(ReasonNotARegularFile);
    return {};
}

std::u16string OpenFailureReason(const WCHAR* path, DWORD error) {
    // The layer refuses what is no regular file as it refuses a file it may not read: say which it was.
    if (std::u16string what = NotAFileReason(path); !what.empty()) return what;
    // A link that leads nowhere, or round in a loop, says so when its target is looked up.
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        if (std::u16string lookup = SystemReason(GetLastError()); !lookup.empty()) return lookup;
    }
    std::u16string words = SystemReason(error);
    return words.empty() ? ProgramString(ReasonCannotBeOpened) : words;
}

std::u16string OpenFailureReason(const WCHAR* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OpenFailureReason(path, GetLastError());
    CloseHandle(file);
    return {};
}

std::u16string ErrorMessageText(int code, const WCHAR* fileName, std::u16string_view reason) {
    // The file named first, whatever went wrong with it.
    std::u16string text;
    if (fileName) {
        text = PrintableName(fileName);
        text += u": ";
    }
    WCHAR message[MessageUnits];
    const int length = LoadStringW(GetModuleHandleW(nullptr), StringIdOf(code), message, MessageUnits);
    std::u16string what;
    if (length > 0) {
        what.assign(message, static_cast<std::size_t>(length));
    } else {
        // A code without a string still says something.
        const std::string fallback = "Error " + std::to_string(code) + ".";
        what.assign(fallback.begin(), fallback.end());
    }
    return text + WithReason(std::move(what), reason);
}

bool IsDamagedDataCode(int code) {
    const unsigned value = static_cast<unsigned>(code);
    return code == static_cast<int>(StringFileError) ||
           ((value & StreamCodeMask) == StreamCodeBase && value != StreamCodeBase);
}

std::u16string LoadFailureText(const WCHAR* fileName, std::int32_t frameIndex, FrameFailure failure,
                               const DamagePlace* place, int code) {
    std::u16string text;
    if (fileName) {
        text = PrintableName(fileName);
        text += u": ";
    }
    std::u16string sentences;
    if (frameIndex >= 0) {
        const std::string number = std::to_string(std::int64_t{frameIndex} + 1);
        sentences =
            ProgramString(failure == FrameFailure::Start ? StringFrameNotStarted : StringFrameNotLoaded,
                          {std::u16string(number.begin(), number.end())});
    }
    std::u16string cause;
    if (place)
        cause = place->chunk == DamagedChunkUnknown
                    ? ProgramString(StringDamagedChunkList, {Hex(place->offset, 1)})
                    : ProgramString(StringDamagedChunk, {Hex(place->chunk, 4), Hex(place->offset, 1)});
    else if (code > 0)
        cause = ErrorMessageText(code, nullptr);
    if (!sentences.empty() && !cause.empty()) sentences += u' ';
    return text + sentences + cause;
}

void ShowLoadFailure(HWND owner, const WCHAR* fileName, std::int32_t frameIndex, FrameFailure failure,
                     const DamagePlace* place, int code) {
    Report(owner, LoadFailureText(fileName, frameIndex, failure, place, code),
           (GetCommandLineOptions().errorBoxes & 1) != 0);
}

std::u16string PrintableName(std::u16string_view name) {
    std::u16string shown(name);
    // The C1 controls too: a terminal may take one (0x9B) as the start of an escape sequence.
    for (char16_t& c : shown)
        if (c < u' ' || (c >= 0x7F && c <= 0x9F)) c = u'?';
    return shown;
}

void ReportErrorLine(std::u16string_view text) {
    std::fprintf(stderr, "%s: %s\n", ToUtf8(ProgramName()).c_str(), ToUtf8(text).c_str());
    std::fflush(stderr);
}

void ShowWarningBox(HWND owner, std::u16string_view text, const WCHAR* caption) {
    ReportErrorLine(text);
    const std::u16string shown(text);
    MessageBoxW(owner, shown.c_str(), caption, MB_ICONWARNING);
}

void ShowErrorMessage(HWND owner, int code, const WCHAR* fileName, std::u16string_view reason) {
    if (code <= 0) return;
    Report(owner, ErrorMessageText(code, fileName, reason), (GetCommandLineOptions().errorBoxes & 1) != 0);
}

void ShowFileErrorMessage(HWND owner, const WCHAR* fileName, std::u16string_view reason) {
    Report(owner, ErrorMessageText(static_cast<int>(StringFileError), fileName ? fileName : u"", reason),
           (GetCommandLineOptions().errorBoxes & 1) != 0, GameName());
}

namespace {

// The box says what the data names; the line also says where the run looked, which the box leaves out. The
// layer takes either slash as a separator, so the line shows the one the system does.
void ReportModuleMessage(UINT id, const WCHAR* dataFile, const WCHAR* name, const WCHAR* lookedFor) {
    const std::u16string text = ModuleMessage(id, dataFile, name);
    if (!lookedFor) return Report(Services().mainWindow, text, true);
    std::u16string path = PrintableName(lookedFor);
    std::replace(path.begin(), path.end(), u'\\', u'/');
    ReportErrorLine(text + u" (looked for as " + path + u")");
    MessageBoxW(Services().mainWindow, text.c_str(), nullptr, MB_ICONINFORMATION);
}

} // namespace

void ShowCannotFindMessage(const WCHAR* dataFile, const WCHAR* name, const WCHAR* lookedFor) {
    ReportModuleMessage(StringCannotFind, dataFile, name, lookedFor);
}

void ShowCannotLoadMessage(const WCHAR* dataFile, const WCHAR* name, const WCHAR* lookedFor) {
    ReportModuleMessage(StringCannotLoad, dataFile, name, lookedFor);
}

} // namespace vtrrt
