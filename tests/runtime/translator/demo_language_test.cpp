// The demo's French language files over the program's and the library's own resources: the runtime's
// dialogs, messages and key names, and the library's panel of the image file selector.
#include "module_fixture.h"

#include "core/error_message.h"
#include "core/key_names.h"
#include "persist/whole_files.h"
#include "shell/runtime_dialogs.h"

#include "vtrs2/image_filters.h"
#include "vtrs2/image_selector.h"
#include "win32/comdlg.h"
#include "win32/user.h"

#include <algorithm>
#include <fstream>

namespace {

using namespace translatortest;
using namespace win32;

// The folder with the program's file vtrrtd.txt and the library's file vtrs2.txt.
const fs::path French = fs::path(DEMO_LANGUAGES) / "fr";

class FrenchDemo : public ::testing::Test {
protected:
    // Load returns 1 for each file. The library must be found before its file can be loaded over
    // it.
    void SetUp() override {
        ASSERT_EQ(translator_.Load(program_, (French / "vtrrtd.txt").u16string()), 1);
        ASSERT_NE(library_, nullptr);
        ASSERT_EQ(translator_.Load(library_, (French / "vtrs2.txt").u16string()), 1);
        EXPECT_EQ(translator_.Get().GetLanguage(), 1036);
    }

    // A null name gives the program's own module. The library is found by its name.
    const HMODULE program_ = GetModuleHandleW(nullptr);
    const HMODULE library_ = GetModuleHandleW(u"vtrs2.dll");
    // Tests call Release(program_) partway through, to show that English comes back once the
    // program's file is gone.
    LocalTranslator translator_;
};

TEST_F(FrenchDemo, TheRuntimesMessagesAndKeyNamesAreFrench) {
    EXPECT_EQ(vtrrt::ErrorMessageText(23, nullptr), u"Impossible d'initialiser l'application.");
    WCHAR name[vtrrt::KeyNameUnits]{};
    vtrrt::GetKeyName(name, VK_SPACE);
    EXPECT_EQ(std::u16string(name), u"Barre d'espace");
    // The English after release shows that the French came from the file, not from the build.
    translator_.Release(program_);
    EXPECT_EQ(vtrrt::ErrorMessageText(23, nullptr), u"Cannot initialize Application.") << "released";
}

// Every string of the program's table, its messages, key names and reasons, has its French: a string the
// file lacks would show in English in the French build.
TEST_F(FrenchDemo, EveryStringOfTheProgramsTableIsFrench) {
    // Ids 0 to 1023 are read twice, in French and then after release in English. An id that is
    // empty in English is skipped.
    constexpr UINT Ids = 1024;
    const auto table = [&] {
        std::vector<std::u16string> texts(Ids);
        for (UINT id = 0; id < Ids; ++id) {
            WCHAR text[512]{};
            const int units = LoadStringW(program_, id, text, 512);
            // LoadStringW's count is clamped at 0, so a negative return gives an empty string.
            texts[id].assign(text, static_cast<std::size_t>(std::max(units, 0)));
        }
        return texts;
    };
    const std::vector<std::u16string> french = table();
    translator_.Release(program_);
    const std::vector<std::u16string> english = table();
    int strings = 0;
    for (UINT id = 0; id < Ids; ++id) {
        if (english[id].empty()) continue;
        ++strings;
        EXPECT_NE(french[id], english[id]) << "string " << id << " is not translated";
    }
    // If the table is not found, every string is empty and the loop above passes on nothing, so at
    // least 51 strings are required.
    EXPECT_GT(strings, 50) << "the table was not found";
}

// The program's own reasons, which follow a message in brackets, are French; the system's words stay as the
// system gives them.
TEST_F(FrenchDemo, TheProgramsOwnReasonsAreFrench) {
    // A subfolder and a 5-byte file. A limit of 2 makes the file too big (5 bytes, more than 2),
    // and reading the folder gives the folder reason.
    const fs::path folder = fs::temp_directory_path() / "french-reasons";
    fs::create_directories(folder / "folder");
    std::ofstream(folder / "five") << "12345";
    std::vector<std::uint8_t> bytes;
    std::u16string why;
    EXPECT_FALSE(vtrrt::ReadWholeFile((folder / "folder").u16string(), 100, bytes, &why));
    EXPECT_EQ(why, u"C'est un dossier");
    EXPECT_FALSE(vtrrt::ReadWholeFile((folder / "five").u16string(), 2, bytes, &why));
    EXPECT_EQ(why, u"Trop grand : 5 octets, plus de 2");
    // Message 9 puts the path before the message and the reason in brackets after it. The reason
    // comes from NotAFileReason on the same folder.
    EXPECT_EQ(vtrrt::ErrorMessageText(9, (folder / "folder").u16string().c_str(),
                                      vtrrt::NotAFileReason((folder / "folder").u16string().c_str())),
              (folder / "folder").u16string() + u": Erreur de fichier (C'est un dossier)");
    fs::remove_all(folder);
}

TEST_F(FrenchDemo, TheRuntimesDialogsAreFrench) {
    const SeenDialog paused = ShowModal([] { return vtrrt::ShowPausedDialog(nullptr); }, {IDOK});
    EXPECT_EQ(paused.title, u"Application en pause");
    EXPECT_EQ(paused.items, std::vector<std::u16string>{u"Continuer"});

    // The setup dialog's expected items include the French names of VK_UP and VK_SPACE, from this
    // keys array.
    std::uint16_t keys[8] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SPACE, VK_RETURN, 'A', 'B'};
    const SeenDialog setup = ShowModal([&] { return vtrrt::ShowKeyboardSetupDialog(nullptr, keys); },
                                       {101, 104, 110, 114, IDCANCEL});
    EXPECT_EQ(setup.title, u"Configuration du clavier");
    EXPECT_EQ(setup.items, (std::vector<std::u16string>{u"Haut", u"Droite", u"Fl\u00E8che haut",
                                                        u"Barre d'espace", u"Annuler"}));

    const SeenDialog about = ShowModal(
        [&] {
            // Built straight from the program's About resource with a quiet procedure, so only the
            // translated title is checked.
            return DialogBoxParamW(program_, MAKEINTRESOURCEW(vtrrt::DialogAbout), nullptr, QuietDialogProc,
                                   0);
        },
        {});
    EXPECT_EQ(about.title, u"\u00C0 propos");

    // Without the program's file its dialogs are as they were built.
    translator_.Release(program_);
    EXPECT_EQ(ShowModal([] { return vtrrt::ShowPausedDialog(nullptr); }, {}).title, u"Application paused");
}

TEST_F(FrenchDemo, TheLibrarysPanelBesideTheFileDialogIsFrench) {
    CImageFilterMgr filters;
    WCHAR file[MAX_PATH]{};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    std::u16string frames, information;
    test_support::DialogDriver driver;
    // Runs on the shown dialog. It finds the child that holds the preview control, which is the
    // library's panel, reads its frames label and its first child's text, and then cancels.
    driver.Then([&](HWND dialog) {
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!GetDlgItem(child, ImageSelectorPreviewId)) continue;
            frames = test_support::WindowText(GetDlgItem(child, ImageSelectorFramesLabelId));
            information = test_support::WindowText(GetWindow(child, GW_CHILD));
        }
        EndDialog(dialog, IDCANCEL);
    });
    DWORD id = 0;
    SelectImageFileW(&ofn, 1, &filters, &id, SelectStillImages);
    EXPECT_EQ(frames, u"Nb d'images :");
    EXPECT_EQ(information, u"Informations");
}

} // namespace
