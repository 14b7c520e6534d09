// The speaker object run by events: samples and music with the Options menu's switches on and off, channel
// numbers out of range, the end of a sample told once, files remembered per channel and stopped with the
// application's sounds, the play flags the runtime adds, the settings and their expressions, and the
// music's pause and resume. The mix is pulled and the sound service run by the test.
#include "builtin/sound_services.h"
#include "core/application_record.h"
#include "core/command_line.h"
#include "core/header_flags.h"
#include "event_frame.h"
#include "library/sound/sound_fixture.h"
#include "startup/sound_items.h"

#include "support/param_names.h"

#include <set>

using namespace vtrformat;

using namespace eventruns;
using namespace win32;

namespace {

// Condition count given to the speaker type in every program this file builds; Prepare sets it
// before the frame is prepared.
constexpr std::int16_t SpeakerConditions = 9;
// Both Options menu switches on; the fixture starts with these and tests narrow them.
constexpr std::uint16_t BothOn = RuntimeSamplesOn | RuntimeMusicOn;

// The item handle is narrowed to 16 bits for the parameter, which also carries the name "Tone".
EventParameterDesc Sample(DWORD handle, std::uint16_t options = 0) {
    return appwriter::SampleParameter(ParamSample, static_cast<std::uint16_t>(handle), options, u"Tone");
}
// Music parameter for the tune, named "Theme" as its bank item is.
EventParameterDesc Music(DWORD handle) {
    return appwriter::SampleParameter(ParamMusic, static_cast<std::uint16_t>(handle), 0, u"Theme");
}
EventParameterDesc File(const std::u16string& path) {
    return appwriter::FileParameter(ParamFile, path);
}
// A zeroed integer parameter passed after the sample to the sample-finished condition (-5).
EventParameterDesc StateWord() {
    return appwriter::IntParameter(ParamZeroed, 0);
}
// Negative numbers are conditions and zero or positive numbers actions throughout this file;
// negated inverts a condition's answer, as the second -1 group in the switch test shows.
EventRecordDesc Speaker(std::int16_t number, std::vector<EventParameterDesc> params = {},
                        bool negated = false) {
    return Record(TypeSpeaker, number, std::move(params), 0, 0, negated);
}
// No argument, as the master volume (0) and master pan (3) readings use.
ExpressionBuilder SpeakerExpression(std::int16_t n) {
    ExpressionBuilder e;
    SystemExpression(e, TypeSpeaker, n);
    return e;
}
// With an integer argument such as a channel number, closed after the argument.
ExpressionBuilder SpeakerExpression(std::int16_t n, std::int32_t argument) {
    ExpressionBuilder e;
    SystemExpression(e, TypeSpeaker, n).Integer(argument).Close();
    return e;
}
// With a name argument; the settings cases read samples by name this way.
ExpressionBuilder SpeakerExpression(std::int16_t n, std::u16string argument) {
    ExpressionBuilder e;
    SystemExpression(e, TypeSpeaker, n).String(std::move(argument)).Close();
    return e;
}

// A running frame with the program's sound: a library context with a one-second tone and a MIDI tune in its
// bank, the sound filters over the built filter, both switches on, and an application to remember files in.
class SpeakerObject : public ::testing::Test {
protected:
    // 2205 frames are 50 ms at 44100 frames per second (44100 × 0.05 = 2205), matching the loop
    // length and clock step in Tick.
    static constexpr std::size_t TickFrames = 2205; // 50 ms

    SpeakerObject() {
        // Multimedia timers only run when Tick calls RunMultimediaTimers, and the sound service
        // reads the test clock, so sound advances only with the ticks.
        win32::testing::UseManualMultimediaTimers(true);
        sound_test::TestClockNow() = 0;
        SetSoundServiceClock([] { return sound_test::TestClockNow(); });
        RuntimeServices& services = Services();
        // The whole services record is copied; the destructor puts back the application, flags and
        // library context from it.
        saved_ = services;
        services.application = &app_;
        services.flags = BothOn;
        services.libraryContext = context_ = CreateAppContext(nullptr, nullptr);
        services.soundFilters = NewSoundFilterMgr();
        services.soundFilters->Scan(sound_test::Wide(VTR_BIN_DIR).c_str(), 3);
        // Added first, the tone gets handle 1, which the settings cases depend on and check.
        tone_ = AddWav(u"Tone", 1.0);
        appwriter::MidiDesc tune;
        tune.tempo = 250000;
        tune.notes = {{0, 480, 0, 64, 110}, {480, 480, 0, 67, 110}, {960, 960, 0, 71, 110}};
        // The tune is written to a temporary MIDI file and its bank item holds that path.
        tunePath_ =
            sound_test::Wide(sound_test::WriteTempFile("speaker_tune.mid", appwriter::WriteMidi(tune)));
        // The item's data is the path itself with its terminating null: (size + 1) UTF-16 units of
        // 2 bytes each, so a 40-character path gives 82 bytes.
        theme_ = AddSoundItemW(context_->banks, SoundKindMusic, u"Theme", tunePath_.c_str(),
                               static_cast<DWORD>((tunePath_.size() + 1) * sizeof(char16_t)));
    }
    ~SpeakerObject() override {
        // Music is stopped and sound shut down first, then the remembered files are freed and the
        // context destroyed, then the command-line option, services, clock and timers are restored
        // and the temporary files removed.
        StopSound(context_, SoundKindMusic, nullptr);
        ShutdownSound();
        FreeRememberedSounds(app_);
        DestroyAppContext(context_);
        GetCommandLineOptions().noDirectSoundOption = 0;
        RuntimeServices& services = Services();
        services.application = saved_.application;
        services.flags = saved_.flags;
        services.libraryContext = saved_.libraryContext;
        SetSoundServiceClock(nullptr);
        win32::testing::UseManualMultimediaTimers(false);
        sound_test::RemoveTempFiles();
    }

    DWORD AddWav(const char16_t* name, double seconds) {
        // Writes a tone of the given length as WAV bytes in memory and adds them to the context's
        // banks as a sample; the returned handle goes into Sample().
        const appwriter::Bytes wav = appwriter::WriteWav(sound_test::ToneWav(seconds));
        return AddSoundItemW(context_->banks, SoundKindSample, name, wav.data(),
                             static_cast<DWORD>(wav.size()));
    }
    std::u16string WavFile(const char* leaf, double seconds) {
        // Writes the tone to a temporary WAV file instead, for the file actions; the destructor
        // removes it.
        return sound_test::Wide(
            sound_test::WriteTempFile(leaf, appwriter::WriteWav(sound_test::ToneWav(seconds))));
    }

    void Prepare(EventProgramBuilder& b) {
        b.conditionCounts[TypeSpeaker + 7] = SpeakerConditions;
        frame_.Prepare(b);
    }
    // One loop of the events, then 50 ms of the mix and the sound service.
    void Tick() {
        // Events run first, then the mix for the same 50 ms is pulled and kept, then the clock
        // moves and the timers run.
        frame_.Loop(50);
        const sound_test::Samples s = sound_test::Pull(TickFrames);
        heard_.insert(heard_.end(), s.begin(), s.end());
        sound_test::TestClockNow() += 50;
        win32::testing::RunMultimediaTimers();
    }
    // The loop with switch 0 on runs the first group's actions.
    void TickWith(int sw = 0) {
        // The switch is on for this one loop only, so a group gated by it runs its actions once.
        switches[sw] = true;
        Tick();
        switches[sw] = false;
    }
    // What the recorders recorded on the last loop.
    std::set<std::int32_t> Recorded() {
        // Only entries from the frame's current loop count, gathered in a set so their order and
        // repeats do not matter.
        std::set<std::int32_t> values;
        for (const Seen& s : Log())
            if (s.loop == frame_.Run().loopCount) values.insert(s.value);
        return values;
    }
    bool Heard() {
        // Empties the collected samples, so each call covers only the ticks since the previous
        // one.
        const bool any = !sound_test::Silent(heard_);
        heard_.clear();
        return any;
    }

    // Declared first, so it is constructed before the constructor body sets up sound and destroyed
    // after every other member.
    sound_test::PulledMix mix_;
    // Zero-initialised; the files played on channels and the music file are remembered in it.
    ApplicationRecord app_{};
    EventFrame frame_;
    RuntimeServices saved_;
    AppContext* context_ = nullptr;
    DWORD tone_ = 0, theme_ = 0;
    std::u16string tunePath_;
    sound_test::Samples heard_;
};

// --- the Options menu's switches ---

struct SwitchCase {
    const char* name;
    std::uint16_t flags;
    bool samples, music;
};

// Lets gtest print a case by its name.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundSwitches : public SpeakerObject, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SoundSwitches, PlayActionsAndConditionsFollowTheSwitches) {
    const SwitchCase& c = GetParam();
    Services().flags = c.flags;
    EventProgramBuilder b;
    // Switch 0 plays the tone and the tune; the other groups record which speaker conditions hold
    // on every loop.
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Speaker(0, {Sample(tone_)}), Speaker(2, {Music(theme_)})}));
    b.AddGroup(Group({EveryLoop(Speaker(-1, {Sample(tone_)}))}, {Recorder(1)}));
    b.AddGroup(Group({EveryLoop(Speaker(-1, {Sample(tone_)}, true))}, {Recorder(-1)}));
    b.AddGroup(Group({EveryLoop(Speaker(-2, {Music(theme_)}))}, {Recorder(2)}));
    b.AddGroup(Group({EveryLoop(Speaker(-3))}, {Recorder(3)}));
    b.AddGroup(Group({EveryLoop(Speaker(-4))}, {Recorder(4)}));
    b.AddGroup(Group({EveryLoop(Speaker(-8, {Number(1)}))}, {Recorder(8)}));
    Prepare(b);
    TickWith();
    Tick();
    // With samples on, the one-second tone still plays after two loops, so only the negated -1
    // holds; with samples off -1, -3 and -8 hold instead, and music off adds -2 and -4, so BothOff
    // expects {1, 2, 3, 4, 8}.
    std::set<std::int32_t> expected;
    if (c.samples)
        expected.insert(-1);
    else
        expected.insert({1, 3, 8});
    if (!c.music) expected.insert({2, 4});
    EXPECT_EQ(Recorded(), expected);
    // IsSoundPlaying answers 1 for samples and 2 for music, combined: 3 when both play.
    EXPECT_EQ(IsSoundPlaying(context_, nullptr), (c.samples ? 1 : 0) | (c.music ? 2 : 0));
    for (int i = 0; i < 4; ++i)
        Tick();
    // heard_ has gathered all six ticks since the start, so any sound from either switch shows
    // here.
    EXPECT_EQ(Heard(), c.samples || c.music);
}

INSTANTIATE_TEST_SUITE_P(Speaker, SoundSwitches,
                         ::testing::Values(SwitchCase{"BothOn", BothOn, true, true},
                                           SwitchCase{"SamplesOff", RuntimeMusicOn, false, true},
                                           SwitchCase{"MusicOff", RuntimeSamplesOn, true, false},
                                           SwitchCase{"BothOff", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- channel numbers ---

class ChannelNumbers : public SpeakerObject, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(ChannelNumbers, OnlyTheThirtyTwoChannelsPlayAndAnswer) {
    const std::int32_t channel = GetParam();
    // Channels count from 1 to 32; the cases 0, 33 and -1 lie outside.
    const bool valid = channel >= 1 && channel <= 32;
    EventProgramBuilder b;
    // Action 11 plays the tone on the given channel, which FindChannelOfSound then reports, or 0
    // when the channel is out of range.
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Speaker(11, {Sample(tone_), Number(channel)})}));
    // Expression 2 reads the channel's volume, as the ChannelVolume setting case shows: 100 on a
    // valid channel here, 0 out of range.
    b.AddGroup(Group({EveryLoop(Switch(1))}, {RecorderOf(SpeakerExpression(2, channel))}));
    // Condition -8 on the channel holds out of range, so an invalid channel records 0 from the
    // expression and then -8, in group order.
    b.AddGroup(Group({EveryLoop(Speaker(-8, {Number(channel)}))}, {Recorder(-8)}));
    Prepare(b);
    TickWith(0);
    EXPECT_EQ(FindChannelOfSound(context_, SoundHandle(tone_)), valid ? channel : 0);
    EXPECT_EQ(IsSoundPlaying(context_, nullptr), valid ? 1 : 0) << "channel 0 is not any channel";
    // Cleared so Values holds only the second loop's records.
    Log().clear();
    TickWith(1);
    const std::vector<std::int32_t> expected =
        valid ? std::vector<std::int32_t>{100} : std::vector<std::int32_t>{0, -8};
    EXPECT_EQ(Values(), expected);
}

INSTANTIATE_TEST_SUITE_P(Speaker, ChannelNumbers, ::testing::Values(1, 5, 32, 0, 33, -1),
                         [](const auto& info) { return test_support::Numbered("Channel", info.param); });

// --- a sample's end ---

TEST_F(SpeakerObject, SampleHasFinishedHoldsOnceAfterEachPlayAndNeverWhileSamplesAreOff) {
    // A 0.2 s blip lasts four 50 ms ticks, well within the 14 ticks watched after each play.
    const DWORD blip = AddWav(u"Blip", 0.2);
    EventProgramBuilder b;
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Speaker(0, {Sample(blip)})}));
    b.AddGroup(Group({EveryLoop(Speaker(-5, {Sample(blip), StateWord()}))}, {Recorder(5)}));
    Prepare(b);
    // Played twice to show the condition holds again after a second play.
    for (int play = 1; play <= 2; ++play) {
        Log().clear();
        TickWith();
        // The condition sees the end on the first loop after the mix that ended the sample.
        std::int64_t ended = 0;
        for (int i = 0; i < 14; ++i) {
            Tick();
            // Notes the loop count after the first tick whose mix left the blip stopped.
            if (!ended && !IsSoundPlaying(context_, SoundHandle(blip))) ended = frame_.Run().loopCount;
        }
        ASSERT_NE(ended, 0) << "play " << play;
        ASSERT_LT(ended, frame_.Run().loopCount);
        // The condition holds on the next loop only, exactly once per play.
        EXPECT_EQ(LoopsOf(5), (std::vector<std::int64_t>{ended + 1})) << "play " << play;
    }
    // With samples off the play action does nothing, so the finished condition never holds and
    // nothing is recorded.
    Services().flags = RuntimeMusicOn;
    Log().clear();
    TickWith();
    for (int i = 0; i < 12; ++i)
        Tick();
    EXPECT_TRUE(Log().empty());
}

// --- files ---

TEST_F(SpeakerObject, FilesPlayedOnAChannelAreRememberedAndStoppedWithTheApplicationsSounds) {
    const std::u16string first = WavFile("speaker_first.wav", 1.0);
    const std::u16string second = WavFile("speaker_second.wav", 1.0);
    EventProgramBuilder b;
    // Action 28 plays a file on channel 5; channelSampleFiles counts from 0, so channel 5 is index
    // 4.
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Speaker(28, {File(first), Number(5)})}));
    // Action 29 plays another file on the same channel, with one more number.
    b.AddGroup(Group({EveryLoop(Switch(1))}, {Speaker(29, {File(second), Number(5), Number(2)})}));
    b.AddGroup(Group({EveryLoop(Switch(2))}, {Speaker(28, {File(first), Number(0)})}));
    // Action 27 plays the tune file as music with 3 as its loop count; a file gives request handle
    // -1 instead of a bank item's handle.
    b.AddGroup(Group({EveryLoop(Switch(3))}, {Speaker(27, {File(tunePath_), Number(3)})}));
    Prepare(b);

    TickWith(0);
    ASSERT_NE(app_.channelSampleFiles[4], nullptr);
    EXPECT_EQ(std::u16string(app_.channelSampleFiles[4]), first);
    EXPECT_EQ(FindChannelOfSound(context_, first.c_str()), 5);
    TickWith(1);
    EXPECT_EQ(std::u16string(app_.channelSampleFiles[4]), second) << "the next file there replaces it";
    EXPECT_EQ(FindChannelOfSound(context_, second.c_str()), 5);
    EXPECT_EQ(FindChannelOfSound(context_, first.c_str()), 0);
    TickWith(2);
    EXPECT_EQ(FindChannelOfSound(context_, first.c_str()), 0) << "channel 0 plays nothing";
    // Only index 4 holds a file: channel 0 added none and the second file took the first's place.
    for (int n = 0; n < RememberedChannels; ++n) {
        EXPECT_EQ(app_.channelSampleFiles[n] != nullptr, n == 4) << n;
    }

    TickWith(3);
    ASSERT_NE(app_.musicFile, nullptr);
    EXPECT_EQ(std::u16string(app_.musicFile), tunePath_);
    EXPECT_EQ(frame_.Run().musicRequestHandle, -1);
    EXPECT_EQ(frame_.Run().musicRequestFlags, 0x20010u);
    EXPECT_EQ(frame_.Run().musicRequestLoops, 3);
    // 3: the second file and the tune both play.
    EXPECT_EQ(IsSoundPlaying(context_, nullptr), 3);

    // Stopping the application's sounds stops samples and music and leaves the music device id at
    // -1.
    StopApplicationSounds(app_);
    EXPECT_EQ(IsSoundPlaying(context_, nullptr), 0);
    EXPECT_EQ(context_->music.deviceId, -1);
}

// --- what the runtime adds to the play flags ---

struct FlagCase {
    const char* name;
    std::int16_t action;
    std::uint16_t options;
    bool noDirectSound, globalFocus;
    DWORD expected;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayFlags : public SpeakerObject, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(PlayFlags, TheChannelKeepsTheFlagsOfThePlay) {
    const FlagCase& c = GetParam();
    // noDirectSoundOption is a command-line setting kept between tests; the destructor sets it
    // back to 0.
    GetCommandLineOptions().noDirectSoundOption = c.noDirectSound ? 1 : 0;
    // flags3 is assigned, not combined, so it holds only the global-focus flag.
    if (c.globalFocus) app_.header.flags3 = HeaderSoundsGlobalFocus;
    EventProgramBuilder b;
    std::vector<EventParameterDesc> params{Sample(tone_, c.options)};
    // Action 4 takes a number after the sample, given as 2.
    if (c.action == 4) params.push_back(Number(2));
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Speaker(c.action, std::move(params))}));
    Prepare(b);
    TickWith();
    // Only the low 16 bits of channel 0's flags are compared.
    EXPECT_EQ(context_->channels[0].flags & 0xFFFF, c.expected);
}

// Compare each expectation with Plain's 0x100 to see what its changed inputs do to the channel's
// flags.
INSTANTIATE_TEST_SUITE_P(Speaker, PlayFlags,
                         ::testing::Values(FlagCase{"Plain", 0, 0, false, false, 0x100},
                                           FlagCase{"WithoutDirectSound", 0, 0, true, false, 0},
                                           FlagCase{"GlobalFocus", 0, 0, false, true, 0x120},
                                           FlagCase{"Forced", 0, 1, false, false, 0x102},
                                           FlagCase{"ForcedWithLoops", 4, 1, true, false, 0x12}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- settings and expressions ---

struct SettingCase {
    const char* name;
    // -1 means no action: the case only reads what the fresh state gives.
    std::int16_t action; // -1: none
    std::vector<EventParameterDesc> parameters;
    ExpressionBuilder reading;
    // The expected reading with samples on and with them off.
    std::int32_t withSamples, withoutSamples;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SettingCase> SettingCases() {
    // Handle 1 is the tone's, since the fixture adds it first; the test asserts it.
    const DWORD tone = 1; // the fixture's first item
    // MasterVolumeHeldTo100 sets 250 and reads 100, a negative position reads back as 0, and the
    // reading by the name "tone" finds the item named "Tone"; durations read the one-second tone
    // as 1000 with samples on.
    return {
        {"ChannelVolume", 17, {Number(1), Number(40)}, SpeakerExpression(2, 1), 40, 40},
        {"ChannelPanOnlyWithSamples", 18, {Number(1), Number(-60)}, SpeakerExpression(5, 1), -60, 0},
        {"MasterVolume", 20, {Number(70)}, SpeakerExpression(0), 70, 70},
        {"MasterVolumeHeldTo100", 20, {Number(250)}, SpeakerExpression(0), 100, 100},
        {"MasterPan", 22, {Number(25)}, SpeakerExpression(3), 25, 25},
        {"SampleVolume", 21, {Sample(tone), Number(30)}, SpeakerExpression(1, u"tone"), 30, 0},
        {"SamplePan", 23, {Sample(tone), Number(50)}, SpeakerExpression(4, u"Tone"), 50, 0},
        {"ChannelFrequency", 32, {Number(1), Number(22050)}, SpeakerExpression(11, 1), 22050, 22050},
        {"SampleFrequency", 33, {Sample(tone), Number(11025)}, SpeakerExpression(10, u"Tone"), 11025, 0},
        {"ChannelPosition", 16, {Number(1), Number(250)}, SpeakerExpression(7, 1), 250, 0},
        {"NegativePositionIsTheStart", 19, {Sample(tone), Number(-40)}, SpeakerExpression(6, u"Tone"), 0, 0},
        {"ChannelDuration", -1, {}, SpeakerExpression(9, 1), 1000, 0},
        {"SampleDuration", -1, {}, SpeakerExpression(8, u"Tone"), 1000, 0},
        {"UnknownSampleName", -1, {}, SpeakerExpression(1, u"Nothing"), 0, 0},
        {"ChannelOutOfRange", -1, {}, SpeakerExpression(2, 33), 0, 0},
    };
}

// Every setting case runs once with samples on and once with samples off.
class Settings : public SpeakerObject, public ::testing::WithParamInterface<std::tuple<SettingCase, bool>> {};

TEST_P(Settings, ActionsSetWhatExpressionsRead) {
    const auto& [c, samples] = GetParam();
    ASSERT_EQ(tone_, 1u);
    // Music stays on in both runs; only the samples switch changes.
    Services().flags = samples ? BothOn : RuntimeMusicOn;
    EventProgramBuilder b;
    // The tone plays on channel 1 for longer than the test runs.
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Speaker(11, {Sample(tone_), Number(1)})}));
    std::vector<EventRecordDesc> actions{RecorderOf(c.reading)};
    // The action goes in before the recorder, so the reading is taken after the setting in the
    // same loop.
    if (c.action >= 0) actions.insert(actions.begin(), Speaker(c.action, c.parameters));
    b.AddGroup(Group({EveryLoop(Switch(1))}, std::move(actions)));
    Prepare(b);
    // The first loop starts the tone on channel 1, the second applies the setting and reads it.
    TickWith(0);
    TickWith(1);
    EXPECT_EQ(Values(), std::vector<std::int32_t>{samples ? c.withSamples : c.withoutSamples});
}

INSTANTIATE_TEST_SUITE_P(Speaker, Settings,
                         ::testing::Combine(::testing::ValuesIn(SettingCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<SettingCase, bool>>& info) {
                             // Names join the case name and the samples switch, such as
                             // MasterVolumeSamplesOn.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "SamplesOn" : "SamplesOff");
                         });

// --- music ---

TEST_F(SpeakerObject, MusicPausesResumesAndStopsAndItsPauseFollowsTheMusicSwitch) {
    EventProgramBuilder b;
    // Action 2 plays the tune, 9 pauses it, 10 resumes it and 3 stops it, as the checks below
    // show.
    b.AddGroup(Group({EveryLoop(Switch(0))}, {Speaker(2, {Music(theme_)})}));
    b.AddGroup(Group({EveryLoop(Switch(1))}, {Speaker(9)}));
    b.AddGroup(Group({EveryLoop(Switch(2))}, {Speaker(10)}));
    b.AddGroup(Group({EveryLoop(Switch(3))}, {Speaker(3)}));
    // Condition -7 holds while the music is paused and -4 while no music plays.
    b.AddGroup(Group({EveryLoop(Speaker(-7))}, {Recorder(7)}));
    b.AddGroup(Group({EveryLoop(Speaker(-4))}, {Recorder(4)}));
    Prepare(b);
    TickWith(0);
    EXPECT_EQ(frame_.Run().musicRequestHandle, static_cast<std::int32_t>(theme_));
    // A bank item gives its own handle and flags 0, where the file in the files test gave -1.
    EXPECT_EQ(frame_.Run().musicRequestFlags, 0u);
    EXPECT_TRUE(Recorded().empty()) << "playing, not paused";
    Tick();
    EXPECT_TRUE(Heard());

    TickWith(1);
    EXPECT_EQ(Recorded(), (std::set<std::int32_t>{7}));
    // Cleared so Heard covers only the tick after the pause.
    heard_.clear();
    Tick();
    EXPECT_FALSE(Heard()) << "paused";
    TickWith(2);
    EXPECT_TRUE(Recorded().empty());
    Tick();
    EXPECT_TRUE(Heard());

    // Switched off, the music's pause does nothing and its conditions answer as if nothing played.
    Services().flags = RuntimeSamplesOn;
    // With music switched off, the pause action leaves nothing paused and -4 holds.
    TickWith(1);
    EXPECT_EQ(IsSoundPaused(context_, nullptr), 0);
    EXPECT_EQ(Recorded(), (std::set<std::int32_t>{4}));
    Services().flags = BothOn;
    // Back on, action 3 stops the tune: -4 holds and the music device id is -1.
    TickWith(3);
    EXPECT_EQ(Recorded(), (std::set<std::int32_t>{4}));
    EXPECT_EQ(context_->music.deviceId, -1);
}

} // namespace
