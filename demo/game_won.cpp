#include "game_won.h"

#include "frame_flow.h"

namespace {

constexpr std::int16_t TextType = 3;
constexpr std::uint32_t KeyedInk = 0x10000000;
// Drawn by its kind on an owner-drawn sprite, over what it saved of the background.
constexpr std::uint32_t DrawnFlags = 0x04 | 0x200;
constexpr std::uint16_t CentredOneLine = 0x1 | 0x4 | 0x20;
constexpr std::uint32_t White = 0xFFFFFF;

appwriter::ObjectInfoDesc Text(std::uint16_t handle, const char16_t* name, int height, std::uint16_t font,
                               std::uint32_t colour, const char16_t* text) {
    appwriter::ObjectInfoDesc o;
    o.handle = handle;
    o.type = TextType;
    o.name = name;
    o.inkEffect = KeyedInk;
    o.definition.objectFlags = DrawnFlags;
    o.definition.typeData = appwriter::TextData(640, height, {{font, CentredOneLine, colour, text}});
    return o;
}

} // namespace

void AddWonObjects(DemoObjects& all) {
    all.objects.push_back(Text(WonBanner, u"Won", WonBannerHeight, BannerFont, WonBannerColour, u"You win!"));
    all.objects.push_back(
        Text(FinalScoreLabel, u"Final score", FinalScoreLabelHeight, NameFont, White, u"Final score"));
}

appwriter::FrameDesc DescribeWon(std::uint16_t objectInfos) {
    appwriter::FrameContents won;
    won.layers = {{0x10, 1.0f, 1.0f, 0, 0, u"Background"}};
    // The score's position is the right end of its digits, at their foot: it shows player 1's score.
    won.instances = std::vector<appwriter::InstanceDesc>{
        {1, WonBanner, 0, WonBannerTop, 0, 0, 0},
        {2, FinalScoreLabel, 0, FinalScoreLabelTop, 0, 0, 0},
        {3, ScoreDisplay, FinalScoreLeft + ScoreDigits * DigitWidth, FinalScoreTop + DigitHeight, 0, 0, 0}};
    won.fadeIn = BlackFade();
    won.fadeOut = BlackFade();
    SetFrameEvents(won, WonFlow(), objectInfos);
    appwriter::FrameDesc frame = appwriter::DescribeFrame(640, 480, WonBackground, won);
    frame.name = u"You win";
    return frame;
}
