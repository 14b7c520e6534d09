// The open and save dialogs driven by messages, as a user would drive them: choosing from the list and by
// name, entering folders, cancelling, the prompts for a file that would be replaced and for one that does
// not exist, switching the file type, and a caller's dialog and hook beside them.
#include "win32/comdlg.h"
#include "win32/dialog_template.h"
#include "win32/kernel.h"
#include "win32/window_testing.h"

#include "support/dialog_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace win32;

namespace {

using Driver = test_support::DialogDriver;
using test_support::ListBoxItems;
using test_support::WindowText;
using Strings = std::vector<std::u16string>;

// Positions, text files, everything; the first type shows "*.vpp".
constexpr char16_t Filter[] = u"Positions (*.vpp)\0*.vpp\0Text files\0*.txt;*.text\0All files\0*.*\0";

// An item of a list chosen as a click would: selected, and the dialog told.
void Select(HWND dialog, int id, const std::u16string& item, WORD code = LBN_SELCHANGE) {
    // LB_SETCURSEL changes the selection without telling the parent, so the WM_COMMAND a click
    // would send is sent here by hand, carrying the list's handle as a real notification does.
    HWND list = GetDlgItem(dialog, id);
    // A start of -1 searches the whole list from its first item; the match is the item's full
    // text, so "[saves]" must be given with its brackets.
    const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(item.c_str()));
    // In a void helper ASSERT_NE only returns from Select, so a missing item fails the test but
    // the remaining steps still run against the dialog.
    ASSERT_NE(at, LB_ERR) << "no item " << ToUtf8(item);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(list));
}

// The step is built before the dialog exists and run later by the driver, so id, item and code are
// captured by value rather than by reference.
Driver::Step Pick(int id, std::u16string item, WORD code = LBN_SELCHANGE) {
    return [=](HWND dialog) { Select(dialog, id, item, code); };
}
Driver::Step Name(std::u16string name) {
    // Only the name field's text is set; nothing presses OK, so a later Press or Key step decides
    // what the dialog does with it.
    return [=](HWND dialog) { SetDlgItemTextW(dialog, edt1, name.c_str()); };
}
Driver::Step Expect(std::function<void(HWND)> check) {
    return [=](HWND dialog) { check(dialog); };
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Input state is reset before each test and again in TearDown, so focus or keys left by
        // one test cannot steer the next dialog.
        win32::testing::ResetInputState();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name holds a '/'.
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id and the test's name make the folder unique to each test, so concurrent
        // runs or a parameterised case never share files.
        folder_ =
            std::filesystem::temp_directory_path() / ("vtr_fd_" + std::to_string(getpid()) + "_" + name);
        // Anything left from an earlier run under the same name is removed first, so the listings
        // compared below hold only what is made here.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "saves");
        // Both "beta.VPP" and ".hidden.vpp" matter: the first shows that "*.vpp" matches
        // regardless of case, and the second is expected never to appear in a listing.
        for (const char* f : {"alpha.vpp", "beta.VPP", "notes.txt", ".hidden.vpp", "saves/old.vpp"})
            std::ofstream(folder_ / f) << "x";
        wideFolder_ = FromUtf8(folder_.string());
        ofn_.lStructSize = sizeof ofn_;
        ofn_.lpstrFilter = Filter;
        // nFilterIndex counts from 1, so 1 is the "Positions" pair; the dialog writes back the
        // type in force when it returns.
        ofn_.nFilterIndex = 1;
        ofn_.lpstrFile = file_;
        ofn_.nMaxFile = MAX_PATH;
        ofn_.lpstrFileTitle = title_;
        ofn_.nMaxFileTitle = MAX_PATH;
        // The pointer refers into wideFolder_, which outlives ofn_'s use because both belong to
        // the fixture.
        ofn_.lpstrInitialDir = wideFolder_.c_str();
        ofn_.lpstrDefExt = u"vpp";
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        win32::testing::ResetInputState();
    }
    // Paths are joined with '/', the host's separator, which is also how the dialog shows them in
    // stc1.
    std::u16string In(const char16_t* name) const { return wideFolder_ + u"/" + name; }
    // file_ is read up to its first NUL, so only the chosen path is returned, not the buffer's
    // full length.
    std::u16string Chosen() const { return file_; }

    std::filesystem::path folder_;
    std::u16string wideFolder_;
    WCHAR file_[MAX_PATH] = {};
    WCHAR title_[MAX_PATH] = {};
    OPENFILENAMEW ofn_{};
};

// Both flag sets include OFN_EXPLORER; opening insists the path and the file exist, while saving
// asks before a file is replaced.
constexpr DWORD OpenFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
constexpr DWORD SaveFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;

// The prompt shown over the file dialog: its text.
std::u16string PromptText(HWND prompt) {
    // The prompt's first child holds its message, so the text read is the message and not the
    // prompt's title.
    return WindowText(GetWindow(prompt, GW_CHILD));
}

} // namespace

TEST_F(FileDialogs, AFileChosenFromTheListOfAFolderEnteredGivesItsPathNameAndExtension) {
    ofn_.Flags = OpenFlags;
    Driver driver;
    driver
        .Then(Expect([&](HWND d) {
            EXPECT_EQ(WindowText(d), u"Open");
            EXPECT_EQ(WindowText(GetDlgItem(d, stc1)), wideFolder_);
            EXPECT_EQ(ListBoxItems(d, lst1), (Strings{u"[..]", u"[saves]", u"alpha.vpp", u"beta.VPP"}));
            EXPECT_EQ(ListBoxItems(d, lst2), (Strings{u"Positions (*.vpp)", u"Text files", u"All files"}));
        }))
        .Then(Pick(lst1, u"[saves]", LBN_DBLCLK))
        .Then(Expect([&](HWND d) {
            EXPECT_EQ(WindowText(GetDlgItem(d, stc1)), In(u"saves"));
            EXPECT_EQ(ListBoxItems(d, lst1), (Strings{u"[..]", u"old.vpp"}));
        }))
        .Then(Pick(lst1, u"old.vpp"))
        .Then(Expect([&](HWND d) { EXPECT_EQ(WindowText(GetDlgItem(d, edt1)), u"old.vpp"); }))
        .Then(Driver::Press(IDOK));
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    const std::u16string path = In(u"saves/old.vpp");
    EXPECT_EQ(Chosen(), path);
    // "old.vpp" is 7 units long, so the name starts 7 from the end; for a path of length 40
    // nFileOffset is 33 and nFileExtension, after the dot, is 37.
    EXPECT_EQ(ofn_.nFileOffset, path.size() - 7);
    EXPECT_EQ(ofn_.nFileExtension, path.size() - 3);
    EXPECT_EQ(std::u16string(title_), u"old.vpp");
    EXPECT_EQ(ofn_.nFilterIndex, 1u);
}

TEST_F(FileDialogs, CancelLeavesTheRecordAsItWas) {
    ofn_.Flags = OpenFlags;
    // Ten units copy the nine letters of "alpha.vpp" and its terminating NUL.
    std::copy_n(u"alpha.vpp", 10, file_);
    Driver driver;
    driver.Then(Expect([](HWND d) { EXPECT_EQ(WindowText(GetDlgItem(d, edt1)), u"alpha.vpp"); }))
        .Then(Name(u"beta.VPP"))
        .Then(Driver::Key(VK_ESCAPE));
    EXPECT_FALSE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(Chosen(), u"alpha.vpp");
    // Only the dialog was shown: cancelling with Escape raises no prompt.
    EXPECT_EQ(driver.Shown().size(), 1u);
}

// A name without extension gets the default one; replacing a file asks first, and No keeps the dialog.
TEST_F(FileDialogs, SavingOverAFileAsksBeforeReplacingIt) {
    ofn_.Flags = SaveFlags;
    Driver driver;
    driver.Then(Expect([](HWND d) { EXPECT_EQ(WindowText(d), u"Save As"); }))
        .Then(Name(u"alpha"))
        .Then(Driver::Press(IDOK))
        .Then(Expect([](HWND prompt) {
            EXPECT_EQ(PromptText(prompt), u"alpha.vpp already exists.\nDo you want to replace it?");
        }))
        .Then(Driver::Press(IDNO))
        .Then(Expect([](HWND d) { EXPECT_EQ(WindowText(d), u"Save As") << "the dialog stays"; }))
        .Then(Driver::Press(IDOK))
        .Then(Driver::Press(IDYES));
    ASSERT_TRUE(GetSaveFileNameW(&ofn_));
    EXPECT_EQ(Chosen(), In(u"alpha.vpp"));
    // The first OK and the second OK each raise a prompt; No returns to the dialog and Yes accepts
    // the name.
    EXPECT_EQ(driver.Shown().size(), 3u) << "the dialog and two prompts";

    Driver again;
    // Enter acts as OK; "gamma.vpp" does not exist, so the dialog closes without a prompt.
    again.Then(Name(u"gamma")).Then(Driver::Key(VK_RETURN));
    ASSERT_TRUE(GetSaveFileNameW(&ofn_));
    EXPECT_EQ(Chosen(), In(u"gamma.vpp"));
    EXPECT_EQ(again.Shown().size(), 1u) << "a new file is not asked about";
}

// A name that the default extension makes a folder's opens that folder in either dialog; a save over what is
// no file (a FIFO here) is refused in the dialog, without asking to replace it.
TEST_F(FileDialogs, ANameOfAFolderOpensItAndASaveOverAFifoIsRefused) {
    std::filesystem::create_directory(folder_ / "level.vpp");
    // mkfifo makes an entry that exists but is not a regular file; 0600 gives owner read and write
    // only.
    ASSERT_EQ(mkfifo((folder_ / "pipe.vpp").c_str(), 0600), 0);
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        ofn_.Flags = save ? SaveFlags : OpenFlags;
        // Clearing the buffer keeps the first round's chosen name out of the second round's name
        // field.
        file_[0] = 0;
        Driver driver;
        // "level" plus the default extension names the folder "level.vpp", so OK enters that
        // folder and clears the name instead of closing.
        driver.Then(Name(u"level")).Then(Driver::Press(IDOK)).Then(Expect([&](HWND d) {
            EXPECT_EQ(WindowText(d), save ? u"Save As" : u"Open") << "no prompt";
            EXPECT_EQ(WindowText(GetDlgItem(d, stc1)), In(u"level.vpp"));
            EXPECT_EQ(WindowText(GetDlgItem(d, edt1)), u"");
        }));
        if (save)
            driver.Then(Name(u"../pipe"))
                .Then(Driver::Press(IDOK))
                .Then(Expect([](HWND prompt) {
                    EXPECT_EQ(PromptText(prompt),
                              u"pipe.vpp\nis not a file and cannot be replaced.\nChoose another name.");
                }))
                .Then(Driver::Press(IDOK));
        // The dialog now shows "level.vpp", so "../alpha.vpp" leads back to the test folder.
        driver.Then(Name(u"../alpha.vpp")).Then(Driver::Press(IDOK));
        if (save) driver.Then(Driver::Press(IDYES));
        ASSERT_TRUE(save ? GetSaveFileNameW(&ofn_) : GetOpenFileNameW(&ofn_));
        EXPECT_EQ(Chosen(), In(u"alpha.vpp"));
        // Opening shows only the dialog; saving also shows the FIFO's refusal and the replace
        // prompt for alpha.vpp.
        EXPECT_EQ(driver.Shown().size(), save ? 3u : 1u)
            << "the dialog, and the FIFO's and the replace prompts";
    }
}

TEST_F(FileDialogs, AnOpenDialogRefusesAFileOrFolderThatDoesNotExist) {
    ofn_.Flags = OpenFlags;
    Driver driver;
    driver.Then(Name(u"missing.vpp"))
        .Then(Driver::Press(IDOK))
        .Then(Expect([](HWND prompt) {
            EXPECT_EQ(PromptText(prompt),
                      u"missing.vpp\nFile not found.\nCheck the file name and try again.");
        }))
        .Then(Driver::Press(IDOK))
        .Then(Name(u"nowhere/beta.VPP"))
        .Then(Driver::Press(IDOK))
        .Then(Expect([&](HWND prompt) {
            // A missing folder is reported with the full path built from the shown folder, while a
            // missing file in an existing folder is reported by the typed name alone.
            EXPECT_EQ(PromptText(prompt),
                      In(u"nowhere/beta.VPP") + u"\nPath does not exist.\nCheck the path and try again.");
        }))
        .Then(Driver::Key(VK_RETURN))
        .Then(Name(u"saves/../beta.VPP"))
        .Then(Driver::Press(IDOK));
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(Chosen(), In(u"beta.VPP"));
    EXPECT_EQ(driver.Shown().size(), 3u);
}

// Another type shows other files; a pattern typed as the name shows its files until the type changes.
TEST_F(FileDialogs, TheFileTypeChoosesTheFilesShown) {
    ofn_.Flags = OpenFlags;
    // Index 2 is "Text files"; LB_GETCURSEL counts from 0, so the same type is expected as 1
    // below.
    ofn_.nFilterIndex = 2;
    std::ofstream(folder_ / "draft.text") << "x";
    Driver driver;
    driver
        .Then(Expect([](HWND d) {
            EXPECT_EQ(ListBoxItems(d, lst1), (Strings{u"[..]", u"[saves]", u"draft.text", u"notes.txt"}));
            EXPECT_EQ(SendDlgItemMessageW(d, lst2, LB_GETCURSEL, 0, 0), 1);
        }))
        .Then(Pick(lst2, u"All files"))
        .Then(Expect([](HWND d) {
            EXPECT_EQ(ListBoxItems(d, lst1),
                      (Strings{u"[..]", u"[saves]", u"alpha.vpp", u"beta.VPP", u"draft.text", u"notes.txt"}));
        }))
        .Then(Name(u"a*"))
        .Then(Driver::Press(IDOK))
        .Then(Expect([](HWND d) {
            EXPECT_EQ(ListBoxItems(d, lst1), (Strings{u"[..]", u"[saves]", u"alpha.vpp"}));
        }))
        .Then(Pick(lst2, u"Positions (*.vpp)"))
        .Then(Expect([](HWND d) {
            EXPECT_EQ(ListBoxItems(d, lst1), (Strings{u"[..]", u"[saves]", u"alpha.vpp", u"beta.VPP"}));
        }))
        .Then(Pick(lst1, u"beta.VPP", LBN_DBLCLK));
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(Chosen(), In(u"beta.VPP"));
    // The type was switched back to "Positions" before the double click, and that switch is what
    // the dialog writes back.
    EXPECT_EQ(ofn_.nFilterIndex, 1u);
}

namespace {

// The static's id within the caller's panel, used to find it once the dialog is up.
constexpr int PanelId = 104;

// The caller's dialog: a panel beside the file dialog's controls.
constexpr DialogTemplateWriter<256> Panel = [] {
    // WS_CHILD makes the template a panel placed inside the file dialog rather than a window of
    // its own.
    DialogTemplateWriter<256> t(WS_CHILD | WS_VISIBLE, 0, {0, 0, 80, 100}, u"", 8, u"Tahoma");
    t.Item(DialogClassStatic, WS_VISIBLE | SS_LEFT, {4, 4, 72, 10}, PanelId, u"Information");
    return t;
}();

struct HookLog {
    std::vector<UINT> notices;
    std::vector<std::u16string> selected;
    LPARAM custData = 0;
    // Counted down on each CDN_FILEOK; starting at 1, the first OK is refused and the next one
    // accepted.
    int refusals = 1;
    HWND panel = nullptr;
};
// The hook receives no pointer back to the test, so it records through this global, which the test
// sets and clears around the dialog.
HookLog* hookLog = nullptr;

std::u16string Ask(HWND child, UINT message) {
    HWND dialog = GetParent(child);
    // The first send, with no buffer, asks for the size; the code takes it as counting the
    // terminator, because the text is shrunk by one afterwards.
    const auto needed = SendMessageW(dialog, message, 0, 0);
    // At least one unit is allocated, so an answer of 0 or less still leaves a buffer to pass and
    // ends as an empty string.
    std::u16string text(static_cast<std::size_t>(needed > 0 ? needed : 1), u'\0');
    SendMessageW(dialog, message, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    return text;
}

UINT_PTR PanelHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // At WM_INITDIALOG, lParam is the caller's OPENFILENAMEW, which is how lCustData reaches
        // the hook.
        hookLog->custData = reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData;
        hookLog->panel = child;
        return TRUE;
    }
    // Returning FALSE for everything except notices leaves those messages to the dialog's own
    // handling.
    if (message != WM_NOTIFY) return FALSE;
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    hookLog->notices.push_back(notice->hdr.code);
    switch (notice->hdr.code) {
    case CDN_SELCHANGE:
        hookLog->selected.push_back(Ask(child, CDM_GETFILEPATH));
        break;
    case CDN_TYPECHANGE:
        // Choosing "Text files" (index 2) changes the default extension, which is why "memo" is
        // saved as "memo.txt".
        if (notice->lpOFN->nFilterIndex == 2)
            SendMessageW(GetParent(child), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(u"txt"));
        break;
    case CDN_FILEOK:
        // A nonzero DWLP_MSGRESULT refuses the OK. The post-decrement compares before subtracting:
        // with refusals at 1 the first notice refuses and leaves 0, and the second sees 0 and
        // accepts.
        SetWindowLongPtrW(child, DWLP_MSGRESULT, hookLog->refusals > 0 ? 1 : 0);
        return hookLog->refusals-- > 0 ? TRUE : FALSE;
    default:
        break;
    }
    return FALSE;
}

} // namespace

// The hook sees the selection's path, changes the default extension with the type, and refuses the first
// OK; the caller's panel lies right of the file dialog's own controls.
TEST_F(FileDialogs, ACallersDialogAndHookSeeTheDialogsEvents) {
    HookLog log;
    hookLog = &log;
    // OFN_ENABLETEMPLATEHANDLE makes hInstance carry the template itself instead of a module
    // handle.
    ofn_.Flags = SaveFlags | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_ENABLESIZING;
    ofn_.hInstance = reinterpret_cast<HINSTANCE>(const_cast<WORD*>(Panel.Data()));
    ofn_.lpfnHook = PanelHook;
    ofn_.lCustData = 77;
    Driver driver;
    driver
        .Then(Expect([&](HWND d) {
            ASSERT_TRUE(log.panel);
            EXPECT_EQ(GetParent(log.panel), d);
            EXPECT_EQ(WindowText(GetDlgItem(log.panel, PanelId)), u"Information");
            RECT panel{}, list{};
            GetWindowRect(log.panel, &panel);
            GetWindowRect(GetDlgItem(d, lst1), &list);
            // The panel's left edge is at or beyond the list's right edge, placing it to the right
            // of the dialog's own controls.
            EXPECT_GE(panel.left, list.right);
        }))
        .Then(Pick(lst1, u"alpha.vpp"))
        .Then(Pick(lst2, u"Text files"))
        .Then(Name(u"memo"))
        .Then(Driver::Press(IDOK))
        .Then(Expect([](HWND d) { EXPECT_EQ(WindowText(d), u"Save As") << "the hook kept the dialog open"; }))
        .Then(Driver::Press(IDOK));
    ASSERT_TRUE(GetSaveFileNameW(&ofn_));
    // log lives only in this test, so the pointer is cleared once the dialog has returned and no
    // hook can run.
    hookLog = nullptr;
    EXPECT_EQ(log.custData, 77);
    EXPECT_EQ(log.selected, Strings{In(u"alpha.vpp")});
    EXPECT_EQ(log.notices,
              (std::vector<UINT>{CDN_INITDONE, CDN_SELCHANGE, CDN_TYPECHANGE, CDN_FILEOK, CDN_FILEOK}));
    EXPECT_EQ(Chosen(), In(u"memo.txt"));
    EXPECT_EQ(ofn_.nFilterIndex, 2u);
}

// Where this binary was started, read as it loads, like the layer does.
const std::u16string startedIn = FromUtf8(std::filesystem::current_path().string());

// A dialog given no folder opens where the program was started, although the program has made another
// folder current since; the next one opens where the last file was chosen.
TEST_F(FileDialogs, WithoutAFolderTheFirstOpensWhereTheProgramStartedAndTheNextWhereTheLastFileWas) {
    // If the program had started in the test folder, the first expectation could not tell the two
    // folders apart.
    ASSERT_NE(startedIn, wideFolder_);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    ofn_.lpstrInitialDir = nullptr;
    ofn_.Flags = OpenFlags;
    std::u16string firstShown, nextShown;
    {
        Driver driver;
        driver.Then(Expect([&](HWND d) { firstShown = WindowText(GetDlgItem(d, stc1)); }))
            .Then(Name(In(u"saves/old.vpp")))
            .Then(Driver::Press(IDOK));
        EXPECT_TRUE(GetOpenFileNameW(&ofn_));
    }
    // An empty name makes the second dialog's folder come from the last file chosen, not from the
    // buffer.
    file_[0] = 0;
    {
        Driver driver;
        driver.Then(Expect([&](HWND d) { nextShown = WindowText(GetDlgItem(d, stc1)); }))
            .Then(Driver::Press(IDCANCEL));
        EXPECT_FALSE(GetOpenFileNameW(&ofn_));
    }
    // The current folder is restored before the checks, so a failure cannot leave later tests
    // running elsewhere.
    std::filesystem::current_path(before);
    EXPECT_EQ(firstShown, startedIn);
    EXPECT_EQ(nextShown, In(u"saves"));
}

TEST(FileDialogRecord, ARecordWithoutAFileBufferOrOfAnotherSizeShowsNothing) {
    Driver driver;
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    // There is no file buffer here (lpstrFile is null), so the call fails before any window is
    // shown.
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    WCHAR file[8] = {};
    ofn.lpstrFile = file;
    ofn.nMaxFile = 8;
    // A buffer is now given, but lStructSize differs from sizeof(OPENFILENAMEW), which is refused
    // on its own.
    ofn.lStructSize = 76;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    // The driver sits through all three calls and records no window at all.
    EXPECT_TRUE(driver.Shown().empty());
}

namespace {

enum class Kind { Open, Save };
// A name typed as one part, or as folders one letter long each.
enum class Shape { OnePart, Folders };
enum class Answer { PathMissing, TooLong };

struct LongName {
    const char* name;
    Kind kind;
    Shape shape;
    std::size_t length;
    Answer answer;
};

// googletest prints a parameter through PrintTo; only the case's name is printed, not the whole
// struct.
void PrintTo(const LongName& c, std::ostream* out) {
    *out << c.name;
}

std::u16string Typed(Shape shape, std::size_t length) {
    // OnePart gives a single name of `length` letters. Folders repeats "d/" while two more units
    // still leave room, then fills with 'x': for 7 that is "d/d/d/x", seven units.
    if (shape == Shape::OnePart) return std::u16string(length, u'n');
    std::u16string typed;
    while (typed.size() + 2 < length)
        typed += u"d/";
    return typed + std::u16string(length - typed.size(), u'x');
}

// The beginning of a long text, for a failure's message.
std::string Start(const std::u16string& text) {
    // At most 160 units are kept, with the full length added after "..." when the text is cut.
    return ToUtf8(text.substr(0, 160)) +
           (text.size() > 160 ? "... (" + std::to_string(text.size()) + ")" : "");
}

class FileDialogLongNames : public FileDialogs, public ::testing::WithParamInterface<LongName> {};

} // namespace

// However long the name typed, either dialog answers it with its prompt and stays, whatever the caller's
// buffer holds: the path missing where the system would look for it, the name too long past what the system
// takes (a part over its bytes, or a path over its length).
TEST_P(FileDialogLongNames, AreAnsweredWithAPromptAndTheDialogStays) {
    const LongName& c = GetParam();
    const bool save = c.kind == Kind::Save;
    ofn_.Flags = save ? SaveFlags : OpenFlags;
    // A buffer that holds any of the names, so that what refuses them is the system's limit.
    std::u16string buffer(100000, u'\0');
    ofn_.lpstrFile = buffer.data();
    ofn_.nMaxFile = static_cast<DWORD>(buffer.size());
    const std::u16string typed = Typed(c.shape, c.length);
    ASSERT_EQ(typed.size(), c.length);
    // The default extension is added to the typed name, so the expected prompt names the ".vpp"
    // path.
    const std::u16string path = In(typed.c_str()) + u".vpp";
    const std::u16string expected = c.answer == Answer::TooLong
                                        ? path + u"\nThe file name is too long."
                                        : path + u"\nPath does not exist.\nCheck the path and try again.";
    std::u16string shown;
    Driver driver;
    driver.Then(Name(typed))
        .Then(Driver::Press(IDOK))
        .Then(Expect([&](HWND prompt) { shown = PromptText(prompt); }))
        .Then(Driver::Press(IDOK))
        .Then(Expect(
            [&](HWND d) { EXPECT_EQ(WindowText(d), save ? u"Save As" : u"Open") << "the dialog stays"; }))
        .Then(Driver::Press(IDCANCEL));
    EXPECT_FALSE(save ? GetSaveFileNameW(&ofn_) : GetOpenFileNameW(&ofn_));
    EXPECT_EQ(driver.Shown().size(), 2u) << "the dialog and its prompt";
    // EXPECT_TRUE with Start keeps a mismatch from printing tens of thousands of characters.
    EXPECT_TRUE(shown == expected) << "shown: " << Start(shown) << "\nexpected: " << Start(expected);
}

// With folders, 999 and 1000 units keep each part short, so the missing "d" folder is what gets
// reported; at 4096 and beyond the whole path is too long. A single part of any listed length is
// too long.
INSTANTIATE_TEST_SUITE_P(
    Names, FileDialogLongNames,
    ::testing::Values(LongName{"Open999", Kind::Open, Shape::OnePart, 999, Answer::TooLong},
                      LongName{"Open1000", Kind::Open, Shape::OnePart, 1000, Answer::TooLong},
                      LongName{"Open4096", Kind::Open, Shape::OnePart, 4096, Answer::TooLong},
                      LongName{"Open70000", Kind::Open, Shape::OnePart, 70000, Answer::TooLong},
                      LongName{"OpenFolders999", Kind::Open, Shape::Folders, 999, Answer::PathMissing},
                      LongName{"OpenFolders1000", Kind::Open, Shape::Folders, 1000, Answer::PathMissing},
                      LongName{"OpenFolders4096", Kind::Open, Shape::Folders, 4096, Answer::TooLong},
                      LongName{"OpenFolders70000", Kind::Open, Shape::Folders, 70000, Answer::TooLong},
                      LongName{"Save999", Kind::Save, Shape::OnePart, 999, Answer::TooLong},
                      LongName{"Save1000", Kind::Save, Shape::OnePart, 1000, Answer::TooLong},
                      LongName{"Save4096", Kind::Save, Shape::OnePart, 4096, Answer::TooLong},
                      LongName{"Save70000", Kind::Save, Shape::OnePart, 70000, Answer::TooLong},
                      LongName{"SaveFolders999", Kind::Save, Shape::Folders, 999, Answer::PathMissing},
                      LongName{"SaveFolders1000", Kind::Save, Shape::Folders, 1000, Answer::PathMissing},
                      LongName{"SaveFolders4096", Kind::Save, Shape::Folders, 4096, Answer::TooLong},
                      LongName{"SaveFolders70000", Kind::Save, Shape::Folders, 70000, Answer::TooLong}),
    [](const auto& info) { return std::string(info.param.name); });

// A caller's title of any length is the dialog's and its prompts' title.
TEST_F(FileDialogs, ATitleOfAnyLengthIsTheDialogsAndItsPromptsTitle) {
    // 3000 units, well past any fixed buffer for a title, are used unchanged as the title of both
    // the dialog and the prompt.
    const std::u16string title(3000, u'T');
    ofn_.lpstrTitle = title.c_str();
    ofn_.Flags = OpenFlags;
    std::u16string dialogTitle, promptTitle;
    Driver driver;
    driver.Then(Expect([&](HWND d) { dialogTitle = WindowText(d); }))
        .Then(Name(u"missing.vpp"))
        .Then(Driver::Press(IDOK))
        .Then(Expect([&](HWND prompt) { promptTitle = WindowText(prompt); }))
        .Then(Driver::Press(IDOK))
        .Then(Driver::Press(IDCANCEL));
    EXPECT_FALSE(GetOpenFileNameW(&ofn_));
    // The missing file raises one prompt; cancelling afterwards adds no other window.
    EXPECT_EQ(driver.Shown().size(), 2u) << "the dialog and its prompt";
    EXPECT_TRUE(dialogTitle == title) << Start(dialogTitle);
    EXPECT_TRUE(promptTitle == title) << Start(promptTitle);
}
