// The names a run may write into its temporary folder: pack entries (sub-folders allowed) and plain file
// names (none).
#include "vtrformat/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vtrformat;

std::string Shown(std::u16string_view name) {
    std::string shown;
    for (char16_t c : name)
        shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return shown;
}

TEST(PackEntryName, OnlyRelativeFileNamesInsideTheFolderAreSafe) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"a.vxe", true},
        {u"sub\\a.vxe", true},
        {u"sub/deeper/a.vxe", true},
        {u"x..y.mvx", true},
        {std::u16string(MaxPackNameLength, u'a'), true},
        {std::u16string(MaxPackNameLength + 1, u'a'), false},
        {u"", false},
        {u"\\a.vxe", false},
        {u"/a.vxe", false},
        {u"C:\\a.vxe", false},
        {u"C:a.vxe", false},
        {u"..\\a.vxe", false},
        {u"sub/../a.vxe", false},
        {u"sub\\..", false},
        {u"sub\\", false},
        {u"sub/./a.vxe", false},
        {u"sub//a.vxe", false},
        {u".", false},
        {std::u16string(u"a\0b.vxe", 7), false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(IsSafePackEntryName(name), safe) << Shown(name);
}

TEST(PlainFileName, NamesNoFolderAndNoWayOut) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"a.vxe", true},   {u"name with spaces.dat", true},
        {u".hidden", true}, {u"", false},
        {u".", false},      {u"..", false},
        {u"../a", false},   {u"sub/a", false},
        {u"sub\\a", false}, {u"/a", false},
        {u"C:a", false},    {u"a..b", false},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(IsPlainFileName(name), plain) << Shown(name);
}

} // namespace
