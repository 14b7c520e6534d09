/*
 * Tests the menu support: templates written by appwriter are loaded by the win32 loader, which
 * must refuse truncated, wrong-version or deeply nested bytes. Other tests cover what the menu
 * calls return, how a menu bar changes the client area, how the shortcut table becomes posted
 * WM_COMMAND messages, and how application menu data and an icon table are loaded. Each test that
 * calls LoadApplicationMenu reads the result through CurrentMenu and ends with
 * FreeApplicationMenu. The Shortcuts fixture does this in SetUp and TearDown.
 */
#include "platform/windows/recorder.h"
#include "shell/application_menu.h"

#include "appwriter/menu_writer.h"

#include "win32/user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win32;
using appwriter::MenuItemDesc;
using appwriter::ShortcutDesc;
using vtrrt::ShortcutAlt;
using vtrrt::ShortcutControl;
using vtrrt::ShortcutEvenGreyed;
using Bytes = std::vector<std::uint8_t>;

// Reads an item's label by position into a 64-character buffer. A longer label comes back cut
// short, and a failed read leaves the zeroed buffer, which gives an empty string.
std::u16string Text(HMENU menu, UINT position) {
    WCHAR buffer[64]{};
    GetMenuStringW(menu, position, buffer, 64, MF_BYPOSITION);
    return buffer;
}

// Two popups: File holds Open (100), a separator (empty text, id 0) and checked Quit (1008);
// Options holds greyed Sound (2001) and a nested More popup with Deep (2002). Several tests rely
// on these ids and counts.
std::vector<MenuItemDesc> SampleBar() {
    return {
        {u"&File", 0, 0, {{u"&Open", 100, 0, {}}, {u"", 0, 0, {}}, {u"&Quit", 1008, MF_CHECKED, {}}}},
        {u"&Options", 0, 0, {{u"&Sound", 2001, MF_GRAYED, {}}, {u"&More", 0, 0, {{u"Deep", 2002, 0, {}}}}}}};
}

TEST(MenuTemplate, WrittenTemplateLoadsIntoItsItems) {
    const Bytes bytes = appwriter::WriteMenuTemplate(SampleBar());
    HMENU bar = LoadMenuIndirectSizedW(bytes.data(), bytes.size());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(Text(bar, 0), u"&File");
    EXPECT_EQ(Text(bar, 1), u"&Options");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 0), 100u);
    // The empty-text, id-0 entry loads as a separator.
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(file, 2), 1008u);
    EXPECT_EQ(GetMenuState(bar, 1008, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 2001, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) >> 8, 3u); // a popup answers its item count
    EXPECT_EQ(GetMenuItemID(GetSubMenu(GetSubMenu(bar, 1), 1), 0), 2002u);
    // A popup item has no command id, so the call answers 0xFFFFFFFF.
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(DestroyMenu(bar));
    // Destroying the bar also destroys its submenus, so the File handle no longer names a menu.
    EXPECT_FALSE(IsMenu(file));
}

TEST(MenuTemplate, HandWrittenBytesLoad) {
    // Header {version 0, offset 0}; popup "F" (0x10) holding one last item (0x80) id 7 "Q"; the popup is last
    // on the bar too (0x90).
    const Bytes bytes = {0, 0, 0, 0, 0x90, 0, 'F', 0, 0, 0, 0x80, 0, 7, 0, 'Q', 0, 0, 0};
    HMENU bar = LoadMenuIndirectW(bytes.data());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(Text(bar, 0), u"F");
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 0), 7u);
    EXPECT_EQ(Text(GetSubMenu(bar, 0), 0), u"Q");
    DestroyMenu(bar);
}

// Every prefix, from zero bytes up to one byte short of the full template, must fail, so the sized
// loader has to bound every read by the size it is given.
TEST(MenuTemplate, EveryTruncationIsRefused) {
    const Bytes bytes = appwriter::WriteMenuTemplate(SampleBar());
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(LoadMenuIndirectSizedW(bytes.data(), size), nullptr) << size;
}

TEST(MenuTemplate, OtherVersionsAndEndlessNestingAreRefused) {
    Bytes versionOne = appwriter::WriteMenuTemplate(SampleBar());
    // The first header word is the version, and only 0 is accepted.
    versionOne[0] = 1;
    EXPECT_EQ(LoadMenuIndirectSizedW(versionOne.data(), versionOne.size()), nullptr);
    // An empty header followed by 100 nested popups, each 6 bytes (flags 0x90, text "x",
    // terminator), then one last item. The loader refuses nesting this deep even though the bytes
    // are complete.
    Bytes deep = {0, 0, 0, 0};
    for (int i = 0; i < 100; ++i)
        deep.insert(deep.end(), {0x90, 0, 'x', 0, 0, 0});
    deep.insert(deep.end(), {0x80, 0, 1, 0, 0, 0});
    EXPECT_EQ(LoadMenuIndirectSizedW(deep.data(), deep.size()), nullptr);
}

// CheckMenuItem and EnableMenuItem both answer the item's state before the change, and 0xFFFFFFFF
// for an id that matches no item.
TEST(MenuCalls, CheckAndEnableAnswerThePreviousState) {
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 10, u"Ten");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"Menu");
    EXPECT_EQ(CheckMenuItem(bar, 10, MF_CHECKED), 0u);
    EXPECT_EQ(CheckMenuItem(bar, 10, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(bar, 10, MF_GRAYED), 0);
    EXPECT_EQ(EnableMenuItem(bar, 10, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(bar, 99, MF_CHECKED), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuState(bar, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuState(bar, 5, MF_BYPOSITION), 0xFFFFFFFFu);
    // Deleting a popup item destroys its submenu as well.
    EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(popup));
    DestroyMenu(bar);
}

// Both trailing separators must go, not only the last one.
TEST(MenuCalls, TrailingSeparatorsAreRemoved) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"One");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    vtrrt::RemoveTrailingMenuSeparators(menu);
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    DestroyMenu(menu);
}

// Attaching a one-line bar keeps the outer window rectangle and takes the bar's height, SM_CYMENU,
// off the bottom of the client rectangle.
TEST(MenuBar, SetMenuTakesItsRoomFromTheClientArea) {
    HWND window =
        windows_test::MakeTopWindow(u"MenuBarTest", DefWindowProcW, WS_OVERLAPPEDWINDOW, 0, 300, 200);
    RECT outer{}, client{}, outerWithMenu{}, clientWithMenu{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING, 1, u"Go");
    ASSERT_TRUE(SetMenu(window, bar));
    EXPECT_EQ(GetMenu(window), bar);
    GetWindowRect(window, &outerWithMenu);
    GetClientRect(window, &clientWithMenu);
    EXPECT_TRUE(EqualRect(&outer, &outerWithMenu));
    EXPECT_EQ(clientWithMenu.bottom, client.bottom - GetSystemMetrics(SM_CYMENU));
    DestroyMenu(bar); // a menu destroyed while set leaves the window without one
    EXPECT_EQ(GetMenu(window), nullptr);
    DestroyWindow(window);
}

// Shortcuts: the application data's table turned into posted menu commands.
class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        window =
            windows_test::MakeTopWindow(u"ShortcutTest", DefWindowProcW, WS_OVERLAPPEDWINDOW, 0, 300, 200);
        // One Game popup with an enabled item (2001) and two greyed items (2002, 1008). Each
        // shortcut entry is {flags, key, command}. 1012, 1020 and 2005 have no item, and 'Z' maps
        // to command 0.
        const Bytes data = appwriter::WriteMenuData(
            {{u"&Game",
              0,
              0,
              {{u"Own", 2001, 0, {}}, {u"Greyed own", 2002, MF_GRAYED, {}}, {u"Quit", 1008, MF_GRAYED, {}}}}},
            {{0, 'P', 1012},
             {ShortcutControl, 'Q', 1008},
             {0, 'O', 2001},
             {0, 'G', 2002},
             {ShortcutEvenGreyed, 'H', 2002},
             {ShortcutAlt, VK_F10, 1020},
             {0, 'N', 2005},
             {0, 'Z', 0}});
        ASSERT_EQ(vtrrt::LoadApplicationMenu(data, {}), vtrrt::MenuLoad::Loaded);
        // Attaching the bar lets the later test detach it and show the lookup does not depend on
        // it.
        SetMenu(window, vtrrt::CurrentMenu().menu);
    }
    void TearDown() override {
        // Control is released first so its state does not carry over into the next test, and the
        // menu is detached from the window before it is freed.
        SetControl(false);
        SetMenu(window, nullptr);
        vtrrt::FreeApplicationMenu(nullptr);
        DestroyWindow(window);
    }
    // Sets the Control key's state as the queue sees it when the key message is retrieved.
    void SetControl(bool down) {
        // The key state only changes when the message is retrieved, so the queue is drained right
        // after posting.
        PostMessageW(window, down ? WM_KEYDOWN : WM_KEYUP, VK_CONTROL, 0);
        MSG msg{};
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        }
    }
    // The command a key posts, or -1.
    int Fire(bool alt, int key) {
        // The queue is drained afterwards, keeping only WM_COMMAND messages with no control handle
        // and notification code 1, the accelerator form.
        const int posted = vtrrt::ShortcutToMenuCommand(window, alt, key, vtrrt::CurrentMenu().keyTable);
        MSG msg{};
        int command = -1;
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
            if (msg.message == WM_COMMAND && msg.lParam == 0 && HIWORD(msg.wParam) == 1)
                command = LOWORD(msg.wParam);
        // A nonzero return must go with exactly one captured command, and zero with none.
        EXPECT_EQ(posted != 0, command != -1);
        return command;
    }
    HWND window = nullptr;
};

TEST_F(Shortcuts, PostTheirCommands) {
    EXPECT_EQ(Fire(false, 'P'), 1012);
    // 1012 and 1020 fire even though no menu item carries them.
    EXPECT_EQ(Fire(true, VK_F10), 1020);
    EXPECT_EQ(Fire(false, VK_F10), -1); // Alt must match
    EXPECT_EQ(Fire(false, 'Z'), -1);    // no command
    EXPECT_EQ(Fire(false, 'X'), -1);
}

TEST_F(Shortcuts, ControlMustMatchTheKeysState) {
    EXPECT_EQ(Fire(false, 'Q'), -1);
    SetControl(true);
    EXPECT_EQ(Fire(false, 'Q'), 1008);
    // With Control held, an entry without the Control flag no longer matches, so Control must
    // match in both directions.
    EXPECT_EQ(Fire(false, 'P'), -1);
}

TEST_F(Shortcuts, OwnCommandsFireOnlyWhileTheirItemIsEnabled) {
    EXPECT_EQ(Fire(false, 'O'), 2001);
    EXPECT_EQ(Fire(false, 'G'), -1);
    EXPECT_EQ(Fire(false, 'H'), 2002); // flag 0x40 fires anyway
    SetControl(true);
    EXPECT_EQ(Fire(false, 'Q'), 1008); // runtime commands fire though greyed
    SetControl(false);
    // 2005 has no item, so it does not fire, unlike 1012.
    EXPECT_EQ(Fire(false, 'N'), -1); // no item
    // With the menu bar hidden (full screen through a display driver hides it) the application's menu
    // decides as the bar did.
    SetMenu(window, nullptr);
    // The same answers with no bar attached show the check uses the application's own menu, not
    // the window's.
    EXPECT_EQ(Fire(false, 'O'), 2001);
    EXPECT_EQ(Fire(false, 'G'), -1);
    EXPECT_EQ(Fire(false, 'N'), -1);
}

TEST(ApplicationMenuData, DamagedChunksLeaveNoMenu) {
    const Bytes good = appwriter::WriteMenuData({{u"A", 1, 0, {}}}, {{0, 'A', 1}});
    // Returns a copy of the good data with a little-endian 32-bit value written at the given byte
    // offset.
    const auto damaged = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    // A copy cut to 12 bytes, plus five copies with out-of-range values written into header words.
    const std::vector<Bytes> cases = {Bytes(good.begin(), good.begin() + 12),
                                      damaged(4, 0xFFFFFFF0u),
                                      damaged(8, 0xFFFFFFFFu),
                                      damaged(12, static_cast<std::uint32_t>(good.size())),
                                      damaged(16, 9),
                                      damaged(8, 7)};
    for (const Bytes& b : cases) {
        EXPECT_EQ(vtrrt::LoadApplicationMenu(b, {}), vtrrt::MenuLoad::Malformed);
        // A failed load must leave neither a menu nor a key table behind.
        EXPECT_EQ(vtrrt::CurrentMenu().menu, nullptr);
        EXPECT_TRUE(vtrrt::CurrentMenu().keyTable.empty());
    }
    // Empty data counts as having no menu rather than as malformed.
    EXPECT_EQ(vtrrt::LoadApplicationMenu({}, {}), vtrrt::MenuLoad::NoMenu);
    EXPECT_EQ(vtrrt::LoadApplicationMenu(good, {}), vtrrt::MenuLoad::Loaded);
    // The loaded table holds eight entries although only one shortcut was written.
    EXPECT_EQ(vtrrt::CurrentMenu().keyTable.size(), 8u);
    vtrrt::FreeApplicationMenu(nullptr);
}

TEST(ApplicationMenuData, IconTableMakesItemsOwnerDrawnWithRecords) {
    const Bytes data = appwriter::WriteMenuData(SampleBar(), {});
    // A 32-bit count of 1 followed by one 16-bit pair.
    const Bytes icons = {1, 0, 0, 0, 100, 0, 1, 0};
    ASSERT_EQ(vtrrt::LoadApplicationMenu(data, icons), vtrrt::MenuLoad::Loaded);
    const HMENU bar = vtrrt::CurrentMenu().menu;
    // (A popup's state word holds its item count in the high byte, so its owner-draw bit is not told there.)
    EXPECT_TRUE(GetMenuState(GetSubMenu(bar, 0), 100, MF_BYCOMMAND) & MF_OWNERDRAW);
    // An owner-drawn item's data points at a record: one leading char16 followed by the
    // NUL-terminated item text. Here File's record leads with 1 and Open's with 0.
    const auto* top = reinterpret_cast<const char16_t*>(GetMenuItemData(bar, 0, MF_BYPOSITION));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top[0], 1);
    EXPECT_EQ(std::u16string(top + 1), u"&File");
    const HMENU file = GetSubMenu(bar, 0);
    const auto* open = reinterpret_cast<const char16_t*>(GetMenuItemData(file, 100, MF_BYCOMMAND));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open[0], 0);
    EXPECT_EQ(std::u16string(open + 1), u"&Open");
    EXPECT_EQ(GetMenuState(file, 1008, MF_BYCOMMAND) & (MF_CHECKED | MF_OWNERDRAW),
              MF_CHECKED | MF_OWNERDRAW);
    // Separators stay separators when the other items become owner-drawn.
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    vtrrt::FreeApplicationMenu(nullptr);
    // A count larger than the table holds is no icon table.
    const Bytes tooMany = {9, 0, 0, 0, 100, 0, 1, 0};
    ASSERT_EQ(vtrrt::LoadApplicationMenu(data, tooMany), vtrrt::MenuLoad::Loaded);
    EXPECT_FALSE(GetMenuState(vtrrt::CurrentMenu().menu, 100, MF_BYCOMMAND) & MF_OWNERDRAW);
    EXPECT_EQ(GetMenuItemData(vtrrt::CurrentMenu().menu, 0, MF_BYPOSITION), 0u);
    vtrrt::FreeApplicationMenu(nullptr);
}

} // namespace
