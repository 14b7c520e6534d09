// An object extension that calls the layer's resource functions itself, loaded by the host from the run's
// folder with its language file beside it: what it reads of its own strings, resources, menu and dialog comes
// in the translation, from its initialisation on, and no longer once the host has let it go.
#include "module_fixture.h"
#include "runtime/events/extensions/extension_fixture.h"

#include "core/application_record.h"
#include "events/extension_host.h"

namespace {

using namespace win32;
using translatortest::LoadStringWProc;

using FindResourceAProc = HRSRC (*)(HMODULE, LPCSTR, LPCSTR);
using LoadResourceProc = HGLOBAL (*)(HMODULE, HRSRC);
using LockResourceProc = const void* (*)(HGLOBAL);
using SizeofResourceProc = DWORD (*)(HMODULE, HRSRC);
using LoadMenuWProc = HMENU (*)(HMODULE, LPCWSTR);
using DialogBoxWProc = INT_PTR (*)(HMODULE, LPCWSTR, HWND, DLGPROC, LPARAM);

constexpr int NameLabel = 3;

class TranslatedExtension : public extensiontest::ModuleFolderTest {
protected:
    void SetUp() override {
        ModuleFolderTest::SetUp();
        vtrrt::ResourceTranslator().MakeCurrent();
    }
    void TearDown() override {
        vtrrt::SetCurrentApplication(nullptr);
        ModuleFolderTest::TearDown();
    }
    template <typename F> F Function(HMODULE module, const char* name) {
        auto function = reinterpret_cast<F>(GetProcAddress(module, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }
};

TEST_F(TranslatedExtension, AnswersInItsLanguageFilesTranslationWhileTheHostHoldsIt) {
    const extensiontest::LanguageFolder languages(folder_);
    folder_.Copy(translatortest::TestModules / "translated_extension.vxe", "speech.vxe");
    folder_.Write("speech.txt", translatortest::ModuleLanguageFile);
    // The program's own language file, as start-up reads it: menus and dialogs asked for by name are made
    // from templates found through the program's imports.
    folder_.Write("vtrrtd.txt", R"({"lang": 1036})");
    const HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_EQ(vtrrt::ResourceTranslator().LoadModule(program, (folder_.Run() / "vtrrtd.txt").u16string(), 0),
              1);

    loadertest::RecordPtr app = LoadSaying(extensiontest::ListingApplication({{0, u"speech", u""}}), nullptr);
    ASSERT_TRUE(app) << said_;
    const vtrrt::ExtensionRecord* record = vtrrt::ExtensionOfType(app.get(), extensiontest::FirstExtension);
    ASSERT_NE(record, nullptr);
    const HMODULE m = record->module;

    EXPECT_EQ(std::u16string(Function<const WCHAR* (*)()>(m, "ExtensionInitialText")()), u"Ouvrir")
        << "read while it was initialised";
    const auto loadW = Function<LoadStringWProc>(m, "ModuleLoadStringW");
    EXPECT_EQ(translatortest::StringOf(loadW, m, 20), u"Bonjour");

    // A block of strings found, sized, loaded and locked by the extension itself.
    const auto findA = Function<FindResourceAProc>(m, "ModuleFindResourceA");
    const auto size = Function<SizeofResourceProc>(m, "ModuleSizeofResource");
    const auto load = Function<LoadResourceProc>(m, "ModuleLoadResource");
    const auto lock = Function<LockResourceProc>(m, "ModuleLockResource");
    HRSRC block =
        findA(m, reinterpret_cast<LPCSTR>(ULONG_PTR{1}), reinterpret_cast<LPCSTR>(ULONG_PTR{RT_STRING}));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size(m, block), 2u * 16 + 2 * 7) << "sixteen counts and \"Bonjour\"";
    const auto* bytes = static_cast<const char16_t*>(lock(load(m, block)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::u16string(bytes + 4, 7), u"Bonjour");

    // Its menu and dialog asked for by name.
    HMENU menu = Function<LoadMenuWProc>(m, "ModuleLoadMenuW")(m, MAKEINTRESOURCEW(200));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(translatortest::MenuText(menu, 0), u"&Fichier");
    EXPECT_EQ(translatortest::MenuText(GetSubMenu(menu, 0), 2), u"&Quitter");
    DestroyMenu(menu);
    const auto dialog = Function<DialogBoxWProc>(m, "ModuleDialogBoxParamW");
    const translatortest::SeenDialog seen = translatortest::ShowModal(
        [&] { return dialog(m, MAKEINTRESOURCEW(100), nullptr, translatortest::QuietDialogProc, 0); },
        {NameLabel, IDOK, IDCANCEL});
    EXPECT_EQ(seen.title, u"R\u00E9glages");
    EXPECT_EQ(seen.items, (std::vector<std::u16string>{u"Nom", u"OK", u"Annuler"}));
    EXPECT_EQ(seen.face, u"DejaVu Serif");

    // Let go by the host, the module's translation goes with it.
    EXPECT_NE(vtrrt::ResourceTranslator().Impl()->EntryOf(m), nullptr);
    app.reset();
    EXPECT_EQ(vtrrt::ResourceTranslator().Impl()->EntryOf(m), nullptr);
    EXPECT_EQ(vtrrt::ResourceTranslator().ReleaseModule(program), 0);
}

} // namespace
