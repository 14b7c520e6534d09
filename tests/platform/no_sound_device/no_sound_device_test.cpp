// Without a sound device that opens, the sounds are still made and keep their time, unheard; the missing
// device is told once on stderr, and asking again soon after does not try it again.
#include "win32/dsound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace {

using namespace win32;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(NoSoundDevice, SoundsKeepTheirTimeAndTheDeviceIsToldOnceAndNotRetriedAtOnce) {
    // ALSA's own driver, asked for a device that no machine has.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "vtr-no-such-device", 1);
    ::testing::internal::CaptureStderr();
    IDirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2, 44100, 0, &format}; // one second
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(sound->CreateSoundBuffer(&d, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DWORD play = 0, write = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_GT(play, 0u) << "the unheard buffer did not play on";
    EXPECT_LT(play, 44100u);
    buffer->Release();
    sound->Release();
    // The game asks for sound again and again, as a tune starting each loop would.
    for (int i = 0; i < 50; ++i) {
        IDirectSound* again = nullptr;
        ASSERT_EQ(DirectSoundCreate(nullptr, &again, nullptr), DS_OK);
        again->Release();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The device is named once per process: the test run again in the same process hears nothing more.
    static int runs = 0;
    const std::size_t lines = runs++ == 0 ? 1 : 0;
    EXPECT_EQ(Count(said, "\n"), lines) << said;
    EXPECT_EQ(Count(said, "no sound"), lines) << said;
    if (lines) {
        EXPECT_NE(said.find("vtr-no-such-device"), std::string::npos) << said;
    }
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
}

// Plays a short sound with the sound server's settings gone and HOME and TMPDIR in `folder`, then ends.
[[noreturn]] void PlayWithoutARuntimeFolder(const std::filesystem::path& folder) {
    for (const char* name : {"SDL_AUDIODRIVER", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_SERVER",
                             "PULSE_RUNTIME_PATH", "PULSE_CONFIG_PATH"})
        unsetenv(name);
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    // A device no machine has: ALSA's default one may itself lead to the sound server.
    setenv("AUDIODEV", "vtr-no-such-device", 1);
    IDirectSound* sound = nullptr;
    if (DirectSoundCreate(nullptr, &sound, nullptr) != DS_OK) std::_Exit(2);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0, 4410, 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    if (sound->CreateSoundBuffer(&d, &buffer, nullptr) != DS_OK || buffer->Play(0, 0, 0) != DS_OK)
        std::_Exit(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    buffer->Release();
    sound->Release();
    std::exit(0);
}

// Where no sound server can be reached and XDG_RUNTIME_DIR is unset, the sound server's client library would
// make a runtime folder of its own in TMPDIR and a link to it in the user's configuration folder, and leave
// both: the run asks for the other drivers instead and leaves nothing. A death test's child runs the test
// again from its start, so the parent's folder travels to it in the environment.
TEST(NoSoundServer, ARunWithoutARuntimeFolderLeavesNothingOfTheSoundLibrary) {
    namespace fs = std::filesystem;
    if (fs::exists("/run/pulse/native") || fs::exists("/var/run/pulse/native"))
        GTEST_SKIP() << "a sound server for the whole system runs here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char* Shared = "VTR_TEST_PARENT_FOLDER";
    const bool inChild = std::getenv(Shared) != nullptr;
    fs::path folder;
    if (inChild) {
        folder = std::getenv(Shared);
    } else {
        std::string pattern = (fs::temp_directory_path() / "no-server-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_directory(folder / "home");
        fs::create_directory(folder / "tmp");
        setenv(Shared, folder.c_str(), 1);
    }
    EXPECT_EXIT(PlayWithoutARuntimeFolder(folder), ::testing::ExitedWithCode(0), "");
    unsetenv(Shared);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path() != folder / "home" && entry.path() != folder / "tmp")
            left.push_back(fs::relative(entry.path(), folder).string());
    fs::remove_all(folder);
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

} // namespace
