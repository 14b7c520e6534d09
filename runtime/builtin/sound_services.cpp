/*
 * Keeps the runtime's sound objects in the shared RuntimeServices record: the image and sound
 * filter managers, each built once and scanned from the module search folder, and a sound manager
 * made lazily from the sound filters for the main window. Start builds the filters and then the
 * manager. Shutdown stops music and samples, deletes the manager and then both filter managers,
 * and nulls each pointer so a later start builds them again. The play calls check the Options
 * switches in Services().flags and the library context first. They add play flags from the command
 * line and the application header, then note file names and music requests in the application
 * record and the frame run state.
 */
#include "builtin/sound_services.h"

#include "core/application_record.h"
#include "core/command_line.h"
#include "core/frame_run_state.h"
#include "core/header_flags.h"
#include "core/runtime_services.h"
#include "startup/runtime_files.h"
#include "startup/sound_items.h"

#include "vtrs2/image_filters.h"
#include "vtrs2/memory.h"
#include "vtrs2/sound.h"
#include "vtrs2/sound_channels.h"
#include "win32/mm.h"

namespace vtrrt {

using namespace win32;

namespace {

// Filters are looked for as every packed module is: the run's temporary folder.
constexpr DWORD ScanOption = 3;
// Play flags the runtime adds: the sound's buffer is made the usual way (the command line's NODS leaves it
// out), and it plays on when another window is active (the application's header asks for it).
constexpr DWORD PlayUsualBuffer = 0x100;
// The music kind placed in the kind bits, without the wide-name bit; it stands in the run state's
// request flags when the music is a file.
constexpr DWORD MusicFileRequest = SoundKindMusic << PlayKindShift;
// Stored in place of a handle when the music came from a file name rather than the bank.
constexpr std::int32_t MusicRequestFile = -1;

// The wide-name bit marks the sound reference as a UTF-16 file name rather than a bank handle.
bool IsFileName(DWORD flags) {
    return (flags & PlayWideName) != 0;
}

// Replaces a remembered name; a copy that cannot be made forgets the old one all the same.
void Remember(WCHAR*& slot, const WCHAR* name) {
    FreeMemory(&slot);
    slot = HeapCopy(name);
}

} // namespace

// The filter managers come first because GetSoundManager builds nothing while soundFilters is
// null. Each manager is made only if absent and scanned only when making it succeeded, so a second
// call rescans nothing.
void StartSoundServices() {
    RuntimeServices& services = Services();
    const std::u16string folder = ModuleSearchFolder();
    if (!services.imageFilters && (services.imageFilters = NewImageFilterMgr()))
        services.imageFilters->Scan(folder.c_str(), ScanOption);
    if (!services.soundFilters && (services.soundFilters = NewSoundFilterMgr()))
        services.soundFilters->Scan(folder.c_str(), ScanOption);
    GetSoundManager();
}

CSoundManager* GetSoundManager() {
    RuntimeServices& services = Services();
    // Created once, for the main window, and then registered; without sound filters this returns
    // null and tries again on the next call.
    if (!services.soundManager && services.soundFilters) {
        services.soundManager = CreateSoundManagerForWindow(services.soundFilters, services.mainWindow);
        if (services.soundManager) services.soundManager->Register(nullptr);
    }
    return services.soundManager;
}

// Samples are stopped through the library context before the manager is deleted; clearing the
// pointer lets GetSoundManager build a new one.
void ReleaseSoundManager() {
    RuntimeServices& services = Services();
    if (AppContext* context = services.libraryContext) StopSound(context, SoundKindSample, nullptr);
    if (CSoundManager* manager = services.soundManager) {
        manager->StopSounds(1);
        manager->Delete();
        services.soundManager = nullptr;
    }
}

// Music stops and the sound manager is released before the sound filters it was built from are
// freed.
void ShutdownSound() {
    RuntimeServices& services = Services();
    if (AppContext* context = services.libraryContext) StopSound(context, SoundKindMusic, nullptr);
    ReleaseSoundManager();
    if (CSoundFilterMgr* filters = services.soundFilters) {
        filters->FreeFilters();
        filters->Delete();
        services.soundFilters = nullptr;
    }
    if (CImageFilterMgr* filters = services.imageFilters) {
        filters->FreeFilters();
        filters->Delete();
        services.imageFilters = nullptr;
    }
}

// The header bit gives all SoundChannelCount channels; without it there is a single channel.
void SetApplicationChannels(const ApplicationRecord& app) {
    if (AppContext* context = Services().libraryContext)
        SetChannelCount(context, (app.header.flags1 & HeaderAllSoundChannels) ? SoundChannelCount : 1);
}

void StopAllSamples() {
    if (AppContext* context = Services().libraryContext) StopSound(context, SoundKindSample, nullptr);
}

void StopMusic() {
    if (AppContext* context = Services().libraryContext) StopSound(context, SoundKindMusic, nullptr);
}

bool SamplesEnabled() {
    return (Services().flags & RuntimeSamplesOn) != 0;
}

bool MusicEnabled() {
    return (Services().flags & RuntimeMusicOn) != 0;
}

void PlaySample(SoundReference sound, DWORD flags, int loops, int channel) {
    RuntimeServices& services = Services();
    // Does nothing while samples are switched off, for a null sound, or before the library context
    // exists.
    if (!SamplesEnabled() || !sound || !services.libraryContext) return;
    if (!GetCommandLineOptions().noDirectSoundOption) flags |= PlayUsualBuffer;
    ApplicationRecord* app = CurrentApplication();
    if (app && (app->header.flags3 & HeaderSoundsGlobalFocus)) flags |= PlayGlobalFocus;
    PlaySoundItemW(GetSoundManager(), services.libraryContext, sound, services.mainWindow, flags, loops,
                   channel);
    // Only a non-empty file name played on a numbered channel up to RememberedChannels is
    // remembered, in slot channel − 1: channel 3 goes to channelSampleFiles[2]. Channel 0 and bank
    // handles leave the record alone.
    const auto* name = static_cast<const WCHAR*>(sound);
    if (app && IsFileName(flags) && channel >= 1 && channel <= RememberedChannels && name[0])
        Remember(app->channelSampleFiles[channel - 1], name);
}

void PlayMusic(SoundReference sound, DWORD flags, int loops) {
    RuntimeServices& services = Services();
    if (!MusicEnabled() || !sound || !services.libraryContext) return;
    // The request is noted before playing. A file becomes handle −1, with the music kind and only
    // its loop bit as flags. A bank sound keeps its handle value, cut to 32 bits, and its own
    // flags.
    if (FrameRunState* run = CurrentRunState()) {
        run->musicRequestHandle = IsFileName(flags)
                                      ? MusicRequestFile
                                      : static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(sound));
        run->musicRequestFlags = IsFileName(flags) ? MusicFileRequest | (flags & PlayLoops) : flags;
        run->musicRequestLoops = loops;
    }
    PlaySoundItemW(GetSoundManager(), services.libraryContext, sound, services.mainWindow, flags, loops, 0);
    // Only file music is remembered; a bank handle leaves musicFile as it was.
    if (ApplicationRecord* app = CurrentApplication(); app && IsFileName(flags))
        Remember(app->musicFile, static_cast<const WCHAR*>(sound));
}

LRESULT OnMusicNotice(WPARAM notice) {
    const ApplicationRecord* app = CurrentApplication();
    // The end notice goes out only while a frame is running and the MCI notice is not an abort.
    const bool frameRunning = app && CurrentRunState() && app->runState == StateRunFrame;
    if (frameRunning && notice != MCI_NOTIFY_ABORTED)
        if (AppContext* context = Services().libraryContext)
            StopSound(context, SoundKindMusic, MusicEndNotice());
    return 0;
}

} // namespace vtrrt
