// Makes a dialog of the layer from arbitrary bytes as its template, the way a module's dialog resource is
// found and read (the template's own size known): its header, font, items, classes, texts and creation data.
// The first byte chooses a modal dialog (ended as it starts) or a modeless one, which is drawn, walked with
// the Tab key and destroyed, and whether it has an owner (a WS_CHILD template then lies inside it). An empty
// first corpus folder receives templates of both forms with a control of every class, and one as large as a
// template can ask.
#include "plain_window.h"
#include "quiet_target.h"
#include "seed_folder.h"

#include "win32/dialog.h"
#include "win32/dialog_template.h"
#include "win32/kernel.h"
#include "win32/resource.h"
#include "win32/user.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

using namespace win32;

constexpr UINT TemplateId = 100;
constexpr std::uint8_t Modal = 1, Owned = 2;
// Enough to draw the dialog and move the focus around it; a template that keeps posting is cut off.
constexpr int MessagesRead = 64;

BinaryResource templateResource{RT_DIALOG, TemplateId, nullptr, 0};

} // namespace

// The program's resources (this table takes the place of the runtime's, which every target exports): the
// template under test, set before each dialog is made.
WIN32_MODULE_RESOURCES = {nullptr, 0, &templateResource, 1};

namespace {

INT_PTR Procedure(HWND dialog, UINT message, WPARAM, LPARAM param) {
    // A modal dialog ends at once: its template has been read and its controls made.
    if (message == WM_INITDIALOG && param == Modal) EndDialog(dialog, 1);
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

HWND Owner() {
    static const HWND owner = framerun::PlainWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 240);
    return owner;
}

void ReadMessages() {
    MSG msg{};
    for (int i = 0; i < MessagesRead && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

using framerun::Seed;

void WriteSeeds(const std::filesystem::path& folder) {
    using Writer = DialogTemplateWriter<512>;
    constexpr Writer every = [] {
        Writer t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 0, {10, 10, 180, 120},
                 u"Settings", 8, u"MS Shell Dlg");
        t.Item(DialogClassStatic, WS_VISIBLE | SS_LEFT, {5, 5, 60, 10}, 10, u"&Name:");
        t.Item(DialogClassEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, {70, 5, 100, 12}, 11,
               u"Player", WS_EX_CLIENTEDGE);
        t.Item(DialogClassButton, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, {5, 22, 80, 10}, 12, u"&Sound");
        t.Item(DialogClassButton, WS_VISIBLE | BS_GROUPBOX, {5, 35, 170, 40}, 13, u"Keys");
        t.Item(DialogClassListBox, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, {10, 45, 80, 28}, 14,
               u"");
        t.ItemWithResource(DialogClassStatic, WS_VISIBLE | SS_ICON, {100, 45, 20, 20}, 15, 1);
        t.Item(DialogClassStatic, WS_VISIBLE | SS_ETCHEDFRAME, {5, 80, 170, 2}, 16, u"");
        t.Item(DialogClassButton, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, {60, 95, 50, 14},
               IDOK, u"OK");
        t.Item(DialogClassButton, WS_VISIBLE | WS_TABSTOP, {120, 95, 50, 14}, IDCANCEL, u"Cancel");
        return t;
    }();
    using SmallWriter = DialogTemplateWriter<128>;
    constexpr SmallWriter child = [] {
        SmallWriter t(WS_CHILD | WS_VISIBLE, 0, {4, 4, 100, 40}, u"", 9, u"Tahoma");
        t.Item(DialogClassButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, {5, 5, 40, 14}, 1, u"Go");
        return t;
    }();
    // As large as a template may ask, in the largest font, with a control as large.
    constexpr SmallWriter huge = [] {
        SmallWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_CENTER, 0, {0, 0, 32767, 32767}, u"", 144,
                      u"Helv");
        t.Item(DialogClassListBox, WS_VISIBLE | WS_VSCROLL, {-32768, -32768, 32767, 32767}, 1, u"");
        return t;
    }();
    // A standard template written out: a menu and a class by name, a button by its class name, creation data.
    constexpr char16_t standard[] = u"\x0040\x80C0"         // DS_SETFONT, WS_POPUP | WS_CAPTION
                                    u"\0\0\x02\0\0\x64\x32" // no extended style, two items, 0, 0, 100 x 50
                                    u"\xFFFF\x0007"         // the menu by number
                                    u"\0T\0"                // the dialog class, "T"
                                    u"\x0008Helv\0"         // 8 points, "Helv"
                                    u"\0\x5001\0\0"         // WS_CHILD | WS_VISIBLE | WS_TABSTOP
                                    u"\x05\x05\x28\x0E\x01" // 5, 5, 40 x 14, id 1
                                    u"BUTTON\0"             // the button class by name
                                    u"Go\0\x0002\xABCD"     // "Go", two bytes of creation data
                                    u"\0"                   // to the next double word
                                    u"\0\x5020\0\0"         // WS_CHILD | WS_VISIBLE | WS_VSCROLL
                                    u"\x32\x05\x0A\x28\x02" // 50, 5, 10 x 40, id 2
                                    u"SCROLLBAR\0\0\0";     // the scroll bar class, no text, no data
    const std::vector<std::vector<std::uint8_t>> seeds = {
        Seed(0, every.Data(), every.Bytes()),
        Seed(Modal | Owned, every.Data(), every.Bytes()),
        Seed(Owned, child.Data(), child.Bytes()),
        Seed(0, huge.Data(), huge.Bytes()),
        Seed(Modal | Owned, huge.Data(), huge.Bytes()),
        Seed(0, standard, sizeof standard - sizeof(char16_t)),
        Seed(Modal, standard, sizeof standard - sizeof(char16_t)),
    };
    framerun::WriteNumbered(folder, seeds);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (const auto folder = framerun::EmptyCorpusFolder(*argc, *argv); !folder.empty()) WriteSeeds(folder);
    CloseTargetStderr(argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    // The template's bytes in a buffer of their own, so that a read past them is caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    templateResource.data = bytes.empty() ? nullptr : bytes.data();
    templateResource.size = bytes.size();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND owner = (selector & Owned) ? Owner() : nullptr;
    if (selector & Modal) {
        DialogBoxParamW(instance, MAKEINTRESOURCEW(TemplateId), owner, Procedure, Modal);
    } else if (HWND dialog =
                   CreateDialogParamW(instance, MAKEINTRESOURCEW(TemplateId), owner, Procedure, 0)) {
        ShowWindow(dialog, SW_SHOW);
        ReadMessages();
        for (int i = 0; i < 3 && IsWindow(dialog); ++i) {
            MSG tab{dialog, WM_KEYDOWN, VK_TAB, 0, 0, {}};
            IsDialogMessageW(dialog, &tab);
        }
        if (IsWindow(dialog)) DestroyWindow(dialog);
    }
    ReadMessages();
    templateResource.data = nullptr;
    templateResource.size = 0;
    return 0;
}
