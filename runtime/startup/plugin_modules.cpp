/*
 * Builds the paths of plug-in modules and language files, and loads a module while telling the
 * user why a load fails. Module paths point to the run's temporary folder, or beside the program
 * when RuntimeFiles says so. LoadPluginModule turns the system's error boxes off for the load
 * only, then tells a missing file apart from one that exists but will not load.
 */
#include "startup/plugin_modules.h"

#include "core/error_message.h"
#include "startup/runtime_files.h"

#include "vtrs2/raw_files.h"
#include "win32/kernel.h"

namespace vtrrt {

using namespace win32;

namespace {

constexpr UINT QuietErrorMode = SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS;

} // namespace

std::u16string WithFileExtension(std::u16string_view name, std::u16string_view extension) {
    // With no dot, rfind gives npos and substr keeps the whole name. Example: "fx.dll" with ".txt"
    // gives "fx.txt".
    const std::size_t dot = name.rfind(u'.');
    return std::u16string(name.substr(0, dot)) + std::u16string(extension);
}

std::u16string TempFolderPath(std::u16string_view file) {
    std::u16string path = GetRuntimeFiles().tempFolder;
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    return path + std::u16string(file);
}

std::u16string PluginModulePath(std::u16string_view file) {
    if (!GetRuntimeFiles().modulesBesideProgram) return TempFolderPath(file);
    std::u16string path = ProgramFolder();
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'/';
    return path + std::u16string(file);
}

std::optional<std::u16string> LanguageFilePath(std::u16string_view file) {
    const std::optional<std::u16string>& folder = GetRuntimeFiles().languageFolder;
    if (!folder) return std::nullopt;
    std::u16string path = *folder;
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'/';
    return path + std::u16string(file);
}

HMODULE LoadPluginModule(const std::u16string& path, const std::u16string& file, const WCHAR* dataFile) {
    // The previous error mode is restored right after the load.
    const UINT previous = SetErrorMode(QuietErrorMode);
    HMODULE module = LoadLibraryW(path.c_str());
    SetErrorMode(previous);
    if (module) return module;
    // Opening the file only tells a missing file from one that cannot be loaded; the handle is
    // closed at once.
    const HANDLE opened = FileOpenRaw(path.c_str(), 0);
    if (opened == INVALID_HANDLE_VALUE) {
        ShowCannotFindMessage(dataFile, file.c_str(), path.c_str());
    } else {
        FileCloseRaw(opened);
        ShowCannotLoadMessage(dataFile, file.c_str(), path.c_str());
    }
    return nullptr;
}

} // namespace vtrrt
