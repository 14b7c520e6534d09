/*
 * Loads the table of object infos from the data stream, then loads or unloads each object's
 * definition on demand. LoadObjectInfos walks one chunk list per object: a header chunk starts a
 * new ObjectInfo, name and effect chunks fill in the latest one, and a definition chunk only has
 * its stream position noted. Afterwards, indexByHandle maps each handle to its slot.
 * LoadObjectDefinition later seeks back to that position, rearranges the bytes by object type, and
 * sets up extension and movement data. LoadFrameObjectInfos unloads the candidates and loads the
 * flagged definitions for a frame.
 */
#include "startup/object_infos.h"
#include "core/hosts.h"

#include "core/application_record.h"
#include "core/byte_reader.h"
#include "startup/chunk_reader.h"
#include "startup/event_program.h"
#include "startup/object_references.h"

#include "vtrs2/effect.h"
#include "vtrs2/memory.h"
#include "vtrs2/streams.h"

#include <algorithm>
#include <new>
#include <utility>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Marks a handle with no object in indexByHandle; the object count is capped at 0xFFFF, so every
// real index stays below this value.
constexpr std::uint16_t NoIndex = 0xFFFF;

// Owns one chunk's payload and hands it to FreeMemory when it leaves scope, on every return path.
struct ChunkBlock {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    ~ChunkBlock() { FreeMemory(&data); }
};

// Handles one chunk of an object's list. `info` carries the current ObjectInfo between calls and
// is null until a header chunk has been seen, so name and effect chunks that come before any
// header are dropped.
int ReadInfoChunk(ApplicationRecord* app, CInputFile& stream, const ChunkHeader& h, ObjectInfoTable& table,
                  ObjectInfo*& info) {
    if (h.id == ChunkObjectDefinition) {
        // Only its place is noted: a definition is read when a frame needs it.
        if (!info) return StreamDataError;
        // The payload has not been read yet, so subtracting ChunkHeaderSize gives the header's own
        // position, where LoadObjectDefinition rereads the header.
        info->definitionPosition = static_cast<std::uint32_t>(stream.GetPosition() - ChunkHeaderSize);
        return LoadOk;
    }
    ChunkBlock block;
    // Only header and name chunks are read with the application key; effect chunks and all others
    // are read without it.
    const bool keyed = h.id == ChunkObjectHeader || h.id == ChunkObjectName;
    if (int code = ReadChunk(stream, h, &block.data, &block.size, keyed ? app->key : nullptr)) return code;
    const std::span<const std::uint8_t> bytes(block.data, block.size);
    ByteReader r(bytes);
    if (h.id == ChunkObjectHeader) {
        // The info is added before the size check, so a short header leaves an entry behind; that
        // entry is freed with the table when the load fails.
        table.infos.emplace_back();
        info = &table.infos.back();
        if (bytes.size() < InfoHeaderBytes) return StreamDataError;
        info->handle = vtrformat::FieldAt<std::uint16_t>(bytes, InfoHandleAt);
        info->objectType = vtrformat::FieldAt<std::int16_t>(bytes, InfoTypeAt);
        info->headerFlags = vtrformat::FieldAt<std::uint16_t>(bytes, InfoFlagsAt);
        info->inkEffect = vtrformat::FieldAt<std::uint32_t>(bytes, InfoInkAt);
        info->inkParameter = vtrformat::FieldAt<std::uint32_t>(bytes, InfoInkParameterAt);
    } else if (h.id == ChunkObjectName && info) {
        std::u16string name;
        if (app->unicode) {
            std::uint16_t c = 0;
            // Units are read until a zero unit or the end of the payload, so a name with no
            // terminator takes the whole payload.
            while (r.U16(c) && c)
                name.push_back(static_cast<char16_t>(c));
        } else {
            std::uint8_t c = 0;
            while (r.U8(c) && c)
                name.push_back(static_cast<char16_t>(c)); // Latin-1 range of the ANSI code page
        }
        info->name = std::move(name);
    } else if (h.id == ChunkObjectEffect && info) {
        info->effectParameters.assign(block.data, block.data + block.size);
    }
    return LoadOk;
}

// Each call starts with no current info, because each object's chunks sit in their own list.
int ReadInfoChunkList(ApplicationRecord* app, CInputFile& stream, ObjectInfoTable& table) {
    ObjectInfo* info = nullptr;
    return WalkChunkList(stream,
                         [&](const ChunkHeader& h) { return ReadInfoChunk(app, stream, h, table, info); });
}

} // namespace

std::uint16_t DefU16(std::span<const std::uint8_t> def, std::size_t at) {
    return vtrformat::FieldAt<std::uint16_t>(def, at);
}

std::uint32_t DefU32(std::span<const std::uint8_t> def, std::size_t at) {
    // The low word is read at `at` and the high word at `at + 2`. Example: words 0x1234 and 0x5678
    // give 0x56781234.
    return DefU16(def, at) | (static_cast<std::uint32_t>(DefU16(def, at + 2)) << 16);
}

std::int32_t DefI32(std::span<const std::uint8_t> def, std::size_t at) {
    return static_cast<std::int32_t>(DefU32(def, at));
}

ObjectInfoTable* ObjectInfosOf(ApplicationRecord* app) {
    if (!app) return nullptr;
    // Allocated with nothrow new, so a failure gives null, which LoadObjectInfos reports as a data
    // error.
    if (!app->objectInfos) app->objectInfos = new (std::nothrow) ObjectInfoTable;
    return app->objectInfos;
}

ObjectInfo* SeekObjectInfoByHandle(ApplicationRecord* app, std::uint16_t handle) {
    ObjectInfoTable* t = app ? app->objectInfos : nullptr;
    // A handle past the end of the map, or one mapped to NoIndex, gives null and leaves the cursor
    // where it was; only a hit moves the cursor.
    if (!t || handle >= t->indexByHandle.size()) return nullptr;
    const std::uint16_t index = t->indexByHandle[handle];
    if (index == NoIndex || index >= t->infos.size()) return nullptr;
    t->cursor = index;
    return &t->infos[index];
}

// Types below 2 are kept as stored and need only 4 bytes. Other types need DefCommonBytes: all
// five words are read before the first write, so no write can clobber a word still to be read. The
// word from StoredDefWord14 moves to DefWord10, and DefWord14 is then cleared.
bool RearrangeDefinition(std::vector<std::uint8_t>& d, std::int16_t type) {
    if (type < 2) return d.size() >= 4;
    if (d.size() < DefCommonBytes) return false;
    const std::uint16_t animations = DefU16(d, StoredDefAnimations),
                        movements = DefU16(d, StoredDefMovements);
    const std::uint16_t extension = DefU16(d, StoredDefExtensionData),
                        typeData = DefU16(d, StoredDefTypeData);
    const std::uint16_t word14 = DefU16(d, StoredDefWord14);
    vtrformat::PutU16(d.data() + DefAnimations, animations);
    vtrformat::PutU16(d.data() + DefMovements, movements);
    vtrformat::PutU16(d.data() + DefExtensionData, extension);
    vtrformat::PutU16(d.data() + DefTypeData, typeData);
    vtrformat::PutU16(d.data() + DefWord10, word14);
    vtrformat::PutU16(d.data() + DefWord14, 0);
    return true;
}

int LoadObjectInfos(ApplicationRecord* app, CInputFile& stream) {
    ObjectInfoTable* table = ObjectInfosOf(app);
    if (!table) return StreamDataError;
    try {
        std::uint32_t count = 0;
        // A read error code from the stream is passed straight out.
        if (int code = stream.ReadLong(reinterpret_cast<win32::DWORD*>(&count))) return code;
        // Each object needs at least one chunk header and the end of its list.
        if (count > 0xFFFF) return StreamDataError;
        table->infos.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // A failing list discards the whole table, not just that object.
            if (int code = ReadInfoChunkList(app, stream, *table)) {
                FreeObjectInfos(app);
                return code;
            }
        }
        // The map is sized by the highest handle plus one. Example: handles 3 and 7 give a map of
        // 8 entries with slots 3 and 7 set and the rest NoIndex. When handles are duplicated, the
        // later info wins its slot.
        std::uint32_t limit = 0;
        for (const auto& info : table->infos)
            limit = std::max<std::uint32_t>(limit, info.handle + 1u);
        table->indexByHandle.assign(limit, NoIndex);
        for (std::size_t i = 0; i < table->infos.size(); ++i)
            table->indexByHandle[table->infos[i].handle] = static_cast<std::uint16_t>(i);
        return LoadOk;
    } catch (const std::bad_alloc&) {
        FreeObjectInfos(app);
        return ErrorOutOfMemory;
    }
}

// For each info, this releases the movement plugins tied to its definition's bytes, an extension's
// hold on its definition, and the cached effect, then deletes the table. A table that is already
// null needs none of this.
void FreeObjectInfos(ApplicationRecord* app) {
    if (!app) return;
    if (app->objectInfos)
        for (ObjectInfo& info : app->objectInfos->infos) {
            up::ReleaseMovementPlugins(info.definition.data(), info.definition.size());
            if (info.objectType >= FirstExtensionType && !info.definition.empty())
                up::ReleaseExtensionDefinition(*app, info);
            DeleteEffect(std::exchange(info.effect, nullptr));
        }
    delete app->objectInfos;
    app->objectInfos = nullptr;
}

int LoadObjectDefinition(ApplicationRecord* app, ObjectInfo& info) {
    // A position of 0 means no definition chunk was seen for this object.
    if (!app || !app->dataStream || info.definitionPosition == 0) return StreamDataError;
    CInputFile& stream = *app->dataStream;
    // The seek must land exactly on the noted position; anything else is reported as the end of
    // the data.
    if (stream.Seek(static_cast<win32::LONG>(info.definitionPosition), SeekFromStart) !=
        static_cast<win32::LONG>(info.definitionPosition))
        return StreamEndOfData;
    ChunkHeader h;
    if (int code = ReadChunkHeader(stream, h)) return code;
    ChunkBlock block;
    // Definition chunks are always read with the application key.
    if (int code = ReadChunk(stream, h, &block.data, &block.size, app->key)) return code;
    try {
        std::vector<std::uint8_t> def(block.data, block.data + block.size);
        // When the rearrangement fails, the previous definition and its plugins stay in place.
        if (!RearrangeDefinition(def, info.objectType)) return StreamDataError;
        // The plugins made for a definition read before go with it.
        up::ReleaseMovementPlugins(info.definition.data(), info.definition.size());
        info.definition = std::move(def);
    } catch (const std::bad_alloc&) {
        return ErrorOutOfMemory;
    }
    // Loading clears the translated, load-for-frame and must-reload flags, so the bank indexes in
    // the new bytes are translated again later.
    info.runFlags =
        (info.runFlags & ~(InfoTranslated | InfoLoadForFrame | InfoMustReload)) | InfoDefinitionLoaded;
    // An extension failure returns with the definition stored and flagged as loaded, but skips the
    // movement setup.
    if (info.objectType >= FirstExtensionType)
        if (const int code = up::PrepareExtensionDefinition(*app, info); code != LoadOk) return code;
    // After the extension's own update, which may move the definition: plugins are kept by address.
    up::CreateDefinitionMovements(*app, info);
    return LoadOk;
}

void UnloadObjectDefinition(ApplicationRecord* app, ObjectInfo& info) {
    if (app && info.objectType >= FirstExtensionType && !info.definition.empty())
        up::ReleaseExtensionDefinition(*app, info);
    // The plugins of its movement modules go with the definition.
    up::ReleaseMovementPlugins(info.definition.data(), info.definition.size());
    // clear followed by shrink_to_fit hands the memory back; an empty definition is what the
    // release paths test for.
    info.definition.clear();
    info.definition.shrink_to_fit();
    info.runFlags &= ~(InfoDefinitionLoaded | InfoTranslated | InfoUnloadCandidate);
}

// Unloading runs over all infos before any loading, so definitions that are dropped free their
// memory before new ones are read. A failed load returns at once and leaves later flagged infos
// unloaded and frameWords untouched.
int LoadFrameObjectInfos(ApplicationRecord* app) {
    ObjectInfoTable* table = app ? app->objectInfos : nullptr;
    if (!table) return LoadOk;
    for (ObjectInfo& info : table->infos)
        if (info.runFlags & InfoUnloadCandidate) UnloadObjectDefinition(app, info);
    const std::span<const std::uint8_t> effects(app->effectBank.data, app->effectBank.size);
    for (ObjectInfo& info : table->infos) {
        if (!(info.runFlags & InfoLoadForFrame)) continue;
        if (const int code = LoadObjectDefinition(app, info); code != LoadOk) return code;
        // A freshly read definition gets each effect image parameter's working value reset from
        // its stored value.
        ResetEffectImageParameters(info, effects);
    }
    for (ObjectInfo& info : table->infos)
        info.frameWords[0] = 0;
    return LoadOk;
}

} // namespace vtrrt
