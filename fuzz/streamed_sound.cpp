// Plays arbitrary bytes as a sample left in the data file, as the runtime leaves one there and reads it only
// at play time: the bytes lie in a file behind other data, a bank item refers to their range (by the file's
// name or through an open handle), and a play streams the range (or reads it whole first, making it an
// ordinary sample), decodes it through the library and the sound filter beside this program and mixes it on
// the pulled mix for half a second, the service timer run at every step. The first byte chooses:
//   bit 0      the file by an open handle, else by its name
//   bit 1      stored compressed (a packed length and a zlib stream); the next three bytes give the size it
//              inflates to (up to 16 MB: a larger stated size would only cost more zeros allocated)
//   bit 2      read whole at the first play, else streamed at every play
//   bit 3      looped three times
//   bits 4, 5  the name in front of the sound: 0, 4 or 8 units, or more units than the block holds
// An empty first corpus folder receives WAV tones of every layout, stored plain and compressed.
#include "program_folder.h"
#include "quiet_target.h"
#include "scratch_folder.h"
#include "seed_folder.h"

#include "appwriter/sound_writer.h"
#include "vtrs2/app_context.h"
#include "vtrs2/sound.h"
#include "vtrs2/sound_channels.h"
#include "vtrs2/sound_records.h"
#include "vtrs2/sound_testing.h"
#include "win32/kernel.h"
#include "win32/sound_testing.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace win32;

namespace {

constexpr std::uint8_t ByHandle = 1, Compressed = 2, ReadWhole = 4, Looped = 8;
constexpr int NameShift = 4;
constexpr DWORD NameUnits[] = {0, 4, 8, 0x7FFFFFFF};
// Other data in front of the block, as the data file's chunks are.
constexpr DWORD Prefix = 16;
constexpr std::size_t TickFrames = 2205; // 50 ms of the mix
constexpr int Ticks = 10;

DWORD now = 0;

// In the target's scratch folder.
const std::string& FilePath() {
    static const std::string path = (fuzzsupport::ScratchFolder() / "streamed.bin").string();
    return path;
}

using fuzzsupport::ProgramFolder;

CSoundManager* Manager() {
    static CSoundManager* manager = [] {
        CSoundFilterMgr* filters = NewSoundFilterMgr();
        filters->Scan(ProgramFolder().c_str(), 3);
        CSoundManager* m = CreateSoundManagerForWindow(filters, nullptr);
        if (!m || m->Register(nullptr) != 1) std::abort();
        return m;
    }();
    return manager;
}

bool WriteFile(const std::uint8_t* bytes, std::size_t size) {
    FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (!f) return false;
    const std::vector<std::uint8_t> prefix(Prefix, 0xEE);
    const bool ok = std::fwrite(prefix.data(), 1, Prefix, f) == Prefix &&
                    (size == 0 || std::fwrite(bytes, 1, size, f) == size);
    return std::fclose(f) == 0 && ok;
}

void Mix() {
    std::vector<std::int16_t> out(TickFrames * 2);
    for (int i = 0; i < Ticks; ++i) {
        testing::PullSound(out.data(), TickFrames);
        now += 50;
        testing::RunMultimediaTimers();
    }
}

void Play(const SoundFileDescriptor& d, std::uint8_t selector) {
    AppContext* context = CreateAppContext(nullptr, nullptr);
    if (!context) return;
    const DWORD kind = SoundKindSample | ((selector & ReadWhole) ? SoundInFile : SoundStreamedFromFile);
    if (const DWORD handle = AddSoundItemW(context->banks, kind, u"Fuzz", &d, sizeof d)) {
        // Twice: a streamed item opens its range again, one read whole plays as a sample.
        for (int play = 0; play < 2; ++play) {
            PlaySoundItemW(Manager(), context, SoundHandle(handle), nullptr, 0, (selector & Looped) ? 3 : 1,
                           0);
            Mix();
        }
        StopSound(context, 1, nullptr);
    }
    DestroyAppContext(context);
}

// A seed: the selector, the inflated size when compressed, then the stored block.
std::vector<std::uint8_t> SeedOf(std::uint8_t selector, const std::vector<std::uint8_t>& block) {
    if (!(selector & Compressed)) return framerun::Seed(selector, block.data(), block.size());
    uLongf packedSize = compressBound(static_cast<uLong>(block.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, block.data(), static_cast<uLong>(block.size()), 9);
    const auto inflated = static_cast<std::uint32_t>(block.size());
    const auto length = static_cast<std::uint32_t>(packedSize);
    std::vector<std::uint8_t> seed{selector, static_cast<std::uint8_t>(inflated),
                                   static_cast<std::uint8_t>(inflated >> 8),
                                   static_cast<std::uint8_t>(inflated >> 16)};
    for (int shift = 0; shift < 32; shift += 8)
        seed.push_back(static_cast<std::uint8_t>(length >> shift));
    seed.insert(seed.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
    return seed;
}

void WriteSeeds(const std::filesystem::path& folder) {
    constexpr std::uint8_t FourUnitName = 1 << NameShift;
    // Each tone without a name, streamed by name and by handle, and with one, stored plain and compressed,
    // streamed and read whole.
    static constexpr std::uint8_t Unnamed[] = {0, ByHandle | Looped};
    static constexpr std::uint8_t Named[] = {FourUnitName, FourUnitName | Compressed,
                                             FourUnitName | Compressed | ReadWhole,
                                             FourUnitName | ReadWhole | ByHandle};
    std::vector<std::vector<std::uint8_t>> seeds;
    for (std::uint16_t channels : {1, 2}) {
        for (std::uint16_t bits : {8, 16}) {
            appwriter::WavDesc wav;
            wav.rate = 11025;
            wav.bits = bits;
            wav.channels = channels;
            wav.samples = appwriter::ToneSamples(wav.rate, channels, 440.0, 9000, 2000);
            const appwriter::Bytes sound = appwriter::WriteWav(wav);
            std::vector<std::uint8_t> named = {'D', 0, 'i', 0, 'n', 0, 'g', 0};
            named.insert(named.end(), sound.begin(), sound.end());
            for (std::uint8_t selector : Unnamed)
                seeds.push_back(SeedOf(selector, std::vector<std::uint8_t>(sound.begin(), sound.end())));
            for (std::uint8_t selector : Named)
                seeds.push_back(SeedOf(selector, named));
        }
    }
    framerun::WriteNumbered(folder, seeds);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (const auto folder = framerun::EmptyCorpusFolder(*argc, *argv); !folder.empty()) WriteSeeds(folder);
    CloseTargetStderr(argc, argv);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FilePath();
    testing::UseManualMultimediaTimers(true);
    testing::UsePulledSound(true);
    SetSoundServiceClock([] { return now; });
    Manager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const std::uint8_t selector = data[0];
    const bool compressed = selector & Compressed;
    if (compressed && size < 4) return 0;
    const std::size_t skip = compressed ? 4 : 1;
    const std::uint8_t* stored = data + skip;
    const std::size_t storedSize = size - skip;
    if (!WriteFile(stored, storedSize)) return 0;
    const DWORD blockSize = compressed ? data[1] | (data[2] << 8) | (static_cast<DWORD>(data[3]) << 16)
                                       : static_cast<DWORD>(storedSize);
    const std::u16string path(FilePath().begin(), FilePath().end());
    HANDLE file = INVALID_HANDLE_VALUE;
    if (selector & ByHandle) {
        file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
    }
    const SoundFileDescriptor d{file,
                                Prefix,
                                blockSize,
                                NameUnits[(selector >> NameShift) & 3],
                                compressed ? 1u : 0u,
                                file == INVALID_HANDLE_VALUE ? path.c_str() : nullptr};
    Play(d, selector);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
