// Translations no dialog template can hold as they stand (a NUL in a text, a control's text beginning with
// the ordinal mark, a copy larger than the layer reads): the runtime's dialogs still open, each such text cut
// at its NUL or kept in English. A dialog that cannot be made says so on stderr.
#include "module_fixture.h"

#include "shell/runtime_dialogs.h"

#include "win32/dialog_testing.h"
#include "win32/user.h"

#include <ostream>
#include <string>

namespace {

using namespace translatortest;
using namespace win32;

// One case: a test name, the program's language file, the four texts the two dialogs should show,
// and the value Load should return.
struct DialogTranslationCase {
    const char* name;
    std::string json; // the program's language file
    std::u16string pausedTitle;
    std::u16string continueText;
    std::u16string aboutTitle;
    std::u16string okText;
    int loaded = 1; // a file the JSON reader refuses leaves the program untranslated
};

// Makes gtest print a case by its name rather than by its bytes.
void PrintTo(const DialogTranslationCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogTranslations : public ::testing::TestWithParam<DialogTranslationCase> {};

TEST_P(DialogTranslations, ThePausedDialogAndAboutStillOpen) {
    const DialogTranslationCase& c = GetParam();
    // The JSON goes to a file named dialogs.txt, which is loaded over the program's module.
    const TempFile file("dialogs.txt", c.json);
    LocalTranslator translator;
    ASSERT_EQ(translator.Load(GetModuleHandleW(nullptr), file.Path()), c.loaded);

    // Both dialogs must open and show these texts. Each is closed with IDOK.
    const SeenDialog paused = ShowModal([] { return vtrrt::ShowPausedDialog(nullptr); }, {IDOK});
    EXPECT_EQ(paused.title, c.pausedTitle);
    EXPECT_EQ(paused.items, std::vector<std::u16string>{c.continueText});
    const SeenDialog about = ShowModal([] { return vtrrt::ShowAboutDialog(nullptr); }, {IDOK});
    EXPECT_EQ(about.title, c.aboutTitle);
    EXPECT_EQ(about.items, std::vector<std::u16string>{c.okText});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogTranslations,
    ::testing::Values(
        DialogTranslationCase{"NulInTheTitlesAndAButton",
                              R"json({"lang": 1036,
                    "dialog_700": {"Application paused": "En pause\u0000 (cach\u00e9)", "Continue": "Continuer"},
                    "dialog_705": {"About": "\u00c0 propos\u0000", "OK": "D'accord\u0000!"}})json",
                              u"En pause", u"Continuer", u"\u00C0 propos", u"D'accord"},
        DialogTranslationCase{"NulFirstSoNothingIsLeftKeepsTheEnglish",
                              R"json({"lang": 1036,
                    "dialog_700": {"Application paused": "\u0000En pause", "Continue": "\u0000"},
                    "dialog_705": {"About": "\u0000\u0000"}})json",
                              u"Application paused", u"Continue", u"About", u"OK"},
        DialogTranslationCase{
            "NulInAGeneralTextTheDialogsFallBackTo",
            R"json({"lang": 1036, "general": {"Application paused": "Pause\u0000!", "OK": "Bien\u0000"}})json",
            u"Pause", u"Continue", u"About", u"Bien"},
        DialogTranslationCase{"NulInTheDialogFontsFace",
                              R"json({"lang": 1036, "dlgfont": "DejaVu\u0000 Serif",
                    "dialog_700": {"Application paused": "En pause"}})json",
                              u"En pause", u"Continue", u"About", u"OK"},
        DialogTranslationCase{
            "NulAsARawByteIsNoJson",
            std::string(R"json({"lang": 1036, "dialog_700": {"Application paused": "En)json") + '\0' +
                R"json( pause"}})json",
            u"Application paused", u"Continue", u"About", u"OK", 0},
        DialogTranslationCase{"AControlsTextBeginningWithTheOrdinalMarkKeepsTheEnglish",
                              R"json({"lang": 1036,
                    "dialog_700": {"Application paused": "En pause", "Continue": "\uffffContinuer"},
                    "dialog_705": {"OK": "\uffff"}})json",
                              u"En pause", u"Continue", u"About", u"OK"},
        DialogTranslationCase{"ACopyLargerThanTheLayerReadsKeepsTheDialogInEnglish",
                              R"json({"lang": 1036, "dialog_705": {"About": "\u00c0 propos"},
                    "dialog_700": {"Continue": "Continuer", "Application paused": ")json" +
                                  std::string(40'000, 'x') + R"json("}})json",
                              u"Application paused", u"Continue", u"\u00C0 propos", u"OK"}),
    [](const auto& info) { return std::string(info.param.name); });

// A dialog destroyed as it shows ends as one that could not be made.
void DestroyAsItShows(HWND dialog) {
    // A hook called as a dialog shows. Destroying the dialog there makes that dialog fail to be
    // made.
    DestroyWindow(dialog);
}

TEST(RuntimeDialogs, OneThatCannotBeMadeSaysSoOnStderr) {
    ::testing::internal::CaptureStderr();
    win32::testing::SetDialogShownHook(DestroyAsItShows);
    const INT_PTR paused = vtrrt::ShowPausedDialog(nullptr);
    const INT_PTR about = vtrrt::ShowAboutDialog(nullptr);
    win32::testing::SetDialogShownHook(nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(paused, -1);
    EXPECT_EQ(about, -1);
    EXPECT_EQ(said, "vtrrt: the dialog \"Application paused\" cannot be shown\n"
                    "vtrrt: the dialog \"About\" cannot be shown\n");
}

} // namespace
