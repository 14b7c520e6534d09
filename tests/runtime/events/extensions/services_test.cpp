// The runtime's services for extensions: the random routine, files stored in the application and their
// counted copies, user data words, the generic calls, the files stored in the program image, and what the
// block says of the run.
#include "extension_fixture.h"

#include "shell/extension_services.h"
#include "runtime/startup/loader/loader_fixture.h"
#include "core/command_line.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "core/application_record.h"

#include "vtrs2/memory.h"
#include "vtrs2/raw_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using namespace extensiontest;
using namespace vtrrt;

// Points the shared services at a local FrameRunState, so the random routine reads and steps only
// this test's seed. Only EXPECT checks are used, so the old pointer is always put back at the end.
TEST(ExtensionRandom, StepsTheFramesSeedAsTheGeneratorDoes) {
    FrameRunState run{};
    FrameRunState* kept = Services().runState;
    Services().runState = &run;
    // The routine table handed to extensions; random(n) first steps the seed (seed x 31415 + 1,
    // kept to 16 bits) and then returns n x seed >> 16.
    const extension::RunRoutines& r = *ExtensionServices()->run;
    // Seeds 1, 31416 (1 x 31415 + 1), then 31416 x 31415 + 1 = 986933641 = 15059 x 65536 + 27017.
    run.randomSeed = 0;
    EXPECT_EQ(r.random(100), 0);
    EXPECT_EQ(r.random(100), 47) << "100 x 31416 >> 16";
    EXPECT_EQ(r.random(1000), 412) << "1000 x 27017 >> 16";
    EXPECT_EQ(run.randomSeed, 27017);
    // One and zero give 0 whatever the seed, and still step it: 65535 x 31415 + 1 = 31414 x 65536 + 34122.
    for (int n : {0, 1}) {
        // Both passes start from the same seed, so each must leave the same stepped value.
        run.randomSeed = 65535;
        EXPECT_EQ(r.random(n), 0) << n;
        EXPECT_EQ(run.randomSeed, 34122) << n;
    }
    // n is taken as 16 bits: 65536 + 10 chooses among 10.
    run.randomSeed = 0;
    // From seed 0 the first step gives seed 1, and 10 x 1 >> 16 is 0.
    EXPECT_EQ(r.random(65536 + 10), 0);
    EXPECT_EQ(r.random(65536 + 10), 4) << "10 x 31416 >> 16";
    // Restores the pointer saved above, so later tests see the original run state.
    Services().runState = kept;
}

// Builds an application holding two stored files, one of five bytes and one empty, loads it from
// memory and makes it current, so the extension services look names up among its stored files.
class StoredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        appwriter::ApplicationDescription d;
        d.embeddedFiles = std::vector<appwriter::EmbeddedFileDesc>{{u"Level.txt", {'h', 'e', 'l', 'l', 'o'}},
                                                                   {u"empty.bin", {}}};
        // The serialized bytes are kept in bytes_ for as long as the loaded record app_ lives.
        bytes_ = appwriter::WriteApplication(d);
        app_ = loadertest::LoadFromMemory(bytes_);
        ASSERT_TRUE(app_);
        SetCurrentApplication(app_.get());
    }
    void TearDown() override {
        // The record is released first, and only then is the current application cleared.
        app_.reset();
        SetCurrentApplication(nullptr);
    }
    // Reads a whole file as binary; a file that cannot be opened gives an empty string, because
    // the stream yields no characters.
    static std::string Contents(const std::u16string& path) {
        std::ifstream in(fs::path(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Gives the run's temporary folder (Run()) against which the copies' locations are checked.
    ModuleFolder folder_;
    std::vector<std::uint8_t> bytes_;
    loadertest::RecordPtr app_;
};

// Each successful usablePath call on a stored file counts one user of a single copy, and each
// releasePath drops one; the copy is deleted when the count reaches zero.
TEST_F(StoredFiles, AStoredFileIsCopiedOnceAndItsCopyGoesWithItsLastUser) {
    extension::RuntimeServices* s = ExtensionServices();
    // The 260 passed below is the capacity of these buffers in 16-bit units.
    char16_t first[260] = {}, second[260] = {};
    ASSERT_EQ(s->usablePath(u"level.TXT", first, 260), 1) << "names compare without regard to case";
    ASSERT_EQ(s->usablePath(u"Level.txt", second, 260), 1);
    EXPECT_EQ(std::u16string(first), std::u16string(second));
    EXPECT_EQ(fs::path(first).parent_path(), folder_.Run()) << "the copy is in the run's temporary folder";
    EXPECT_EQ(Contents(first), "hello");
    // The first of the two users goes, so the copy must still be on disk.
    s->releasePath(u"Level.txt");
    EXPECT_TRUE(fs::exists(fs::path(first))) << "one user is left";
    s->releasePath(u"Level.txt");
    EXPECT_FALSE(fs::exists(fs::path(first)));
    s->releasePath(u"Level.txt"); // one release too many changes nothing
    // Asked for again, it is copied again.
    ASSERT_EQ(s->usablePath(u"Level.txt", first, 260), 1);
    EXPECT_EQ(Contents(first), "hello");
    s->releasePath(u"Level.txt");
}

// A name that matches no stored file comes back unchanged, with result 1; a stored file of size 0,
// a null buffer or a null name gives 0.
TEST_F(StoredFiles, OtherNamesAreUsableAsTheyAreAndEmptyOrUnfittingOnesAreNot) {
    extension::RuntimeServices* s = ExtensionServices();
    char16_t path[260] = {};
    ASSERT_EQ(s->usablePath(u"/data/other.txt", path, 260), 1);
    EXPECT_EQ(std::u16string(path), u"/data/other.txt");
    EXPECT_EQ(s->usablePath(u"empty.bin", path, 260), 0) << "a stored file of size 0";
    EXPECT_EQ(s->usablePath(u"Level.txt", nullptr, 260), 0);
    EXPECT_EQ(s->usablePath(nullptr, path, 260), 0);
    // The 8-bit form writes no more than the buffer holds, and fails when the path does not fit.
    char small[8];
    std::memset(small, '#', sizeof small);
    // A capacity of 4 is too small for the copy's path, so the call fails, and the '#' at index 4
    // shows that nothing was written past the given capacity.
    EXPECT_EQ(s->usablePathA("Level.txt", small, 4), 0);
    EXPECT_EQ(small[4], '#');
    char narrow[260] = {};
    // The 8-bit form also matches without regard to case; its single use is dropped by
    // releasePathA("level.txt"), which deletes the copy.
    ASSERT_EQ(s->usablePathA("LEVEL.txt", narrow, sizeof narrow), 1);
    EXPECT_EQ(fs::path(narrow).parent_path(), folder_.Run());
    s->releasePathA("level.txt");
    EXPECT_FALSE(fs::exists(fs::path(narrow)));
}

// openFile returns an open handle and the file's size in bytes for a file on disk; a null or
// missing path gives INVALID_HANDLE_VALUE.
TEST_F(StoredFiles, OpeningGivesARealFilesHandleAndSize) {
    extension::RuntimeServices* s = ExtensionServices();
    folder_.Write("real.dat", "0123456789");
    const std::u16string path = (folder_.Run() / "real.dat").u16string();
    std::uint32_t size = 0;
    win32::HANDLE file = s->openFile(path.c_str(), &size);
    ASSERT_NE(file, win32::INVALID_HANDLE_VALUE);
    EXPECT_EQ(size, 10u);
    char first[3] = {};
    // FileReadRaw returns 0 here after reading the first two bytes into the zeroed three-byte
    // buffer, so it compares as the string "01".
    EXPECT_EQ(FileReadRaw(file, first, 2), 0);
    EXPECT_STREQ(first, "01");
    s->closeFile(file);
    EXPECT_EQ(s->openFile(nullptr, &size), win32::INVALID_HANDLE_VALUE);
    EXPECT_EQ(s->openFile(u"/no/such/file", &size), win32::INVALID_HANDLE_VALUE);
    // The data here has no file: its stored files cannot be opened in place.
    EXPECT_EQ(s->openFile(u"Level.txt", &size), win32::INVALID_HANDLE_VALUE);
}

// The application lists the probe as its only extension, so ExtensionOfType finds its module;
// setUserData returns the word it replaces, which starts at 0.
TEST(ExtensionUserData, AModuleNoExtensionCameFromHasNoWordAndChangesNone) {
    ModuleFolder folder;
    folder.Copy(Probe(), "probe.vxe");
    const std::vector<std::uint8_t> bytes =
        appwriter::WriteApplication(ListingApplication({{0, u"probe", u""}}));
    loadertest::RecordPtr app = loadertest::LoadFromMemory(bytes);
    ASSERT_TRUE(app);
    SetCurrentApplication(app.get());
    extension::RuntimeServices* s = ExtensionServices();
    const win32::HMODULE module = ExtensionOfType(app.get(), FirstExtension)->module;
    EXPECT_EQ(s->setUserData(module, 5), 0);
    EXPECT_EQ(s->setUserData(module, 6), 5) << "the previous word";
    static int somewhere = 0;
    // An address that is no extension module loaded from the application; reading it gives 0, and
    // setting its word returns 0.
    const auto stranger = reinterpret_cast<win32::HMODULE>(&somewhere);
    EXPECT_EQ(s->getUserData(stranger), 0);
    EXPECT_EQ(s->setUserData(stranger, 9), 0);
    EXPECT_EQ(s->setUserData(nullptr, 9), 0);
    // Calls on the stranger and on null left the module's own word (6) as it was.
    EXPECT_EQ(s->getUserData(module), 6);
    app.reset();
    SetCurrentApplication(nullptr);
}

// generic dispatches on its first argument; the other three are that call's arguments, and an
// unknown code returns 0 whatever they are.
TEST(ExtensionGenericCalls, AnswerByTheirCodes) {
    extension::RuntimeServices* s = ExtensionServices();
    std::int32_t build[2] = {-1, -1}, other[2] = {-1, -1};
    // The build call fills the first record with 285 and 0 and sets the second record's first word
    // to 0.
    EXPECT_EQ(s->generic(extension::CallBuildInformation, reinterpret_cast<std::intptr_t>(build),
                         reinterpret_cast<std::intptr_t>(other), 0),
              1);
    EXPECT_EQ(build[0], 285);
    EXPECT_EQ(build[1], 0);
    EXPECT_EQ(other[0], 0);
    EXPECT_EQ(s->generic(extension::CallBuildInformation, 0, 0, 0), 1) << "either record may be missing";
    // Memory from the runtime's allocator.
    auto* block = reinterpret_cast<std::uint8_t*>(s->generic(extension::CallAllocateZeroed, 16, 0, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[15], 0);
    block = reinterpret_cast<std::uint8_t*>(
        s->generic(extension::CallReallocate, reinterpret_cast<std::intptr_t>(block), 64, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(GetMemorySize(block), 64u);
    EXPECT_EQ(s->generic(extension::CallFree, reinterpret_cast<std::intptr_t>(block), 0, 0), 1);
    // A size of -1 cannot be allocated, so the call returns 0 instead of a block.
    EXPECT_EQ(s->generic(extension::CallAllocate, -1, 0, 0), 0);
    // Without an application: Unicode and no code page.
    EXPECT_EQ(s->generic(extension::CallUnicodeOf, 0, 0, 0), 1);
    EXPECT_EQ(s->generic(extension::CallCodePageOf, 0, 0, 0), 0);
    // Codes 112 and 113 answer 1 with no application and null arguments.
    EXPECT_EQ(s->generic(112, 0, 0, 0), 1);
    EXPECT_EQ(s->generic(113, 0, 0, 0), 1);
    for (std::int32_t unknown : {0, 18, 20, 99, 119, -1})
        EXPECT_EQ(s->generic(unknown, 1, 2, 3), 0) << unknown;
    // The service pause holds the frame timer once, and says so in the block.
    EXPECT_EQ(s->generic(extension::CallPauseFrameTimer, 0, 0, 0), 1);
    // servicePaused counts the pauses in the services block: 1 after the pause and back to 0 after
    // the resume.
    EXPECT_EQ(ExtensionServices()->servicePaused, 1u);
    EXPECT_EQ(s->generic(extension::CallResumeFrameTimer, 0, 0, 0), 1);
    EXPECT_EQ(ExtensionServices()->servicePaused, 0u);
}

// The block states its own size and the size and count of its run table, so extensions can check
// them; runtimeVersion is a fixed constant, and tempFolder is the run's temporary folder.
TEST(ExtensionServicesBlock, SaysWhatRunItServes) {
    ModuleFolder folder;
    extension::RuntimeServices* s = ExtensionServices();
    EXPECT_EQ(s->size, sizeof(extension::RuntimeServices));
    EXPECT_EQ(s->version, extension::InterfaceVersion);
    EXPECT_EQ(s->runtimeVersion, 0x0205411Du);
    EXPECT_EQ(std::u16string(s->tempFolder), folder.Run().u16string());
    ASSERT_NE(s->run, nullptr);
    EXPECT_EQ(s->run->size, sizeof(extension::RunRoutines));
    EXPECT_EQ(s->run->count, extension::RunRoutineCount);
    // Every routine the table counts is there to call, the movement services included.
    const auto* slots = reinterpret_cast<const std::uint8_t*>(s->run) +
                        offsetof(extension::RunRoutines, firstExpressionParameter);
    for (std::uint32_t i = 0; i < s->run->count; ++i) {
        void* routine = nullptr;
        std::memcpy(&routine, slots + i * sizeof(void*), sizeof(void*));
        EXPECT_NE(routine, nullptr) << "routine " << i;
    }
    EXPECT_EQ(s->run->callMovementService(nullptr, 1, 2), 0) << "no object, no movement to ask";
}

// A program file with a run of stored files behind some bytes of its own.
class ProgramFiles : public ::testing::Test {
protected:
    // Builds one stored-file record: the name's UTF-16 units, a 16-bit zero terminator, then the
    // raw content bytes. The record is wrapped in a chunk of id 0x2240 carrying the given flags;
    // the test marks a compressed entry with flag 1.
    static appwriter::Bytes FileChunk(const std::u16string& name, const std::string& bytes,
                                      std::uint16_t flags = 0) {
        appwriter::ByteWriter w;
        w.Units(name);
        w.U16(0);
        w.Bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        appwriter::Bytes out;
        appwriter::WriteChunk(out, 0x2240, flags, w.Take(), {});
        return out;
    }
    // Writes the 13 bytes of "program image" followed by the chunks, and returns the file's path;
    // the 13 passed to ExtractProgramFiles is the offset where the chunks begin.
    std::u16string Program(const std::vector<appwriter::Bytes>& chunks) {
        std::string bytes = "program image";
        for (const appwriter::Bytes& c : chunks)
            bytes.append(c.begin(), c.end());
        folder_.Write("program", bytes);
        return (folder_.Run() / "program").u16string();
    }
    // Error boxes are turned off so failures show only on stderr, where the tests capture them;
    // TearDown deletes anything extracted and turns them back on.
    void SetUp() override { GetCommandLineOptions().errorBoxes = 0; }
    void TearDown() override {
        DeleteExtractedFiles();
        GetCommandLineOptions().errorBoxes = 1;
    }
    ModuleFolder folder_;
};

TEST_F(ProgramFiles, AreWrittenIntoTheTemporaryFolderAndDeletedAtShutdown) {
    const std::u16string program =
        Program({FileChunk(u"one.dat", "first"), FileChunk(u"two.dat", std::string(70000, 'x'), 1)});
    // The third argument is how many chunks to read after the offset: 2 here, 0 further down,
    // where there is nothing to extract.
    ASSERT_EQ(ExtractProgramFiles(program.c_str(), 13, 2), 1);
    std::ifstream one(folder_.Run() / "one.dat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(one), {}), "first");
    EXPECT_EQ(fs::file_size(folder_.Run() / "two.dat"), 70000u) << "compressed, inflated";
    DeleteExtractedFiles();
    EXPECT_FALSE(fs::exists(folder_.Run() / "one.dat"));
    EXPECT_FALSE(fs::exists(folder_.Run() / "two.dat"));
    EXPECT_EQ(ExtractProgramFiles(program.c_str(), 13, 0), 1) << "nothing to extract";
}

// The line (and box) names the program file, the stored file and why its name is refused, as vtrpack would
// have refused it.
TEST_F(ProgramFiles, ANameThatIsNoPlainFileNameStopsTheExtractionSayingWhich) {
    const std::string plain = "only a plain file name is taken, without a folder, a drive or \"..\"";
    const std::string over = "it is over 255 bytes, the longest name a file system takes";
    // The 128 copies of u00e9 are 128 units but 256 UTF-8 bytes, so the limit of 255 is counted in
    // UTF-8 bytes; the newline is shown as '?'.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"../escaped.dat", "../escaped.dat: " + plain},
        {u"sub/inner.dat", "sub/inner.dat: " + plain},
        {u"/tmp/rooted.dat", "/tmp/rooted.dat: " + plain},
        {u"", ": " + plain},
        {u"line\nbreak/x", "line?break/x: " + plain},
        {std::u16string(256, u'n'), std::string(256, 'n') + ": " + over},
        {std::u16string(128, u'\u00e9'), win32::ToUtf8(std::u16string(128, u'\u00e9')) + ": " + over},
    };
    // Each program holds a good file first and the refused one second; extraction returns 0 and
    // prints exactly one line naming the program path and the reason.
    for (const auto& [name, said] : cases) {
        const std::u16string program = Program({FileChunk(u"fine.dat", "ok"), FileChunk(name, "bad")});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ExtractProgramFiles(program.c_str(), 13, 2), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "vtrrt: " + win32::ToUtf8(program) + ": File error (stored file " + said + ")\n");
        // Nothing may land above the run folder, and no "sub" folder may be created.
        EXPECT_FALSE(fs::exists(folder_.Parent() / "escaped.dat"));
        EXPECT_FALSE(fs::exists(folder_.Run() / "sub"));
    }
    // A name without its terminator runs to the end of the record.
    appwriter::ByteWriter unterminated;
    // The record holds only the name's units, with no zero unit, and a count of 1 asks for that
    // one chunk.
    unterminated.Units(u"endless");
    appwriter::Bytes chunk;
    appwriter::WriteChunk(chunk, 0x2240, 0, unterminated.Take(), {});
    const std::u16string endless = Program({chunk});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ExtractProgramFiles(endless.c_str(), 13, 1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vtrrt: " + win32::ToUtf8(endless) +
                  ": File error (a stored file's name runs to the end of its record)\n");
    // A chunk cut short is reported as well.
    const std::u16string program = Program({FileChunk(u"fine.dat", "ok")});
    ::testing::internal::CaptureStderr();
    // Three chunks are asked for but only one is there, so extraction fails; the captured text is
    // read only to end the capture that CaptureStderr started.
    EXPECT_EQ(ExtractProgramFiles(program.c_str(), 13, 3), 0);
    ::testing::internal::GetCapturedStderr();
}

} // namespace
