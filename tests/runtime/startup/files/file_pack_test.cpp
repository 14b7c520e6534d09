/*
 * Tests the runtime's file pack. It checks that the pack's magic is found within a search window,
 * that entries are validated, and that the library and modules are unpacked into a private
 * temporary folder. It also checks that cleanup removes everything it made. SetUp creates the
 * temporary folder and keeps its path in temp_ to read unpacked files; TearDown runs
 * CleanupRuntimeFiles. Unpack writes the bytes to "program" and runs UnpackFilePack over
 * FilePackSearchLength. Packs come from hand-written bytes, FilePackWriter or CorruptPack.
 * Refusals are checked by error code and by the test folder holding only "program" afterwards.
 */
#include "startup/file_pack.h"
#include "startup/runtime_files.h"
#include "startup_fixture.h"

#include <gtest/gtest.h>

using namespace startup_test;
using namespace vtrrt;

namespace {

class FilePack : public PrivateTempFolder {
protected:
    void SetUp() override {
        PrivateTempFolder::SetUp();
        // The runtime's temporary folder must exist before tempFolder can be read. Tests append
        // file names to temp_ directly, so that path ends in a separator.
        ASSERT_EQ(CreateTempDirectory(), 0);
        temp_ = win32::ToUtf8(GetRuntimeFiles().tempFolder);
    }
    void TearDown() override {
        // The runtime's files are removed before the base class tears down the private folder they
        // live in.
        CleanupRuntimeFiles();
        PrivateTempFolder::TearDown();
    }

    // Unpacks from a file holding `bytes`, searching from `start`.
    int Unpack(const Bytes& bytes, win32::DWORD start = 0) {
        // This file is why Contents() holds "program" after a cleanup.
        fs::path file = root_ / "program";
        WriteBytes(file, bytes);
        win32::HANDLE handle = OpenRead(file);
        int code = UnpackFilePack(handle, start, FilePackSearchLength);
        // The handle is closed whatever code the unpack returned.
        win32::CloseHandle(handle);
        return code;
    }
    static win32::HANDLE OpenRead(const fs::path& file) {
        std::u16string name = win32::FromUtf8(file.string());
        return win32::CreateFileW(name.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
                                  win32::OPEN_EXISTING, 0, nullptr);
    }

    std::string temp_;
};

// These are the bytes FindFilePack looks for; a pack begins with them.
Bytes Magic() {
    return {0x77, 0x77, 0x77, 0x77, 0x49, 0x87, 0x47, 0x12};
}

// Written by hand from the pack's tables: the library raw, then "abc" as a stored zlib block with its
// checksum 0x2AB, the application data 0x40 - 32 bytes after the pack's start.
Bytes HandWrittenPack() {
    Bytes pack = Magic();
    Bytes rest = {
        0x20, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, //
        0x0B, 0x00, 'l',  0,    'i',  0,    'b',  0,    'v',  0,    't',  0,    'r',  0,    's',  0,    '2',
        0,    '.',  0,    's',  0,    'o',  0,    0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'L',  'I',
        'B', //
        0x05, 0x00, 'a',  0,    '.',  0,    'v',  0,    'x',  0,    'e',  0,    0xAB, 0x02, 0x00, 0x00, 0x0E,
        0x00, 0x00, 0x00, 0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF, 'a',  'b',  'c',  0x02, 0x4D, 0x01, 0x27,
    };
    pack.insert(pack.end(), rest.begin(), rest.end());
    return pack;
}

TEST(Checksum, RollingChecksumMatchesHandWorkedValues) {
    struct Case {
        Bytes data;
        win32::DWORD start, expected;
    };
    const Case cases[] = {
        {{}, 7, 7},
        {{0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, 0, 4},
        {{0x01, 0x00, 0x00, 0x00, 0x05}, 0, 7},
        {{'a', 'b', 'c'}, 0, 0x2AB},
        {{0x00, 0x00, 0x00, 0x00}, 0x80000000, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}, 0, 0},
    };
    // The empty case shows that no data leaves the start value unchanged (7 stays 7).
    for (const Case& c : cases)
        EXPECT_EQ(RollingChecksum(c.data, c.start), c.expected);
}

TEST_F(FilePack, ChecksumOfAFileInBlocksEqualsTheChecksumOverMemory) {
    // Two 32768-byte spans and 3 bytes more, so reading the file in blocks must carry the running
    // value across reads and end on a short tail.
    Bytes data(2 * 32768 + 3);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + (i >> 9));
    WriteBytes(root_ / "data", data);
    win32::HANDLE file = OpenRead(root_ / "data");
    EXPECT_EQ(ChecksumFile(file, static_cast<win32::DWORD>(data.size())), RollingChecksum(data));
    win32::CloseHandle(file);
}

TEST_F(FilePack, FindsTheFirstPackInTheWindowOnly) {
    Bytes file(50, 0);
    Bytes magic = Magic();
    // The magic goes at 10 and, after the 50 zeros, at 58 and 66; the file is 74 bytes.
    file.insert(file.begin() + 10, magic.begin(), magic.end());
    file.insert(file.end(), magic.begin(), magic.end());
    file.insert(file.end(), magic.begin(), magic.end());
    WriteBytes(root_ / "search", file);
    win32::HANDLE handle = OpenRead(root_ / "search");
    // It returns 1 when found and records where the pack starts.
    EXPECT_EQ(FindFilePack(handle, 0, 100), 1);
    EXPECT_EQ(GetRuntimeFiles().packPosition, 10u);
    EXPECT_EQ(FindFilePack(handle, 11, 100), 1);
    EXPECT_EQ(GetRuntimeFiles().packPosition, 58u);
    // Magic words that begin at the window's last byte or beyond it are not seen.
    EXPECT_EQ(FindFilePack(handle, 11, 47), 0);
    // Both later magics begin before 70.
    EXPECT_EQ(FindFilePack(handle, 70, 100), 0);
    win32::CloseHandle(handle);
}

TEST_F(FilePack, UnpacksAHandWrittenPackAndKeepsItsHeader) {
    Bytes file(100, 0xEE);
    Bytes pack = HandWrittenPack();
    file.insert(file.end(), pack.begin(), pack.end());
    ASSERT_EQ(Unpack(file), 0);
    const RuntimeFiles& files = GetRuntimeFiles();
    EXPECT_EQ(files.packPosition, 100u);
    EXPECT_EQ(files.packHeader.entryCount, 2u);
    // The header's offset is relative: the pack's position plus 0x40, less 32 (see
    // HandWrittenPack).
    EXPECT_EQ(files.packHeader.dataOffset, 100u + 0x40 - 32);
    EXPECT_EQ(ReadBytes(temp_ + "libvtrs2.so"), Text("LIB"));
    EXPECT_EQ(ReadBytes(temp_ + "a.vxe"), Text("abc"));
    EXPECT_EQ(win32::ToUtf8(files.libraryPath), temp_ + "libvtrs2.so");
}

TEST_F(FilePack, ADataOffsetLeadingBeforeThePackIsRefused) {
    Bytes file(100, 0xEE);
    Bytes pack = HandWrittenPack();
    // Byte 12 is the low byte of the stored data offset (0x40). With 0x1F it gives 100 + 0x1F - 32
    // = 99, one byte before the pack at 100, which is refused.
    pack[12] = 0x1F;
    file.insert(file.end(), pack.begin(), pack.end());
    EXPECT_EQ(Unpack(file), ErrorBadFilePack);
}

TEST_F(FilePack, OnlyObjectExtensionsHaveTheirChecksumChecked) {
    appwriter::FilePackWriter writer;
    writer.AddLibrary(Text("library"));
    // This checksum does not match, yet the .mvx entry unpacks, because its checksum is not
    // checked.
    writer.AddRawEntry(u"move.mvx", 0x1234, appwriter::Deflate(Text("movement")));
    // The .VXE entry in capitals is checked, and passes with its true checksum.
    writer.AddRawEntry(u"EXT.VXE", appwriter::RollingChecksum(Text("ext")), appwriter::Deflate(Text("ext")));
    EXPECT_EQ(Unpack(writer.Write()), 0);
    EXPECT_EQ(ReadBytes(temp_ + "move.mvx"), Text("movement"));
}

TEST_F(FilePack, SubFoldersAreMadeAndRemovedWithTheirFiles) {
    appwriter::FilePackWriter writer;
    writer.AddLibrary(Text("library"));
    // Backslash and slash both separate folders, and the missing folders are made.
    writer.AddFile(u"a\\b\\deep.mvx", Text("deep"));
    writer.AddFile(u"a/side.ift", Text("side"));
    ASSERT_EQ(Unpack(writer.Write()), 0);
    EXPECT_EQ(ReadBytes(temp_ + "a/b/deep.mvx"), Text("deep"));
    EXPECT_EQ(ReadBytes(temp_ + "a/side.ift"), Text("side"));
    CleanupRuntimeFiles();
    // Cleanup removes the temporary folder with the subfolders made for the files.
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_EQ(Contents(), std::vector<std::string>{"program"});
}

// A folder the system refuses to make (its path too long for it) below ones it made: the unpack fails with
// the system's reason and the clean-up still removes the folders made on the way.
TEST_F(FilePack, AFolderMadeOnTheWayToARefusedOneIsRemoved) {
    // The folder SetUp made is removed before a new one is made under TMPDIR.
    CleanupRuntimeFiles();
    // A temporary folder so deep that two more parts of 255 bytes do not fit in a path.
    fs::path deep = root_ / "deep";
    while (deep.string().size() < 3600)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    // Later CreateTempDirectory calls make their folder below `deep`.
    setenv("TMPDIR", deep.c_str(), 1);
    ASSERT_EQ(CreateTempDirectory(), 0);
    temp_ = win32::ToUtf8(GetRuntimeFiles().tempFolder);
    // U+7F7F takes three bytes in UTF-8, so each part is about MaxNamePartBytes bytes long, and
    // two of them do not fit after the deep folder.
    const std::u16string part(vtrformat::MaxNamePartBytes / 3, u'\u7F7F');
    appwriter::FilePackWriter writer;
    writer.AddLibrary(Text("library"));
    writer.AddFile(u"made\\" + part + u"\\" + part + u"\\x.mvx", Text("x"));
    EXPECT_EQ(Unpack(writer.Write()), ErrorCannotCreateFolder);
    // The system's reason for the refused folder is kept in prepareError.
    EXPECT_EQ(GetRuntimeFiles().prepareError, win32::ERROR_FILENAME_EXCED_RANGE);
    // "made" was created before the refusal and must survive until cleanup.
    EXPECT_TRUE(fs::exists(temp_ + "made"));
    CleanupRuntimeFiles();
    EXPECT_FALSE(fs::exists(temp_));
    // Cleanup removed "made" as well as the temporary folder.
    EXPECT_TRUE(fs::is_empty(deep));
}

struct BadPack {
    Corruption corruption;
    int code;
};

class FilePackRefuses : public FilePack, public ::testing::WithParamInterface<BadPack> {};

TEST_P(FilePackRefuses, MalformedPackAndCleanupLeavesNothing) {
    Bytes file = Text("program image");
    Bytes pack = CorruptPack(GetParam().corruption, Text("library"));
    file.insert(file.end(), pack.begin(), pack.end());
    // The program image comes before the pack, so the search starts past unrelated bytes.
    EXPECT_EQ(Unpack(file), GetParam().code);
    CleanupRuntimeFiles();
    EXPECT_EQ(Contents(), std::vector<std::string>{"program"});
}

// Truncated packs end with StreamEndOfData, data that is not a deflate stream with
// StreamDataError, and every other malformed pack with ErrorBadFilePack.
INSTANTIATE_TEST_SUITE_P(Each, FilePackRefuses,
                         ::testing::Values(BadPack{Corruption::MissingPack, ErrorBadFilePack},
                                           BadPack{Corruption::Truncated, StreamEndOfData},
                                           BadPack{Corruption::NameLengthZero, ErrorBadFilePack},
                                           BadPack{Corruption::NameLengthOver259, ErrorBadFilePack},
                                           BadPack{Corruption::RootedName, ErrorBadFilePack},
                                           BadPack{Corruption::DriveName, ErrorBadFilePack},
                                           BadPack{Corruption::ParentFolderName, ErrorBadFilePack},
                                           BadPack{Corruption::LongNamePart, ErrorBadFilePack},
                                           BadPack{Corruption::LongNamePart256, ErrorBadFilePack},
                                           BadPack{Corruption::NameWithTerminator, ErrorBadFilePack},
                                           BadPack{Corruption::EmptyNamePart, ErrorBadFilePack},
                                           BadPack{Corruption::ControlCharacterName, ErrorBadFilePack},
                                           BadPack{Corruption::TooDeep, ErrorBadFilePack},
                                           BadPack{Corruption::WrongExtensionChecksum, ErrorBadFilePack},
                                           BadPack{Corruption::NotDeflated, StreamDataError},
                                           BadPack{Corruption::DataOffsetBeforePack, ErrorBadFilePack},
                                           BadPack{Corruption::LibraryNotFirst, ErrorBadFilePack},
                                           BadPack{Corruption::LibraryTwice, ErrorBadFilePack},
                                           BadPack{Corruption::TruncatedInLibrary, StreamEndOfData}),
                         [](const auto& info) { return std::string(CorruptionName(info.param.corruption)); });

TEST_F(FilePack, StoredSizesBeyondTheFileOrCorruptDataAreErrors) {
    appwriter::FilePackWriter oversized;
    oversized.AddLibrary(Text("library"));
    Bytes stream = appwriter::Deflate(Text("module"));
    Bytes fake = stream;
    // The entry declares 0x10000 bytes of stored data while only the real stream's bytes carry
    // content.
    fake.resize(0x10000);
    oversized.AddRawEntry(u"big.mvx", 0, fake);
    Bytes pack = oversized.Write();
    // Removes the padding again, so the declared size runs past the end of the file.
    pack.resize(pack.size() - 0x10000 + stream.size());
    EXPECT_EQ(Unpack(pack), StreamEndOfData);

    appwriter::FilePackWriter corrupt;
    corrupt.AddLibrary(Text("library"));
    // Bytes that are not a zlib stream fail in decompression, not in the pack's validation.
    corrupt.AddRawEntry(u"junk.mvx", 0, Text("this is no zlib stream"));
    EXPECT_EQ(Unpack(corrupt.Write()), StreamDataError);
}

} // namespace
