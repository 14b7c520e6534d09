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

// A name of `folders` folders "d/" before the file "x".
std::u16string Nested(std::size_t folders) {
    std::u16string name;
    for (std::size_t i = 0; i < folders; ++i)
        name += u"d/";
    return name + u"x";
}

std::u16string Repeated(std::u16string_view unit, std::size_t times) {
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Each name with the fault the unpacking refuses it for; a name without one is safe.
TEST(PackEntryName, OnlyRelativeFileNamesInsideTheFolderAreSafe) {
    using enum PackNameFault;
    const std::pair<std::u16string, PackNameFault> cases[] = {
        {u"a.vxe", None},
        {u"sub\\a.vxe", None},
        {u"sub/deeper/a.vxe", None},
        {u"x..y.mvx", None},
        {u"sub/" + std::u16string(MaxPackNameLength - 4, u'a'), None},
        {std::u16string(MaxPackNameLength + 1, u'a'), Length},
        {u"", Length},
        {u"\\a.vxe", Rooted},
        {u"/a.vxe", Rooted},
        {u"C:\\a.vxe", Drive},
        {u"C:a.vxe", Drive},
        {std::u16string(u"a\0b.vxe", 7), Terminator},
        {u"..\\a.vxe", BadPart},
        {u"sub/../a.vxe", BadPart},
        {u"sub\\..", BadPart},
        {u"sub\\", BadPart},
        {u"sub/./a.vxe", BadPart},
        {u"sub//a.vxe", BadPart},
        {u".", BadPart},
        // A part is measured in the bytes the file system is given: one, two, three or four a character.
        {std::u16string(MaxNamePartBytes, u'a'), None},
        {std::u16string(MaxNamePartBytes + 1, u'a'), LongPart},
        {u"s/" + std::u16string(MaxNamePartBytes + 1, u'a'), LongPart},
        {Repeated(u"\u00e9", 127) + u"a", None},
        {Repeated(u"\u00e9", 128), LongPart},
        {Repeated(u"\u00e9", 150), LongPart},
        {Repeated(u"\u20ac", 85), None},
        {Repeated(u"\u20ac", 86), LongPart},
        {Repeated(u"\U0001F600", 63) + u"abc", None},
        {Repeated(u"\U0001F600", 64), LongPart},
        {Repeated(std::u16string(1, char16_t(0xD800)), 85), None},
        {Repeated(std::u16string(1, char16_t(0xDC00)), 86), LongPart},
        // Folders: as deep as the walks of the folder go, and no deeper.
        {Nested(MaxPackFolderDepth), None},
        {Nested(MaxPackFolderDepth + 1), TooDeep},
        {Nested(30), TooDeep},
        {Nested(MaxPackFolderDepth + 1) + u"/..", BadPart},
    };
    for (const auto& [name, fault] : cases)
        EXPECT_EQ(CheckPackEntryName(name), fault) << Shown(name);
}

// The first entry is the library and no other is, its name compared without regard to case; a fault of the
// name itself comes first.
TEST(PackEntryName, TheLibraryIsTheFirstEntryAndNoOther) {
    using enum PackNameFault;
    struct Case {
        std::u16string name;
        bool first;
        PackNameFault fault;
    };
    const Case cases[] = {
        {u"libvtrs2.so", true, None},          {u"LibVtrs2.SO", true, None},
        {u"ext.vxe", true, NotTheLibrary},     {u"libvtrs2.so.1", true, NotTheLibrary},
        {u"libvtrs2.so", false, LibraryAgain}, {u"LIBVTRS2.so", false, LibraryAgain},
        {u"sub/libvtrs2.so", false, None},     {u"ext.vxe", false, None},
        {u"/libvtrs2.so", true, Rooted},       {Nested(MaxPackFolderDepth + 1), false, TooDeep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPackEntry(c.name, c.first), c.fault) << Shown(c.name) << (c.first ? " first" : "");
}

TEST(PlainFileName, NamesNoFolderAndNoWayOut) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"a.vxe", true},
        {u"name with spaces.dat", true},
        {u".hidden", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"../a", false},
        {u"sub/a", false},
        {u"sub\\a", false},
        {u"/a", false},
        {u"C:a", false},
        {u"a..b", false},
        {std::u16string(MaxNamePartBytes, u'a'), true},
        {std::u16string(MaxNamePartBytes + 1, u'a'), false},
        {Repeated(u"\u00e9", 128), false},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(IsPlainFileName(name), plain) << Shown(name);
}

} // namespace
