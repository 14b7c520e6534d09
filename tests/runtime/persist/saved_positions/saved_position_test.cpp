// Saved positions: the checks a file must pass before the frame changes, and a frame of actives, texts,
// counters, score displays, run-time backdrops, global values and strings and the global-object store
// written and read back field by field and pixel for pixel.
#include "runtime/builtin/counters/counters_fixture.h"
#include "runtime/event_test_support.h"

#include "builtin/special_services.h"
#include "core/command_line.h"
#include "events/dispatch.h"
#include "objects/backgrounds.h"
#include "objects/display_list.h"
#include "persist/global_object_store.h"
#include "persist/saved_positions.h"
#include "shell/frame_surfaces.h"
#include "startup/display_mode.h"
#include "startup/player_globals.h"
#include "support/dialog_driver.h"
#include "support/driver_device.h"

#include "vtrformat/bytes.h"
#include "vtrs2/effect.h"

#include "win32/comdlg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

using namespace vtrformat;

using namespace counterstest;

namespace {

constexpr std::uint16_t ActiveInfo = 3;

class SavedPosition : public CounterTest {
protected:
    void StartFrame() {
        std::vector<appwriter::ObjectInfoDesc> objects{
            CounterObject(1, TypeCounter, Digits(), {345, 0, 100000}),
            CounterObject(2, TypeScoreDisplay, Digits()),
            ObjectOf(MakeActive(ActiveInfo, {LifeImage}, KeyedInk)),
            TextObject(4, 60, 20, {{0, 0, RGB(250, 230, 20), u"Hello"}}),
        };
        objects[2].definition.objectFlags |= ObjectHasValues;
        // Global: their values outlive the frame in the global-object store.
        for (std::size_t i : {0u, 2u, 3u})
            objects[i].headerFlags = InfoHeaderGlobal;
        appwriter::ApplicationDescription d = Application(objects, {{1, 1, 10, 10, 0, 0, 0},
                                                                    {2, 2, 10, 30, 0, 0, 0},
                                                                    {3, ActiveInfo, 80, 60, 0, 0, 0},
                                                                    {4, ActiveInfo, 100, 70, 0, 0, 0},
                                                                    {5, 4, 20, 90, 0, 0, 0}});
        StartDescribed(d);
        Tick();
        path_ = std::filesystem::temp_directory_path() /
                ("vtr-position-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vpp");
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        CounterTest::TearDown();
    }
    std::u16string Path() const { return path_.u16string(); }
    void WriteBytes(const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<COLORREF> Pixels() {
        std::vector<COLORREF> p;
        for (int y = 0; y < FrameHeight; ++y)
            for (int x = 0; x < FrameWidth; ++x)
                p.push_back(Shown(x, y));
        return p;
    }
    std::filesystem::path path_;
};

struct CheckCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    int expected;
};

// Offsets in a written file: magic 13, version at 13, name size at 15, the name, then stamp and frame.
std::size_t StampAt(const std::vector<std::uint8_t>& b) {
    return 17 + static_cast<std::size_t>(b[15] | (b[16] << 8));
}
void SetU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

struct ReasonCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    int expected;
    std::u16string reason;
};

// Each check gives its message's number and says what it found: a file cut short is read as such wherever
// it ends, never as a file of another kind or version.
TEST_F(SavedPosition, EachCheckGivesItsMessageNumber) {
    StartFrame();
    const std::vector<std::uint8_t> written = WriteApplicationPosition(7);
    ASSERT_FALSE(written.empty());
    // The name's first unit flipped (the terminator, for an application without a name).
    std::u16string otherName = CurrentApplication()->name ? CurrentApplication()->name : u"";
    if (otherName.empty()) otherName.push_back(0);
    otherName[0] ^= 1;
    const std::u16string versions = u", where versions 10 to 13 are read";
    const std::vector<ReasonCase> cases{
        {"as written", [](auto&) {}, PositionValid, u""},
        {"bad magic", [](auto& b) { b[3] = 'x'; }, PositionNotAPosition, u""},
        {"two bytes", [](auto& b) { b.resize(2); }, PositionReadError, u"Too short: 2 bytes"},
        {"short magic", [](auto& b) { b.resize(12); }, PositionReadError, u"Too short: 12 bytes"},
        {"no version word", [](auto& b) { b.resize(14); }, PositionReadError, u"Truncated after 14 bytes"},
        {"cut in the name", [](auto& b) { b.resize(20); }, PositionReadError, u"Truncated after 20 bytes"},
        {"cut before the frame index", [](auto& b) { b.resize(StampAt(b) + 4); }, PositionReadError,
         u"Truncated after " + win32::FromUtf8(std::to_string(StampAt(written) + 4)) + u" bytes"},
        {"version 10", [](auto& b) { SetU16(b, 13, 10); }, PositionValid, u""},
        {"version 11 | 0x8000", [](auto& b) { SetU16(b, 13, 0x800B); }, PositionValid, u""},
        {"version 12", [](auto& b) { SetU16(b, 13, 12); }, PositionValid, u""},
        {"version 13", [](auto& b) { SetU16(b, 13, 13); }, PositionValid, u""},
        {"version 14", [](auto& b) { SetU16(b, 13, 14); }, PositionIncompatibleVersion,
         u"Saved as version 14" + versions},
        {"version 0x800E", [](auto& b) { SetU16(b, 13, 0x800E); }, PositionIncompatibleVersion,
         u"Saved as version 14" + versions},
        {"another application", [](auto& b) { b[17] ^= 1; }, PositionOtherApplication,
         u"Saved by \"" + otherName + u"\""},
        {"another stamp", [](auto& b) { b[StampAt(b)] ^= 1; }, PositionOtherApplication,
         u"Saved with stamp 6, not 7"},
        {"another frame", [](auto& b) { SetU16(b, StampAt(b) + 4, 1); }, PositionOtherFrame,
         u"Saved in frame 2, where frame 1 runs"},
        {"truncated", [](auto& b) { b.resize(b.size() - 3); }, PositionReadError,
         u"Truncated after " + win32::FromUtf8(std::to_string(written.size() - 3)) + u" bytes"},
        {"trailing bytes", [](auto& b) { b.push_back(0); }, PositionReadError,
         u"Damaged: 1 byte after the end of the position"},
    };
    for (const ReasonCase& c : cases) {
        std::vector<std::uint8_t> bytes = written;
        c.change(bytes);
        PositionImage image;
        std::u16string why;
        EXPECT_EQ(ParsePosition(bytes, ExpectationOfCurrentFrame(7), image, &why), c.expected) << c.name;
        EXPECT_EQ(win32::ToUtf8(why), win32::ToUtf8(c.reason)) << c.name;
    }
    // A truncation anywhere is read as damage or as a file of another kind, never applied.
    for (std::size_t size = 0; size < written.size(); size += 7) {
        PositionImage image;
        EXPECT_NE(ParsePosition({written.data(), size}, ExpectationOfCurrentFrame(7), image), PositionValid)
            << size;
    }
}

TEST_F(SavedPosition, ARefusedOrDamagedFileLeavesTheFrameAsItWas) {
    StartFrame();
    FrameRunState* before = CurrentRunState();
    RunObject* counter = Object(0);
    std::vector<std::uint8_t> bytes = WriteApplicationPosition(0);
    bytes.resize(bytes.size() / 2);
    WriteBytes(bytes);
    EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Refused);
    EXPECT_EQ(CurrentRunState(), before);
    EXPECT_EQ(Object(0), counter);
    EXPECT_EQ(LoadApplicationPosition(u"/nonexistent/none.vpp"), PositionLoad::Refused);
    EXPECT_EQ(CurrentRunState(), before);
    // A position of another stamp: the stamp is the loading event's.
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    CurrentRunState()->positionStamp = 5;
    EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Refused);
    EXPECT_EQ(CurrentRunState(), before);
}

// A creation number of 0 marks a record still waiting to be made, which its destruction frees without taking
// down what its movement, sprite and values own. A file that says 0 for an object (damaged, or written
// while it waited) makes the object whole again all the same.
TEST_F(SavedPosition, AnObjectLoadedWithCreationNumberZeroIsWhole) {
    StartFrame();
    RunObject* active = Object(3);
    ASSERT_NE(active, nullptr);
    const std::uint16_t number = active->creationNumber;
    ASSERT_NE(number, 0);
    active->creationNumber = 0;
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    active->creationNumber = number;
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    ASSERT_NE(Object(3), nullptr);
    EXPECT_NE(Object(3)->creationNumber, 0) << "the loaded object reads as a record still waiting";
}

TEST_F(SavedPosition, ARoundTripRestoresEveryObjectAndThePicture) {
    StartFrame();
    // The state to keep: values, positions, a counter, a score, a text, a global, a run-time backdrop.
    AddLayerBackdrop(Slot(2), 0, true);
    SetCounterValue(Object(0), TypedValue::Int(4321));
    app_->globals.scores[0] = ~120;
    RefreshPlayerCounters(TypeScoreDisplay, 0, ~120);
    Active(2)->x = 50;
    Active(2)->changed = 1;
    TypedValue seven = TypedValue::Double(7.5);
    SetGlobalValue(app_.get(), 2, &seven);
    SetGlobalString(app_.get(), 1, u"kept");
    ShowTextString(Object(4), u"Saved");
    static_cast<TypedValue*>(ValuesBlockOf(Object(3))->values)[4] = TypedValue::Int(99);
    SetAlterableString(Object(3), 2, u"alpha");
    Tick();
    Tick();
    StoreGlobalObjects();
    ASSERT_NE(app_->run.globalStore, nullptr);
    ASSERT_EQ(app_->run.globalStore->count, 3);
    const std::vector<COLORREF> picture = Pixels();
    // The active pasted itself where it stood before it moved.
    ASSERT_EQ(Shown(81, 61), RGB(220, 40, 60));
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    const std::vector<std::uint8_t> first = WriteApplicationPosition(0);

    // Everything changes...
    SetCounterValue(Object(0), TypedValue::Int(5));
    app_->globals.scores[0] = ~3;
    RefreshPlayerCounters(TypeScoreDisplay, 0, ~3);
    Active(2)->x = 20;
    Active(2)->changed = 1;
    ShowTextString(Object(4), u"Changed");
    TypedValue zero = TypedValue::Int(0);
    SetGlobalValue(app_.get(), 2, &zero);
    SetGlobalString(app_.get(), 1, u"gone");
    DeleteLayerBackdrops(0);
    DestroyObject(3, 1);
    FreeGlobalObjectStore(*app_);
    Tick();
    ASSERT_NE(Pixels(), picture);

    // ...and comes back.
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    EXPECT_EQ(CounterValue(Counter(0)).ToInt(), 4321);
    EXPECT_EQ(CounterValue(Counter(1)).ToInt(), 120);
    EXPECT_EQ(app_->globals.scores[0], ~120);
    EXPECT_EQ(Active(2)->x, 50);
    EXPECT_EQ(TextShown(Object(4)), u"Saved");
    EXPECT_EQ(GetGlobalValueSlot(app_.get(), 2)->ToDouble(), 7.5);
    EXPECT_EQ(std::u16string(GetGlobalString(app_.get(), 1)), u"kept");
    ASSERT_NE(Object(3), nullptr);
    EXPECT_EQ(static_cast<TypedValue*>(ValuesBlockOf(Object(3))->values)[4].ToInt(), 99);
    EXPECT_EQ(std::u16string(ValuesBlockOf(Object(3))->strings[2]), u"alpha");
    ASSERT_NE(app_->run.globalStore, nullptr);
    EXPECT_EQ(app_->run.globalStore->count, 3);
    // Written again, the position is the same bytes but for the clock's base.
    std::vector<std::uint8_t> again = WriteApplicationPosition(0);
    const std::size_t clockBase = StampAt(first) + 6 + 20;
    for (std::size_t i = clockBase; i < clockBase + 4; ++i)
        again[i] = first[i];
    EXPECT_EQ(again, first);
    Tick();
    EXPECT_EQ(Pixels(), picture);
}

// A field of this process's status, in kB (0 when it is not there).
long StatusKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return 0;
}

// A position's global strings are applied by their count: the list grows once, and an absent string costs
// no copy of its own on the way.
TEST_F(SavedPosition, AbsentGlobalStringsAreAppliedWithoutACopyOfEach) {
    StartFrame();
    constexpr std::int32_t Strings = 2'000'000;
    SetGlobalString(app_.get(), Strings - 1, u"last");
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    const auto fileBytes = static_cast<long>(std::filesystem::file_size(path_));
    // Absent in the file, the first string is absent again once it is loaded.
    SetGlobalString(app_.get(), 0, u"first");
    // The peak from here on: the process's high-water mark made its memory now.
    if (std::ofstream reset("/proc/self/clear_refs"); !(reset << "5" << std::flush))
        GTEST_SKIP() << "this process's peak memory cannot be reset";
    const long before = StatusKilobytes("VmRSS:");
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    const long grown = StatusKilobytes("VmHWM:") - before;
    const ApplicationGlobals& globals = GetGlobalStringsOwner(app_.get())->globals;
    ASSERT_EQ(globals.stringCount, Strings);
    EXPECT_EQ(globals.strings[0], nullptr);
    EXPECT_EQ(std::u16string(globals.strings[Strings - 1]), u"last");
    EXPECT_LT(grown * 1024, 4 * fileBytes) << "for a file of " << fileBytes << " bytes";
}

// A position holds as many global values and strings as the game's events reach, or as its lists hold: one
// beyond the events' reach is read by the game whose lists hold it, and refused, its lists left as they
// were, by the game as its data starts it.
TEST_F(SavedPosition, GlobalsBeyondWhatTheGameHoldsAreRefused) {
    StartFrame();
    for (const bool strings : {false, true}) {
        SCOPED_TRACE(strings ? "strings" : "values");
        ASSERT_TRUE(InitApplicationGlobals());
        if (strings) {
            SetGlobalString(app_.get(), GlobalNumberLimit, u"beyond");
        } else {
            const TypedValue one = TypedValue::Int(1);
            SetGlobalValue(app_.get(), GlobalNumberLimit, &one);
        }
        ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
        EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
        ASSERT_TRUE(InitApplicationGlobals());
        const ApplicationGlobals& globals = app_->globals;
        const std::int32_t values = globals.valueCount, count = globals.stringCount;
        ASSERT_LE(std::max(values, count), GlobalNumberLimit);
        EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Refused);
        EXPECT_EQ(globals.valueCount, values);
        EXPECT_EQ(globals.stringCount, count);
    }
    ASSERT_TRUE(InitApplicationGlobals());
}

// A position written with the store and without it: the bytes before the store, its section in the first,
// and the bytes after it.
struct AroundTheStore {
    std::vector<std::uint8_t> before, store, after;
};
AroundTheStore SplitAtTheStore(const std::vector<std::uint8_t>& with, std::vector<std::uint8_t> without) {
    // Without a store, its place holds a count of 0: where the two first differ, but for the clock's base.
    const std::size_t clockBase = StampAt(with) + 6 + 20;
    std::copy(with.begin() + static_cast<std::ptrdiff_t>(clockBase),
              with.begin() + static_cast<std::ptrdiff_t>(clockBase + 4),
              without.begin() + static_cast<std::ptrdiff_t>(clockBase));
    const auto at = static_cast<std::size_t>(
        std::mismatch(without.begin(), without.end(), with.begin(), with.end()).first - without.begin());
    const std::size_t after = without.size() - at - 4;
    return {{without.begin(), without.begin() + static_cast<std::ptrdiff_t>(at)},
            {with.begin() + static_cast<std::ptrdiff_t>(at), with.end() - static_cast<std::ptrdiff_t>(after)},
            {without.end() - static_cast<std::ptrdiff_t>(after), without.end()}};
}

std::vector<std::uint8_t> WithStore(const AroundTheStore& around, const std::vector<std::uint8_t>& store) {
    std::vector<std::uint8_t> bytes = around.before;
    bytes.insert(bytes.end(), store.begin(), store.end());
    bytes.insert(bytes.end(), around.after.begin(), around.after.end());
    return bytes;
}

// An entry of the store without elements restores nothing, and the store never makes one: a position's
// million of them is checked and none is made, the load growing by less than twice the file.
TEST_F(SavedPosition, EmptyStoreEntriesAreReadAndNotMade) {
    StartFrame();
    StoreGlobalObjects();
    ASSERT_EQ(app_->run.globalStore->count, 3);
    const std::vector<std::uint8_t> with = WriteApplicationPosition(0);
    FreeGlobalObjectStore(*app_);
    const AroundTheStore around = SplitAtTheStore(with, WriteApplicationPosition(0));
    ASSERT_EQ(GetU32(around.store.data()), 3u);
    constexpr std::uint32_t Empty = 1'000'000;
    ByteWriter store;
    store.U32(3 + Empty);
    store.Bytes(std::span(around.store).subspan(4));
    // Each its size, no element of 1 byte, an empty key, padding.
    constexpr std::size_t EntryBytes = 18;
    std::vector<std::uint8_t> entries(EntryBytes * Empty, 0);
    for (std::size_t at = 0; at < entries.size(); at += EntryBytes) {
        entries[at] = 14;
        entries[at + 8] = 1;
    }
    store.Bytes(entries);
    WriteBytes(WithStore(around, store.Data()));
    const auto fileBytes = static_cast<long>(std::filesystem::file_size(path_));
    if (std::ofstream reset("/proc/self/clear_refs"); !(reset << "5" << std::flush))
        GTEST_SKIP() << "this process's peak memory cannot be reset";
    const long before = StatusKilobytes("VmRSS:");
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    const long grown = StatusKilobytes("VmHWM:") - before;
    ASSERT_NE(app_->run.globalStore, nullptr);
    EXPECT_EQ(app_->run.globalStore->count, 3);
    EXPECT_LT(grown * 1024, 2 * fileBytes) << "for a file of " << fileBytes << " bytes";
}

// A string value of the store holds a copy of its own, which a position never keeps: whatever a file says
// where its pointer goes, the entry made holds none, and the store is freed as it is.
TEST_F(SavedPosition, AStoreEntrysStringValueTakesNoPointerFromTheFile) {
    StartFrame();
    StoreGlobalObjects();
    const std::vector<std::uint8_t> with = WriteApplicationPosition(0);
    FreeGlobalObjectStore(*app_);
    const AroundTheStore around = SplitAtTheStore(with, WriteApplicationPosition(0));
    ASSERT_EQ(GetU32(around.store.data()), 3u);
    // One entry "k" of one values element: one string value, its pointer's bytes 0x41, and ten empty
    // strings.
    constexpr std::uint32_t ElementBytes = 8 + 16 + 10 * 2;
    ByteWriter store;
    store.U32(1);
    store.U32(2 * 1 + ElementBytes + 14);
    store.U32(1);
    store.U32(ElementBytes);
    store.Units(u"k");
    store.U16(0);
    store.U32(1);
    store.U32(0);
    store.U32(static_cast<std::uint32_t>(TypeString));
    store.U32(0);
    store.U32(0x41414141);
    store.U32(0x41414141);
    for (int i = 0; i < 10; ++i)
        store.U16(0);
    store.U32(0);
    WriteBytes(WithStore(around, store.Data()));
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    ASSERT_NE(app_->run.globalStore, nullptr);
    ASSERT_EQ(app_->run.globalStore->count, 1);
    // The count, the size and "k", then the element: its count and flags, the value's type and the pointer.
    const std::uint8_t* pointer = app_->run.globalStore->entries[0] + 8 + 4 + 8 + 8;
    EXPECT_EQ(std::count(pointer, pointer + 8, 0), 8);
    FreeGlobalObjectStore(*app_);
}

TEST_F(SavedPosition, AFailedSaveKeepsTheOldFile) {
    StartFrame();
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    const auto size = std::filesystem::file_size(path_);
    EXPECT_EQ(SaveApplicationPosition((Path() + u"/inside").c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(path_), size);
    std::vector<std::filesystem::path> left;
    for (const auto& e : std::filesystem::directory_iterator(path_.parent_path()))
        if (e.path().string().find(path_.filename().string()) == 0 && e.path() != path_) left.push_back(e);
    EXPECT_TRUE(left.empty());
}

} // namespace

namespace {

// Steps until the application runs its frame of that index.
void RunUntilFrame(ApplicationRecord& app, std::int32_t index) {
    for (int i = 0; i < 200 && !(app.currentFrameIndex == index && app.runState == StateRunFrame); ++i)
        ASSERT_EQ(RunApplicationStep(&app, 0), 1);
    ASSERT_EQ(app.currentFrameIndex, index);
}

TEST_F(SavedPosition, ALoadAndJumpGoesToTheSavedFrameWhereAPlainLoadIsRefused) {
    appwriter::ApplicationDescription d =
        Application({CounterObject(1, TypeCounter, Digits(), {345, 0, 100000})}, {{1, 1, 40, 40, 0, 0, 0}});
    d.frames.push_back(d.frames[0]);
    StartDescribed(d);
    path_ =
        std::filesystem::temp_directory_path() / ("vtr-position-jump-" + std::to_string(::getpid()) + ".vpp");
    CurrentRunState()->exitCode = ExitJumpToFrame;
    CurrentRunState()->exitParameter = 1 | 0x8000;
    RunUntilFrame(*app_, 1);
    SetCounterValue(Object(0), TypedValue::Int(777));
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);

    CurrentRunState()->exitCode = ExitJumpToFrame;
    CurrentRunState()->exitParameter = 0 | 0x8000;
    RunUntilFrame(*app_, 0);
    EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Refused);
    EXPECT_EQ(CounterValue(Counter(0)).ToInt(), 345);

    const std::u16string path = Path();
    std::copy(path.begin(), path.end(), CurrentRunState()->positionFile);
    CurrentRunState()->positionFile[path.size()] = 0;
    CurrentRunState()->exitCode = ExitLoadPositionJump;
    RunUntilFrame(*app_, 1);
    Tick();
    EXPECT_EQ(CounterValue(Counter(0)).ToInt(), 777);
    EXPECT_EQ(app_->run.pendingPositionFile[0], 0);
}

} // namespace

namespace {

using Driver = test_support::DialogDriver;

Driver::Step Name(std::u16string name) {
    return [=](win32::HWND dialog) { win32::SetDlgItemTextW(dialog, win32::edt1, name.c_str()); };
}

TEST_F(SavedPosition, TheDialogsNameTheFileAndANameWithoutExtensionTakesVpp) {
    StartFrame();
    const std::filesystem::path chosen = path_.parent_path() / ("vtr-chosen-" + std::to_string(::getpid()));
    {
        Driver driver;
        driver.Then(Name(chosen.u16string())).Then(Driver::Press(win32::IDOK));
        EXPECT_EQ(SaveApplicationPosition(nullptr), 1);
    }
    std::filesystem::path written = chosen;
    written += ".vpp";
    ASSERT_TRUE(std::filesystem::exists(written));
    SetCounterValue(Object(0), TypedValue::Int(9));
    FrameRunState* before = CurrentRunState();
    {
        Driver driver;
        driver.Then(Driver::Key(win32::VK_ESCAPE));
        EXPECT_EQ(LoadApplicationPosition(nullptr), PositionLoad::Cancelled);
    }
    EXPECT_EQ(CurrentRunState(), before);
    {
        Driver driver;
        driver.Then(Name(written.u16string())).Then(Driver::Press(win32::IDOK));
        EXPECT_EQ(LoadApplicationPosition(nullptr), PositionLoad::Applied);
    }
    EXPECT_EQ(CounterValue(Counter(0)).ToInt(), 345);
    std::filesystem::remove(written);
}

} // namespace

namespace {

// --- the frame's ink and effect ---

// The frame's ink as the storyboard leaves it: its ink word and the word the ink reads, and its effect's
// bank index, coefficient and parameter values (an image parameter by its image number).
struct FrameInkState {
    std::uint32_t ink = 0, value = 0;
    std::int32_t effect = -2; // -2: no effect object
    std::uint32_t rgba = 0;
    std::vector<std::uint64_t> parameters;
    bool operator==(const FrameInkState&) const = default;
};

void PrintTo(const FrameInkState& s, std::ostream* out) {
    *out << std::hex << "ink " << s.ink << " value " << s.value << " effect " << std::dec << s.effect
         << std::hex << " rgba " << s.rgba << " parameters";
    for (std::uint64_t p : s.parameters)
        *out << ' ' << p;
}

constexpr std::uint32_t PictureImage = FirstFrame;

// "Tint" (level: float, mode: integer, Picture: image) is the bank's only effect; the frame starts drawn
// through it, its picture the stored image PictureImage.
appwriter::ApplicationDescription TintedApplication() {
    appwriter::ApplicationDescription d =
        Application({CounterObject(1, TypeCounter, Digits(), {345, 0, 100000})}, {{1, 1, 10, 10, 0, 0, 0}});
    appwriter::EffectEntryDesc tint;
    tint.name = "Tint";
    tint.source = "tint";
    tint.kinds = {1, 0, 3};
    tint.names = {"level", "mode", "Picture"};
    d.effects = std::vector<appwriter::Bytes>{appwriter::EffectEntry(tint)};
    appwriter::FrameContents contents;
    contents.layers[0].flags = 0x10;
    contents.instances = std::vector<appwriter::InstanceDesc>{{1, 1, 10, 10, 0, 0, 0}};
    contents.effect = appwriter::EffectDesc{
        InkEffectObject, 0xFFFFFFFF, 0, {std::bit_cast<std::uint32_t>(0.5f), 7, PictureImage}};
    d.frames[0] = appwriter::DescribeFrame(FrameWidth, FrameHeight, Background, contents);
    return d;
}

appwriter::Bytes NumberArgument(std::int32_t n) {
    return eventtest::ExpressionParameterBytes(appwriter::ExpressionBuilder().Integer(n));
}
appwriter::Bytes RealArgument(double v) {
    appwriter::ExpressionBuilder e;
    return eventtest::ExpressionParameterBytes(eventtest::Double(e, v));
}

// A storyboard action with its parameters, as the events run it.
struct InkAction {
    std::int16_t number;
    std::vector<appwriter::Bytes> parameters;
};
const InkAction SetInk(std::u16string name) {
    return {32, {eventtest::StringParameterBytes(name)}};
}
const InkAction SetParameter(std::u16string name, appwriter::Bytes value) {
    return {33, {eventtest::StringParameterBytes(name), std::move(value)}};
}
const InkAction SetAlpha(std::int32_t alpha) {
    return {35, {NumberArgument(alpha)}};
}
const InkAction SetRgb(std::int32_t rgb) {
    return {36, {NumberArgument(rgb)}};
}

class FrameInkPosition : public SavedPosition {
protected:
    void StartTinted(bool withEffect = true) {
        appwriter::ApplicationDescription d = TintedApplication();
        if (!withEffect) {
            appwriter::FrameContents contents;
            contents.layers[0].flags = 0x10;
            contents.instances = std::vector<appwriter::InstanceDesc>{{1, 1, 10, 10, 0, 0, 0}};
            d.frames[0] = appwriter::DescribeFrame(FrameWidth, FrameHeight, Background, contents);
        }
        StartDescribed(d);
        Tick();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        path_ = std::filesystem::temp_directory_path() /
                ("vtr-position-ink-" + std::to_string(::getpid()) + "-" + name + ".vpp");
    }
    void Run(const std::vector<InkAction>& actions) {
        for (const InkAction& a : actions) {
            appwriter::Bytes record = eventtest::RecordBytes(TypeStoryboard, a.number, 0, a.parameters);
            ActionDispatchOf(TypeStoryboard)(record.data());
        }
        Tick();
    }
    FrameInkState Ink() {
        FrameRecord& frame = *Services().frame;
        FrameInkState s;
        s.ink = GetFrameEffectInk(frame);
        s.value = frame.effect.data && frame.effect.size >= 8 ? GetU32(frame.effect.data + 4) : 0;
        if (CEffectEx* e = GetFrameEffect(frame)) {
            s.value = 0; // the coefficient word is the effect's own
            s.effect = e->GetEffectIndex();
            s.rgba = e->GetRgbaCoefficient();
            for (int i = 0; i < e->GetParamCount(); ++i)
                s.parameters.push_back(e->GetParamType(i) == EffectParamTexture ? e->GetParamTexture(i)
                                       : e->GetParamType(i) == EffectParamFloat
                                           ? std::bit_cast<std::uint32_t>(e->GetParamFloat(i))
                                           : static_cast<std::uint32_t>(e->GetParamInt(i)));
        }
        return s;
    }
};

struct InkRoundTrip {
    const char* name;
    bool frameEffect; // the frame starts with its own effect
    std::vector<InkAction> before, after;
};

// Shown by its name, not byte by byte.
void PrintTo(const InkRoundTrip& c, std::ostream* out) {
    *out << c.name;
}

class FrameInks : public FrameInkPosition, public ::testing::WithParamInterface<InkRoundTrip> {};

// The ink the events gave the frame is saved, changed, and given back by the load, an effect made again
// from its bank entry with the parameters and coefficient the events set.
TEST_P(FrameInks, AreKeptByThePositionAndComeBackWithIt) {
    const InkRoundTrip& c = GetParam();
    StartTinted(c.frameEffect);
    Run(c.before);
    const FrameInkState saved = Ink();
    const std::vector<COLORREF> picture = Pixels();
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    Run(c.after);
    ASSERT_NE(Ink(), saved) << "the change changes the ink";
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    EXPECT_EQ(Ink(), saved);
    Tick();
    EXPECT_EQ(Pixels(), picture);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FrameInks,
    ::testing::Values(
        InkRoundTrip{"TheFramesOwnEffectWithItsParametersChanged",
                     true,
                     {SetParameter(u"level", RealArgument(0.75)), SetParameter(u"mode", NumberArgument(3)),
                      SetAlpha(100), SetRgb(0x204060)},
                     {SetInk(u"Invert")}},
        InkRoundTrip{"AnEffectGivenByName",
                     false,
                     {SetInk(u"tint"), SetParameter(u"level", RealArgument(2))},
                     {SetParameter(u"level", RealArgument(0.25)), SetAlpha(10)}},
        InkRoundTrip{"AnAddWithAColour", true, {SetInk(u"Add"), SetRgb(0x00FF00)}, {SetInk(u"tint")}},
        InkRoundTrip{"ABlend", false, {SetInk(u"Blend"), SetAlpha(200)}, {SetInk(u"Sub")}},
        InkRoundTrip{"NoInkOfItsOwn", false, {}, {SetInk(u"Blend")}}),
    [](const auto& info) { return std::string(info.param.name); });

// The effect as the frame had it: its picture is the frame's image parameter, by its working handle.
TEST_F(FrameInkPosition, TheFramesEffectKeepsItsPictureByImageNumber) {
    StartTinted();
    CEffectEx* effect = GetFrameEffect(*Services().frame);
    ASSERT_NE(effect, nullptr);
    const std::uintptr_t picture = effect->GetParamTexture(2);
    ASSERT_NE(picture, 0u);
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    Run({SetInk(u"tint")});
    ASSERT_EQ(GetFrameEffect(*Services().frame)->GetParamTexture(2), 0u) << "a new effect has no picture";
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    effect = GetFrameEffect(*Services().frame);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetParamTexture(2), picture);
    EXPECT_EQ(effect->GetParamFloat(0), 0.5f);
    EXPECT_EQ(effect->GetParamInt(1), 7);
}

// Through the display driver the frame is drawn through its effect: "Tint" multiplies the frame's picture by
// its level, which the events set before the save and the load gives back after another ink.
constexpr const char* TintText = R"(float level = 1.0;
dword mode = 0;
texture Tex0;
texture Picture;
technique tech_main { pass P0 {
    Texture[0] = <Tex0>;
    PixelShaderConstant[1] = <level>;
    PixelShader = asm { ps.1.1
        tex t0
        mul r0.rgb, t0, c1
        +mov r0.a, t0
    };
} }
)";

class DriverFrameInk : public FrameInkPosition {
protected:
    void SetUp() override {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        CommandLineOptions& options = GetCommandLineOptions();
        options.displayKindRequest = 1;
        options.displayModeRequest = DisplayDriverFlag | DisplayDirect3D8Flag;
        Services().displayFlags = 0;
    }
    void TearDown() override {
        FrameInkPosition::TearDown();
        CommandLineOptions& options = GetCommandLineOptions();
        options.displayKindRequest = options.displayModeRequest = 0;
        Services().displayFlags = 0;
    }
    void StartTintedThroughTheDriver() {
        appwriter::ApplicationDescription d = TintedApplication();
        appwriter::EffectEntryDesc tint;
        tint.name = "Tint";
        tint.source = TintText;
        tint.kinds = {1, 0, 3};
        tint.names = {"level", "mode", "Picture"};
        d.effects = std::vector<appwriter::Bytes>{appwriter::EffectEntry(tint)};
        StartDescribed(d);
        Tick();
        path_ = std::filesystem::temp_directory_path() /
                ("vtr-position-driver-ink-" + std::to_string(::getpid()) + ".vpp");
    }
    // The background's colour, each channel times the level, as the device rounds it.
    static void ExpectTinted(COLORREF shown, float level, const char* when) {
        for (int shift : {0, 8, 16}) {
            const int want = static_cast<int>(std::lround(((Background >> shift) & 0xFF) * level));
            EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF), want, 2) << when << ", channel " << shift;
        }
    }
};

TEST_F(DriverFrameInk, TheFrameIsDrawnThroughTheEffectItHadWhenSaved) {
    ASSERT_NO_FATAL_FAILURE(StartTintedThroughTheDriver());
    VTR_NEEDS_3D_DEVICE(Services().displayFlags & DisplayDriverFlag);
    ExpectTinted(Shown(FrameWidth - 2, FrameHeight - 2), 0.5f, "as the frame starts");
    Run({SetParameter(u"level", RealArgument(0.75))});
    Tick();
    const COLORREF tinted = Shown(FrameWidth - 2, FrameHeight - 2);
    ExpectTinted(tinted, 0.75f, "before the save");
    const std::vector<COLORREF> picture = Pixels();
    ASSERT_EQ(SaveApplicationPosition(Path().c_str()), 1);
    Run({SetInk(u""), SetParameter(u"level", RealArgument(0.25))});
    Tick();
    ExpectTinted(Shown(FrameWidth - 2, FrameHeight - 2), 1.0f, "without an ink");
    ASSERT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Applied);
    // The redraw the load asks for, then the run's first display, which the window shows from the next.
    for (int i = 0; i < 3; ++i)
        Tick();
    ExpectTinted(Shown(FrameWidth - 2, FrameHeight - 2), 0.75f, "after the load");
    EXPECT_EQ(Pixels(), picture);
}

// The ink's record is checked with the rest of the file, before the frame changes.
TEST_F(FrameInkPosition, ADamagedOrForeignInkRecordRefusesTheWholeFile) {
    StartTinted();
    Run({SetParameter(u"level", RealArgument(0.75))});
    const std::vector<std::uint8_t> written = WriteApplicationPosition(0);
    ASSERT_FALSE(written.empty());
    // The record ends the file: u32 1, the ink word, u32 0, the effect's index, coefficient and count, then
    // its three values.
    const std::size_t record = written.size() - 4 * (6 + 3);
    ASSERT_EQ(GetU32(written.data() + record), 1u);
    ASSERT_EQ(GetU32(written.data() + record + 4), InkEffectObject);
    const auto put = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        PutU32(b.data() + at, v);
    };
    const std::vector<CheckCase> cases{
        {"as written", [](auto&) {}, PositionValid},
        {"a flag that is neither 0 nor 1", [&](auto& b) { put(b, record, 2); }, PositionReadError},
        {"no ink", [&](auto& b) { b.resize(record); }, PositionReadError},
        {"cut in the effect", [&](auto& b) { b.resize(b.size() - 2); }, PositionReadError},
        {"an effect past the bank", [&](auto& b) { put(b, record + 12, 1); },
         PositionIncompatibleApplication},
        {"a negative effect with values",
         [&](auto& b) { put(b, record + 12, static_cast<std::uint32_t>(-3)); },
         PositionIncompatibleApplication},
        {"fewer values than the effect has",
         [&](auto& b) {
             put(b, record + 20, 2);
             b.resize(b.size() - 4);
         },
         PositionIncompatibleApplication},
        {"more values than the file holds", [&](auto& b) { put(b, record + 20, 0x7FFF); }, PositionReadError},
        {"more values than an effect takes", [&](auto& b) { put(b, record + 20, 0xFFFFFFFF); },
         PositionReadError},
        {"a surface for the picture", [&](auto& b) { put(b, b.size() - 4, 0x10000); }, PositionReadError},
        {"trailing bytes", [](auto& b) { b.push_back(0); }, PositionReadError},
    };
    FrameRunState* before = CurrentRunState();
    const FrameInkState ink = Ink();
    for (const CheckCase& c : cases) {
        std::vector<std::uint8_t> bytes = written;
        c.change(bytes);
        PositionImage image;
        EXPECT_EQ(ParsePosition(bytes, ExpectationOfCurrentFrame(0), image), c.expected) << c.name;
        if (c.expected == PositionValid) continue;
        WriteBytes(bytes);
        EXPECT_EQ(LoadApplicationPosition(Path().c_str()), PositionLoad::Refused) << c.name;
        EXPECT_EQ(CurrentRunState(), before) << c.name;
        EXPECT_EQ(Ink(), ink) << c.name;
    }
}

} // namespace
