// vtrpack refuses the names the program would refuse when it unpacks or stores them, with a line naming
// the name, and writes nothing.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct NameCase {
    const char* name;
    std::vector<std::string> arguments; // after PROGRAM LIBRARY OUTPUT; "@" stands for a module file
    std::string said;                   // the line's start after "vtrpack: ", or empty when it packs
};

// Shown by its name: the bytes of its strings are no part of what it is.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class VtrpackNames : public ::testing::TestWithParam<NameCase> {
protected:
    // Every row writes "module" anew into the same fixed folder, and TearDown removes the folder,
    // so no row sees another's packed output.
    void SetUp() override {
        folder_ = fs::temp_directory_path() / "vtrpack-names";
        fs::create_directories(folder_);
        std::ofstream(folder_ / "module") << "a module";
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_P(VtrpackNames, RefusesWhatTheProgramWouldRefuse) {
    const NameCase& c = GetParam();
    const fs::path output = folder_ / "packed";
    // "-" stands as PROGRAM, as in the usage line "vtrpack PROGRAM|- LIBRARY OUTPUT", and the
    // module file as LIBRARY.
    std::vector<std::string> args{std::string(VTR_BIN_DIR) + "/vtrpack", "-", (folder_ / "module").string(),
                                  output.string()};
    // Each argument is a copy, so the row keeps its '@'; only the first '@' is replaced, so
    // "sub/x.txt=@" becomes "sub/x.txt=" followed by the module's path, the FILE of NAME=FILE.
    for (std::string argument : c.arguments) {
        if (const auto at = argument.find('@'); at != std::string::npos)
            argument.replace(at, 1, (folder_ / "module").string());
        args.push_back(argument);
    }
    const fs::path err = folder_ / "err";
    const pid_t pid = vtrtest::Spawn(args, vtrtest::ChildEnvironment({}), nullptr, err.c_str());
    ASSERT_GT(pid, 0);
    const auto code = vtrtest::WaitFor(pid, std::chrono::seconds(30));
    ASSERT_TRUE(code);
    const std::string said = vtrtest::ReadFile(err);
    // An empty said means the name must pack: exit code 0 and an output file, with stderr shown
    // when either fails.
    if (c.said.empty()) {
        EXPECT_EQ(*code, 0) << said;
        EXPECT_TRUE(fs::exists(output));
        return;
    }
    EXPECT_EQ(*code, 1);
    // rfind at position 0 returns 0 only when stderr starts with the prefix, so a row may give
    // just the opening of its message, as ParentFolder stops after "(it has an empty".
    EXPECT_EQ(said.rfind("vtrpack: " + c.said, 0), 0u) << said;
    // Exactly one newline: the refusal is a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // A refused name must leave no output file at all, not even a partial one.
    EXPECT_FALSE(fs::exists(output)) << "nothing is written";
}

// 260 letters are 260 UTF-16 units, one over the 259 the message names; the LongestName row's
// "sub/" plus 255 letters is 259, the most that packs.
const std::string LongName(260, 'm');
// A part of 256 bytes: 256 letters, or 150 characters of two bytes each, within the 259 units of a name.
const std::string LongPart(256, 'm');
std::string Accented(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "\u00e9";
    return text;
}
// `folders` folders "d/" before the file.
std::string Nested(std::size_t folders) {
    // Nested(16) is "d/" sixteen times then "x.txt", a file 16 folders deep that packs; Nested(17)
    // and Nested(30) go past the 16-folder limit and are refused.
    std::string name;
    for (std::size_t i = 0; i < folders; ++i)
        name += "d/";
    return name + "x.txt";
}

// SubFolder mixes a slash and a backslash in one name and must pack; the --file rows are held to
// the stricter rule for stored names, which takes no folder at all.
INSTANTIATE_TEST_SUITE_P(
    Names, VtrpackNames,
    ::testing::Values(
        NameCase{"SubFolder", {"sub/deeper\\a.mvx=@"}, ""},
        NameCase{"LongestName", {"sub/" + std::string(255, 'm') + "=@"}, ""},
        NameCase{"LongestPartInTwoByteCharacters", {"a" + Accented(127) + "=@"}, ""},
        NameCase{"SixteenFoldersDeep", {Nested(16) + "=@"}, ""},
        NameCase{"ParentFolder", {"../x.mvx=@"}, "../x.mvx: is no name the program unpacks (it has an empty"},
        NameCase{"ParentFolderInside",
                 {"sub/../../x.mvx=@"},
                 "sub/../../x.mvx: is no name the program unpacks (it has an empty, \".\" or \"..\" part)"},
        NameCase{
            "Absolute", {"/tmp/x.mvx=@"}, "/tmp/x.mvx: is no name the program unpacks (it begins at a root)"},
        NameCase{
            "Backslashed", {"\\x.mvx=@"}, "\\x.mvx: is no name the program unpacks (it begins at a root)"},
        NameCase{"Drive", {"C:x.mvx=@"}, "C:x.mvx: is no name the program unpacks (it names a drive)"},
        NameCase{"FolderOnly", {"sub/=@"}, "sub/: is no name the program unpacks (it has an empty"},
        NameCase{"TooLong",
                 {LongName + "=@"},
                 LongName +
                     ": is no name the program unpacks (it is 260 units of UTF-16 long, where 1 to 259 "
                     "are taken)"},
        NameCase{"PartOver255Bytes",
                 {LongPart + "=@"},
                 LongPart + ": is no name the program unpacks (a part of it is over 255 bytes, the longest "
                            "name a file system takes)"},
        NameCase{"PartOver255BytesInTwoByteCharacters",
                 {"sub/" + Accented(150) + "=@"},
                 "sub/" + Accented(150) + ": is no name the program unpacks (a part of it is over 255 bytes"},
        NameCase{"SeventeenFoldersDeep",
                 {Nested(17) + "=@"},
                 Nested(17) + ": is no name the program unpacks (it lies more than 16 folders deep)"},
        NameCase{"ThirtyFoldersDeep",
                 {Nested(30) + "=@"},
                 Nested(30) + ": is no name the program unpacks (it lies more than 16 folders deep)"},
        NameCase{"TheLibrarysName",
                 {"LIBVTRS2.so=@"},
                 "LIBVTRS2.so: is no name the program unpacks (it is the library's own name, which the pack "
                 "holds once, first)"},
        // Refused before it is packed, whatever comes after it.
        NameCase{"StoredInAFolder",
                 {"--file", "sub/x.txt=@"},
                 "sub/x.txt: is no name the program stores (only a plain file name is taken, without a "
                 "folder, a drive or \"..\")"},
        NameCase{"StoredAbove", {"--file", "../x.txt=@"}, "../x.txt: is no name the program stores"},
        NameCase{"StoredOver255Bytes",
                 {"--file", Accented(128) + "=@"},
                 Accented(128) + ": is no name the program stores (it is over 255 bytes, the longest name a "
                                 "file system takes)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
