/*
 * Feeds damaged application files to LoadFromMemory and checks the return code and the exact line
 * written to stderr for each. Each DamageCase starts from a small valid application and either
 * changes the description before writing or patches the written bytes at a chunk found by ChunkAt.
 * The expected message is computed from the damaged bytes themselves, so chunk offsets in the text
 * stay right whatever sizes the writer gives the earlier chunks. Every case runs twice, once with
 * default options and once after the -R0 switch, and both runs expect the same single "vtrrt: "
 * line. ErrorMessageText is then tested directly for its format and its fallbacks.
 */
#include "loader_fixture.h"

#include "appwriter/application_writer.h"
#include "core/command_line.h"
#include "core/error_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace loadertest;
using appwriter::ApplicationDescription;
using appwriter::Bytes;

// Stream error codes as the loader returns them; the ErrorMessage tests below show each of them
// displayed as "File error!".
constexpr int FileError = 0x40000002;
constexpr int DataError = 0x40000009;
constexpr int BufferFull = 0x40000007;
// The texts the cases pair with codes 20 and 19.
const std::string NotApplication = "This is not an application file!";
const std::string Incompatible =
    "This application has been built with an incompatible version of Vantaro or Gridlark.";

// The smallest description that still writes: a name and one frame. Cases add to it or change
// parts of it.
ApplicationDescription Small() {
    ApplicationDescription app;
    app.name = u"Small";
    app.frames.resize(1);
    return app;
}

// The offset of the first (or a later) top-level chunk with this id.
std::size_t ChunkAt(const Bytes& bytes, std::uint16_t id, int occurrence = 1) {
    // Top-level chunks begin after the 16-byte data header, and each takes 8 header bytes plus the
    // size held in its bytes 4-7.
    std::size_t at = 16;
    while (at + 8 <= bytes.size()) {
        const std::uint16_t found = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        // occurrence counts matches down, so 2 returns the second chunk with this id.
        if (found == id && --occurrence == 0) return at;
        const std::uint32_t size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) |
                                   (static_cast<std::uint32_t>(bytes[at + 7]) << 24);
        at += 8 + size;
    }
    // Reached when the list runs out before a match; the test is already marked failed, and 0 only
    // lets it continue.
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes Written(const std::function<void(ApplicationDescription&)>& change) {
    ApplicationDescription app = Small();
    change(app);
    return appwriter::WriteApplication(app);
}

Bytes CompressedName(const std::function<void(Bytes&, std::size_t payload)>& damage) {
    Bytes bytes = Written([](ApplicationDescription& app) {
        app.name = u"A name long enough to be worth compressing, compressing, compressing";
        app.chunkFlags[vtrformat::ChunkAppName] = vtrformat::ChunkCompressed;
    });
    // payload is the first byte after the 8-byte chunk header, where the 32-bit uncompressed size
    // lies, with a 32-bit compressed size at payload+4. The cases that change b[payload] by one
    // make the declared size one byte smaller or larger than what the name inflates to.
    damage(bytes, ChunkAt(bytes, vtrformat::ChunkAppName) + 8);
    return bytes;
}

// Where a case's damage is reported: the chunk (its first or a later instance), or the end of a list cut
// short.
struct Place {
    std::uint16_t chunk = 0; // 0: no place, the case's message
    int occurrence = 1;
};
// As a Place chunk this means the chunk list ended early, and Located reports the file's size as
// the offset.
constexpr std::uint16_t ListCutShort = 0xFFFF;

struct DamageCase {
    const char* name;
    std::function<Bytes()> make;
    int code;
    std::string message; // empty: nothing is reported
    Place place = {};
};

// "<file>: <text>": every message names the file it is about.
std::string OfTheFile(const std::string& text) {
    // Narrows each UTF-16 unit of the path to one byte.
    const std::u16string file = loadertest::DataPath;
    return std::string(file.begin(), file.end()) + ": " + text;
}

// "<file>: Damaged data in chunk 0x2224 at offset 0x88.", with the offset found in the damaged bytes.
std::string Located(const Bytes& bytes, Place place) {
    // 96 bytes fit the longer template even with a four-digit id and a full 64-bit hex offset.
    char text[96];
    if (place.chunk == ListCutShort)
        std::snprintf(text, sizeof text, "Damaged data: the chunk list breaks off at offset 0x%zX.",
                      bytes.size());
    else
        std::snprintf(text, sizeof text, "Damaged data in chunk 0x%04X at offset 0x%zX.", place.chunk,
                      ChunkAt(bytes, place.chunk, place.occurrence));
    return OfTheFile(text);
}

std::string ExpectedMessage(const DamageCase& c, const Bytes& bytes) {
    // A place takes precedence over message text. Otherwise an empty message means stderr must
    // stay empty, and any other message gets the file name in front.
    if (c.place.chunk) return Located(bytes, c.place);
    return c.message.empty() ? c.message : OfTheFile(c.message);
}

const DamageCase Cases[] = {
    {"BadMagic",
     [] {
         Bytes b = Written([](auto&) {});
         b[0] = 'X';
         return b;
     },
     20, NotApplication},
    {"TooShortForDataHeader", [] { return Bytes{'V', 'T', 'R', 'W', 2, 3}; }, 20, NotApplication},
    {"BadVersion",
     [] {
         Bytes b = Written([](auto&) {});
         // The version 0x0302 becomes 0x0303, so it no longer matches.
         b[4] = 0x03;
         return b;
     },
     19, Incompatible},
    {"BadTypeWord", [] { return Written([](auto& app) { app.typeWord = 4; }); }, 19, Incompatible},
    {"IncompatibleChunk",
     [] {
         // An otherwise well-formed chunk whose id alone makes the file incompatible.
         return Written([](auto& app) { app.extra.push_back({vtrformat::ChunkIncompatible, 0, Bytes{1}}); });
     },
     19, Incompatible},
    {"TruncatedChunk",
     [] {
         Bytes b = Written([](auto&) {});
         // Keeps the name chunk's 8-byte header and 2 payload bytes, so its declared size runs
         // past the end.
         b.resize(ChunkAt(b, vtrformat::ChunkAppName) + 10);
         return b;
     },
     FileError,
     "",
     {vtrformat::ChunkAppName}},
    {"OversizedChunk",
     [] {
         Bytes b = Written([](auto&) {});
         // Sets bit 31 in the name chunk's size, far past the end of the file.
         Put32(b, ChunkAt(b, vtrformat::ChunkAppName) + 4, 0x80000000u);
         return b;
     },
     FileError,
     "",
     {vtrformat::ChunkAppName}},
    {"MissingEndChunk",
     [] {
         Bytes b = Written([](auto&) {});
         // Drops the last 8 bytes, the end chunk, so the list stops without its terminator.
         b.resize(b.size() - 8);
         return b;
     },
     FileError,
     "",
     {ListCutShort}},
    {"HeaderChunkLargerThanTheHeader",
     [] {
         return Written([](auto& app) {
             // Removes the regular header chunk, so the only header chunk is the 200-byte one.
             app.header.reset();
             app.extra.push_back({vtrformat::ChunkAppHeader, 0, Bytes(200, 0)});
         });
     },
     9,
     "",
     {vtrformat::ChunkAppHeader}},
    {"BadCompressedData",
     [] {
         return CompressedName([](Bytes& b, std::size_t payload) {
             // XOR with 0xA5 over ten bytes of the compressed stream leaves data the inflater
             // rejects.
             for (std::size_t i = payload + 10; i < payload + 20; ++i)
                 b[i] ^= 0xA5;
         });
     },
     DataError,
     "",
     {vtrformat::ChunkAppName}},
    {"InflatedSizeBeyondLimit",
     [] { return CompressedName([](Bytes& b, std::size_t payload) { Put32(b, payload, 0xFFFFFFF0u); }); },
     DataError,
     "",
     {vtrformat::ChunkAppName}},
    {"InflatesPastDeclaredSize",
     [] { return CompressedName([](Bytes& b, std::size_t payload) { Put32(b, payload, b[payload] - 1u); }); },
     BufferFull,
     "",
     {vtrformat::ChunkAppName}},
    {"InflatesShortOfDeclaredSize",
     [] { return CompressedName([](Bytes& b, std::size_t payload) { Put32(b, payload, b[payload] + 1u); }); },
     DataError,
     "",
     {vtrformat::ChunkAppName}},
    {"CompressedSizePastPayload",
     [] { return CompressedName([](Bytes& b, std::size_t payload) { Put32(b, payload + 4, 5000); }); },
     DataError,
     "",
     {vtrformat::ChunkAppName}},
    {"EncipheredChunkReadWithoutKey",
     [] {
         // The only case expected to fail with -1 and to write nothing at all.
         return Written(
             [](auto& app) { app.chunkFlags[vtrformat::ChunkAppName] = vtrformat::ChunkEnciphered; });
     },
     -1, ""},
    {"MoreFramesThanTheHeaderSays",
     [] {
         return Written([](auto& app) {
             // Two frames are written against a header that announces one, and the damage is
             // reported at the second frame chunk.
             app.frames.resize(2);
             app.header->frameCount = 1;
         });
     },
     DataError,
     "",
     {vtrformat::ChunkFrame, 2}},
    {"FrameCountBeyondTheData",
     [] { return Written([](auto& app) { app.header->frameCount = 0x7FFFFFFF; }); },
     DataError,
     "",
     {vtrformat::ChunkAppHeader}},
    {"EmbeddedNameTooLong",
     [] {
         return Written([](auto& app) {
             // A 300-unit name is more than the loader accepts for an embedded file.
             app.embeddedFiles =
                 std::vector<appwriter::EmbeddedFileDesc>{{std::u16string(300, u'a'), Bytes{1}}};
         });
     },
     DataError,
     "",
     {vtrformat::ChunkEmbeddedFiles}},
    {"EmbeddedFileLongerThanItsChunk",
     [] {
         // The file's size field is then raised to 1000, past the end of its chunk.
         Bytes b = Written([](auto& app) {
             app.embeddedFiles = std::vector<appwriter::EmbeddedFileDesc>{{u"a", Bytes{1, 2, 3}}};
         });
         // count, name length, one UTF-16 unit, then the file's size.
         Put32(b, ChunkAt(b, vtrformat::ChunkEmbeddedFiles) + 8 + 4 + 2 + 2, 1000);
         return b;
     },
     DataError,
     "",
     {vtrformat::ChunkEmbeddedFiles}},
    {"GlobalStringCountBeyondTheChunk",
     [] {
         return Written([](auto& app) {
             // The count reads 1000 (0x03E8), while the payload holds only one string.
             app.extra.push_back({vtrformat::ChunkGlobalStrings, 0, Bytes{0xE8, 3, 0, 0, 'a', 0}});
         });
     },
     DataError,
     "",
     {vtrformat::ChunkGlobalStrings}},
    {"UnterminatedGlobalString",
     [] {
         return Written([](auto& app) {
             // Count 1, then the single unit 'a' with no NUL before the chunk ends.
             app.extra.push_back({vtrformat::ChunkGlobalStrings, 0, Bytes{1, 0, 0, 0, 'a', 0}});
         });
     },
     DataError,
     "",
     {vtrformat::ChunkGlobalStrings}},
    {"EffectOffsetOutsideTheBank",
     [] { return Written([](auto& app) { app.effectBankRaw = Bytes{1, 0, 0, 0, 0xE8, 3, 0, 0}; }); },
     DataError,
     "",
     {vtrformat::ChunkEffectBank}},
    {"ImageListCountBeyondTheChunk",
     [] {
         return Written([](auto& app) {
             // Count 9, but only two 16-bit entries follow.
             app.extra.push_back({vtrformat::ChunkAppImageList, 0, Bytes{9, 0, 0, 0, 1, 0, 2, 0}});
         });
     },
     DataError,
     "",
     {vtrformat::ChunkAppImageList}},
};

// Resetting in both places keeps the -R0 set by the second test from reaching any other test.
class DamagedFile : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override { vtrrt::GetCommandLineOptions() = {}; }
    void TearDown() override { vtrrt::GetCommandLineOptions() = {}; }
};

TEST_P(DamagedFile, FailsWithItsCodeAndMessage) {
    const DamageCase& c = GetParam();
    const Bytes bytes = c.make();
    const std::string message = ExpectedMessage(c, bytes);
    int code = 0;
    ::testing::internal::CaptureStderr();
    RecordPtr app = LoadFromMemory(bytes, &code);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(code, c.code);
    if (message.empty()) {
        EXPECT_EQ(err, "");
    } else {
        // Once: the box (not shown without a display) writes nothing of its own.
        EXPECT_EQ(err, "vtrrt: " + message + "\n");
    }
}

TEST_P(DamagedFile, SwitchR0LeavesOnlyTheLineOnStderr) {
    const DamageCase& c = GetParam();
    // -R0 turns the error boxes off; the output must carry no "Error: " prefix and must equal the
    // default run's line.
    vtrrt::ParseCommandLine(u"-R0");
    const Bytes bytes = c.make();
    const std::string message = ExpectedMessage(c, bytes);
    int code = 0;
    ::testing::internal::CaptureStderr();
    RecordPtr app = LoadFromMemory(bytes, &code);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(err.find("Error: "), std::string::npos) << err;
    EXPECT_EQ(err, message.empty() ? "" : "vtrrt: " + message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFile, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// "FILE: what went wrong (why)": the file first, whatever the code, and the system's reason in place of the
// sentence's own full stop.
TEST(ErrorMessage, NamesTheFileFirstAndEndsWithTheReason) {
    // Code 4 is the opening error; these two calls differ only in whether a reason is given.
    EXPECT_EQ(vtrrt::ErrorMessageText(4, u"/x/app.vtg"), u"/x/app.vtg: Error while opening file.");
    EXPECT_EQ(vtrrt::ErrorMessageText(4, u"/x/app.vtg", u"No such file or directory"),
              u"/x/app.vtg: Error while opening file (No such file or directory)");
    EXPECT_EQ(vtrrt::ErrorMessageText(20, u"/x/app.vtg"), u"/x/app.vtg: This is not an application file!");
    // Without a file name the sentence starts bare, and the reason replaces its "!" the same way
    // it replaces a full stop.
    EXPECT_EQ(vtrrt::ErrorMessageText(20, nullptr, u"why"), u"This is not an application file (why)");
}

TEST(ErrorMessage, StreamCodesShowFileErrorAndOutOfMemoryItsOwnText) {
    // Each of these stream codes collapses to one generic text.
    for (int code : {0x40000001, 0x40000002, 0x40000005, 0x40000007, 0x40000009})
        EXPECT_EQ(vtrrt::ErrorMessageText(code, nullptr), u"File error!") << code;
    // Two different codes map to the same out-of-memory text.
    EXPECT_EQ(vtrrt::ErrorMessageText(0x40000000, nullptr), u"Not enough memory!");
    EXPECT_EQ(vtrrt::ErrorMessageText(8, nullptr), u"Not enough memory!");
}

TEST(ErrorMessage, CodeWithoutStringStillSaysSomething) {
    // An unknown code still yields a sentence built from its number.
    EXPECT_EQ(vtrrt::ErrorMessageText(777, nullptr), u"Error 777.");
}

} // namespace
