/*
 * Checks a Win32-style file API against the host file system: names resolve without regard to
 * case, host errors map to Win32 codes, and only regular files open. Each test builds its files
 * under the fixture's host folder `host_` with `MakeFile` and `MakeFolder`. It then calls the wide
 * API on paths made by `Path`. The results are checked both through that API and directly on the
 * host with `HostExists`, `lstat` and `std::filesystem`.
 */
#include "temp_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

using namespace win32;

namespace {

using Files = TempTree;

// Reads 64 bytes at a time until `ReadFile` fails or returns no bytes. For "abc", the first call
// gets 3 bytes and the second gets 0, which ends the loop.
std::string ReadAll(HANDLE file) {
    std::string text;
    std::array<char, 64> chunk;
    DWORD got = 0;
    while (ReadFile(file, chunk.data(), chunk.size(), &got, nullptr) && got > 0)
        text.append(chunk.data(), got);
    return text;
}

TEST_F(Files, NameInAnotherCaseFindsTheFileFolderByFolder) {
    MakeFolder("Data/Sub");
    MakeFile("Data/Sub/Level.DAT", "abc");
    // Every folder and the leaf are matched without case: DATA finds Data, sub finds Sub and
    // level.dat finds Level.DAT.
    HANDLE file = CreateFileW(Path(u"DATA\\sub\\level.dat", u'\\').c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "abc");
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, ExactNameWinsOverOtherCases) {
    MakeFile("a.txt", "lower");
    MakeFile("A.txt", "upper");
    // The host keeps a.txt and A.txt as two files, so only an exact spelling decides which one
    // opens.
    HANDLE file = CreateFileW(Path(u"A.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "upper");
    CloseHandle(file);
}

TEST_F(Files, CreatingAnExistingNameInAnotherCaseReusesTheFile) {
    MakeFile("Save.vpp", "old contents");
    HANDLE file =
        CreateFileW(Path(u"SAVE.VPP").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // `CREATE_ALWAYS` on an existing name still succeeds, but it sets `ERROR_ALREADY_EXISTS` and
    // empties the file.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(file);
    // The file keeps its stored spelling; no second file named SAVE.VPP appears on the host.
    EXPECT_TRUE(HostExists("Save.vpp"));
    EXPECT_FALSE(HostExists("SAVE.VPP"));
    EXPECT_EQ(std::filesystem::file_size(host_ + "/Save.vpp"), 0u);
}

TEST_F(Files, NonAsciiNamesRoundTripAndMatchWithoutCase) {
    const std::u16string name = u"\u00C9t\u00E9 \u65E5\u672C \U0001F600.txt"; // "Été 日本 😀.txt"
    HANDLE file = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "x", 1, &written, nullptr));
    CloseHandle(file);
    // The host holds the UTF-16 name in UTF-8, with the emoji's surrogate pair joined into one
    // four-byte character.
    EXPECT_TRUE(HostExists("\xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt"));
    // Lower-case É is é: the name is found through the folded form.
    const std::u16string folded = u"\u00E9T\u00C9 \u65E5\u672C \U0001F600.TXT";
    EXPECT_EQ(GetFileAttributesW(Path(folded).c_str()), FILE_ATTRIBUTE_NORMAL);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Path(u"*.txt").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The search returns the stored spelling, not the spelling of the pattern.
    EXPECT_EQ(std::u16string(data.cFileName), name);
    FindClose(find);
}

TEST_F(Files, MissingFileAndMissingFolderGiveDifferentCodes) {
    MakeFolder("here");
    // Clears the code first so that a stale value cannot satisfy the first check.
    SetLastError(0);
    EXPECT_EQ(
        CreateFileW(Path(u"here/none.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    // The folder exists and only the leaf is missing, so the code is file-not-found.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        CreateFileW(Path(u"gone\\none.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    // A missing folder before the leaf gives path-not-found instead.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(Path(u"gone").c_str()), INVALID_FILE_ATTRIBUTES);
    // Here "gone" is itself the leaf, so the code is file-not-found.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileW(Path(u"here/none.bin").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CreateDirectoryW(Path(u"gone/deeper").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, CreateNewRefusesAnExistingFile) {
    MakeFile("taken");
    // The name matches without case, and `CREATE_NEW` reports `ERROR_FILE_EXISTS`, not
    // `ERROR_ALREADY_EXISTS`.
    EXPECT_EQ(CreateFileW(Path(u"TAKEN").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

// Only regular files open: whatever else a name may be, the open neither waits nor succeeds. Without a
// non-blocking open the FIFO rows would never return, so a watchdog ends the test instead.
TEST_F(Files, WhatIsNoFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo((host_ + "/fifo").c_str(), 0600), 0);
    MakeFolder("folder");
    struct Case {
        const char* name;
        std::u16string path;
        DWORD access;
        DWORD disposition;
    };
    const Case cases[] = {
        {"a FIFO to read", Path(u"fifo"), GENERIC_READ, OPEN_EXISTING},
        {"a FIFO to write", Path(u"fifo"), GENERIC_WRITE, OPEN_EXISTING},
        {"a FIFO created over", Path(u"fifo"), GENERIC_WRITE, CREATE_ALWAYS},
        {"a folder", Path(u"folder"), GENERIC_READ, OPEN_EXISTING},
        {"a device to read", u"/dev/zero", GENERIC_READ, OPEN_EXISTING},
        {"a device to read and write", u"/dev/null", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
    };
    // If an open blocks, the default `SIGALRM` action ends the process after 30 seconds;
    // `alarm(0)` cancels the alarm once every case has returned.
    alarm(30);
    for (const Case& c : cases) {
        HANDLE file = CreateFileW(c.path.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.name;
        // Closes a handle from a wrongly successful open so it does not stay open for the rest of
        // the run.
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    alarm(0);
    // What the attributes say tells these apart from a file the user may not read.
    EXPECT_EQ(GetFileAttributesW(Path(u"fifo").c_str()), FILE_ATTRIBUTE_DEVICE);
    // Only the device bit is tested here, so any other bits may be set too.
    EXPECT_EQ(GetFileAttributesW(u"/dev/zero") & FILE_ATTRIBUTE_DEVICE, FILE_ATTRIBUTE_DEVICE);
    EXPECT_EQ(GetFileAttributesW(Path(u"folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A device written to alone still opens: the null device takes what a run writes and keeps nothing.
    HANDLE sink = CreateFileW(u"/dev/null", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(sink, INVALID_HANDLE_VALUE);
    CloseHandle(sink);
}

// A link planted at a name: a new file is never made through it, and a rename puts a file in the link's
// place without touching what it names; a FIFO in the way is not replaced.
TEST_F(Files, LinksAreNeitherFollowedByCreateNewNorByARename) {
    MakeFile("victim", "kept");
    MakeFile("saved", "new");
    ASSERT_EQ(symlink((host_ + "/victim").c_str(), (host_ + "/trap").c_str()), 0);
    // `CREATE_NEW` counts the link itself as an existing name, even though its target is a file.
    EXPECT_EQ(CreateFileW(Path(u"trap").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // A link to nothing yet would otherwise make its target.
    ASSERT_EQ(symlink((host_ + "/made").c_str(), (host_ + "/dangling").c_str()), 0);
    EXPECT_EQ(CreateFileW(Path(u"dangling").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // A dangling link must not let `CREATE_NEW` create its target through it.
    EXPECT_FALSE(HostExists("made"));

    // Replacing over the link removes the link itself; `lstat` below sees a regular file at
    // "trap", and "victim" still reads "kept".
    EXPECT_TRUE(MoveFileExW(Path(u"saved").c_str(), Path(u"trap").c_str(), MOVEFILE_REPLACE_EXISTING));
    struct stat st {};
    ASSERT_EQ(lstat((host_ + "/trap").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    HANDLE victim = CreateFileW(Path(u"victim").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(victim, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(victim), "kept");
    CloseHandle(victim);

    ASSERT_EQ(mkfifo((host_ + "/fifo").c_str(), 0600), 0);
    // A FIFO destination is refused with access denied, and the source is left in place.
    EXPECT_FALSE(MoveFileExW(Path(u"trap").c_str(), Path(u"fifo").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(HostExists("trap"));
}

TEST_F(Files, ReadAtTheEndSucceedsEmptyWithEndOfFileCode) {
    MakeFile("three", "abc");
    HANDLE file = CreateFileW(Path(u"three").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));
    EXPECT_EQ(got, 3u); // short read: what there was
    SetLastError(0);
    // At the end of the file the read still returns TRUE, with 0 bytes; the code was cleared first
    // so that `ERROR_HANDLE_EOF` can only come from this call.
    ASSERT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
    CloseHandle(file);
}

TEST(DiskFull, WriteToAFullDeviceFailsWithDiskFull) {
    HANDLE full = CreateFileW(u"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    // The value starts at 99 so the check below shows the failed write sets the count to 0.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(full, "data", 4, &written, nullptr));
    // `/dev/full` fails every write with `ENOSPC`, which shows up as `ERROR_DISK_FULL`.
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    CloseHandle(full);
}

TEST_F(Files, PointerMovesFromEachOriginAndSizeIsReported) {
    MakeFile("ten", "0123456789");
    HANDLE file = CreateFileW(Path(u"ten").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // From the start the pointer moves to 4, then +2 gives 6, and 3 back from the end of 10 bytes
    // gives 7; the byte read there is '7'.
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
    char c = 0;
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, &c, 1, &got, nullptr));
    EXPECT_EQ(c, '7');
    // The read moved the pointer to 8, so -20 would reach -12; the call fails with
    // `ERROR_NEGATIVE_SEEK`.
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    LARGE_INTEGER to{}, at{};
    to.QuadPart = 1;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, 1);
    // The high word starts at 5 to show that `GetFileSize` writes 0 there for a 10-byte file.
    DWORD high = 5;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
}

TEST(Handles, ClosedOrForeignHandlesAreRefused) {
    int notAHandle = 0;
    char buffer[4];
    DWORD got = 0;
    // The address of a local variable is not a handle the API returned, so it is refused.
    EXPECT_FALSE(ReadFile(&notAHandle, buffer, 4, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, FoldersAreMadeEnteredAndRemoved) {
    ASSERT_TRUE(CreateDirectoryW(Path(u"New").c_str(), nullptr));
    // "NEW" matches the existing "New" without case, so the folder counts as already there.
    EXPECT_FALSE(CreateDirectoryW(Path(u"NEW").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileAttributesW(Path(u"new").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    MakeFile("New/inside");
    EXPECT_FALSE(RemoveDirectoryW(Path(u"new").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(DeleteFileW(Path(u"new").c_str()));
    // `DeleteFileW` refuses a folder with access denied, even one that holds a file.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    WCHAR before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    // The trailing backslash is accepted, and the current folder then resolves the bare relative
    // name "INSIDE".
    ASSERT_TRUE(SetCurrentDirectoryW(Path(u"NEW\\", u'\\').c_str()));
    EXPECT_TRUE(DeleteFileW(u"INSIDE"));
    WCHAR now[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, now);
    // The current folder comes back in its stored spelling, without a trailing separator.
    EXPECT_EQ(std::u16string(now, length), Path(u"New"));
    // A 2-character buffer is too small, so the call returns the size needed including the
    // terminator: length + 1.
    EXPECT_EQ(GetCurrentDirectoryW(2, now), length + 1);
    // The old folder is restored before "New" is removed, so the removal does not take the current
    // folder away.
    ASSERT_TRUE(SetCurrentDirectoryW(before));
    EXPECT_TRUE(RemoveDirectoryW(Path(u"new").c_str()));
    EXPECT_FALSE(HostExists("New"));
}

TEST_F(Files, OpeningAFolderAsAFileIsDenied) {
    MakeFolder("dir");
    EXPECT_EQ(CreateFileW(Path(u"dir").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

} // namespace

TEST_F(Files, MoveReplacesOnlyWhenAsked) {
    MakeFile("from");
    MakeFile("to");
    // With no flags, an existing target is refused with `ERROR_ALREADY_EXISTS`.
    EXPECT_FALSE(MoveFileExW(Path(u"from").c_str(), Path(u"to").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The source name is matched without case, and the replace flag lets the move overwrite "to".
    EXPECT_TRUE(MoveFileExW(Path(u"FROM").c_str(), Path(u"to").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesW(Path(u"from").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(MoveFileExW(Path(u"to").c_str(), Path(u"moved").c_str(), 0));
    EXPECT_NE(GetFileAttributesW(Path(u"moved").c_str()), INVALID_FILE_ATTRIBUTES);
    // "to" was already moved away, so a second move from it fails.
    EXPECT_FALSE(MoveFileExW(Path(u"to").c_str(), Path(u"again").c_str(), 0));
}
