#include "title_texts.h"
#include "demo_objects.h"

#include "demo_hud_layout.h"
#include "frame_flow.h"

namespace {

// Drawn by their kind on an owner-drawn sprite, over what they saved of the background.
constexpr std::uint32_t DrawnFlags = 0x04 | 0x200;
constexpr std::uint16_t CentredOneLine = 0x1 | 0x4 | 0x20;
constexpr int WindowWidth = 640;

// The title's loops counted in its global value: 0 as the frame starts, 1 after the loop the runtime runs
// before the fade-in, 2 once the prompt is made.
appwriter::EventRecordDesc SetLoops(std::int32_t to) {
    return StoreGlobalValue(TitleLoopsValue, to);
}

appwriter::EventRecordDesc LoopsAre(std::int32_t n) {
    return GlobalValueEquals(TitleLoopsValue, n);
}

} // namespace

appwriter::ObjectInfoDesc CentredText(std::uint16_t handle, const char16_t* name, int height,
                                      std::uint16_t font, std::uint32_t colour, const char16_t* text) {
    appwriter::ObjectInfoDesc o;
    o.handle = handle;
    o.type = vtrformat::TypeText;
    o.name = name;
    o.inkEffect = KeyedInk;
    o.definition.objectFlags = DrawnFlags;
    o.definition.typeData = appwriter::TextData(WindowWidth, height, {{font, CentredOneLine, colour, text}});
    return o;
}

void AddTitleTexts(DemoObjects& all) {
    all.objects.push_back(
        CentredText(TitleName, u"Game name", TitleNameHeight, BannerFont, TitleNameColour, u"Demo"));
    appwriter::ObjectInfoDesc prompt = CentredText(TitlePrompt, u"Start prompt", TitlePromptHeight, NameFont,
                                                   TitlePromptColour, u"Press a key or click to start");
    // Placed, so that the frame loads it, but made by the title's events (ShowTitlePrompt).
    prompt.definition.objectFlags |= vtrformat::DefinitionNotCreatedAtStart;
    all.objects.push_back(prompt);
}

void PlaceTitleTexts(std::vector<appwriter::InstanceDesc>& title, std::uint16_t handle) {
    title.push_back({handle, TitleName, 0, TitleNameTop, 0, 0, 0});
    title.push_back({static_cast<std::uint16_t>(handle + 1), TitlePrompt, 0, TitlePromptTop, 0, 0, 0});
}

std::vector<appwriter::EventGroupDesc> ShowTitlePrompt() {
    appwriter::PositionDesc at;
    at.y = TitlePromptTop;
    appwriter::EventRecordDesc create = Record(vtrformat::TypeCreate, vtrformat::ActionCreateObject,
                                               {appwriter::CreateParameter(TitlePrompt, at)});
    create.objectInfo = TitlePrompt;
    // A frame that fades in runs one loop before its fade, whose picture shows what that loop made: the
    // prompt waits for the next loop, the first that takes keys.
    return {Group(Record(vtrformat::TypeStoryboard, vtrformat::ConditionStartOfFrame), {SetLoops(0)}),
            Group(LoopsAre(1), {create, SetLoops(2)}), Group(LoopsAre(0), {SetLoops(1)})};
}
