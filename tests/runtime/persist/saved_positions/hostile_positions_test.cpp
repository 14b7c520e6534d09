// Saved positions made to hurt the reader: children's positions nested deeper than sub-applications run,
// thousands deep, counts far beyond the bytes that follow them, options a file may not give an object, a
// running child kept in the layout of an older version, and tens of megabytes of empty chains, absent
// strings, global values, empty entries of the global-object store or children's objects, whole or cut
// short. Each is refused with its message, the file's nest walked no deeper than a running one, and a file
// is read holding less memory than the file itself, whatever its counts say.
#include "support/nested_positions.h"

#include "core/application_record.h"
#include "core/error_message.h"
#include "persist/position_file.h"
#include "startup/object_infos.h"

#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Bytes held through operator new while a count runs, and the most held at once. Beyond a ceiling an
// allocation fails, so that a parse that would take gigabytes fails its test at once.
std::atomic<bool> counting{false};
std::atomic<std::int64_t> held{0}, peak{0};
constexpr std::int64_t Ceiling = std::int64_t{256} << 20;

void* Counted(std::size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    if (!counting.load(std::memory_order_relaxed)) return p;
    const std::int64_t now = held += static_cast<std::int64_t>(malloc_usable_size(p));
    if (now > Ceiling) {
        held -= static_cast<std::int64_t>(malloc_usable_size(p));
        std::free(p);
        throw std::bad_alloc();
    }
    for (std::int64_t most = peak; now > most && !peak.compare_exchange_weak(most, now);) {
    }
    return p;
}

void Uncounted(void* p) {
    if (p && counting.load(std::memory_order_relaxed))
        held -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

// Counts from its start to its end.
class HeldBytes {
public:
    HeldBytes() {
        held = 0;
        peak = 0;
        counting = true;
    }
    ~HeldBytes() { counting = false; }
    std::int64_t Peak() const { return peak; }
};

} // namespace

void* operator new(std::size_t bytes) {
    return Counted(bytes);
}
void* operator new[](std::size_t bytes) {
    return Counted(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Counted(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& n) noexcept {
    return operator new(bytes, n);
}
void operator delete(void* p) noexcept {
    Uncounted(p);
}
void operator delete[](void* p) noexcept {
    Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Uncounted(p);
}

namespace {

using namespace vtrrt;
using nestedpositions::Nest;

static_assert(nestedpositions::VersionWritten == PositionVersionWritten);
static_assert(std::string_view(nestedpositions::Magic) ==
              std::string_view(PositionMagic, PositionMagicBytes));

// The definition of object info 1, in its memory form.
std::vector<std::uint8_t> Definition(std::uint32_t options) {
    std::vector<std::uint8_t> definition = nestedpositions::SubApplicationDefinition(options);
    RearrangeDefinition(definition, vtrformat::TypeSubApplication);
    return definition;
}

// The frame the outermost position is read against: frame 1 of "Parent" (stamp 0), one layer, room for
// 16 objects, object info 1 a sub-application of `definition`, no program.
PositionExpectation Frame(std::span<const std::uint8_t> definition) {
    PositionExpectation e;
    e.applicationName = u"Parent";
    e.layerCount = 1;
    e.maxObjects = nestedpositions::FrameCapacity;
    e.infos = {{nestedpositions::SubAppInfo, vtrformat::TypeSubApplication, 0, 0, false, false, definition}};
    return e;
}

constexpr std::uint32_t FollowsSize = 0x10, Modal = 0x1000, OwnData = 0x4000, SizedByObject = 0x10000;
constexpr std::uint32_t DeepCount = 65536;

const std::string Damaged = "An error has occurred while reading the file (Damaged: the position of the "
                            "sub-application of object 0";
const std::string Incompatible = "This file was saved by a incompatible version of the application";

struct HostilePosition {
    const char* name;
    Nest nest;
    std::uint32_t defined; // the definition's options
    int check;
    std::string message; // empty: read
};

void PrintTo(const HostilePosition& c, std::ostream* out) {
    *out << c.name;
}

class HostilePositions : public ::testing::TestWithParam<HostilePosition> {};

TEST_P(HostilePositions, AreRefusedWithTheirMessage) {
    const HostilePosition& c = GetParam();
    const std::vector<std::uint8_t> definition = Definition(c.defined);
    const std::vector<std::uint8_t> file = nestedpositions::Position(c.nest);
    PositionImage image;
    std::u16string why;
    const int check = ParsePosition(file, Frame(definition), image, &why);
    EXPECT_EQ(check, c.check);
    EXPECT_EQ(check == PositionValid ? std::string() : win32::ToUtf8(ErrorMessageText(check, nullptr, why)),
              c.message);
}

Nest Deep(int depth, std::uint32_t objects = 1) {
    Nest n;
    n.depth = depth;
    n.childObjects = n.childCapacity = objects;
    return n;
}
Nest WithOptions(std::uint32_t options) {
    Nest n;
    n.options = options;
    return n;
}
Nest Version12(int depth) {
    Nest n;
    n.version = 0x800C;
    n.depth = depth;
    return n;
}

const std::string TooDeep =
    Damaged + " > 0 > 0 > 0 > 0 > 0 > 0 > 0 > 0: sub-applications nest at most 8 deep)";

INSTANTIATE_TEST_SUITE_P(
    Positions, HostilePositions,
    ::testing::Values(
        HostilePosition{"EightDeepAsARunningNest", Deep(8), 0, PositionValid, ""},
        HostilePosition{"NineDeep", Deep(9), 0, PositionReadError, TooDeep},
        HostilePosition{"FourThousandDeep", Deep(4000), 0, PositionReadError, TooDeep},
        // The first child's count is read at byte 0x103 of its position; nothing deeper is walked.
        HostilePosition{"ThirtySevenDeepEachCounting65536Objects", Deep(37, DeepCount), 0, PositionReadError,
                        Damaged + ": Damaged data at offset 0x107)"},
        HostilePosition{"AModalChildOfADefinitionWithoutOne", WithOptions(Modal), 0,
                        PositionIncompatibleApplication,
                        Incompatible + " (Object 0 has sub-application options 0x1000, where its "
                                       "definition gives 0x0)"},
        HostilePosition{"AChildOfAnotherWindow", WithOptions(OwnData | 0x20), OwnData,
                        PositionIncompatibleApplication,
                        Incompatible + " (Object 0 has sub-application options 0x4020, where its "
                                       "definition gives 0x4000)"},
        HostilePosition{"TheOptionsTheRunChanges", WithOptions(FollowsSize | SizedByObject),
                        FollowsSize | OwnData, PositionValid, ""},
        HostilePosition{
            "ARunningChildKeptAsVersion12Was", Version12(1), 0, PositionIncompatibleVersion,
            "This file was saved with an incompatible version of VTR runtime (Saved as version 12: "
            "object 0 runs a sub-application, whose position is read from version 13 on)"},
        HostilePosition{"Version12WithoutARunningChild", Version12(0), 0, PositionValid, ""}),
    [](const auto& info) { return std::string(info.param.name); });

Nest EmptyChains(std::uint32_t chains) {
    Nest n;
    n.emptyChains = chains;
    return n;
}
Nest PlainLevels(int depth, std::uint32_t objects) {
    Nest n = Deep(depth, objects);
    n.plainObjects = objects - 1;
    return n;
}
Nest AbsentStrings(std::uint32_t strings) {
    Nest n;
    n.absentStrings = strings;
    return n;
}
// The outermost position alone, its object running no child, with these global values and empty store
// entries.
Nest Globals(std::uint32_t values, std::uint32_t storeEntries) {
    Nest n;
    n.depth = 0;
    n.globalValues = values;
    n.emptyStoreEntries = storeEntries;
    return n;
}

// Just under 64 MiB, the most a position file may hold: 18 bytes for each empty store entry, 6 for each
// global value.
constexpr std::uint32_t ManyStoreEntries = 3'728'000;
constexpr std::uint32_t ManyGlobalValues = 11'184'000;

// A position, what the reader says of it, and the most it may hold through it at once.
struct HeldCase {
    const char* name;
    Nest nest;
    std::string message; // empty: read; "cut": refused as cut short after the file's bytes
    // The bound in bytes, or 0 for the file's size.
    std::int64_t most;
    bool cutAtItsLastByte = false;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

class HostilePositionMemory : public ::testing::TestWithParam<HeldCase> {};

// Read holding little whatever the file's counts say: a nest is walked keeping only what its checks need,
// and a count of empty records costs nothing per record.
TEST_P(HostilePositionMemory, HoldsLittleWhateverItsCountsSay) {
    const HeldCase& c = GetParam();
    const std::vector<std::uint8_t> definition = Definition(0);
    std::vector<std::uint8_t> file = nestedpositions::Position(c.nest);
    if (c.cutAtItsLastByte) file.pop_back();
    // What the reader holds whatever the game's lists allow.
    PositionExpectation frame = Frame(definition);
    frame.mostGlobalValues = frame.mostGlobalStrings = UINT32_MAX;
    const std::string message = c.message == "cut"
                                    ? "An error has occurred while reading the file (Truncated after " +
                                          std::to_string(file.size()) + " bytes)"
                                    : c.message;
    std::int64_t most = 0;
    int check = PositionValid;
    std::u16string why;
    {
        const HeldBytes count;
        PositionImage image;
        EXPECT_NO_THROW(check = ParsePosition(file, frame, image, &why));
        most = count.Peak();
    }
    EXPECT_EQ(check == PositionValid ? std::string() : win32::ToUtf8(ErrorMessageText(check, nullptr, why)),
              message);
    EXPECT_LT(most, c.most ? c.most : static_cast<std::int64_t>(file.size()))
        << "for a file of " << file.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Positions, HostilePositionMemory,
    ::testing::Values(
        // Less than the file, where their counts would take gigabytes: a child's position refused is told
        // cut short or damaged without a copy of it.
        HeldCase{"ThirtySevenDeepEachCounting65536Objects", Deep(37, DeepCount),
                 Damaged + ": Damaged data at offset 0x107)", 0},
        HeldCase{"FourThousandDeep", Deep(4000), TooDeep, 0},
        // 57 MiB of a child's 30,000,000 empty chains, its object in none.
        HeldCase{"ThirtyMillionEmptyChains", EmptyChains(30'000'000),
                 Damaged + ": The objects' orders and chains do not agree)", 0},
        // 40 MiB: eight children's positions of 65,535 objects each, each nested in the last of them; the
        // innermost is refused for its handles past 32767, which read negative.
        HeldCase{"EightLevelsOf65535PlainObjects", PlainLevels(8, 65535),
                 Damaged +
                     " > 0 > 0 > 0 > 0 > 0 > 0 > 0: Object -32768 is out of the frame's range or written "
                     "twice)",
                 0},
        // 57 MiB of the frame's own global strings, all absent, read; and the same cut short, told from
        // damage without a copy of the file.
        HeldCase{"ThirtyMillionAbsentGlobalStrings", AbsentStrings(30'000'000), "", 0},
        HeldCase{"ThirtyMillionAbsentGlobalStringsCutAtTheLastByte", AbsentStrings(30'000'000), "cut", 0,
                 true},
        // 64 MiB of empty entries of the global-object store, checked where they stand, read and cut short.
        HeldCase{"ManyEmptyStoreEntries", Globals(0, ManyStoreEntries), "", 0},
        HeldCase{"ManyEmptyStoreEntriesCutAtTheLastByte", Globals(0, ManyStoreEntries), "cut", 0, true},
        // 64 MiB of global values, each read again where it is applied.
        HeldCase{"ManyGlobalValues", Globals(ManyGlobalValues, 0), "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A count beyond the bytes that follow it, in a file whole but damaged after that count, is told as damage
// where the count stands, not as a file cut short; the parse that tells it holds less than the file.
TEST(HostilePositionCount, BeyondTheFileWithDamageAfterItIsDamageWhereItStands) {
    std::vector<std::uint8_t> file = nestedpositions::Position(Globals(ManyGlobalValues, 0));
    // Where the values' count stands: where a file without values first differs.
    const std::vector<std::uint8_t> none = nestedpositions::Position(Globals(0, 0));
    const auto count = static_cast<std::size_t>(
        std::mismatch(none.begin(), none.end(), file.begin(), file.end()).first - none.begin());
    vtrformat::StoreLE(file.data() + count, ManyGlobalValues + 1000);
    // A value of type 7, half way.
    file[count + 4 + std::size_t{6} * (ManyGlobalValues / 2)] = 7;
    const std::vector<std::uint8_t> definition = Definition(0);
    PositionExpectation frame = Frame(definition);
    frame.mostGlobalValues = UINT32_MAX;
    std::u16string why;
    std::int64_t most = 0;
    {
        const HeldBytes held;
        PositionImage image;
        EXPECT_EQ(ParsePosition(file, frame, image, &why), PositionReadError);
        most = held.Peak();
    }
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%zX", count + 4);
    EXPECT_EQ(win32::ToUtf8(why), "Damaged data at offset " + std::string(offset));
    EXPECT_LT(most, static_cast<std::int64_t>(file.size())) << "for a file of " << file.size() << " bytes";
}

// Where the count of a position's global values or strings stands, the first difference from a position
// without any.
std::size_t GlobalCountAt(const Nest& nest) {
    const std::vector<std::uint8_t> none = nestedpositions::Position(Globals(0, 0));
    const std::vector<std::uint8_t> file = nestedpositions::Position(nest);
    return static_cast<std::size_t>(std::mismatch(none.begin(), none.end(), file.begin(), file.end()).first -
                                    none.begin());
}

struct GlobalCountCase {
    const char* name;
    Nest nest;
    std::uint32_t mostValues, mostStrings; // what the game's lists allow
    bool read;
};

void PrintTo(const GlobalCountCase& c, std::ostream* out) {
    *out << c.name;
}

class GlobalCounts : public ::testing::TestWithParam<GlobalCountCase> {};

// A position holds at most as many global values and strings as the game's events reach, or as its lists
// hold where its own data gave more: one more is damage where the count stands.
TEST_P(GlobalCounts, AreBoundByWhatTheGameHolds) {
    const GlobalCountCase& c = GetParam();
    const std::vector<std::uint8_t> definition = Definition(0);
    PositionExpectation frame = Frame(definition);
    frame.mostGlobalValues = c.mostValues;
    frame.mostGlobalStrings = c.mostStrings;
    const std::vector<std::uint8_t> file = nestedpositions::Position(c.nest);
    PositionImage image;
    std::u16string why;
    const int check = ParsePosition(file, frame, image, &why);
    if (c.read) {
        EXPECT_EQ(check, PositionValid) << win32::ToUtf8(why);
        return;
    }
    // Where a count of 1 first differs from a count of 0.
    const std::size_t count = GlobalCountAt(c.nest.absentStrings ? AbsentStrings(1) : Globals(1, 0));
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%zX", count + 4);
    EXPECT_EQ(check, PositionReadError);
    EXPECT_EQ(win32::ToUtf8(why), "Damaged data at offset " + std::string(offset));
}

constexpr std::uint32_t Reached = GlobalNumberLimit;

INSTANTIATE_TEST_SUITE_P(
    Positions, GlobalCounts,
    ::testing::Values(GlobalCountCase{"ValuesTheEventsReach", Globals(Reached, 0), Reached, Reached, true},
                      GlobalCountCase{"OneValueMore", Globals(Reached + 1, 0), Reached, Reached, false},
                      GlobalCountCase{"OneValueMoreWhereTheListsHoldIt", Globals(Reached + 1, 0), Reached + 1,
                                      Reached, true},
                      GlobalCountCase{"StringsTheEventsReach", AbsentStrings(Reached), Reached, Reached,
                                      true},
                      GlobalCountCase{"OneStringMore", AbsentStrings(Reached + 1), Reached, Reached, false},
                      GlobalCountCase{"OneStringMoreWhereTheListsHoldIt", AbsentStrings(Reached + 1), Reached,
                                      Reached + 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChildGlobalCountCase {
    const char* name;
    std::uint32_t options; // the object's: whether its child shares its parent's global values and strings
    std::uint32_t values, strings; // the child's
    std::uint32_t mostOfTheParent; // what the parent's lists allow of each
    bool read;
};

void PrintTo(const ChildGlobalCountCase& c, std::ostream* out) {
    *out << c.name;
}

class ChildGlobalCounts : public ::testing::TestWithParam<ChildGlobalCountCase> {};

// A child's own position that shares its parent's global values and strings holds the parent's lists, bound
// as they are; one that keeps its own is bound by its own game's lists, which are checked once it runs, not
// by its parent's.
TEST_P(ChildGlobalCounts, AreBoundByTheGameWhoseListsTheyAre) {
    const ChildGlobalCountCase& c = GetParam();
    const std::vector<std::uint8_t> definition = Definition(c.options);
    PositionExpectation frame = Frame(definition);
    frame.mostGlobalValues = frame.mostGlobalStrings = c.mostOfTheParent;
    Nest nest;
    nest.options = c.options;
    nest.childGlobalValues = c.values;
    nest.childAbsentStrings = c.strings;
    PositionImage image;
    std::u16string why;
    const int check = ParsePosition(nestedpositions::Position(nest), frame, image, &why);
    if (c.read) {
        EXPECT_EQ(check, PositionValid) << win32::ToUtf8(why);
        return;
    }
    EXPECT_EQ(check, PositionReadError);
    EXPECT_TRUE(win32::ToUtf8(why).starts_with("Damaged: the position of the sub-application of object 0: "))
        << win32::ToUtf8(why);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ChildGlobalCounts,
    ::testing::Values(ChildGlobalCountCase{"OwnValuesBeyondTheParents", 0, Reached + 1, 0, Reached, true},
                      ChildGlobalCountCase{"OwnStringsBeyondTheParents", 0, 0, Reached + 1, Reached, true},
                      ChildGlobalCountCase{"SharedValuesBeyondTheParents", SubAppSharesGlobals, Reached + 1,
                                           0, Reached, false},
                      ChildGlobalCountCase{"SharedStringsBeyondTheParents", SubAppSharesGlobals, 0,
                                           Reached + 1, Reached, false},
                      ChildGlobalCountCase{"SharedValuesTheParentsListsHold", SubAppSharesGlobals,
                                           Reached + 1, 0, Reached + 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
