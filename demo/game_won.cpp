/*
 * Adds the won frame's two centred texts and describes the frame, which shows them over player
 * one's score and returns to the title after WonSeconds.
 */
#include "game_won.h"

#include "frame_flow.h"
#include "title_texts.h"

namespace {

constexpr std::uint32_t White = 0xFFFFFF;

} // namespace

void AddWonObjects(DemoObjects& all) {
    all.objects.push_back(
        CentredText(WonBanner, u"Won", WonBannerHeight, BannerFont, WonBannerColour, u"You win!"));
    all.objects.push_back(
        CentredText(FinalScoreLabel, u"Final score", FinalScoreLabelHeight, NameFont, White, u"Final score"));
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
    // Unlike the game-over frame, this frame also fades out to black, before the jump to the title
    // that WonFlow makes.
    won.fadeOut = BlackFade();
    SetFrameEvents(won, WonFlow(), objectInfos);
    appwriter::FrameDesc frame = appwriter::DescribeFrame(640, 480, WonBackground, won);
    frame.name = u"You win";
    return frame;
}
