#include "demo_menu.h"

#include "frame_flow.h"

#include "appwriter/menu_writer.h"

using namespace vtrformat;

namespace {

// Commands the runtime carries out itself.
constexpr std::uint16_t Quit = 1008, Restart = 1010, Pause = 1012, Samples = 1020, Music = 1021,
                        MenuBar = 1022, About = 1024, FullScreen = 1025;
constexpr std::uint8_t Control = 0x08;

// Header flags: the menu bar may be hidden, and the window may switch to full screen and back.
constexpr std::uint16_t MenuBarMayHide = 0x100, FullScreenSwitching = 0x1000;
// An item of the menu's data that starts greyed.
constexpr std::uint16_t Greyed = 0x1;

appwriter::EventRecordDesc EachLoop(appwriter::EventRecordDesc r) {
    r.runFlags = vtrformat::RecordEveryLoop;
    return r;
}

appwriter::EventRecordDesc MenuChosen(std::uint16_t command) {
    return Record(TypeSpecial, ConditionMenuCommand, {appwriter::ShortParameter(ParamShort, command)});
}

// A save or load with no file named: the runtime asks for the file in its own dialog, paused meanwhile.
// Stamp 0: every save of the demo can be loaded by it.
appwriter::EventRecordDesc PositionAction(std::int16_t action) {
    return Record(
        TypeStoryboard, action,
        {appwriter::FileParameter(ParamFile, u""),
         appwriter::ExpressionParameter(ParamExpression, appwriter::ExpressionBuilder().Integer(0))});
}

// The runtime's "Application paused" dialog: the game stands still until the player goes on.
appwriter::EventRecordDesc ShowPaused() {
    return Record(TypeSpecial, ActionSendMenuCommand, {appwriter::ShortParameter(ParamShort, Pause)});
}

// The position commands enabled or greyed, as a group of the storyboard's condition.
appwriter::EventGroupDesc PositionCommands(std::int16_t condition, std::int16_t action) {
    return Group(Record(TypeStoryboard, condition),
                 {Record(TypeSpecial, action, {appwriter::ShortParameter(ParamShort, SavePositionCommand)}),
                  Record(TypeSpecial, action, {appwriter::ShortParameter(ParamShort, LoadPositionCommand)})});
}

} // namespace

std::vector<appwriter::EventGroupDesc> AddDemoMenu(appwriter::ApplicationDescription& d) {
    d.header->flags1 |= MenuBarMayHide | FullScreenSwitching;
    // The File menu's Quit stays alone below the separator.
    d.menuData = appwriter::WriteMenuData(
        {{u"&File",
          0,
          0,
          {{u"&Restart", Restart, 0, {}},
           {u"&Pause\tCtrl+P", Pause, 0, {}},
           {u"&Save position...", SavePositionCommand, Greyed, {}},
           {u"&Load position...", LoadPositionCommand, Greyed, {}},
           {u"", 0, 0, {}},
           {u"&Quit\tCtrl+Q", Quit, 0, {}}}},
         {u"&Options",
          0,
          0,
          {{u"&Samples on/off", Samples, 0, {}},
           {u"&Music on/off", Music, 0, {}},
           {u"Menu &bar on/off\tCtrl+M", MenuBar, 0, {}},
           {u"&Full screen\tCtrl+F", FullScreen, 0, {}}}},
         {u"&Help",
          0,
          0,
          {{u"&About\tCtrl+A", About, 0, {}}, {u"&How to play\tCtrl+H", HowToPlayCommand, 0, {}}}}},
        // Ctrl+M works while the bar is hidden: the way back to it and to every item on it. Ctrl+F too, so
        // that full screen through the display driver, which hides the bar, always has a way back.
        {{Control, 'Q', Quit},
         {Control, 'A', About},
         {Control, 'P', Pause},
         {Control, 'H', HowToPlayCommand},
         {Control, 'M', MenuBar},
         {Control, 'F', FullScreen}});
    // Only a level saves and loads positions: its start enables the two commands, its end greys them again,
    // so that every other frame shows them greyed.
    // After a save or a load the level waits in the paused dialog, so that the player takes it up again
    // when ready rather than in the middle of a move.
    return {PositionCommands(ConditionStartOfFrame, ActionEnableMenuItem),
            PositionCommands(ConditionEndOfFrame, ActionGreyMenuItem),
            Group(MenuChosen(SavePositionCommand), {PositionAction(ActionSavePosition)}),
            Group(MenuChosen(LoadPositionCommand), {PositionAction(ActionLoadPosition)}),
            Group(EachLoop(Record(TypeStoryboard, ConditionPositionSaved)), {ShowPaused()}),
            Group(EachLoop(Record(TypeStoryboard, ConditionPositionLoaded)), {ShowPaused()})};
}
