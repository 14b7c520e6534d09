// The special object's global values and strings, menu items, clipboard and programs, through its
// conditions, actions and expression functions.
#include "builtin/special_services.h"
#include "shell/application_menu.h"
#include "special_fixture.h"

#include "vtrs2/containers.h"
#include "win32/clipboard.h"
#include "win32/menu.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace vtrformat;

using namespace specialtest;

namespace {

// Parameter codes that give a global value or string number by expression. Such numbers count from
// 1, while the constant code 10 counts from 0.
constexpr std::int16_t ParamValueNumber = 52, ParamStringNumber = 59;

// SetValue uses action 3 with a zero-based constant number. Global reads a value through
// expression function 2 with a one-based number.
class Globals : public SpecialFrame {
protected:
    void SetValue(std::int32_t number, const ExpressionBuilder& value) {
        Act(TypeSpecial, 3, 0, {Constant(10, number), Expression(value)});
    }
    TypedValue Global(std::int32_t oneBased) { return Evaluate(Function(2, {oneBased})); }
};

TEST_F(Globals, SettingAValuePastTheEndGrowsTheList) {
    ASSERT_TRUE(ReserveGlobalValues(&app_, 3));
    // Zero-based number 5 is one-based 6, so the list of 3 values grows to 6.
    SetValue(5, ExpressionBuilder().Integer(9));
    EXPECT_EQ(app_.globals.valueCount, 6);
    EXPECT_EQ(Global(6).integer, 9);
    // The slots filled in by the growth read 0.
    EXPECT_EQ(Global(4).integer, 0);
    EXPECT_EQ(Global(5).integer, 0);
    appwriter::ByteWriter token;
    token.I32(5);
    // Expression 24 takes the value number from a 32-bit token counted from 0, so 5 reads what
    // SetValue(5) stored.
    EXPECT_EQ(Evaluate(Call(TypeSpecial, 24, {}, token.Take())).integer, 9)
        << "the number in the token, from 0";
}

TEST_F(Globals, AddingADoubleMakesADoubleAndStaysOne) {
    SetValue(0, ExpressionBuilder().Integer(2));
    ExpressionBuilder half;
    Double(half, 0.5);
    // Action 5 adds an expression. 2 + 0.5 makes the integer slot a double holding 2.5.
    Act(TypeSpecial, 5, 0, {Constant(10, 0), Expression(half)});
    ASSERT_TRUE(Global(1).IsDouble());
    EXPECT_DOUBLE_EQ(Global(1).real, 2.5);
    // Action 31 adds the constant 1, giving 3.5, and the slot stays a double.
    Act(TypeSpecial, 31, 0, {Constant(10, 0), Constant(2, 1)});
    EXPECT_DOUBLE_EQ(Global(1).real, 3.5);
    // Action 35 subtracts the constant 4: 3.5 - 4 = -0.5.
    Act(TypeSpecial, 35, 0, {Constant(10, 0), Constant(2, 4)});
    EXPECT_DOUBLE_EQ(Global(1).real, -0.5);
}

TEST_F(Globals, IntegerConstantsKeepAnIntegerSlotAnInteger) {
    // Trace: action 27 sets 7, action 31 adds 3 to make 10, and action 4 subtracts the expression
    // 4 to make 6. With only integers, the slot stays an integer.
    Act(TypeSpecial, 27, 0, {Constant(10, 1), Constant(2, 7)});
    Act(TypeSpecial, 31, 0, {Constant(10, 1), Constant(2, 3)});
    Act(TypeSpecial, 4, 0, {Constant(10, 1), Expression(ExpressionBuilder().Integer(4))});
    EXPECT_EQ(Global(2).type, TypeInteger);
    EXPECT_EQ(Global(2).integer, 6);
    // Action 37 subtracts a double constant: 6 - 0.25 = 5.75.
    Act(TypeSpecial, 37, 0, {Constant(10, 1), DoubleConstant(0.25)});
    EXPECT_DOUBLE_EQ(Global(2).real, 5.75);
}

TEST_F(Globals, AValueOfThreeEqualsTheDoubleThree) {
    SetValue(0, ExpressionBuilder().Integer(3));
    // The integer 3 compares equal to the double 3.0.
    EXPECT_EQ(Test(TypeSpecial, -34, 0, {Constant(10, 0), DoubleConstant(3.0)}), 1);
    EXPECT_EQ(Test(TypeSpecial, -28, 0, {Constant(10, 0), Constant(2, 3)}), 1);
    EXPECT_EQ(Test(TypeSpecial, -29, 0, {Constant(10, 0), Constant(2, 3)}), 0);
    EXPECT_EQ(Test(TypeSpecial, -33, 0, {Constant(10, 0), Constant(2, 2)}), 1) << "above";
    EXPECT_EQ(Test(TypeSpecial, -39, 0, {Constant(10, 0), DoubleConstant(3.5)}), 0) << "above";
    // Condition -8 takes the number from an expression (1, counted from 1) and compares that value
    // with 3.
    EXPECT_EQ(Test(TypeSpecial, -8, 0,
                   {Expression(ExpressionBuilder().Integer(1), ParamValueNumber),
                    Expression(ExpressionBuilder().Integer(3), 22, CompareEqual)}),
              1);
}

TEST_F(Globals, NumbersFromExpressionsCountFromOneAndAreBounded) {
    Act(TypeSpecial, 3, 0,
        {Expression(ExpressionBuilder().Integer(2), ParamValueNumber),
         Expression(ExpressionBuilder().Integer(8))});
    EXPECT_EQ(Global(2).integer, 8);
    const std::int32_t count = app_.globals.valueCount;
    // Number 0, a negative number, a number past GlobalNumberLimit and INT32_MAX are all rejected.
    // None of them sets or grows anything.
    for (std::int32_t n : {0, -4, GlobalNumberLimit + 1, INT32_MAX})
        Act(TypeSpecial, 3, 0,
            {Expression(ExpressionBuilder().Integer(n), ParamValueNumber),
             Expression(ExpressionBuilder().Integer(1))});
    EXPECT_EQ(app_.globals.valueCount, count) << "no list grows to a number out of bounds";
    EXPECT_EQ(Global(INT32_MAX).integer, 0);
    EXPECT_EQ(app_.globals.valueCount, count) << "reading grows nothing";
}

TEST_F(Globals, AStringResultLeavesAValueAsItWas) {
    SetValue(0, ExpressionBuilder().Integer(4));
    // A string assigned to a value is not taken, and the integer 4 is kept.
    SetValue(0, ExpressionBuilder().String(u"four"));
    EXPECT_EQ(Global(1).type, TypeInteger);
    EXPECT_EQ(Global(1).integer, 4);
}

TEST_F(Globals, AGlobalStringSetFromAnExpressionIsACopy) {
    ExpressionBuilder joined;
    joined.String(u"Hello").Operator(vtrformat::OperatorAddCode).String(u" world");
    Act(TypeSpecial, 19, 0,
        {Expression(ExpressionBuilder().Integer(3), ParamStringNumber), Expression(joined)});
    // Freeing the temporaries before reading shows that the global holds its own copy of the
    // joined text.
    FreeTemporaryStrings(); // the joined string was a temporary one
    // Function 49 counts from 1, expression 50 reads number 2 from its token counted from 0, and
    // condition -20 takes a constant counted from 0. All three reach the same string.
    EXPECT_EQ(Text(Function(49, {3})), u"Hello world");
    appwriter::ByteWriter token;
    token.I32(2);
    EXPECT_EQ(Text(Call(TypeSpecial, 50, {}, token.Take())), u"Hello world");
    EXPECT_EQ(
        Test(TypeSpecial, -20, 0,
             {Constant(10, 2), Expression(ExpressionBuilder().String(u"Hello world"), 22, CompareEqual)}),
        1);
    // Number 0 and a number never set both read as the empty string.
    EXPECT_EQ(Text(Function(49, {0})), u"");
    EXPECT_EQ(Text(Function(49, {9})), u"");
}

class Clipboard : public SpecialFrame {
protected:
    // Empties the clipboard after each test, so text left by one test cannot make another's -22
    // check true.
    ~Clipboard() override {
        win32::OpenClipboard(nullptr);
        win32::EmptyClipboard();
        win32::CloseClipboard();
    }
};

TEST_F(Clipboard, TextIsWrittenReadAndCleared) {
    Act(TypeSpecial, 20, 0, {Expression(ExpressionBuilder().String(u"copied \u00e9"))});
    // Condition -22 holds while the clipboard has text, and function 55 reads that text back.
    EXPECT_EQ(Test(TypeSpecial, -22, 0, {}), 1);
    EXPECT_EQ(Text(Function(55)), u"copied \u00e9");
    Act(TypeSpecial, 21, 0, {});
    EXPECT_EQ(Test(TypeSpecial, -22, 0, {}), 0);
    // Once action 21 has cleared the clipboard, only the negated -22 holds.
    EXPECT_EQ(Test(TypeSpecial, -22, 0, {}, true), 1);
    EXPECT_EQ(Text(Function(55)), u"");
}

TEST_F(Clipboard, AnEmptyTextLeavesTheClipboardEmpty) {
    Act(TypeSpecial, 20, 0, {Expression(ExpressionBuilder().String(u"before"))});
    // Writing an empty text clears the text written before it.
    Act(TypeSpecial, 20, 0, {Expression(ExpressionBuilder().String(u""))});
    EXPECT_EQ(Test(TypeSpecial, -22, 0, {}), 0);
}

class MenuItems : public SpecialFrame {
protected:
    // Builds a menu with the single item 2001 and installs it as the current menu. The destructor
    // detaches it before destroying it, so the current menu never refers to a destroyed handle.
    MenuItems() {
        menu_ = win32::CreateMenu();
        win32::AppendMenuW(menu_, win32::MF_STRING, 2001, u"Item");
        CurrentMenu().menu = menu_;
    }
    ~MenuItems() override {
        CurrentMenu().menu = nullptr;
        win32::DestroyMenu(menu_);
    }
    win32::HMENU menu_ = nullptr;
};

TEST_F(MenuItems, ItemsAreCheckedGreyedAndTested) {
    // Before any change, condition -18 holds for item 2001 and -17 does not.
    EXPECT_EQ(Test(TypeSpecial, -18, 0, {Constant(3, 2001)}), 1);
    EXPECT_EQ(Test(TypeSpecial, -17, 0, {Constant(3, 2001)}), 0);
    // Actions 9 and 10 flip both conditions, and actions 8 and 11 below flip them back.
    Act(TypeSpecial, 9, 0, {Constant(3, 2001)});
    Act(TypeSpecial, 10, 0, {Constant(3, 2001)});
    EXPECT_EQ(Test(TypeSpecial, -18, 0, {Constant(3, 2001)}), 0);
    EXPECT_EQ(Test(TypeSpecial, -18, 0, {Constant(3, 2001)}, true), 1);
    EXPECT_EQ(Test(TypeSpecial, -17, 0, {Constant(3, 2001)}), 1);
    Act(TypeSpecial, 8, 0, {Constant(3, 2001)});
    Act(TypeSpecial, 11, 0, {Constant(3, 2001)});
    EXPECT_EQ(Test(TypeSpecial, -18, 0, {Constant(3, 2001)}), 1);
    EXPECT_EQ(Test(TypeSpecial, -17, 0, {Constant(3, 2001)}), 0);
}

TEST_F(SpecialFrame, WithoutAMenuTheMenuTestsAreFalseEvenNegated) {
    // With no menu, both conditions are false even when negated.
    EXPECT_EQ(Test(TypeSpecial, -17, 0, {Constant(3, 2001)}, true), 0);
    EXPECT_EQ(Test(TypeSpecial, -18, 0, {Constant(3, 2001)}, true), 0);
    Act(TypeSpecial, 9, 0, {Constant(3, 2001)}); // nothing to grey, nothing breaks
}

class Programs : public SpecialFrame {
protected:
    // mkdtemp fills in the XXXXXX of the buffer in place, so folder_ holds the name of the folder
    // that was actually created.
    Programs() {
        std::string folder = (std::filesystem::temp_directory_path() / "vtr-programs-XXXXXX").string();
        EXPECT_NE(mkdtemp(folder.data()), nullptr);
        folder_ = folder;
    }
    ~Programs() override { std::filesystem::remove_all(folder_); }
    std::u16string Path(const std::string& name) { return win32::FromUtf8((folder_ / name).string()); }
    std::filesystem::path folder_;
};

// The program gets its parameters as arguments, a quoted one whole, and no shell reads them.
TEST_F(Programs, AProgramRunsWithItsArgumentsAndIsWaitedFor) {
    // A quoted path with a space, a path with a semicolon and a plain path. The third expression,
    // 1, asks for the run to be waited for.
    const std::u16string parameters = u"\"" + Path("a file") + u"\" " + Path("b;touch") + u" " + Path("c");
    Act(TypeSpecial, 22, 0,
        {Expression(ExpressionBuilder().String(u"touch")), Expression(ExpressionBuilder().String(parameters)),
         Expression(ExpressionBuilder().Integer(1))});
    EXPECT_TRUE(std::filesystem::exists(folder_ / "a file"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "b;touch"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "c"));
    // Exactly three files exist: the quotes kept "a file" whole, and "b;touch" did not start a
    // second command.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 3);
    EXPECT_EQ(frame_.Run().pauseCount, 0) << "the application is resumed";
}

TEST_F(Programs, AStoredProgramParameterRunsToo) {
    const std::u16string made = Path("stored");
    // The stored parameter block is 742 bytes. Its size goes in the first two bytes, low byte
    // first, and code 33 is at byte 2. The program name is in UTF-16 from byte 6 and the arguments
    // from byte 526, at most 107 characters.
    appwriter::Bytes p(742, 0);
    p[0] = static_cast<std::uint8_t>(742 & 0xFF);
    p[1] = static_cast<std::uint8_t>(742 >> 8);
    p[2] = 33;
    p[4] = 1; // wait
    const std::u16string file = u"touch";
    std::memcpy(p.data() + 6, file.data(), file.size() * 2);
    std::memcpy(p.data() + 526, made.data(), std::min<std::size_t>(made.size(), 107) * 2);
    Act(TypeSpecial, 2, 0, {p});
    EXPECT_TRUE(std::filesystem::exists(folder_ / "stored"));
}

TEST_F(Programs, AMissingProgramDoesNothing) {
    Act(TypeSpecial, 22, 0,
        {Expression(ExpressionBuilder().String(u"/nonexistent/program")),
         Expression(ExpressionBuilder().String(u"")), Expression(ExpressionBuilder().Integer(1))});
    // A program that cannot start still leaves the pause count at 0.
    EXPECT_EQ(frame_.Run().pauseCount, 0);
}

TEST_F(SpecialFrame, ReleasingAnEmbeddedFileDeletesItsCopyWithTheLastUse) {
    char path[] = "/tmp/vtr-embedded-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The list and the entry are locals, so embeddedFiles is cleared at the end, before they go
    // out of scope.
    CIndexList list;
    EmbeddedFileEntry entry{};
    const std::u16string name = u"Data.TXT";
    std::copy(name.begin(), name.end(), entry.name);
    const std::u16string copy = win32::FromUtf8(path);
    ASSERT_TRUE(AllocZeroedMemory((copy.size() + 1) * 2, &entry.extractedPath));
    std::copy(copy.begin(), copy.end(), entry.extractedPath);
    // Two uses of the extracted copy are counted, so one release leaves the file in place.
    entry.extractedRefCount = 2;
    list.Add(&entry);
    app_.embeddedFiles = &list;
    // Function 57 matches the name regardless of case and gives the copy's path. An unknown name
    // comes back unchanged.
    EXPECT_EQ(Text(Function(57, {u"data.txt"})), copy) << "a usable file names its copy";
    EXPECT_EQ(Text(Function(57, {u"other.txt"})), u"other.txt");
    Act(TypeSpecial, 26, 0, {Expression(ExpressionBuilder().String(u"DATA.txt"))});
    EXPECT_TRUE(std::filesystem::exists(path)) << "still used once";
    Act(TypeSpecial, 26, 0, {Expression(ExpressionBuilder().String(u"data.txt"))});
    // The second release deletes the copy and clears its path.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(entry.extractedPath, nullptr);
    Act(TypeSpecial, 26, 0, {Expression(ExpressionBuilder().String(u"data.txt"))}); // no use left: nothing
    EXPECT_EQ(entry.extractedRefCount, 0);
    app_.embeddedFiles = nullptr;
}

} // namespace
