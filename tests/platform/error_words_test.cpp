// The system's words for a failure (FormatMessageW): the host's own description of what went wrong behind
// the last error, not only of what its code usually means.
#include "temp_tree.h"

#include <string>

using namespace win32;

namespace {

using ErrorWords = TempTree;

std::string WordsFor(DWORD code) {
    WCHAR text[128] = {};
    const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                       code, 0, text, 128, nullptr);
    return ToUtf8(std::u16string(text, units));
}

// What an open for reading says, for each way it fails.
TEST_F(ErrorWords, AFailedOpenIsDescribedByWhatWentWrong) {
    MakeFolder("folder");
    MakeFile("file");
    struct Case {
        const char16_t* name;
        DWORD code;
        const char* words;
    };
    for (const Case& c : {Case{u"missing.vtg", ERROR_FILE_NOT_FOUND, "No such file or directory"},
                          Case{u"gone/missing.vtg", ERROR_PATH_NOT_FOUND, "No such file or directory"},
                          // The code says access is denied; the host says why.
                          Case{u"folder", ERROR_ACCESS_DENIED, "Is a directory"}}) {
        EXPECT_EQ(CreateFileW(Path(c.name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        const DWORD error = GetLastError();
        EXPECT_EQ(error, c.code) << ToUtf8(c.name);
        EXPECT_EQ(WordsFor(error), c.words) << ToUtf8(c.name);
    }
}

TEST(ErrorWordsOfCodes, ACodeAloneIsDescribedByWhatItUsuallyMeans) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WordsFor(ERROR_DISK_FULL), "No space left on device");
    EXPECT_EQ(WordsFor(ERROR_ACCESS_DENIED), "Permission denied");
    EXPECT_EQ(WordsFor(ERROR_DIRECTORY), "Not a directory");
    EXPECT_EQ(WordsFor(ERROR_MOD_NOT_FOUND), "No such file or directory");
    EXPECT_EQ(WordsFor(ERROR_BAD_EXE_FORMAT), "Exec format error");
    // No words: nothing written.
    EXPECT_EQ(WordsFor(0xDEAD), "");
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    WCHAR small[4] = {};
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_DISK_FULL, 0, small, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Only the system's words are offered.
    EXPECT_EQ(FormatMessageW(0, nullptr, ERROR_DISK_FULL, 0, small, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
