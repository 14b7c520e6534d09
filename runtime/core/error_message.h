// Reporting loader and start-up errors: one line on stderr, "PROGRAM: FILE: what went wrong (why)", and the
// same text without the program's name in a message box unless R0 turned them off.
#pragma once

#include "win32/msgbox.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vtrrt {

// The name the program was started by, which begins every line on stderr ("vtrrt" until it is set).
void SetProgramName(std::u16string_view name);
const std::u16string& ProgramName();

// The program's own reasons: strings of its table, which its language file translates.
enum ReasonString : win32::UINT {
    ReasonIsAFolder = 140,
    ReasonNotARegularFile,
    ReasonCannotBeOpened,
    ReasonNoFileName,
    ReasonSizeUnreadable,
    ReasonTooLargeForLimit, // bytes, limit
    ReasonTooLarge,         // bytes
    ReasonNoMemory,
    ReasonReadFailed,
    ReasonChangedWhileRead,
    ReasonCannotBeCreated,
    ReasonWriteFailed,
    ReasonCannotBeReplaced,
};

// A string of the program's table, translated where a language file has it, with each "%s" replaced by the
// next of the values (never read as a format).
std::u16string ProgramString(win32::UINT id, std::initializer_list<std::u16string_view> values = {});

// The system's words for a last-error code ("No such file or directory"); empty when it has none.
std::u16string SystemReason(win32::DWORD error);
// Why a file cannot be opened for reading: what stands at the name when it is no file ("Is a folder", "Not a
// regular file"), else the system's words; empty when it opens after all.
std::u16string OpenFailureReason(const win32::WCHAR* path);
// The same, after an open of `path` failed with `error`.
std::u16string OpenFailureReason(const win32::WCHAR* path, win32::DWORD error);
// What stands at the name when it is not a file to read or replace: a folder, or something that is neither
// file nor folder; empty for a file or for nothing at all.
std::u16string NotAFileReason(const win32::WCHAR* path);

// The text shown for a result code: the program's string of that number; stream codes show "File error!"
// (out of memory "Not enough memory!"). With a file name it begins "FILE: "; with a reason it ends
// " (REASON)".
std::u16string ErrorMessageText(int code, const win32::WCHAR* fileName, std::u16string_view reason = {});

// Reports a positive code (negative codes were reported already or stay silent): the text as one line on
// stderr, then, when error boxes are on, in a box with the information icon.
void ShowErrorMessage(win32::HWND owner, int code, const win32::WCHAR* fileName = nullptr,
                      std::u16string_view reason = {});

// "<name>: File error!": a file of the run that could not be written, with why when known; a line on
// stderr, and a box titled with the running game's name when error boxes are on.
void ShowFileErrorMessage(win32::HWND owner, const win32::WCHAR* fileName, std::u16string_view reason = {});

// The codes of data that is damaged (a stream failure other than running out of memory, or a chunk too
// large for its reader): these can be reported with the place of the damage.
bool IsDamagedDataCode(int code);

// Where damaged data lies: the chunk being read (DamagedChunkUnknown when its header could not be read)
// and the offset of its header in the file.
constexpr std::uint32_t DamagedChunkUnknown = 0x10000;
struct DamagePlace {
    std::uint32_t chunk = DamagedChunkUnknown;
    std::int64_t offset = 0;
};

// What a frame's failure is: loading it or starting it.
enum class FrameFailure { Load, Start };

// "<file>: Frame <n> cannot start. Damaged data in chunk 0x333D at offset 0x1A0.": the file's name when
// given, the frame's sentence for a frame (its 0-based index, else -1), then the place of the damage, or
// without one the text of a positive code.
std::u16string LoadFailureText(const win32::WCHAR* fileName, std::int32_t frameIndex, FrameFailure failure,
                               const DamagePlace* place, int code);

// Reports that text as ShowErrorMessage reports a code: a line on stderr, and a box when error boxes are on.
void ShowLoadFailure(win32::HWND owner, const win32::WCHAR* fileName, std::int32_t frameIndex,
                     FrameFailure failure, const DamagePlace* place, int code);

// A name read from a file as a line or a box shows it: each control character (C0, DEL and C1) as '?', so
// that the line stays one and no escape sequence reaches the terminal. The messages above show the file
// names they are given so.
std::u16string PrintableName(std::u16string_view name);

// One line on stderr, "<program>: <text>", for an error that shows no message box.
void ReportErrorLine(std::u16string_view text);

// A warning of the runtime's own dialogs: its line on stderr, then its box (always shown).
void ShowWarningBox(win32::HWND owner, std::u16string_view text, const win32::WCHAR* caption);

// "<data file>: Cannot find <name>!" and "<data file>: Cannot load <name>. ...": a module the application
// data names, owned by the main window, always shown. The line on stderr also names the file looked for, when
// one was (a name that could reach outside the module folder is looked for nowhere).
void ShowCannotFindMessage(const win32::WCHAR* dataFile, const win32::WCHAR* name,
                           const win32::WCHAR* lookedFor = nullptr);
void ShowCannotLoadMessage(const win32::WCHAR* dataFile, const win32::WCHAR* name,
                           const win32::WCHAR* lookedFor = nullptr);

} // namespace vtrrt
