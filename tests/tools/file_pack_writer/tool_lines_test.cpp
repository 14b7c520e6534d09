// The tools' lines when they cannot go on: their usage in full, and what they could not read or write with
// the system's reason, in one line.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tool is found under VTR_BIN_DIR by the command's first element; later arguments and the
// expected stderr go through InFolder first.
struct LineCase {
    const char* name;
    std::vector<std::string> command; // the tool and its arguments; "@" stands for the test's folder
    std::string said;                 // the whole of stderr, "@" the same
};

// GoogleTest finds this overload by argument-dependent lookup and shows a failing row by its name
// alone.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolLines : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override {
        // The process id keeps two runs of this binary at once apart; the rows of one run share
        // the folder's name, as TearDown removes the folder after each row.
        folder_ = fs::temp_directory_path() / ("tool-lines-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "module") << "a module";
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string InFolder(std::string text) const {
        // Replaces each '@' in turn: "@/gone" becomes, say, "/tmp/tool-lines-123/gone".
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, folder_.string());
        return text;
    }
    fs::path folder_;
};

TEST_P(ToolLines, SayWhatAndWhy) {
    const LineCase& c = GetParam();
    std::vector<std::string> args{std::string(VTR_BIN_DIR) + "/" + c.command.front()};
    for (std::size_t i = 1; i < c.command.size(); ++i)
        args.push_back(InFolder(c.command[i]));
    const fs::path err = folder_ / "err";
    const pid_t pid = vtrtest::Spawn(args, vtrtest::ChildEnvironment({}), nullptr, err.c_str());
    ASSERT_GT(pid, 0);
    // Nothing comes back when the tool has not ended within 30 seconds, and the assertion then
    // ends the test; every row, the usage line included, expects exit code 1.
    const auto code = vtrtest::WaitFor(pid, std::chrono::seconds(30));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    // All of stderr is compared, so an extra line or a missing newline fails the row.
    EXPECT_EQ(vtrtest::ReadFile(err), InFolder(c.said));
}

// Rows are named after their name field, so each name must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolLines,
    ::testing::Values(LineCase{"VtrpackUsage",
                               {"vtrpack"},
                               "vtrpack: usage: vtrpack PROGRAM|- LIBRARY OUTPUT [NAME=FILE]... [--app DATA] "
                               "[--file NAME=FILE]...\n"},
                      LineCase{"VtrpackReadingAMissingFile",
                               {"vtrpack", "-", "@/gone", "@/out"},
                               "vtrpack: cannot read @/gone (No such file or directory)\n"},
                      LineCase{"VtrpackStoringAFolder",
                               {"vtrpack", "-", "@/module", "@/out", "--file", "x.txt=@"},
                               "vtrpack: cannot read @ (Is a directory)\n"},
                      LineCase{"VtrpackWritingIntoAMissingFolder",
                               {"vtrpack", "-", "@/module", "@/gone/out"},
                               "vtrpack: cannot write @/gone/out (No such file or directory)\n"},
                      LineCase{"AppsamplesWritingIntoAMissingFolder",
                               {"appsamples", "@/gone"},
                               "appsamples: cannot write @/gone/minimal.vtg (No such file or directory)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
