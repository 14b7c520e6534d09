// The speaker object: samples and MIDI music from the sound bank or from files, on any channel or on one of
// the 32, their volume, pan, position and frequency, and the master output; the Options menu's switches
// silence it.
#include "builtin/sound_services.h"
#include "builtin/system_objects.h"
#include "core/event_state.h"
#include "core/runtime_services.h"
#include "events/dispatch.h"
#include "events/expression.h"
#include "events/parameters.h"
#include "startup/event_program.h"

#include "vtrs2/app_context.h"
#include "vtrs2/sound_channels.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>

namespace vtrrt {

using namespace vtrformat;

using namespace win32;

namespace {

// Channels are numbered 1 to SoundChannelCount; the play actions without a channel pass 0 instead.
constexpr int FirstChannel = 1;
constexpr int LastChannel = SoundChannelCount;
// Bit 0 of a sample or music parameter's option word: the sound may take a protected or busy channel.
constexpr std::uint16_t SoundParameterForced = 0x1;
// Flags for names read from an expression: the wide-name bit plus the sound kind in the kind bits,
// so PlaySample and PlayMusic treat the reference as a file.
constexpr DWORD SampleFile = PlayWideName | (SoundKindSample << PlayKindShift);
constexpr DWORD MusicFile = PlayWideName | (SoundKindMusic << PlayKindShift);

// Null before the library context exists; the calls below receive it as it is.
AppContext* Context() {
    return Services().libraryContext;
}

bool IsChannel(std::int32_t channel) {
    return channel >= FirstChannel && channel <= LastChannel;
}

// The n-th parameter of the event record, read as an integer.
std::int32_t IntAt(std::uint8_t* record, int n) {
    return GetIntParameter(ParameterAt(record, n));
}

// The record's sample or music parameter, with its handle and option word; an empty view when it has none.
StoredParameter SoundParameter(std::uint8_t* record) {
    // Only the four sample and music codes count, and only when the parameter is large enough for
    // SoundParamBytes; anything else gives the empty view.
    const StoredParameter p(ParameterAt(record, 0));
    switch (p.Code()) {
    case ParamSample:
    case ParamMusic:
    case ParamSample2:
    case ParamMusic2:
        return p.Holds(SoundParamBytes) ? p : StoredParameter(nullptr);
    default:
        return StoredParameter(nullptr);
    }
}

// The bank handle of the record's sample or music parameter (a library handle once the frame is loaded);
// 0 when it names none.
DWORD HandleOf(std::uint8_t* record) {
    return SoundParameter(record).At<std::uint16_t>(SoundParamHandleAt);
}

SoundReference SoundOf(std::uint8_t* record) {
    return SoundHandle(HandleOf(record));
}

// The play flags the parameter asks for, with loops or without.
DWORD PlayFlagsOf(std::uint8_t* record, bool loops) {
    // Only bit 0 of the option word matters: a word of 1 with loops gives PlayForced | PlayLoops,
    // a word of 2 without loops gives 0.
    const DWORD forced =
        (SoundParameter(record).At<std::uint16_t>(SoundParamFlagsAt) & SoundParameterForced) ? PlayForced : 0;
    return forced | (loops ? PlayLoops : 0);
}

// --- conditions ---

int SampleNotPlaying(std::uint8_t* record) {
    // Handle 0, or samples switched off, both count as not playing, so the plain test is true
    // then.
    const DWORD handle = HandleOf(record);
    const bool playing = SamplesEnabled() && handle && IsSoundPlaying(Context(), SoundHandle(handle));
    return Negatable(record, !playing);
}

int MusicNotPlaying(std::uint8_t* record) {
    const DWORD handle = HandleOf(record);
    const bool playing = MusicEnabled() && handle && IsSoundPlaying(Context(), SoundHandle(handle));
    return Negatable(record, !playing);
}

// Bits of the mask that IsSoundPlaying and IsSoundPaused return, tested below.
constexpr int AnySamplePlays = 1;
constexpr int MusicLoaded = 2;

int NoSamplePlaying(std::uint8_t* record) {
    // A null sound asks about all sounds at once; only the sample bit of the answer is looked at.
    return Negatable(record, !SamplesEnabled() || !(IsSoundPlaying(Context(), nullptr) & AnySamplePlays));
}

int NoMusicPlaying(std::uint8_t* record) {
    return Negatable(record, !MusicEnabled() || !(IsSoundPlaying(Context(), nullptr) & MusicLoaded));
}

// The word kept in the second parameter is set while the sample plays, and cleared when the condition
// reports its end, so that an end is reported once.
int SampleFinished(std::uint8_t* record) {
    const StoredParameter p(ParameterAt(record, 1));
    // Without a 16-bit value in the second parameter there is nowhere to keep the state, so the
    // condition is simply false before negation.
    if (!p.HoldsField<std::uint16_t>(ParamValueAt)) return Negatable(record, false);
    // The state lives in the event record's own bytes, hence the const_cast; each record keeps its
    // own word.
    auto* word = const_cast<std::uint8_t*>(p.Bytes()) + ParamValueAt;
    const DWORD handle = HandleOf(record);
    const bool playing = handle && IsSoundPlaying(Context(), SoundHandle(handle));
    bool finished = false;
    // Trace: with the word at 0, a playing sample sets it to 1 and the condition is false. When
    // the sample stops with samples on, the word returns to 0 and the condition is true once.
    // Later calls see 0 and stay false. A handle of 0 ends a set word at once.
    if (GetU16(word)) {
        if ((SamplesEnabled() && !playing) || !handle) {
            PutU16(word, 0);
            finished = true;
        }
    } else if (playing || !SamplesEnabled()) {
        PutU16(word, 1);
    }
    return Negatable(record, finished);
}

int SamplePaused(std::uint8_t* record) {
    // Asks about the record's own sample and keeps only the sample bit of the result.
    return Negatable(record, (IsSoundPaused(Context(), SoundOf(record)) & AnySamplePlays) != 0);
}

int MusicPaused(std::uint8_t* record) {
    // A null sound asks about music in general; while music is off this is false.
    return Negatable(record, MusicEnabled() && (IsSoundPaused(Context(), nullptr) & MusicLoaded));
}

int ChannelNotPlaying(std::uint8_t* record) {
    const std::int32_t channel = IntAt(record, 0);
    // A channel outside 1 to SoundChannelCount, or samples switched off, reads as not playing.
    const bool playing = IsChannel(channel) && SamplesEnabled() && IsChannelPlaying(Context(), channel);
    return Negatable(record, !playing);
}

int ChannelPaused(std::uint8_t* record) {
    const std::int32_t channel = IntAt(record, 0);
    // Only a result of exactly 1 counts as paused.
    return Negatable(record, IsChannel(channel) && IsChannelPaused(Context(), channel) == 1);
}

// --- actions ---

void PlaySampleAction(std::uint8_t* record) {
    // Channel 0 and no loops; the forced bit still comes from the parameter.
    PlaySample(SoundOf(record), PlayFlagsOf(record, false), 0, 0);
}
void StopAllSamplesAction(std::uint8_t*) {
    StopSound(Context(), SoundKindSample, nullptr);
}
void PlayMusicAction(std::uint8_t* record) {
    PlayMusic(SoundOf(record), PlayFlagsOf(record, false), 0);
}
void StopMusicAction(std::uint8_t*) {
    StopSound(Context(), SoundKindMusic, nullptr);
}
void PlaySampleLoopsAction(std::uint8_t* record) {
    // The loop count is the record's second parameter.
    PlaySample(SoundOf(record), PlayFlagsOf(record, true), IntAt(record, 1), 0);
}
void PlayMusicLoopsAction(std::uint8_t* record) {
    PlayMusic(SoundOf(record), PlayFlagsOf(record, true), IntAt(record, 1));
}
// Handle 0 stops every sample whatever the switch says.
void StopSampleAction(std::uint8_t* record) {
    const DWORD handle = HandleOf(record);
    // Otherwise a named sample is stopped only while samples are on.
    if (!handle || SamplesEnabled()) StopSound(Context(), SoundKindSample, SoundHandle(handle));
}
void PauseSampleAction(std::uint8_t* record) {
    if (SamplesEnabled()) PauseSound(Context(), SoundKindSample, SoundOf(record));
}
void ResumeSampleAction(std::uint8_t* record) {
    if (SamplesEnabled()) ResumeSound(Context(), SoundKindSample, SoundOf(record));
}
void PauseMusicAction(std::uint8_t*) {
    if (MusicEnabled()) PauseSound(Context(), SoundKindMusic, nullptr);
}
void ResumeMusicAction(std::uint8_t*) {
    if (MusicEnabled()) ResumeSound(Context(), SoundKindMusic, nullptr);
}
void PlaySampleOnChannelAction(std::uint8_t* record) {
    const std::int32_t channel = IntAt(record, 1);
    // A channel outside the range plays nothing, rather than falling back to channel 0.
    if (IsChannel(channel)) PlaySample(SoundOf(record), PlayFlagsOf(record, false), 0, channel);
}
void PlaySampleOnChannelLoopsAction(std::uint8_t* record) {
    const std::int32_t channel = IntAt(record, 1);
    const std::int32_t loops = IntAt(record, 2);
    if (IsChannel(channel)) PlaySample(SoundOf(record), PlayFlagsOf(record, true), loops, channel);
}

// An action on the channel of the first parameter with the integer of the second, when the channel is one of
// the 32 (and, for some, while samples are on).
template <int (*Call)(AppContext*, int), bool OnlyWithSamples> void OnChannel(std::uint8_t* record) {
    const std::int32_t channel = IntAt(record, 0);
    if (IsChannel(channel) && (!OnlyWithSamples || SamplesEnabled())) Call(Context(), channel);
}
// A negative position or frequency is 0, the start or the sound's own rate (unsigned, it would be the
// largest).
template <typename Value> Value ValueOf(std::int32_t value) {
    // For example, −5 becomes 0 for a DWORD position or frequency but stays −5 for an int volume
    // or pan.
    if constexpr (std::is_unsigned_v<Value>)
        return static_cast<Value>(std::max(value, 0));
    else
        return value;
}
// Like OnChannel, with the second parameter passed through ValueOf in the type the call takes.
template <typename Value, int (*Call)(AppContext*, int, Value), bool OnlyWithSamples>
void OnChannelWith(std::uint8_t* record) {
    const std::int32_t channel = IntAt(record, 0);
    const std::int32_t value = IntAt(record, 1);
    if (IsChannel(channel) && (!OnlyWithSamples || SamplesEnabled()))
        Call(Context(), channel, ValueOf<Value>(value));
}
// Adapters that give SetChannelLocked the two-argument shape OnChannel expects: 1 locks, 0
// unlocks.
int LockChannel(AppContext* context, int channel) {
    return SetChannelLocked(context, channel, 1);
}
int UnlockChannel(AppContext* context, int channel) {
    return SetChannelLocked(context, channel, 0);
}

// An action on the sample of the first parameter with the integer of the second.
template <typename Value, int (*Call)(AppContext*, int, SoundReference, Value), bool OnlyWithSamples>
void OnSample(std::uint8_t* record) {
    // The sample comes from the first parameter; the samples switch is checked only for the
    // variants that ask.
    const SoundReference sound = SoundOf(record);
    const std::int32_t value = IntAt(record, 1);
    if (!OnlyWithSamples || SamplesEnabled()) Call(Context(), SoundKindSample, sound, ValueOf<Value>(value));
}

void SetMasterVolumeAction(std::uint8_t* record) {
    // Master volume and pan are set whatever the samples switch says.
    SetMasterVolume(Context(), SoundKindSample, IntAt(record, 0));
}
void SetMasterPanAction(std::uint8_t* record) {
    SetMasterPan(Context(), SoundKindSample, IntAt(record, 0));
}
void PauseAllSamplesAction(std::uint8_t*) {
    if (SamplesEnabled()) PauseSound(Context(), SoundKindSample, nullptr);
}
void ResumeAllSamplesAction(std::uint8_t*) {
    if (SamplesEnabled()) ResumeSound(Context(), SoundKindSample, nullptr);
}

// A file name: a constant of code 40, else an expression; copied, since the player keeps the call's name.
std::u16string FileNameAt(std::uint8_t* record, int n) {
    return GetStringParameter(ParameterAt(record, n));
}
void PlayMusicFileAction(std::uint8_t* record) {
    // The name must outlive the PlayMusic call, which reads it and may remember a copy in the
    // application record.
    const std::u16string name = FileNameAt(record, 0);
    PlayMusic(name.c_str(), MusicFile, 0);
}
void PlayMusicFileLoopsAction(std::uint8_t* record) {
    const std::u16string name = FileNameAt(record, 0);
    PlayMusic(name.c_str(), MusicFile | PlayLoops, IntAt(record, 1));
}
void PlaySampleFileOnChannelAction(std::uint8_t* record) {
    const std::u16string name = FileNameAt(record, 0);
    const std::int32_t channel = IntAt(record, 1);
    // An out-of-range channel plays nothing, though the name has already been read.
    if (IsChannel(channel)) PlaySample(name.c_str(), SampleFile, 0, channel);
}
void PlaySampleFileOnChannelLoopsAction(std::uint8_t* record) {
    const std::u16string name = FileNameAt(record, 0);
    const std::int32_t channel = IntAt(record, 1);
    const std::int32_t loops = IntAt(record, 2);
    if (IsChannel(channel)) PlaySample(name.c_str(), SampleFile | PlayLoops, loops, channel);
}

// --- expressions ---

// The argument after the function's own token, leaving the current token on the closing token.
TypedValue Argument() {
    // StepToken moves off the current token before evaluation; the value is copied out of what
    // EvaluateExpression returns.
    StepToken();
    return *EvaluateExpression();
}

// The bank sample named by the string argument; null when none has that name.
SoundReference NamedSample() {
    const TypedValue argument = Argument();
    AppContext* context = Context();
    // A number as the argument, or no library context, gives null.
    if (!context || !argument.IsString()) return nullptr;
    // Copied so that c_str gives a terminated name for FindSoundItemW.
    const std::u16string name(argument.Text());
    return SoundHandle(FindSoundItemW(context->banks, SoundKindSample, name.c_str()));
}

std::int32_t ChannelArgument() {
    // An out-of-range channel becomes 0, which OfChannel turns into a result of 0 without asking
    // the library.
    const std::int32_t channel = Argument().ToInt();
    return IsChannel(channel) ? channel : 0;
}

template <typename Result, Result (*Get)(AppContext*, int, SoundReference)> void OfNamedSample() {
    const SoundReference sound = NamedSample();
    // An unknown sample gives 0; unsigned results such as positions are cast to signed 32-bit for
    // the expression stack.
    SetTopInt(sound ? static_cast<std::int32_t>(Get(Context(), SoundKindSample, sound)) : 0);
}
template <typename Result, Result (*Get)(AppContext*, int)> void OfChannel() {
    const std::int32_t channel = ChannelArgument();
    SetTopInt(channel ? static_cast<std::int32_t>(Get(Context(), channel)) : 0);
}
void MasterVolumeExpression() {
    SetTopInt(GetMasterVolume(Context(), SoundKindSample));
}
void MasterPanExpression() {
    SetTopInt(GetMasterPan(Context(), SoundKindSample));
}

} // namespace

// A routine's place in each table is the number the event program uses. Conditions count down from
// −1: SampleNotPlaying is −1, ChannelPaused −9. Actions and expressions count up from 0.
// Reordering an entry changes what every stored event calls.
void InstallSpeakerRoutines() {
    static constexpr std::array<ConditionRoutine, 9> Conditions{
        SampleNotPlaying, MusicNotPlaying, NoSamplePlaying,   NoMusicPlaying, SampleFinished,
        SamplePaused,     MusicPaused,     ChannelNotPlaying, ChannelPaused};
    // The same test whichever way the engine asks.
    static constexpr std::array<ConditionOnObjectRoutine, 9> OnObjectRoutines{
        OnObject<SampleNotPlaying>, OnObject<MusicNotPlaying>,   OnObject<NoSamplePlaying>,
        OnObject<NoMusicPlaying>,   OnObject<SampleFinished>,    OnObject<SamplePaused>,
        OnObject<MusicPaused>,      OnObject<ChannelNotPlaying>, OnObject<ChannelPaused>};
    for (std::size_t i = 0; i < Conditions.size(); ++i)
        SetConditionRoutine(TypeSpeaker, static_cast<std::int32_t>(-1 - static_cast<int>(i)), Conditions[i],
                            OnObjectRoutines[i]);

    // Actions are numbered 0 to 33 in this order. The bool in each template says whether the
    // samples switch gates it, so channel pan obeys the switch but channel volume does not.
    static constexpr std::array<ActionRoutine, 34> Actions{PlaySampleAction,
                                                           StopAllSamplesAction,
                                                           PlayMusicAction,
                                                           StopMusicAction,
                                                           PlaySampleLoopsAction,
                                                           PlayMusicLoopsAction,
                                                           StopSampleAction,
                                                           PauseSampleAction,
                                                           ResumeSampleAction,
                                                           PauseMusicAction,
                                                           ResumeMusicAction,
                                                           PlaySampleOnChannelAction,
                                                           PlaySampleOnChannelLoopsAction,
                                                           OnChannel<PauseChannel, true>,
                                                           OnChannel<ResumeChannel, true>,
                                                           OnChannel<StopChannel, true>,
                                                           OnChannelWith<DWORD, SetChannelPosition, false>,
                                                           OnChannelWith<int, SetChannelVolume, false>,
                                                           OnChannelWith<int, SetChannelPan, true>,
                                                           OnSample<DWORD, SetSoundPosition, false>,
                                                           SetMasterVolumeAction,
                                                           OnSample<int, SetSoundVolume, false>,
                                                           SetMasterPanAction,
                                                           OnSample<int, SetSoundPan, true>,
                                                           PauseAllSamplesAction,
                                                           ResumeAllSamplesAction,
                                                           PlayMusicFileAction,
                                                           PlayMusicFileLoopsAction,
                                                           PlaySampleFileOnChannelAction,
                                                           PlaySampleFileOnChannelLoopsAction,
                                                           OnChannel<LockChannel, false>,
                                                           OnChannel<UnlockChannel, false>,
                                                           OnChannelWith<DWORD, SetChannelFrequency, false>,
                                                           OnSample<DWORD, SetSoundFrequency, false>};
    for (std::size_t i = 0; i < Actions.size(); ++i)
        SetActionRoutine(TypeSpeaker, static_cast<std::int32_t>(i), Actions[i]);

    // Master, named-sample and channel triples for volume and pan come first, then sample and
    // channel pairs for position, duration and frequency.
    static constexpr std::array<ExpressionRoutine, 12> Expressions{MasterVolumeExpression,
                                                                   OfNamedSample<int, GetSoundVolume>,
                                                                   OfChannel<int, GetChannelVolume>,
                                                                   MasterPanExpression,
                                                                   OfNamedSample<int, GetSoundPan>,
                                                                   OfChannel<int, GetChannelPan>,
                                                                   OfNamedSample<DWORD, GetSoundPosition>,
                                                                   OfChannel<DWORD, GetChannelPosition>,
                                                                   OfNamedSample<DWORD, GetSoundDuration>,
                                                                   OfChannel<DWORD, GetChannelDuration>,
                                                                   OfNamedSample<DWORD, GetSoundFrequency>,
                                                                   OfChannel<DWORD, GetChannelFrequency>};
    for (std::size_t i = 0; i < Expressions.size(); ++i)
        SetExpressionRoutine(TypeSpeaker, static_cast<std::int32_t>(i), Expressions[i]);
}

} // namespace vtrrt
