/*
 * Loads the movement extension modules that the application lists and creates plugin movements for
 * object definitions from them. Each loaded module is kept in app.movementModules as its handle, a
 * copy of its name and its create-movement entry point. ReadMovementExtensionList first frees any
 * earlier table, then loads each entry in turn, and any failure frees the whole table.
 * CreateDefinitionMovements needs that table. For each extension movement in a definition, it
 * finds the module by stem, ignoring case. It then creates the plugin, hands it the module's own
 * data and registers it against the movement's data.
 */
#include "objects/movement_modules.h"

#include "core/application_record.h"
#include "core/byte_reader.h"
#include "core/error_message.h"
#include "core/hosts.h"
#include "objects/movement_data.h"
#include "objects/movements.h"
#include "plugin/movement.h"
#include "startup/chunk_reader.h"
#include "startup/object_infos.h"
#include "startup/plugin_modules.h"
#include "startup/stored_text.h"

#include "vtrs2/memory.h"
#include "win32/kernel.h"

#include <algorithm>
#include <string>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Appended to a listed name to find the module's file.
constexpr std::u16string_view ModuleExtension = u".mvx";
using movement::CreateMovementName;
// Returned by LoadMovementExtension for an index outside the table.
constexpr int IndexOutOfRange = 13;
constexpr int Refused = -1;

// A movement list entry: {u32 name offset, u32 identifier, u32 data offset, u32 data size}, offsets from
// the list's start; a module's own data starts at byte 26 of the movement's data.
constexpr std::size_t ModuleDataStart = 26;

// Only ASCII letters are folded, so other characters must match exactly.
char16_t FoldCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// A module is named with or without its folder and extension, in any case.
std::u16string_view ModuleStem(std::u16string_view name) {
    // "Dir\\Circle.MVX" gives "Circle"; only the last dot ends the stem.
    if (const std::size_t slash = name.find_last_of(u"\\/"); slash != std::u16string_view::npos)
        name.remove_prefix(slash + 1);
    if (const std::size_t dot = name.find_last_of(u'.'); dot != std::u16string_view::npos)
        name = name.substr(0, dot);
    return name;
}

movement::CreateMovementRoutine FindCreateMovement(const ApplicationRecord& app, std::u16string_view name) {
    const std::u16string_view wanted = ModuleStem(name);
    // An empty stem matches nothing.
    if (wanted.empty() || !app.movementModules) return nullptr;
    for (int i = 0; i < app.movementModuleCount; ++i) {
        const MovementModuleRecord& record = app.movementModules[i];
        // Slots that failed to load or were skipped hold a null module and are passed over.
        if (!record.module || !record.name || !record.createMovement) continue;
        const std::u16string_view stem = ModuleStem(record.name);
        if (std::equal(stem.begin(), stem.end(), wanted.begin(), wanted.end(),
                       [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); }))
            return reinterpret_cast<movement::CreateMovementRoutine>(record.createMovement);
    }
    return nullptr;
}

} // namespace

int ReadMovementExtensionList(ApplicationRecord& app, std::span<const std::uint8_t> chunk) {
    FreeMovementExtensions(app);
    ByteReader r(chunk);
    std::uint16_t count = 0;
    // The list starts with a u16 count. The table gets at least one record, so a count of 0 still
    // allocates.
    if (!r.U16(count)) return StreamDataError;
    if (!AllocZeroedMemory(std::max<std::size_t>(count, 1) * sizeof(MovementModuleRecord),
                           &app.movementModules))
        return ErrorOutOfMemory;
    app.movementModuleCount = count;
    // Entries follow the count. Each starts with a u16 size and a u16 name offset within the
    // entry.
    std::size_t at = 2;
    for (std::uint16_t i = 0; i < count; ++i) {
        ByteReader header(chunk.subspan(std::min(at, chunk.size())));
        std::uint16_t size = 0, nameOffset = 0;
        // An entry whose size runs past the chunk's end fails the whole list.
        if (!header.U16(size) || !header.U16(nameOffset) || size > chunk.size() - at) {
            FreeMovementExtensions(app);
            return StreamDataError;
        }
        // An entry of size 0 is passed over (and, taking no room, so are the ones read after it).
        if (size == 0) continue;
        const std::optional<std::u16string> name =
            TerminatedStoredText(chunk.subspan(at, size), nameOffset, app.unicode != 0, app.codePage);
        if (!name) {
            FreeMovementExtensions(app);
            return StreamDataError;
        }
        // Entry i loads into slot i. Any failure frees every module loaded before it.
        if (const int code = LoadMovementExtension(app, i, *name); code != 0) {
            FreeMovementExtensions(app);
            return code;
        }
        at += size;
    }
    return LoadOk;
}

int LoadMovementExtension(ApplicationRecord& app, int index, std::u16string_view name) {
    if (index < 0 || index >= app.movementModuleCount || !app.movementModules) return IndexOutOfRange;
    MovementModuleRecord& record = app.movementModules[index];
    // A slot already holding a module is kept and left unchanged.
    if (record.module) return LoadOk;
    record = MovementModuleRecord{};
    // An empty name leaves the slot empty, and this is not an error.
    if (name.empty()) return LoadOk;
    const std::u16string shown(name);
    // A name that is not a plain file name shows the cannot-find message and is refused.
    if (!IsPlainFileName(name)) {
        ShowCannotFindMessage(app.dataFilePath, shown.c_str());
        return Refused;
    }
    HMODULE module =
        LoadPluginModule(PluginModulePath(WithFileExtension(name, ModuleExtension)), shown, app.dataFilePath);
    if (!module) return Refused;
    // A language file is optional; when one is found, its translation is loaded for the module.
    if (const auto language = LanguageFilePath(WithFileExtension(name, LanguageFileExtension)))
        Translator().LoadModuleTranslation(module, *language);
    void* create = GetProcAddress(module, CreateMovementName);
    WCHAR* copy = nullptr;
    // A missing entry point gives Refused, and a failed name copy gives ErrorOutOfMemory. Both
    // release the translation and the module.
    if (!create || !AllocMemory((name.size() + 1) * sizeof(WCHAR), &copy)) {
        Translator().ReleaseModuleTranslation(module);
        FreeLibrary(module);
        return create ? ErrorOutOfMemory : Refused;
    }
    // The record owns this terminated copy, which UnloadMovementExtension frees.
    std::copy(name.begin(), name.end(), copy);
    copy[name.size()] = 0;
    record = MovementModuleRecord{module, copy, create};
    return LoadOk;
}

void UnloadMovementExtension(ApplicationRecord& app, int index) {
    if (index < 0 || index >= app.movementModuleCount || !app.movementModules) return;
    MovementModuleRecord& record = app.movementModules[index];
    // After this, the record is zeroed, whether or not it held a module.
    if (record.module) {
        Translator().ReleaseModuleTranslation(record.module);
        FreeLibrary(record.module);
    }
    FreeMemory(&record.name);
    record = MovementModuleRecord{};
}

void FreeMovementExtensions(ApplicationRecord& app) {
    for (int i = 0; i < app.movementModuleCount; ++i)
        UnloadMovementExtension(app, i);
    FreeMemory(&app.movementModules);
    // The count is reset, so later calls see an empty table.
    app.movementModuleCount = 0;
}

void CreateDefinitionMovements(const ApplicationRecord& app, const ObjectInfo& info) {
    const std::span<const std::uint8_t> def(info.definition);
    // Backdrops keep no movement list.
    if (info.objectType < 2 || def.size() < DefMovements + 2) return;
    const std::size_t list = DefU16(def, DefMovements);
    // A list offset of 0 means the definition has no movements.
    if (list == 0 || list + MovementListEntries > def.size()) return;
    // Entries have a fixed size and start at MovementListEntries from the list. The loop ends at
    // the first entry that runs past the definition.
    const std::uint64_t count = DefU32(def, list + MovementListCount);
    for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint64_t entry = list + MovementListEntries + MovementEntryBytes * n;
        if (entry + MovementEntryBytes > def.size()) return;
        const std::uint32_t nameOffset = DefU32(def, entry + MovementEntryName);
        const std::uint32_t identifier = DefU32(def, entry + MovementEntryIdentifier);
        // Data and name offsets are counted from the list's start.
        const std::uint64_t data = std::uint64_t{list} + DefU32(def, entry + MovementEntryData);
        const std::uint64_t size = DefU32(def, entry + MovementEntrySize);
        // Data shorter than the common part, or past the definition's end, is skipped. So is any
        // movement that is not an extension or has no name.
        if (size < MovementCommonBytes || data + size > def.size()) continue;
        if (static_cast<std::int16_t>(DefU16(def, data + MovementDataType)) != MovementExtension ||
            nameOffset == 0)
            continue;
        const std::optional<std::u16string> name =
            TerminatedStoredText(def.subspan(list), nameOffset, app.unicode != 0, app.codePage);
        if (!name) continue;
        const movement::CreateMovementRoutine create = FindCreateMovement(app, *name);
        // The entry's identifier goes to the module's create routine; no plugin means the movement
        // is skipped.
        movement::Plugin* plugin = create ? create(identifier, &MovementServices()) : nullptr;
        if (!plugin) continue;
        const movement::PluginOperations* ops = plugin->operations;
        // setData is called only when the operations declare more than one slot.
        if (ops && ops->slots > 1 && ops->setData) {
            // A movement stored shorter than the module's data start hands over no data.
            const std::uint8_t* own = size > ModuleDataStart ? def.data() + data + ModuleDataStart : nullptr;
            ops->setData(plugin, own, own ? static_cast<std::uint32_t>(size - ModuleDataStart) : 0,
                         app.unicode ? movement::DataWide : movement::DataAnsi);
        }
        // The plugin is registered against the address of this movement's data inside the
        // definition.
        RegisterMovementPlugin(def.data() + data, plugin);
    }
}

} // namespace vtrrt
