// What the layer draws again and presents whole when the window system changes a window: only what it may
// have lost, and one present whole once its changes have settled rather than every present meanwhile.
#include "recorder.h"
#include "support/section_dc.h"

#include <algorithm>
#include <ostream>

namespace windows_test {
namespace {

struct PlaceCase {
    const char* name;
    bool child;
    bool sized;
    bool repainted;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class PlaceChange : public WindowTest, public ::testing::WithParamInterface<PlaceCase> {};

// A top-level window moved keeps its picture; one sized, or a child moved inside it, is drawn again.
TEST_P(PlaceChange, IsPaintedAgainOnlyWhereItsPictureIsLost) {
    const PlaceCase& c = GetParam();
    HWND window = c.child ? Child(10, 10, 40, 30) : top;
    Pump();
    RECT was{};
    GetWindowRect(window, &was);
    if (c.child) MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&was), 2);
    const int grow = c.sized ? 20 : 0;
    ASSERT_TRUE(SetWindowPos(window, nullptr, was.left + 15, was.top + 5, was.right - was.left + grow,
                             was.bottom - was.top + grow, SWP_NOZORDER | SWP_NOACTIVATE));
    const std::vector<Seen> seen = Pump(true);
    const bool painted = std::any_of(
        seen.begin(), seen.end(), [&](const Seen& s) { return s.window == window && s.message == WM_PAINT; });
    EXPECT_EQ(painted, c.repainted);
}

INSTANTIATE_TEST_SUITE_P(Table, PlaceChange,
                         ::testing::Values(PlaceCase{"TopLevelMoved", false, false, false},
                                           PlaceCase{"TopLevelSized", false, true, true},
                                           PlaceCase{"ChildMoved", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A point of the picture the window system shows, spoilt there as a compositing manager that kept an older
// picture would show it; only a present of the whole window puts it right.
class Presents : public WindowTest {
protected:
    static constexpr COLORREF Spoilt = RGB(255, 0, 255);
    SDL_Surface* Surface() const { return SDL_GetWindowSurface(SDL_GetWindowFromID(Id())); }
    void Spoil() const {
        SDL_Rect spot{100, 100, 1, 1};
        SDL_FillRect(Surface(), &spot, SDL_MapRGB(Surface()->format, 255, 0, 255));
    }
    COLORREF Shown() const { return win32::testing::ReadPresentedPixel(top, 100, 100); }
    // A change the window system tells of, handled as a loop handles it.
    void Change() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Id();
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        Push(e);
        Pump();
    }
    // A little copied away from the spoilt point, as a game's loop draws what moved, and presented as such
    // drawing is: alone.
    void DrawElsewhere() const { vtrtest::DrawALittle(top); }
};

TEST_F(Presents, AreWholeAtEachChangeAndOnceMoreWhenTheChangesHaveSettled) {
    Change();
    ASSERT_NE(Shown(), Spoilt);
    Spoil();
    DrawElsewhere();
    EXPECT_EQ(Shown(), Spoilt) << "what is drawn just after a change is presented alone";
    win32::testing::AdvanceFakeClock(600);
    Change();
    EXPECT_NE(Shown(), Spoilt) << "a change is presented whole";
    Spoil();
    win32::testing::AdvanceFakeClock(600);
    DrawElsewhere();
    EXPECT_EQ(Shown(), Spoilt) << "a second change puts off the present whole of the first";
    win32::testing::AdvanceFakeClock(400);
    DrawElsewhere();
    EXPECT_NE(Shown(), Spoilt) << "a second after the last change the window is presented whole";
    Spoil();
    win32::testing::AdvanceFakeClock(2000);
    DrawElsewhere();
    EXPECT_EQ(Shown(), Spoilt) << "once only";
}

} // namespace
} // namespace windows_test
