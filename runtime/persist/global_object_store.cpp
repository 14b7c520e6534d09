/*
 * Keeps the state of global texts, counters and objects with alterable values across frames, in a
 * store owned by the application record, and writes that store to a saved position or rebuilds it
 * from one. StoreGlobalObjects copies the instances of each qualifying run entry into one store
 * entry keyed by name and type, and RestoreGlobalObjects copies them back onto the next frame's
 * instances in chain order. Each entry is a single allocated block: a count word, an element-size
 * word, the terminated UTF-16 key, and then count elements of that size. The element size alone
 * tells the kinds apart when freeing or saving: 16 bytes is a text, 40 a counter and any other
 * size a values element. Text copies and string values inside elements belong to the store and are
 * freed with their entry.
 */
#include "persist/global_object_store.h"

#include "builtin/counters.h"
#include "builtin/text_object.h"
#include "core/frame_run_state.h"
#include "objects/run_objects.h"
#include "startup/object_infos.h"

#include "vtrs2/memory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "vtrformat/bytes.h"

namespace vtrrt {

using namespace vtrformat;

namespace {

// The entry table grows by this many pointers at a time.
constexpr std::int32_t StoreStep = 256;
// Element count, then element size, each a 32-bit word; the key starts right after them.
constexpr std::size_t EntryHeaderBytes = 8;
// Value count, value flags, the values; the strings follow.
constexpr std::size_t ValuesHeaderBytes = 8;
// ValuesElementBytes never returns less than this, and RestoreGlobalObjects reads no values
// element smaller than it.
constexpr std::size_t MinValuesElementBytes = ValuesHeaderBytes + AlterableValueCount * sizeof(TypedValue);
// A text's element holds a copy of its text (owned by the store); a counter's its value and limits.
constexpr std::size_t TextElementBytes = 16;
// A counter element holds its TypedValue at 0, the integer minimum at 16 and maximum at 20, and
// the real minimum at 24 and maximum at 32; the assertion checks that these add up to 40.
constexpr std::size_t CounterElementBytes = 40;
static_assert(sizeof(TypedValue) + 2 * sizeof(std::int32_t) + 2 * sizeof(double) == CounterElementBytes);

// Folds only ASCII capitals, so keys match without case only within that range.
char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

bool SameKey(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// The key is the run entry's name up to its first zero unit, then "::" and the object type in
// decimal: a name "Lives" of type 7 gives "Lives::7". Objects from two frames share an entry only
// when both parts match.
std::u16string KeyOf(const ObjectInfoRunEntry& e) {
    const std::u16string_view name(e.name, std::find(std::begin(e.name), std::end(e.name), u'\0') - e.name);
    std::u16string key(name);
    key += u"::";
    for (char c : std::to_string(e.objectType))
        key.push_back(static_cast<char16_t>(c));
    return key;
}

// Counts the terminator: a key of 6 units takes 14 bytes.
std::size_t KeyBytes(const std::u16string& key) {
    return (key.size() + 1) * sizeof(char16_t);
}

// Reads until the zero unit that ends the key.
std::u16string EntryKey(const std::uint8_t* entry) {
    std::u16string key;
    for (const std::uint8_t* p = entry + EntryHeaderBytes;; p += 2) {
        char16_t c;
        std::memcpy(&c, p, 2);
        if (!c) return key;
        key.push_back(c);
    }
}

std::uint8_t* ElementsOf(std::uint8_t* entry) {
    std::size_t units = 0;
    // Tests both bytes of each unit, so a character with a zero low or high byte does not end the
    // scan.
    for (const std::uint8_t* p = entry + EntryHeaderBytes; p[0] | p[1]; p += 2)
        ++units;
    return entry + EntryHeaderBytes + (units + 1) * sizeof(char16_t);
}

// The strings of one values element: ten terminated UTF-16 strings after the values.
std::size_t StringsBytes(ObjectValuesBlock& vb) {
    // An absent string still takes its two-byte terminator.
    std::size_t bytes = 0;
    for (char16_t* s : vb.strings)
        bytes += ((s ? std::char_traits<char16_t>::length(s) : 0) + 1) * sizeof(char16_t);
    return bytes;
}

std::size_t ValuesElementBytes(RunObject* o) {
    ObjectValuesBlock* vb = ValuesBlockOf(o);
    if (!vb) return MinValuesElementBytes;
    // Room for the header, the object's values and its strings, but never below the minimum, so an
    // object with fewer values still gets a full-size element.
    return std::max(MinValuesElementBytes, ValuesHeaderBytes +
                                               static_cast<std::size_t>(vb->count) * sizeof(TypedValue) +
                                               StringsBytes(*vb));
}

// The UTF-16 units of a text, as bytes, copied with a terminator.
char16_t* CopyUnits(std::span<const std::uint8_t> units) {
    char16_t* copy = nullptr;
    // The zeroed allocation, one unit longer than the text, supplies the terminator the copy
    // lacks; null is returned when allocation fails.
    if (!AllocZeroedMemory(units.size() + sizeof(char16_t), &copy)) return nullptr;
    std::memcpy(copy, units.data(), units.size());
    return copy;
}

char16_t* CopyString(const char16_t* s) {
    if (!s) return nullptr;
    // The length counts units, so it is doubled to get bytes.
    return CopyUnits({reinterpret_cast<const std::uint8_t*>(s), std::char_traits<char16_t>::length(s) * 2});
}

// The string values of an element are the store's own copies.
void FreeElementStrings(std::uint8_t* element) {
    // The first word of a values element is its value count.
    const std::uint32_t count = vtrformat::GetU32(element);
    for (std::uint32_t i = 0; i < count; ++i) {
        TypedValue v;
        std::memcpy(&v, element + ValuesHeaderBytes + i * sizeof(TypedValue), sizeof v);
        if (v.type == TypeString && v.string) FreeMemoryBlock(v.string);
    }
}

// A string value's pointer is this run's own: a position holds it as 0.
void ClearStringPointers(std::uint8_t* element) {
    const std::uint32_t count = vtrformat::GetU32(element);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* value = element + ValuesHeaderBytes + i * sizeof(TypedValue);
        // Only values whose first word is the string type have their pointer cleared; numbers pass
        // unchanged.
        if (vtrformat::GetU32(value) == static_cast<std::uint32_t>(TypeString))
            std::memset(value + offsetof(TypedValue, string), 0, sizeof(char16_t*));
    }
}

char16_t* TextOfElement(const std::uint8_t* element) {
    char16_t* text;
    // The pointer sits in the element's first bytes and is read with memcpy because the element
    // may not be aligned.
    std::memcpy(&text, element, sizeof text);
    return text;
}

void FreeEntry(std::uint8_t* entry) {
    // The element size picks the kind: 16 frees the text copy, 40 owns nothing, and any other size
    // frees its string values.
    const std::uint32_t count = vtrformat::GetU32(entry), size = vtrformat::GetU32(entry + 4);
    std::uint8_t* elements = ElementsOf(entry);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* element = elements + std::size_t{i} * size;
        if (size == TextElementBytes)
            FreeMemoryBlock(TextOfElement(element));
        else if (size != CounterElementBytes)
            FreeElementStrings(element);
    }
    FreeMemoryBlock(entry);
}

// A text keeps the text it shows.
void WriteText(std::uint8_t* element, RunObject* o) {
    // The previous copy is freed before the element is zeroed, so storing again does not leave it
    // allocated; an object without a text part stores a null pointer.
    FreeMemoryBlock(TextOfElement(element));
    std::memset(element, 0, TextElementBytes);
    const TextPart* t = TextOf(o);
    const std::u16string shown = TextShown(o);
    char16_t* copy = t ? CopyString(shown.c_str()) : nullptr;
    std::memcpy(element, &copy, sizeof copy);
}

void ReadText(const std::uint8_t* element, RunObject* o) {
    // A null copy leaves the object's text as it was.
    if (const char16_t* text = TextOfElement(element)) ShowTextString(o, text);
}

void WriteCounter(std::uint8_t* element, RunObject* o) {
    // Zeroed first, so an object without a counter part stores zeros.
    std::memset(element, 0, CounterElementBytes);
    const CounterPart* c = CounterOf(o);
    if (!c) return;
    std::memcpy(element, &c->value, sizeof c->value);
    std::memcpy(element + 16, &c->limits.minimum, 4);
    std::memcpy(element + 20, &c->limits.maximum, 4);
    std::memcpy(element + 24, &c->limits.minimumReal, 8);
    std::memcpy(element + 32, &c->limits.maximumReal, 8);
}

void ReadCounter(const std::uint8_t* element, RunObject* o) {
    CounterPart* c = CounterOf(o);
    if (!c) return;
    TypedValue value;
    std::memcpy(&value, element, sizeof value);
    // A stored value that is neither an integer nor a double leaves the counter and its limits
    // unchanged.
    if (value.type != TypeInteger && value.type != TypeDouble) return;
    c->value = value;
    std::memcpy(&c->limits.minimum, element + 16, 4);
    std::memcpy(&c->limits.maximum, element + 20, 4);
    std::memcpy(&c->limits.minimumReal, element + 24, 8);
    std::memcpy(&c->limits.maximumReal, element + 32, 8);
    // The display routine, when set, is run so that it reflects the restored value.
    if (o->displayRoutine) o->displayRoutine(o);
}

// Text and counter elements have fixed sizes; a values element depends on the object.
std::size_t ElementBytes(std::int16_t type, RunObject* o) {
    if (type == TypeText) return TextElementBytes;
    if (type == TypeCounter) return CounterElementBytes;
    return ValuesElementBytes(o);
}

void WriteValues(std::uint8_t* element, std::size_t size, RunObject* o) {
    // String copies from an earlier store into this element are freed before it is zeroed.
    FreeElementStrings(element);
    std::memset(element, 0, size);
    ObjectValuesBlock* vb = ValuesBlockOf(o);
    if (!vb) return;
    const auto* values = static_cast<const TypedValue*>(vb->values);
    // Without a values array the count is written as 0, and only the flags and strings are stored.
    const std::int32_t count = values ? vb->count : 0;
    vtrformat::PutU32(element, static_cast<std::uint32_t>(count));
    vtrformat::PutU32(element + 4, vb->flags);
    for (std::int32_t i = 0; i < count; ++i) {
        TypedValue v{};
        CopyTypedValue(v, values[i]);
        // String values are copied, so the element does not share the object's text.
        if (v.type == TypeString) v.string = CopyString(v.string);
        std::memcpy(element + ValuesHeaderBytes + static_cast<std::size_t>(i) * sizeof(TypedValue), &v,
                    sizeof v);
    }
    std::uint8_t* at = element + ValuesHeaderBytes + static_cast<std::size_t>(count) * sizeof(TypedValue);
    // Strings are packed one after another, each ending in a zero unit; they fit because
    // StoreGlobalObjects sizes each element for its largest instance.
    for (char16_t* s : vb->strings) {
        const std::size_t bytes = (s ? std::char_traits<char16_t>::length(s) : 0) * sizeof(char16_t);
        if (bytes) std::memcpy(at, s, bytes);
        at += bytes + sizeof(char16_t); // the terminator is already zero
    }
}

void ReadValues(const std::uint8_t* element, std::size_t size, RunObject* o) {
    ObjectValuesBlock* vb = ValuesBlockOf(o);
    if (!vb) return;
    auto* values = static_cast<TypedValue*>(vb->values);
    // Only as many values as both the element and the object have are restored: an element of 5
    // values read into an object of 3 restores 3.
    const std::uint32_t count = std::min<std::uint32_t>(vtrformat::GetU32(element), values ? vb->count : 0);
    vb->flags = vtrformat::GetU32(element + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        TypedValue v;
        std::memcpy(&v, element + ValuesHeaderBytes + i * sizeof(TypedValue), sizeof v);
        // The object's previous string is freed before it is overwritten.
        if (values[i].type == TypeString) FreeMemory(&values[i].string);
        CopyTypedValue(values[i], v);
        // The stored string is copied, so the object gets its own text.
        if (v.type == TypeString) values[i].string = CopyString(v.string);
    }
    // The strings start after every stored value, using the element's own count rather than the
    // restored one, so values that were skipped do not shift them.
    const std::uint8_t* at = element + ValuesHeaderBytes + vtrformat::GetU32(element) * sizeof(TypedValue);
    const std::uint8_t* end = element + size;
    // Each string read stops at its zero unit or at the element's end; strings beyond the end are
    // left as they are.
    for (int i = 0; i < AlterableStringCount && at + 2 <= end; ++i) {
        std::u16string text;
        for (; at + 2 <= end; at += 2) {
            char16_t c;
            std::memcpy(&c, at, 2);
            if (!c) break;
            text.push_back(c);
        }
        at += 2;
        SetAlterableString(o, i, text.c_str());
    }
}

// The instances of a run entry in chain order.
template <typename F> void ForEachInstance(FrameRunState& s, const ObjectInfoRunEntry& e, F&& f) {
    // Walks the instance chain from the entry's first instance, stopping at the end marker, at a
    // handle outside the object table or at an empty slot.
    for (std::int16_t h = e.firstInstance; h != NoInstanceLink && h >= 0 && h < s.maxObjects;) {
        RunObject* o = s.objects[h].object;
        if (!o) break;
        f(o);
        h = o->nextInstance;
    }
}

bool StoredKind(const ApplicationRecord& app, const ObjectInfoRunEntry& e) {
    // Only objects whose info carries the global header flag are stored; a missing info means
    // nothing is stored.
    ObjectInfo* info =
        SeekObjectInfoByHandle(const_cast<ApplicationRecord*>(&app), static_cast<std::uint16_t>(e.handle));
    // Texts and counters keep their own fields; other kinds their alterable values.
    return info && (info->headerFlags & InfoHeaderGlobal) &&
           (e.objectType == TypeText || e.objectType == TypeCounter || (e.flags & RunEntryHasValues));
}

std::int32_t FindEntry(const GlobalObjectStore& store, std::u16string_view key) {
    // A linear search that compares keys without regard to ASCII case.
    for (std::int32_t i = 0; i < store.count; ++i)
        if (SameKey(EntryKey(store.entries[i]), key)) return i;
    return -1;
}

GlobalObjectStore* StoreOf(ApplicationRecord& app) {
    // Created on first use and zeroed, so count and capacity start at 0.
    if (app.run.globalStore) return app.run.globalStore;
    GlobalObjectStore* store = nullptr;
    if (!AllocZeroedMemory(sizeof(GlobalObjectStore), &store)) return nullptr;
    app.run.globalStore = store;
    return store;
}

// A new entry or a grown one: at least `count` elements of `size` bytes, the old elements kept.
std::uint8_t* SizedEntry(std::uint8_t* old, const std::u16string& key, std::uint32_t count,
                         std::uint32_t size) {
    const std::uint32_t oldCount = old ? vtrformat::GetU32(old) : 0,
                        oldSize = old ? vtrformat::GetU32(old + 4) : 0;
    // An entry already large enough in both count and size is reused as it is, with its old
    // contents.
    if (old && oldCount >= count && oldSize >= size) return old;
    // Neither count nor size shrinks: an entry of 2 elements of 200 bytes asked for 3 of 180
    // becomes 3 of 200.
    count = std::max(count, oldCount);
    size = std::max(size, oldSize);
    const std::size_t header = EntryHeaderBytes + KeyBytes(key);
    std::uint8_t* entry = nullptr;
    if (!AllocZeroedMemory(header + std::size_t{count} * size, &entry)) return nullptr;
    vtrformat::PutU32(entry, count);
    vtrformat::PutU32(entry + 4, size);
    std::memcpy(entry + EntryHeaderBytes, key.c_str(), KeyBytes(key));
    if (old) {
        const std::uint8_t* from = ElementsOf(old);
        // Each old element moves to its place at the new stride; if the size grows from 200 to
        // 240, element 1 moves from offset 200 to 240 and its last 40 bytes stay zero.
        for (std::uint32_t i = 0; i < oldCount; ++i)
            std::memcpy(entry + header + std::size_t{i} * size, from + std::size_t{i} * oldSize, oldSize);
        FreeMemoryBlock(old); // the string copies moved with the elements
    }
    return entry;
}

bool PutEntry(GlobalObjectStore& store, std::int32_t index, std::uint8_t* entry) {
    // With an existing index the slot is replaced in place, which cannot fail.
    if (index >= 0) {
        store.entries[index] = entry;
        return true;
    }
    if (store.count == store.capacity) {
        void* block = store.entries;
        // Grows by 256 slots: a full table of 256 entries is reallocated to 512 pointers.
        const std::size_t bytes = static_cast<std::size_t>(store.capacity + StoreStep) * sizeof(void*);
        // On failure the store and its table are left unchanged.
        if (!(block ? ReallocMemory(bytes, &block) : AllocMemory(bytes, &block))) return false;
        store.entries = static_cast<std::uint8_t**>(block);
        store.capacity += StoreStep;
    }
    store.entries[store.count++] = entry;
    return true;
}

// An entry as held, from the file's: a text element holds a copy of its text; a string value holds none,
// whatever the file's bytes say where its pointer goes.
std::uint8_t* MadeEntry(const SavedStoreEntry& e) {
    // The saved key is raw bytes, so its size is used directly, and the zeroed allocation leaves
    // one extra unit as its terminator.
    const std::size_t header = EntryHeaderBytes + e.key.size() + sizeof(char16_t);
    std::uint8_t* entry = nullptr;
    if (!AllocZeroedMemory(header + e.elements.size(), &entry)) return nullptr;
    vtrformat::PutU32(entry, e.count);
    vtrformat::PutU32(entry + 4, e.elementSize);
    if (!e.key.empty()) std::memcpy(entry + EntryHeaderBytes, e.key.data(), e.key.size());
    if (!e.elements.empty()) std::memcpy(entry + header, e.elements.data(), e.elements.size());
    std::uint8_t* elements = entry + header;
    if (e.elementSize == TextElementBytes) {
        ByteReader texts(e.texts);
        std::optional<std::span<const std::uint8_t>> text;
        // Texts follow in the saved order, one per element; a text saved as absent gives a null
        // pointer.
        for (std::uint32_t k = 0; k < e.count && ReadStoreText(texts, text); ++k) {
            char16_t* copy = text ? CopyUnits(*text) : nullptr;
            std::memcpy(elements + std::size_t{k} * e.elementSize, &copy, sizeof copy);
        }
    } else if (e.elementSize != CounterElementBytes) {
        for (std::uint32_t k = 0; k < e.count; ++k)
            ClearStringPointers(elements + std::size_t{k} * e.elementSize);
    }
    return entry;
}

} // namespace

void StoreGlobalObjects() {
    FrameRunState* s = CurrentRunState();
    // Nothing is stored without a current frame, its object infos and its application.
    if (!s || !s->objectInfos || !s->application) return;
    ApplicationRecord& app = *s->application;
    for (std::int32_t i = 0; i < s->objectInfoCount; ++i) {
        const ObjectInfoRunEntry& e = s->objectInfos[i];
        // Entries with no instances keep whatever the store already held for them.
        if (e.instanceCount <= 0 || !StoredKind(app, e)) continue;
        GlobalObjectStore* store = StoreOf(app);
        // An allocation failure stops the whole pass; entries written before it stay.
        if (!store) return;
        std::uint32_t size = 0;
        // The element size is the largest that any instance needs, so every instance's values and
        // strings fit.
        ForEachInstance(*s, e, [&](RunObject* o) {
            size = std::max<std::uint32_t>(size, static_cast<std::uint32_t>(ElementBytes(e.objectType, o)));
        });
        const std::u16string key = KeyOf(e);
        const std::int32_t index = FindEntry(*store, key);
        std::uint8_t* old = index >= 0 ? store->entries[index] : nullptr;
        // The instance count sets the minimum element count; a grown entry replaces the old
        // pointer at the same index.
        std::uint8_t* entry = SizedEntry(old, key, static_cast<std::uint32_t>(e.instanceCount), size);
        if (!entry) return;
        // Only a new entry can fail here, and then old is null, so freeing the new block loses
        // nothing the store held.
        if (!PutEntry(*store, index, entry)) {
            FreeEntry(entry);
            return;
        }
        // Read again because a reused or grown entry may have larger elements than were asked for,
        // and the elements must be walked at the entry's own stride.
        size = vtrformat::GetU32(entry + 4);
        std::uint8_t* element = ElementsOf(entry);
        ForEachInstance(*s, e, [&](RunObject* o) {
            if (e.objectType == TypeText)
                WriteText(element, o);
            else if (e.objectType == TypeCounter)
                WriteCounter(element, o);
            else
                WriteValues(element, size, o);
            // Instances fill elements in chain order; elements beyond the instance count keep what
            // an earlier frame stored.
            element += size;
        });
    }
}

void RestoreGlobalObjects() {
    FrameRunState* s = CurrentRunState();
    if (!s || !s->objectInfos || !s->application || !s->application->run.globalStore) return;
    const GlobalObjectStore& store = *s->application->run.globalStore;
    for (std::int32_t i = 0; i < s->objectInfoCount; ++i) {
        const ObjectInfoRunEntry& e = s->objectInfos[i];
        if (e.instanceCount <= 0 || !StoredKind(*s->application, e)) continue;
        // A key that is not found means nothing was stored, and the instances keep their own
        // values.
        const std::int32_t index = FindEntry(store, KeyOf(e));
        if (index < 0) continue;
        std::uint8_t* entry = store.entries[index];
        const std::uint32_t count = vtrformat::GetU32(entry), size = vtrformat::GetU32(entry + 4);
        const std::uint8_t* element = ElementsOf(entry);
        std::uint32_t n = 0;
        ForEachInstance(*s, e, [&](RunObject* o) {
            // Instances beyond the stored count get nothing.
            if (n++ >= count) return;
            // The kind must match the element size, and a values object reads only elements of at
            // least the minimum size; any other element is skipped, but the walk still advances
            // past it.
            if (e.objectType == TypeText && size == TextElementBytes)
                ReadText(element, o);
            else if (e.objectType == TypeCounter && size == CounterElementBytes)
                ReadCounter(element, o);
            else if (size >= MinValuesElementBytes)
                ReadValues(element, size, o);
            element += size;
        });
    }
}

void FreeGlobalObjectStore(ApplicationRecord& app) {
    GlobalObjectStore* store = app.run.globalStore;
    if (!store) return;
    // Each entry frees its own text copies and string values before its block.
    for (std::int32_t i = 0; i < store->count; ++i)
        FreeEntry(store->entries[i]);
    FreeMemory(&store->entries);
    FreeMemory(&store);
    // Cleared so that StoreOf makes a fresh store next time.
    app.run.globalStore = nullptr;
}

void WriteGlobalObjectStore(PositionWriter& file, const ApplicationRecord& app) {
    const GlobalObjectStore* store = app.run.globalStore;
    // A missing store writes a count of 0.
    const std::int32_t count = store ? store->count : 0;
    file.U32(static_cast<std::uint32_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* entry = store->entries[i];
        const std::uint32_t elements = vtrformat::GetU32(entry), size = vtrformat::GetU32(entry + 4);
        const std::uint8_t* first = ElementsOf(entry);
        // The held bytes run from the start of the entry through its last element: the header, the
        // key and the elements.
        const std::size_t held = static_cast<std::size_t>(first - entry) + std::size_t{elements} * size;
        // The entry as held with its pointers written as 0: a text's copy, a string value's text.
        std::vector<std::uint8_t> copy(entry, entry + held);
        std::uint8_t* at = copy.data() + (first - entry);
        for (std::uint32_t k = 0; k < elements; ++k) {
            std::uint8_t* element = at + std::size_t{k} * size;
            if (size == TextElementBytes)
                std::memset(element, 0, sizeof(char16_t*));
            else if (size != CounterElementBytes)
                ClearStringPointers(element);
        }
        // The length word is the held size plus four; the copy and a zero word follow it.
        file.U32(static_cast<std::uint32_t>(held + 4));
        file.Bytes(copy);
        file.U32(0);
        // Only text entries carry their texts after the entry.
        if (size != TextElementBytes) continue;
        for (std::uint32_t k = 0; k < elements; ++k) {
            const char16_t* text = TextOfElement(first + std::size_t{k} * size);
            if (!text) {
                // An absent text is written as a unit count of 0.
                file.U32(0);
                continue;
            }
            // The units include the terminator: "Hi" writes 3, then three 16-bit units.
            const std::size_t units = std::char_traits<char16_t>::length(text) + 1;
            file.U32(static_cast<std::uint32_t>(units));
            for (std::size_t u = 0; u < units; ++u)
                file.U16(static_cast<std::uint16_t>(text[u]));
        }
    }
}

bool ReplaceGlobalObjectStore(ApplicationRecord& app, const SavedRecords& saved) {
    // The old store is freed first, so after a failure below the application keeps only the
    // entries made so far.
    FreeGlobalObjectStore(app);
    // A saved count of 0 leaves no store at all.
    if (!saved.count) return true;
    GlobalObjectStore* store = StoreOf(app);
    if (!store) return false;
    ByteReader r(saved.bytes);
    SavedStoreEntry e;
    // Reading stops early when an entry cannot be read, and the function still reports success.
    for (std::uint32_t i = 0; i < saved.count && ReadStoreEntry(r, e); ++i) {
        // An entry without elements restores nothing, and the store never makes one of its own: it is not
        // made again, so that a file's count of them costs nothing.
        if (e.count == 0) continue;
        std::uint8_t* entry = MadeEntry(e);
        if (!entry) return false;
        if (!PutEntry(*store, -1, entry)) {
            FreeEntry(entry);
            return false;
        }
    }
    return true;
}

} // namespace vtrrt
