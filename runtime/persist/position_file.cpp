#include "persist/position_file.h"

#include "startup/effect_bank.h"
#include "startup/event_program.h"

#include "vtrs2/effect.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace vtrrt {

using namespace vtrformat;

namespace {

constexpr std::size_t RunBlockBytes = 104;
constexpr std::int32_t MaxFrameSize = 0x7FFFF000;
constexpr std::size_t FrameBlockWords = 11;
constexpr std::uint16_t VersionMask = 0x7FFF;
constexpr std::uint16_t OldestVersion = 10, NewestVersion = PositionVersion;
constexpr std::uint16_t EndOfChain = 0xFFFF;
// An effect object counts its parameters in 16 bits.
constexpr std::uint32_t MaxEffectValues = 0x7FFF;
constexpr std::size_t AnimationFields = 20;
constexpr std::size_t StorePaddingBytes = 4;
constexpr std::uint32_t TextElementBytes = 16;
constexpr std::uint32_t CounterElementBytes = 40;
constexpr std::uint32_t HeldValueBytes = 16;
constexpr std::uint32_t MaxAlterableValues = 26;
constexpr int AlterableStrings = 10;
// The movement block as held: its size is the movement services'.
constexpr std::size_t MovementBytes = 158;
constexpr std::uint32_t FlagMovement = 0x10, FlagAnimation = 0x20, FlagValues = 0x100, FlagSprite = 0x200;
constexpr std::uint32_t BlockFlags = FlagMovement | FlagAnimation | FlagValues | FlagSprite;
// The least each record takes in a file, which bounds a count read from it by the bytes left: a layer (its
// words, flags, coefficients and backdrop count), an object (its common part and entry size), a global value
// (type and integer), a global string (its size), an entry of the global-object store (its size, count,
// element size, terminator, one element and padding) and a backdrop.
constexpr std::size_t LayerBytes = 32;
constexpr std::size_t ObjectBytes = 78;
constexpr std::size_t ValueBytes = 6;
constexpr std::size_t StringBytes = 2;
constexpr std::size_t StoreEntryBytes = 18;
constexpr std::size_t BackdropBytes = 20;

// Each step of a parse: false once a read fails; the caller gives the check that failed.
struct Parse {
    ByteReader& r;
    bool ok = true;
    template <typename T> T Get() {
        T v{};
        if (!ok) return v;
        if constexpr (sizeof(T) == 1)
            ok = r.U8(reinterpret_cast<std::uint8_t&>(v));
        else if constexpr (sizeof(T) == 2)
            ok = r.U16(reinterpret_cast<std::uint16_t&>(v));
        else
            ok = r.U32(reinterpret_cast<std::uint32_t&>(v));
        return v;
    }
    float Float() {
        float v = 0;
        if (ok) ok = ReadF32(r, v);
        return v;
    }
};

bool ReadValuesElement(std::span<const std::uint8_t> element) {
    ByteReader r(element);
    std::uint32_t count = 0, flags = 0;
    if (!r.U32(count) || !r.U32(flags) || count > MaxAlterableValues) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        if (!r.U32(type) || type > TypeDouble || !r.Skip(HeldValueBytes - 4)) return false;
    }
    // Ten terminated strings, inside the element.
    for (int i = 0; i < AlterableStrings; ++i)
        for (std::uint16_t c = 1; c;)
            if (!r.U16(c)) return false;
    return true;
}

bool ReadEffect(ByteReader& r, SavedEffect& effect) {
    std::uint32_t count = 0;
    if (!r.I32(effect.index) || !r.U32(effect.rgba) || !r.U32(count) || count > MaxEffectValues ||
        !r.Holds(count, 4))
        return false;
    effect.values.resize(count);
    for (std::uint32_t& v : effect.values)
        if (!r.U32(v)) return false;
    return true;
}

// A frame's effect names an entry of the application's effect bank and holds a value for each of its
// parameters, an image number for each image; an effect that could not be made when the position was
// written (index -1) holds none.
int CheckFrameEffect(const SavedEffect& e, std::span<const std::uint8_t> bank, std::u16string& why) {
    if (e.index == -1 && e.values.empty()) return PositionValid;
    EffectBankEntry entry;
    if (e.index < 0 || !ReadEffectBankEntry(bank, static_cast<std::uint32_t>(e.index), entry) ||
        entry.count != e.values.size()) {
        why = u"The frame's effect " + DecimalText(e.index) + u" is not the application's";
        return PositionIncompatibleApplication;
    }
    for (std::size_t i = 0; i < e.values.size(); ++i)
        // A surface is never written: it is this run's own.
        if (entry.kinds[i] == EffectParameterImage && e.values[i] >= EffectImageNumberLimit) {
            why = u"Damaged: the frame's effect names image " + DecimalText(e.values[i]);
            return PositionReadError;
        }
    return PositionValid;
}

// u32 1, the ink word, the word it reads (0 for an effect) and an effect's record; u32 0 when the frame had
// no ink of its own.
int ReadFrameInk(ByteReader& r, const PositionExpectation& expect, PositionImage& image,
                 std::u16string& why) {
    std::uint32_t kept = 0;
    if (!r.U32(kept) || kept > 1) return PositionReadError;
    if (!kept) return PositionValid;
    SavedFrameInk ink;
    if (!r.U32(ink.ink) || !r.U32(ink.value)) return PositionReadError;
    if ((ink.ink & InkCodeMask) == InkEffectObject) {
        SavedEffect effect;
        if (!ReadEffect(r, effect)) return PositionReadError;
        if (!expect.structureOnly)
            if (const int fits = CheckFrameEffect(effect, expect.effectBank, why); fits != PositionValid)
                return fits;
        ink.effect = std::move(effect);
    }
    image.frameInk = std::move(ink);
    return PositionValid;
}

int ReadObject(ByteReader& r, SavedObject& o, const KindReading& reading, std::u16string& why) {
    constexpr int Damaged = PositionReadError;
    Parse p{r};
    o.handle = p.Get<std::int16_t>();
    o.frameItem = p.Get<std::int16_t>();
    o.objectInfo = p.Get<std::int16_t>();
    o.objectType = p.Get<std::int16_t>();
    for (std::int32_t* f : {&o.xFraction, &o.x, &o.yFraction, &o.y, &o.hotSpotX, &o.hotSpotY, &o.width,
                            &o.height, &o.display[0], &o.display[1], &o.display[2], &o.display[3]})
        *f = p.Get<std::int32_t>();
    o.objectFlags = p.Get<std::uint32_t>();
    o.runFlags = p.Get<std::uint16_t>();
    o.eventFlags = p.Get<std::uint16_t>();
    o.layer = p.Get<std::int32_t>();
    o.collisionFlags = p.Get<std::int16_t>();
    o.creationNumber = p.Get<std::uint16_t>();
    o.identifier = p.Get<std::uint32_t>();
    const std::uint16_t entryBytes = p.Get<std::uint16_t>();
    if (!p.ok || entryBytes % 4 != 0 || !r.Skip(entryBytes)) return Damaged;

    if (o.objectFlags & (FlagMovement | FlagAnimation | FlagSprite)) {
        SavedObject::Extended x{};
        for (std::int32_t* f : {&x.player, &x.movementType, &x.animationRequest, &x.image})
            *f = p.Get<std::int32_t>();
        x.scaleX = p.Float();
        x.scaleY = p.Float();
        x.angle = p.Float();
        for (std::int32_t* f :
             {&x.direction, &x.speed, &x.minimumSpeed, &x.maximumSpeed, &x.changed, &x.moved, &x.xBeforeMove,
              &x.yBeforeMove, &x.imageBeforeMove, &x.angleBeforeMove, &x.previousDirection,
              &x.boxBeforeMove[0], &x.boxBeforeMove[1], &x.boxBeforeMove[2], &x.boxBeforeMove[3]})
            *f = p.Get<std::int32_t>();
        x.animationRoutine = p.Get<std::uint16_t>();
        p.Get<std::uint16_t>();
        if (!p.ok || x.animationRoutine > 2) return Damaged;
        o.extended = std::make_unique<SavedObject::Extended>(x);
    }
    if (o.objectFlags & FlagMovement) {
        std::span<const std::uint8_t> block;
        if (!r.Take(MovementBytes, block)) return Damaged;
        o.movement.assign(block.begin(), block.end());
    }
    if (o.objectFlags & FlagAnimation) {
        o.animation.resize(AnimationFields);
        for (std::int32_t& f : o.animation)
            f = p.Get<std::int32_t>();
    }
    if (o.objectFlags & FlagSprite) {
        SavedObject::SpriteState s{};
        for (std::int32_t* f : {&s.flashInterval, &s.flashCountdown, &s.layerKey, &s.zOrder})
            *f = p.Get<std::int32_t>();
        for (std::uint32_t* f : {&s.spriteFlags, &s.eraseColour, &s.inkEffect, &s.inkParameter})
            *f = p.Get<std::uint32_t>();
        s.displayFlags = p.Get<std::uint16_t>();
        s.firstSpriteFlags = p.Get<std::uint16_t>();
        if (!p.ok) return Damaged;
        if ((s.inkEffect & InkCodeMask) == InkEffectObject) {
            SavedEffect e;
            if (!ReadEffect(r, e)) return Damaged;
            s.effect = std::move(e);
        }
        o.sprite = std::make_unique<SavedObject::SpriteState>(std::move(s));
    }
    if (o.objectFlags & FlagValues) {
        SavedObject::Values v;
        const std::uint32_t count = p.Get<std::uint32_t>();
        if (!p.ok || count > MaxAlterableValues) return Damaged;
        v.values.resize(count);
        for (TypedValue& value : v.values)
            if (!ReadTypedValue(r, value)) return Damaged;
        for (auto& s : v.strings)
            if (!ReadText(r, s)) return Damaged;
        v.flags = p.Get<std::uint32_t>();
        o.values = std::make_unique<SavedObject::Values>(std::move(v));
    }
    if (!p.ok) return Damaged;
    if (const KindPositionRoutines* kind = KindPositionRoutinesOf(o.objectType))
        return kind->read(r, o, reading, why);
    return PositionValid;
}

// An extension object's part as its extension keeps it now: the same data version, and a state exactly
// when the extension writes one and can read it back.
bool ExtensionPartFits(const SavedObject& o, const PositionExpectation::Info& info) {
    if (o.objectType < FirstExtensionType) return true;
    return o.extensionVersion == info.extensionVersion &&
           o.extensionState.has_value() == info.extensionSaves && (!o.extensionState || info.extensionLoads);
}

std::u16string ObjectText(std::int16_t handle) {
    return u"Object " + DecimalText(handle);
}

// What the checks need of an object, which every object read keeps, a child's included: its handle, object
// info and layer, and whether it shows a sprite and on which layer.
struct ObjectPlace {
    std::int16_t handle;
    std::int16_t objectInfo;
    std::int32_t layer;
    bool sprite;
    bool spriteOffLayer; // its sprite's layer key is not its layer
};

ObjectPlace PlaceOf(const SavedObject& o) {
    return {o.handle, o.objectInfo, o.layer, o.sprite != nullptr, o.sprite && o.sprite->layerKey != o.layer};
}

// The live objects written, by handle: a handle's first object in the file, found among the handles
// sorted, so that the checks take time and memory by the objects written, whatever capacity the frame
// claims.
class ObjectsByHandle {
public:
    static constexpr std::size_t None = SIZE_MAX;
    explicit ObjectsByHandle(std::span<const ObjectPlace> objects) : objects_(objects) {
        sorted_.resize(objects.size());
        for (std::size_t i = 0; i < sorted_.size(); ++i)
            sorted_[i] = static_cast<std::uint32_t>(i);
        // Stable: of the objects of one handle, the first written comes first.
        std::stable_sort(sorted_.begin(), sorted_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return objects_[a].handle < objects_[b].handle;
        });
    }
    // The object's place among the sorted, or None.
    std::size_t Find(std::int32_t handle) const {
        const auto at =
            std::lower_bound(sorted_.begin(), sorted_.end(), handle,
                             [&](std::uint32_t o, std::int32_t h) { return objects_[o].handle < h; });
        return at == sorted_.end() || objects_[*at].handle != handle
                   ? None
                   : static_cast<std::size_t>(at - sorted_.begin());
    }
    const ObjectPlace& At(std::size_t place) const { return objects_[sorted_[place]]; }
    // Where the object at `place` was written among the objects.
    std::size_t Written(std::size_t place) const { return sorted_[place]; }
    std::size_t Size() const { return sorted_.size(); }

private:
    std::span<const ObjectPlace> objects_;
    std::vector<std::uint32_t> sorted_;
};

// Each live object appears once in its layer's order and once in its object info's chain: checked as the
// orders and chains are read, so that they need not be held, and told with the other checks once the whole
// file is read.
class OrdersAndChains {
public:
    explicit OrdersAndChains(std::span<const ObjectPlace> objects)
        : byHandle_(objects), inLayer_(objects.size()), inChain_(objects.size()) {}
    const ObjectsByHandle& ByHandle() const { return byHandle_; }
    // Whether they have agreed so far; a position is refused once they do not.
    bool SoFar() const { return agree_; }
    void InLayer(std::uint16_t handle, std::size_t layer) {
        const std::size_t at = byHandle_.Find(handle);
        agree_ = agree_ && at != ObjectsByHandle::None &&
                 byHandle_.At(at).layer == static_cast<std::int32_t>(layer) && !inLayer_[at];
        if (agree_) inLayer_[at] = 1;
    }
    // A chain of object info `info`, or, without the frame's object infos, of its first object's.
    void OpenChain(std::optional<std::int16_t> info) { chainInfo_ = info; }
    void InChain(std::uint16_t handle) {
        const std::size_t at = byHandle_.Find(handle);
        agree_ = agree_ && at != ObjectsByHandle::None && !inChain_[at];
        if (!agree_) return;
        inChain_[at] = 1;
        if (!chainInfo_) chainInfo_ = byHandle_.At(at).objectInfo;
        agree_ = byHandle_.At(at).objectInfo == *chainInfo_;
    }
    // Every object in a chain, and every one with a sprite in its layer's order.
    bool Agree() const {
        for (std::size_t at = 0; agree_ && at < byHandle_.Size(); ++at)
            if (!inChain_[at] || (byHandle_.At(at).sprite && !inLayer_[at])) return false;
        return agree_;
    }

private:
    ObjectsByHandle byHandle_;
    std::vector<std::uint8_t> inLayer_, inChain_;
    std::optional<std::int16_t> chainInfo_;
    bool agree_ = true;
};

// The objects against the running frame: every handle, object info and layer, and the orders and chains.
// Without the frame (structure only) the objects are checked against each other and the sizes written.
int CheckObjects(const PositionImage& image, std::span<const ObjectPlace> places,
                 const OrdersAndChains& orders, const PositionExpectation& expect, std::u16string& why) {
    const auto refuse = [&](std::u16string reason) {
        why = std::move(reason);
        return PositionIncompatibleApplication;
    };
    if (!expect.structureOnly && image.objectInfoCount != expect.infos.size())
        return refuse(DecimalText(image.objectInfoCount) + u" object infos, where the frame has " +
                      DecimalText(static_cast<std::int64_t>(expect.infos.size())));
    const ObjectsByHandle& byHandle = orders.ByHandle();
    for (std::size_t i = 0; i < places.size(); ++i) {
        const ObjectPlace& o = places[i];
        if (o.handle < 0 || o.handle >= expect.maxObjects || byHandle.Written(byHandle.Find(o.handle)) != i)
            return refuse(ObjectText(o.handle) + u" is out of the frame's range or written twice");
        if (o.layer < 0 || o.layer >= expect.layerCount || o.spriteOffLayer)
            return refuse(ObjectText(o.handle) + u" stands on layer " + DecimalText(o.layer) + u" of " +
                          DecimalText(expect.layerCount));
        if (expect.structureOnly) continue;
        const SavedObject& saved = image.objects[i];
        const auto info = std::find_if(expect.infos.begin(), expect.infos.end(), [&](const auto& e) {
            return e.handle == static_cast<std::uint16_t>(saved.objectInfo);
        });
        if (info == expect.infos.end() || info->type != saved.objectType ||
            (info->objectFlags & BlockFlags) != (saved.objectFlags & BlockFlags))
            return refuse(ObjectText(o.handle) + u" is of an object info the frame does not have");
        if (!ExtensionPartFits(saved, *info))
            return refuse(ObjectText(o.handle) + u" was saved by version " +
                          DecimalText(saved.extensionVersion) + u" of its extension, which is now version " +
                          DecimalText(info->extensionVersion));
        if (const KindPositionRoutines* kind = KindPositionRoutinesOf(saved.objectType); kind && kind->fits)
            if (const int fits = kind->fits(saved, info->definition, why); fits != PositionValid) return fits;
    }
    if (!orders.Agree()) return refuse(u"The objects' orders and chains do not agree");
    return PositionValid;
}

// The layers: their scroll words, flags and coefficients and the backdrops added at run time, kept when
// `keep`.
bool ReadLayers(ByteReader& r, std::int32_t count, bool keep, std::vector<SavedLayer>& layers) {
    Parse p{r};
    if (count < 0 || !r.Holds(static_cast<std::uint64_t>(count), LayerBytes)) return false;
    SavedLayer walked;
    for (std::int32_t i = 0; i < count; ++i) {
        SavedLayer& layer = keep ? layers.emplace_back() : walked;
        for (std::int32_t& w : layer.scroll)
            w = p.Get<std::int32_t>();
        layer.flags = p.Get<std::uint32_t>();
        layer.xCoefficient = p.Float();
        layer.yCoefficient = p.Float();
        const std::uint32_t backdrops = p.Get<std::uint32_t>();
        if (!p.ok || !r.Holds(backdrops, BackdropBytes)) return false;
        if (!keep) {
            r.Skip(std::size_t{backdrops} * BackdropBytes);
            continue;
        }
        layer.backdrops.resize(backdrops);
        for (SavedLayer::Backdrop& b : layer.backdrops) {
            b.x = p.Get<std::int32_t>();
            b.y = p.Get<std::int32_t>();
            b.image = p.Get<std::uint16_t>();
            b.fine = p.Get<std::uint16_t>();
            b.obstacle = p.Get<std::uint16_t>();
            p.Get<std::uint16_t>();
            b.ink = p.Get<std::uint32_t>();
        }
    }
    return p.ok;
}

// The records from where `from` stood to where `to` stands.
SavedRecords Between(ByteReader from, const ByteReader& to, std::uint32_t count) {
    SavedRecords records{count, {}};
    from.Take(to.Position() - from.Position(), records.bytes);
    return records;
}

// The players' scores and lives, and the global values and strings, checked and kept as the file holds them
// when `keep`.
bool ReadGlobals(ByteReader& r, const PositionExpectation& expect, bool keep, PositionImage& image) {
    Parse p{r};
    for (std::int32_t& s : image.scores)
        s = p.Get<std::int32_t>();
    for (std::int32_t& l : image.lives)
        l = p.Get<std::int32_t>();
    const std::uint32_t values = p.Get<std::uint32_t>();
    if (!p.ok || values > expect.mostGlobalValues || !r.Holds(values, ValueBytes)) return false;
    const ByteReader valuesStart = r;
    TypedValue value;
    for (std::uint32_t i = 0; i < values; ++i)
        if (!ReadTypedValue(r, value)) return false;
    if (keep) image.globalValues = Between(valuesStart, r, values);
    const std::uint32_t strings = p.Get<std::uint32_t>();
    if (!p.ok || strings > expect.mostGlobalStrings || !r.Holds(strings, StringBytes)) return false;
    const ByteReader stringsStart = r;
    std::optional<std::u16string> text;
    for (std::uint32_t i = 0; i < strings; ++i)
        if (!ReadText(r, text)) return false;
    if (keep) image.globalStrings = Between(stringsStart, r, strings);
    return true;
}

int ReadObjects(ByteReader& r, std::uint32_t count, const KindReading& reading, PositionImage& image,
                std::vector<ObjectPlace>& places, std::u16string& why) {
    const bool keep = !reading.expect.structureOnly;
    places.reserve(count);
    if (keep) image.objects.reserve(count);
    SavedObject walked;
    for (std::uint32_t i = 0; i < count; ++i) {
        SavedObject& o = keep ? image.objects.emplace_back() : (walked = SavedObject{});
        if (const int check = ReadObject(r, o, reading, why); check != PositionValid) return check;
        places.push_back(PlaceOf(o));
    }
    return PositionValid;
}

// Each layer's order: u32 its byte length, then the handles in display order.
bool ReadLayerOrders(ByteReader& r, std::int32_t layers, OrdersAndChains& orders, bool keep,
                     PositionImage& image) {
    Parse p{r};
    if (keep) image.layerOrder.resize(static_cast<std::size_t>(layers));
    for (std::int32_t layer = 0; layer < layers; ++layer) {
        const std::uint32_t bytes = p.Get<std::uint32_t>();
        if (!p.ok || bytes % 2 != 0 || !r.Holds(bytes, 1)) return false;
        for (std::uint32_t i = 0; i < bytes / 2; ++i) {
            const auto h = p.Get<std::uint16_t>();
            orders.InLayer(h, static_cast<std::size_t>(layer));
            if (keep && orders.SoFar()) image.layerOrder[static_cast<std::size_t>(layer)].push_back(h);
        }
    }
    return true;
}

// One chain, up to its end mark.
bool ReadChain(ByteReader& r, OrdersAndChains& orders, std::vector<std::uint16_t>* kept) {
    for (std::uint16_t h = 0;;) {
        if (!r.U16(h)) return false;
        if (h == EndOfChain) return true;
        orders.InChain(h);
        if (kept && orders.SoFar()) kept->push_back(h);
    }
}

// u32 their byte length, then a chain per object info.
int ReadChains(ByteReader& r, const PositionExpectation& expect, OrdersAndChains& orders,
               PositionImage& image, std::u16string& why) {
    std::uint32_t chainBytes = 0;
    std::span<const std::uint8_t> chains;
    if (!r.U32(chainBytes) || !r.Take(chainBytes, chains)) return PositionReadError;
    ByteReader c(chains);
    const std::size_t infos = expect.structureOnly ? image.objectInfoCount : expect.infos.size();
    const auto otherInfos = [&] {
        why = u"Object infos differ from the frame's";
        return PositionIncompatibleApplication;
    };
    std::size_t read = 0;
    for (; c.Left() > 0; ++read) {
        if (read >= infos) return otherInfos();
        // Without the frame's object infos, a chain is still one object info's.
        orders.OpenChain(expect.structureOnly
                             ? std::nullopt
                             : std::optional(static_cast<std::int16_t>(expect.infos[read].handle)));
        if (!ReadChain(c, orders, expect.structureOnly ? nullptr : &image.chains.emplace_back()))
            return PositionReadError;
    }
    return read == infos ? PositionValid : otherInfos();
}

// The global-object store's entries, checked where they stand and kept as the file holds them when `keep`:
// an entry is made only when the position is applied.
bool ReadStore(ByteReader& r, bool keep, PositionImage& image) {
    std::uint32_t entries = 0;
    if (!r.U32(entries) || !r.Holds(entries, StoreEntryBytes)) return false;
    const ByteReader start = r;
    SavedStoreEntry entry;
    for (std::uint32_t i = 0; i < entries; ++i)
        if (!ReadStoreEntry(r, entry)) return false;
    if (keep) image.store = Between(start, r, entries);
    return true;
}

// The event program's size, which must be the frame's, then each group's flags, counters and records' flags,
// kept when `keep`.
int ReadGroups(ByteReader& r, const PositionExpectation& expect, bool keep, PositionImage& image,
               std::u16string& why) {
    Parse p{r};
    const std::uint32_t programBytes = p.Get<std::uint32_t>();
    if (!p.ok) return PositionReadError;
    if (const std::uint32_t own = expect.groupRecords.empty() ? 0 : expect.programBytes;
        programBytes != own) {
        why = u"An event program of " + DecimalText(programBytes) + u" bytes, where the frame's has " +
              DecimalText(own);
        return PositionIncompatibleApplication;
    }
    if (!programBytes) return PositionValid;
    if (keep) image.groups.reserve(expect.groupRecords.size());
    for (std::uint16_t records : expect.groupRecords) {
        SavedGroup g{};
        g.flags = p.Get<std::uint16_t>();
        g.counterA = p.Get<std::int32_t>();
        g.counterB = p.Get<std::int32_t>();
        std::span<const std::uint8_t> flags;
        if (!p.ok || !r.Take(std::size_t{records} * 2, flags)) return PositionReadError;
        if (!keep) continue;
        g.recordFlags.assign(flags.begin(), flags.end());
        image.groups.push_back(std::move(g));
    }
    return PositionValid;
}

// Each count is bounded by the bytes left (and the little more a file cut short may lack), and what it
// counts is held only as it is read; small records many to a count (the global values and strings, the
// store's entries) are checked where they stand and read again when applied. What the frame is made of is
// kept only when the position is to be applied: a walk of a child's position, read for its structure, keeps
// what its checks need of each object and nothing of the rest, so that a nest holds no more than a small part
// of its own bytes.
int ParseBody(ByteReader& r, const PositionExpectation& expect, PositionImage& image, std::u16string& why) {
    const bool keep = !expect.structureOnly;
    Parse p{r};
    std::span<const std::uint8_t> run;
    if (!r.Take(RunBlockBytes, run)) return PositionReadError;
    std::copy(run.begin(), run.end(), image.run.begin());
    for (std::size_t i = 0; i < FrameBlockWords; ++i)
        image.frame[i] = p.Get<std::int32_t>();
    // The frame's size as the storyboard's actions keep it.
    if (p.ok && (image.frame[4] < 0 || image.frame[5] < 0 || image.frame[4] > MaxFrameSize ||
                 image.frame[5] > MaxFrameSize)) {
        why =
            u"A frame of " + DecimalText(image.frame[4]) + u" x " + DecimalText(image.frame[5]) + u" pixels";
        return PositionIncompatibleApplication;
    }
    if (!p.ok || !ReadLayers(r, expect.layerCount, keep, image.layers) ||
        !ReadGlobals(r, expect, keep, image))
        return PositionReadError;
    image.objectInfoCount = p.Get<std::uint32_t>();
    const std::uint32_t objects = p.Get<std::uint32_t>();
    if (!p.ok) return PositionReadError;
    if (objects > static_cast<std::uint32_t>(std::max(expect.maxObjects, 0))) {
        why = DecimalText(objects) + u" objects, where the frame holds " + DecimalText(expect.maxObjects);
        return PositionIncompatibleApplication;
    }
    if (!r.Holds(objects, ObjectBytes)) return PositionReadError;
    std::vector<ObjectPlace> places;
    const KindReading reading{static_cast<std::uint16_t>(image.version & VersionMask), expect};
    if (const int check = ReadObjects(r, objects, reading, image, places, why); check != PositionValid)
        return check;
    OrdersAndChains orders(places);
    if (!ReadLayerOrders(r, expect.layerCount, orders, keep, image)) return PositionReadError;
    if (const int check = ReadChains(r, expect, orders, image, why); check != PositionValid) return check;
    if (!ReadStore(r, keep, image)) return PositionReadError;
    if (const int check = ReadGroups(r, expect, keep, image, why); check != PositionValid) return check;
    if (const int ink = ReadFrameInk(r, expect, image, why); ink != PositionValid) return ink;
    if (r.Left() != 0) {
        why = u"Damaged: " + ByteCountText(r.Left()) + u" after the end of the position";
        return PositionReadError;
    }
    return CheckObjects(image, places, orders, expect, why);
}

} // namespace

void PositionWriter::U16(std::uint16_t v) {
    vtrformat::PutAt(bytes, bytes.size(), v);
}
void PositionWriter::U32(std::uint32_t v) {
    vtrformat::PutAt(bytes, bytes.size(), v);
}
void PositionWriter::F32(float v) {
    U32(std::bit_cast<std::uint32_t>(v));
}
void PositionWriter::F64(double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    U32(static_cast<std::uint32_t>(u));
    U32(static_cast<std::uint32_t>(u >> 32));
}
void PositionWriter::Text(const char16_t* text) {
    if (!text) {
        U16(0);
        return;
    }
    const std::size_t units = std::char_traits<char16_t>::length(text) + 1;
    // A text too long for its size word is cut to what the word can say.
    const std::size_t kept = std::min<std::size_t>(units, 0xFFFE / 2);
    U16(static_cast<std::uint16_t>(kept * 2));
    for (std::size_t i = 0; i + 1 < kept; ++i)
        U16(static_cast<std::uint16_t>(text[i]));
    U16(0);
}

bool ReadF32(ByteReader& r, float& v) {
    std::uint32_t u = 0;
    if (!r.U32(u)) return false;
    v = std::bit_cast<float>(u);
    return true;
}
bool ReadF64(ByteReader& r, double& v) {
    std::uint32_t lo = 0, hi = 0;
    if (!r.U32(lo) || !r.U32(hi)) return false;
    v = std::bit_cast<double>((std::uint64_t{hi} << 32) | lo);
    return true;
}
bool ReadText(ByteReader& r, std::optional<std::u16string>& text) {
    std::uint16_t bytes = 0;
    if (!r.U16(bytes)) return false;
    if (bytes == 0) {
        text.reset();
        return true;
    }
    std::span<const std::uint8_t> b;
    if (bytes % 2 != 0 || !r.Take(bytes, b) || b[bytes - 1] != 0 || b[bytes - 2] != 0) return false;
    std::u16string s;
    for (std::size_t i = 0; i + 2 < b.size(); i += 2)
        s.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    text = std::move(s);
    return true;
}

int WriteTypedValue(PositionWriter& file, const TypedValue& value) {
    if (value.type == TypeInteger) {
        file.U16(TypeInteger);
        file.I32(value.integer);
        return 1;
    }
    if (value.type == TypeDouble) {
        file.U16(TypeDouble);
        file.F64(value.real);
        return 1;
    }
    return 0;
}

int ReadTypedValue(ByteReader& file, TypedValue& value) {
    std::uint16_t type = 0;
    if (!file.U16(type)) return 0;
    if (type == TypeInteger) {
        std::int32_t v = 0;
        if (!file.I32(v)) return 0;
        value = TypedValue::Int(v);
        return 1;
    }
    if (type == TypeDouble) {
        double v = 0;
        if (!ReadF64(file, v)) return 0;
        value = TypedValue::Double(v);
        return 1;
    }
    return 0;
}

bool ReadStoreEntry(ByteReader& r, SavedStoreEntry& entry) {
    std::uint32_t bytes = 0;
    std::span<const std::uint8_t> block;
    if (!r.U32(bytes) || !r.Take(bytes, block)) return false;
    ByteReader b(block);
    if (!b.U32(entry.count) || !b.U32(entry.elementSize)) return false;
    const std::size_t keyAt = b.Position();
    for (std::uint16_t c = 1; c;)
        if (!b.U16(c)) return false;
    entry.key = block.subspan(keyAt, b.Position() - keyAt - sizeof(char16_t));
    const std::uint64_t elements = std::uint64_t{entry.count} * entry.elementSize;
    if (entry.elementSize == 0 || elements != b.Left() - std::min(b.Left(), StorePaddingBytes) ||
        b.Left() < StorePaddingBytes)
        return false;
    if (!b.Take(static_cast<std::size_t>(elements), entry.elements)) return false;
    for (std::uint32_t i = 0; i < entry.count; ++i) {
        const auto element = entry.elements.subspan(std::size_t{i} * entry.elementSize, entry.elementSize);
        if (entry.elementSize == CounterElementBytes) {
            const std::uint32_t type = GetU32(element.data());
            if (type != TypeInteger && type != TypeDouble) return false;
        } else if (entry.elementSize != TextElementBytes && !ReadValuesElement(element)) {
            return false;
        }
    }
    entry.texts = {};
    if (entry.elementSize != TextElementBytes) return true;
    ByteReader texts = r;
    std::optional<std::span<const std::uint8_t>> text;
    for (std::uint32_t i = 0; i < entry.count; ++i)
        if (!ReadStoreText(r, text)) return false;
    texts.Take(r.Position() - texts.Position(), entry.texts);
    return true;
}

bool ReadStoreText(ByteReader& r, std::optional<std::span<const std::uint8_t>>& text) {
    std::uint32_t units = 0;
    if (!r.U32(units)) return false;
    if (units == 0) {
        text.reset();
        return true;
    }
    std::span<const std::uint8_t> bytes;
    if (!r.Take(std::size_t{units} * 2, bytes)) return false;
    // Only the text before its terminator counts.
    std::size_t used = 0;
    while (used + 1 < bytes.size() && (bytes[used] | bytes[used + 1]))
        used += 2;
    text = bytes.first(used);
    return true;
}

std::u16string DecimalText(std::int64_t value) {
    const std::string text = std::to_string(value);
    return {text.begin(), text.end()};
}

std::u16string ByteCountText(std::uint64_t bytes) {
    return DecimalText(static_cast<std::int64_t>(bytes)) + (bytes == 1 ? u" byte" : u" bytes");
}

std::u16string HexText(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return {text, text + std::strlen(text)};
}

namespace {

// A frame's number as the messages give it, from 1.
std::u16string FrameText(std::int32_t index) {
    return u"frame " + DecimalText(std::int64_t{index} + 1);
}

// Reads from the version word on, as ParsePosition does; the reader stops where the parse stopped.
int ParseFromVersion(ByteReader& r, const PositionExpectation& expect, PositionImage& image,
                     std::u16string& why) {
    if (!r.U16(image.version)) return PositionReadError;
    const std::uint16_t version = image.version & VersionMask;
    if (version < OldestVersion || version > NewestVersion) {
        why = u"Saved as version " + DecimalText(version) + u", where versions " +
              DecimalText(OldestVersion) + u" to " + DecimalText(NewestVersion) + u" are read";
        return PositionIncompatibleVersion;
    }
    std::uint16_t nameBytes = 0;
    std::span<const std::uint8_t> name;
    if (!r.U16(nameBytes) || !r.Take(nameBytes, name)) return PositionReadError;
    // The name as written, its terminator not compared.
    std::u16string saved;
    for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
        const auto c = static_cast<char16_t>(name[i] | (name[i + 1] << 8));
        if (!c) break;
        saved.push_back(c);
    }
    if (!expect.structureOnly && saved != expect.applicationName) {
        why = u"Saved by \"" + saved + u"\"";
        return PositionOtherApplication;
    }
    std::uint16_t frameIndex = 0;
    if (!r.I32(image.stamp) || !r.U16(frameIndex)) return PositionReadError;
    if (image.stamp != expect.stamp) {
        why = u"Saved with stamp " + DecimalText(image.stamp) + u", not " + DecimalText(expect.stamp);
        return PositionOtherApplication;
    }
    image.frameIndex = frameIndex;
    if (expect.frameNumberOnly) return PositionValid;
    if (image.frameIndex != expect.frameIndex) {
        why = u"Saved in " + FrameText(image.frameIndex) + u", where " + FrameText(expect.frameIndex) +
              u" runs";
        return PositionOtherFrame;
    }
    return ParseBody(r, expect, image, why);
}

// A file may be cut short anywhere, a count then saying more records than follow it; the parse goes on past
// such a count by at most this many bytes.
constexpr std::uint64_t CutShortBytes = std::uint64_t{1} << 20;

// Why the parse failed to read: the file ended early when the read that stopped it ran into the end needing
// no more than a cut file would, else it is damaged where it stopped, or where a count first said more than
// the file holds.
std::u16string ReadFailure(const ByteReader& r, std::size_t fileBytes) {
    if (r.Lacked() != 0 && r.Lacked() <= CutShortBytes) return u"Truncated after " + ByteCountText(fileBytes);
    return u"Damaged data at offset " + HexText(r.OverdrawnAt().value_or(r.Position()));
}

} // namespace

int ParsePosition(std::span<const std::uint8_t> file, const PositionExpectation& expect, PositionImage& image,
                  std::u16string* why) {
    std::u16string reason;
    ByteReader r(file);
    r.AllowOverdraft(CutShortBytes);
    std::span<const std::uint8_t> magic;
    int check = PositionValid;
    if (!r.Take(PositionMagicBytes, magic)) {
        check = PositionReadError;
        reason = u"Too short: " + ByteCountText(file.size());
    } else if (std::memcmp(magic.data(), PositionMagic, PositionMagicBytes) != 0) {
        check = PositionNotAPosition;
    } else {
        check = ParseFromVersion(r, expect, image, reason);
        // A count beyond the file's bytes refuses it, whatever the parse found past that count.
        if (r.OverdrawnAt()) {
            check = PositionReadError;
            reason.clear();
        }
        if (check == PositionReadError && reason.empty() && why) reason = ReadFailure(r, file.size());
    }
    if (why) *why = std::move(reason);
    return check;
}

} // namespace vtrrt
