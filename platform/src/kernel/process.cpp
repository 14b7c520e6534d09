// The process's command line: its arguments joined into the one line the runtime reads its switches from.
#include "win32/kernel.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace win32 {

namespace {

// Quotes one argument the way the program's own reader of the line takes it back: an argument with a blank or
// a quote in it, or an empty one, goes between quotes, a quote inside it written twice; backslashes stand
// as they are, so that a name that ends in one keeps it.
std::u16string Quote(std::u16string_view argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string quoted = u"\"";
    for (char16_t c : argument) {
        if (c == u'"') quoted.push_back(u'"');
        quoted.push_back(c);
    }
    quoted.push_back(u'"');
    return quoted;
}

// The line of the arguments, each quoted as needed, one space between them.
std::u16string JoinArguments(const std::vector<std::u16string>& arguments) {
    std::u16string line;
    for (const std::u16string& argument : arguments) {
        if (!line.empty()) line.push_back(u' ');
        line += Quote(argument);
    }
    return line;
}

std::u16string BuildCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> arguments;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        arguments.push_back(FromUtf8(std::string_view(raw).substr(start, end - start)));
        start = end + 1;
    }
    return JoinArguments(arguments);
}

} // namespace

LPWSTR GetCommandLineW() {
    static std::u16string line = BuildCommandLine();
    return line.data();
}

} // namespace win32

namespace win32::testing {

std::u16string CommandLineOf(const std::vector<std::string>& arguments) {
    std::vector<std::u16string> wide;
    for (const std::string& argument : arguments)
        wide.push_back(FromUtf8(argument));
    return JoinArguments(wide);
}

} // namespace win32::testing
