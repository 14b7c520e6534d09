/*
 * Records a frame's input as a stream of opcode bytes and plays such a stream back.
 * StartFrameRecording creates a recorder for frames flagged to record. From the second loop on,
 * RecordInputTick appends only what changed: keys, player bits and pointer, then a loop end.
 * Clicks go in between loop ends. FreeInputRecorder writes the file (a two-byte seed, then the
 * stream) and frees the recorder. StartInputPlayback loads such a file, and the tick and query
 * functions then serve the played state. Both sides share the run state's recorder and
 * recorderMode, and each function acts only when the mode matches its own.
 */
#include "persist/input_recording.h"
#include "core/hosts.h"

#include "core/error_message.h"
#include "core/frame_record.h"
#include "core/frame_run_state.h"
#include "core/runtime_services.h"
#include "persist/whole_files.h"
#include "shell/shell_events.h"

#include "win32/kernel.h"

#include <algorithm>
#include <new>

namespace vtrrt {

using namespace win32;

namespace {

// Only the high bit of a GetKeyboardState entry is compared, so changes to the low toggle bit
// write no opcode.
constexpr std::uint8_t KeyDownBit = 0x80;
// Marks a double click in a click byte; the button sits in the low seven bits.
constexpr std::uint8_t DoubleClickBit = 0x80;
constexpr std::size_t StreamGrowth = 1024;
// The file starts with the seed, low byte first.
constexpr std::size_t SeedBytes = 2;
// Far more than hours of input; a larger file is not a recording.
constexpr std::uint64_t LargestRecording = 64u << 20;

// Operand bytes of each opcode.
constexpr std::array<std::size_t, OpLastOpcode + 1> OperandBytes{0, 0, 1, 1, 4, 4, 1};

struct ClickMessage {
    UINT message;
    std::int32_t code;
};
// Used both ways: RecordMouseClick maps a message to its code and MessageOfClick maps a code back
// to its message.
constexpr ClickMessage ClickMessages[] = {{WM_LBUTTONDOWN, 0}, {WM_LBUTTONDBLCLK, DoubleClickCode},
                                          {WM_MBUTTONDOWN, 1}, {WM_MBUTTONDBLCLK, DoubleClickCode + 1},
                                          {WM_RBUTTONDOWN, 2}, {WM_RBUTTONDBLCLK, DoubleClickCode + 2}};

// A coordinate outside the 16-bit range saturates: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t Clamp16(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

// Gives 0 for a code with no entry, and PlayInputTick raises nothing for it.
UINT MessageOfClick(std::int32_t code) {
    for (const ClickMessage& c : ClickMessages)
        if (c.code == code) return c.message;
    return 0;
}

// Null when there is no run state or the mode differs, so recording calls do nothing during
// playback and the other way round.
InputRecorder* ActiveRecorder(FrameRunState* s, RecorderMode mode) {
    return s && s->recorderMode == mode ? s->recorder : nullptr;
}

} // namespace

// The low seven bits are kept, and codes at or above DoubleClickCode also get bit 0x80;
// ClickCodeOf undoes this, e.g. code 2 becomes byte 2 and back to 2.
std::uint8_t ClickByteOf(std::int32_t clickCode) {
    const auto button = static_cast<std::uint8_t>(clickCode & 0x7F);
    return clickCode >= DoubleClickCode ? static_cast<std::uint8_t>(button | DoubleClickBit) : button;
}

std::int32_t ClickCodeOf(std::uint8_t clickByte) {
    return (clickByte & 0x7F) + ((clickByte & DoubleClickBit) ? DoubleClickCode : 0);
}

// Clears the recording flag but not the stream, so EndInputRecording writes nothing for a recorder
// renamed after starting.
void InputRecorder::SetInputRecordingFile(std::u16string_view name) {
    fileName_.assign(name);
    recording_ = false;
}

// Every "previous" value starts at zero, as LoadRecordingBytes sets them. The first loop therefore
// writes each held key, nonzero player bits and any pointer away from (0,0).
void InputRecorder::StartInputRecording(std::uint16_t seed) {
    data_.clear();
    data_.reserve(StreamGrowth);
    keys_.fill(0);
    previousKeys_.fill(0);
    players_.fill(0);
    mouseX_ = mouseY_ = 0;
    seed_ = seed;
    recording_ = true;
}

// Writes only differences from the last loop; for example, key 0x41 going down adds OpKeyDown,
// 0x41.
void InputRecorder::AppendLoop(std::span<const std::uint8_t, 256> keyboard, std::uint32_t playerBits,
                               std::int32_t x, std::int32_t y) {
    std::copy(keyboard.begin(), keyboard.end(), keys_.begin());
    for (std::size_t key = 0; key < keys_.size(); ++key) {
        const bool down = keys_[key] & KeyDownBit;
        if (down == ((previousKeys_[key] & KeyDownBit) != 0)) continue;
        Put(down ? OpKeyDown : OpKeyUp);
        Put(static_cast<std::uint8_t>(key));
    }
    previousKeys_ = keys_;
    // Byte p holds player p, lowest byte first: 0x00000301 becomes {1, 3, 0, 0}.
    std::array<std::uint8_t, 4> players{};
    for (std::size_t p = 0; p < players.size(); ++p)
        players[p] = static_cast<std::uint8_t>(playerBits >> (8 * p));
    if (players != players_) {
        Put(OpPlayers);
        for (std::uint8_t b : players)
            Put(b);
        players_ = players;
    }
    // Positions are kept signed, so that a pointer left of or above the window plays back there.
    const std::int16_t px = Clamp16(x), py = Clamp16(y);
    if (px != mouseX_ || py != mouseY_) {
        Put(OpPointer);
        // Each coordinate is written high byte first: 300 becomes 01 2C and -1 becomes FF FF.
        for (std::int16_t v : {px, py}) {
            Put(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
            Put(static_cast<std::uint8_t>(v));
        }
        mouseX_ = px;
        mouseY_ = py;
    }
    // A loop with no change still costs this one byte.
    Put(OpLoopEnd);
}

void InputRecorder::AppendClick(std::int32_t clickCode) {
    Put(OpClick);
    Put(ClickByteOf(clickCode));
}

// A seed of 0x1234 is written as 34 12.
std::vector<std::uint8_t> InputRecorder::FileBytes() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(SeedBytes + data_.size());
    bytes.push_back(static_cast<std::uint8_t>(seed_));
    bytes.push_back(static_cast<std::uint8_t>(seed_ >> 8));
    bytes.insert(bytes.end(), data_.begin(), data_.end());
    return bytes;
}

// Returns true when not recording or when there is no file name. Out of memory while finishing
// returns false. The stream and name are freed in every case.
bool InputRecorder::EndInputRecording() {
    bool written = true;
    if (recording_) {
        try {
            Put(OpEnd);
            if (!fileName_.empty()) written = ReplaceFileWhole(fileName_, FileBytes());
        } catch (const std::bad_alloc&) {
            written = false;
        }
    }
    recording_ = false;
    fileName_.clear();
    fileName_.shrink_to_fit();
    data_.clear();
    data_.shrink_to_fit();
    return written;
}

// Files over 64 MiB are refused by the size limit passed to ReadWholeFile.
bool InputRecorder::LoadInputRecording() {
    std::vector<std::uint8_t> file;
    return ReadWholeFile(fileName_, LargestRecording, file) && LoadRecordingBytes(file);
}

bool InputRecorder::LoadRecordingBytes(std::span<const std::uint8_t> file) {
    // Fewer than two bytes cannot even hold the seed.
    if (file.size() < SeedBytes) return false;
    try {
        data_.assign(file.begin() + SeedBytes, file.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The seed, position and baseline are set only after the copy succeeds.
    seed_ = static_cast<std::uint16_t>(file[0] | (file[1] << 8));
    position_ = 0;
    keys_.fill(0);
    players_.fill(0);
    mouseX_ = mouseY_ = 0;
    recording_ = false;
    return true;
}

// Undoes AppendLoop's packing: byte p shifts back by 8 × p bits.
std::uint32_t InputRecorder::PlayerBits() const {
    std::uint32_t bits = 0;
    for (std::size_t p = 0; p < players_.size(); ++p)
        bits |= std::uint32_t{players_[p]} << (8 * p);
    return bits;
}

// On false, position_ is not advanced, so every later call also returns false.
bool InputRecorder::ReadOpcode(std::uint8_t& opcode, std::int32_t& clickCode) {
    if (position_ >= data_.size()) return false;
    opcode = data_[position_];
    // The end stays where it is; a byte no recorder writes, or operands cut short, end the playback too.
    if (opcode == OpEnd || opcode > OpLastOpcode) return false;
    const std::size_t operands = OperandBytes[opcode];
    // Cannot underflow, since position_ is below the size here; OpPointer, for example, needs four
    // more bytes.
    if (data_.size() - position_ - 1 < operands) return false;
    const std::uint8_t* p = data_.data() + position_ + 1;
    position_ += 1 + operands;
    switch (opcode) {
    case OpKeyDown:
    case OpKeyUp:
        // Playback keeps 1 or 0 per key, not the keyboard's 0x80 flags.
        keys_[p[0]] = opcode == OpKeyDown ? 1 : 0;
        break;
    case OpPlayers:
        std::copy_n(p, players_.size(), players_.begin());
        break;
    case OpPointer:
        // The cast to int16 brings negatives back: FF FF becomes -1.
        mouseX_ = static_cast<std::int16_t>((p[0] << 8) | p[1]);
        mouseY_ = static_cast<std::int16_t>((p[2] << 8) | p[3]);
        break;
    case OpClick:
        clickCode = ClickCodeOf(p[0]);
        break;
    default:
        break;
    }
    return true;
}

// Null when neither window exists; callers then use screen coordinates unchanged.
HWND PointerAreaWindow(const FrameRunState& s) {
    return s.frameWindow ? s.frameWindow : s.mainWindow;
}

// Does nothing unless the frame carries FrameRecordInput.
void StartFrameRecording(FrameRunState& s) {
    if (!s.frame || !(s.frame->flags & FrameRecordInput)) return;
    // The recorder of the set-up's first call has seen no loop: it is dropped, not written.
    delete s.recorder;
    s.recorder = nullptr;
    s.recorderMode = RecorderNone;
    auto* recorder = new (std::nothrow) InputRecorder;
    // Without memory the frame simply runs unrecorded.
    if (!recorder) return;
    try {
        // The frame's string 0x3343 names its recording file.
        recorder->SetInputRecordingFile(s.frame->string3343 ? s.frame->string3343 : u"");
        // The run's current random seed is stored in the file's header.
        recorder->StartInputRecording(s.randomSeed);
    } catch (const std::bad_alloc&) {
        delete recorder;
        return;
    }
    s.recorder = recorder;
    s.recorderMode = RecorderRecording;
}

void FreeInputRecorder(FrameRunState& s) {
    if (!s.recorder) return;
    // The name is copied before EndInputRecording clears it, so the error message can still name
    // the file.
    const std::u16string name = s.recorder->Recording() ? s.recorder->FileName() : std::u16string();
    if (!s.recorder->EndInputRecording()) ShowFileErrorMessage(s.mainWindow, name.c_str());
    delete s.recorder;
    s.recorder = nullptr;
    s.recorderMode = RecorderNone;
}

void RecordInputTick() {
    FrameRunState* s = CurrentRunState();
    InputRecorder* r = ActiveRecorder(s, RecorderRecording);
    if (!r) return;
    // Player controls are read even on the first loop, which records nothing.
    RunningApplication().ReadPlayerControls();
    // The first loop of the run is not recorded: playback starts from the second.
    if (s->loopCount < 2) return;
    std::array<BYTE, 256> keyboard{};
    GetKeyboardState(keyboard.data());
    POINT pointer{};
    GetCursorPos(&pointer);
    if (const HWND area = PointerAreaWindow(*s)) ScreenToClient(area, &pointer);
    try {
        r->AppendLoop(keyboard, s->playerBits, pointer.x, pointer.y);
    } catch (const std::bad_alloc&) {
        // What was recorded so far is still written at the end.
        s->recorderMode = RecorderNone;
    }
}

// On the first loop nothing is read, and playerBits takes the recorder's all-zero start.
void PlayInputTick() {
    FrameRunState* s = CurrentRunState();
    InputRecorder* r = ActiveRecorder(s, RecorderPlaying);
    if (!r) return;
    if (s->loopCount >= 2) {
        // Each played click is raised as its button message at the played pointer, if a click
        // raiser is set.
        const PlayedLoop read = r->ReadLoop([r](std::int32_t code) {
            const UINT message = MessageOfClick(code);
            if (message && CurrentRunState() && EventRaisers().mouseClick)
                EventRaisers().mouseClick(message, r->MouseX(), r->MouseY());
        });
        if (read == PlayedLoop::End) {
            // The recording's buffer stays; the real input takes over again.
            s->recorderMode = RecorderNone;
            return;
        }
    }
    // After a loop is read, the recorded player bits replace the real ones.
    s->playerBits = r->PlayerBits();
}

// Moves the real cursor to the played position, converting it from window to screen coordinates.
void PlayMouseTick() {
    FrameRunState* s = CurrentRunState();
    const InputRecorder* r = ActiveRecorder(s, RecorderPlaying);
    if (!r) return;
    POINT at{r->MouseX(), r->MouseY()};
    if (const HWND area = PointerAreaWindow(*s)) ClientToScreen(area, &at);
    SetCursorPos(at.x, at.y);
}

void RecordInputEvent(std::int32_t clickCode) {
    FrameRunState* s = CurrentRunState();
    InputRecorder* r = ActiveRecorder(s, RecorderRecording);
    if (!r) return;
    try {
        r->AppendClick(clickCode);
    } catch (const std::bad_alloc&) {
        s->recorderMode = RecorderNone;
    }
}

// A message not in the table records nothing.
void RecordMouseClick(UINT message) {
    for (const ClickMessage& c : ClickMessages)
        if (c.message == message) RecordInputEvent(c.code);
}

bool StartInputPlayback(const WCHAR* fileName) {
    FrameRunState* s = CurrentRunState();
    // Refused while any recorder exists, whether recording or playing.
    if (!s || s->recorder) return false;
    auto* recorder = new (std::nothrow) InputRecorder;
    if (!recorder) return false;
    bool loaded = false;
    try {
        recorder->SetInputRecordingFile(fileName ? fileName : u"");
        loaded = recorder->LoadInputRecording();
    } catch (const std::bad_alloc&) {
        loaded = false;
    }
    if (!loaded) {
        // Not kept, so that a later playback can still start.
        delete recorder;
        return false;
    }
    s->recorder = recorder;
    // The run's random seed becomes the one stored in the file.
    s->randomSeed = recorder->Seed();
    s->recorderMode = RecorderPlaying;
    return true;
}

// Empty when not playing, so callers fall back to the real pointer.
std::optional<POINT> PlayedPointer(const FrameRunState& s) {
    if (s.recorderMode != RecorderPlaying || !s.recorder) return std::nullopt;
    return POINT{s.recorder->MouseX(), s.recorder->MouseY()};
}

// Empty unless playing; otherwise it answers from the played key table.
std::optional<bool> PlayedKeyState(std::int32_t virtualKey) {
    const FrameRunState* s = CurrentRunState();
    if (!s || s->recorderMode != RecorderPlaying || !s->recorder) return std::nullopt;
    return s->recorder->KeyDown(virtualKey);
}

} // namespace vtrrt
