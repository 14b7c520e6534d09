// Reads arbitrary bytes as the clipboard's text, which any other program writes: the bytes (up to a zero, as
// the window system hands text over) are put on the clipboard as its UTF-8, then read back through the
// layer (its text block, which must end in a zero within its size) and through the special object: its
// condition, its clipboard function alone and handed to the functions that read a text (its number, length,
// case, parts and searches), and its action that writes a text, which must give back the same text. An empty
// first corpus folder receives texts of every kind: ASCII, every UTF-8 length, numbers, and malformed UTF-8.
#include "builtin/system_objects.h"
#include "core/runtime_services.h"
#include "events/event_evaluation.h"
#include "tests/runtime/event_test_support.h"

#include "quiet_target.h"
#include "seed_folder.h"

#include "win32/clipboard.h"
#include "win32/kernel.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace eventtest;
using appwriter::ExpressionBuilder;

namespace {

constexpr std::int16_t ClipboardFunction = 55;
constexpr std::int16_t HoldsTextCondition = -22;
constexpr std::int16_t SetClipboardAction = 20;

// Functions of the special object that read their first argument's text: the clipboard's is given, then
// the integers listed.
struct TextFunction {
    std::int16_t number;
    std::vector<std::int32_t> integers;
    bool textTwice = false; // the clipboard's text is also the second argument (a search)
};
const TextFunction TextFunctions[] = {
    {5, {}},         // its number
    {22, {}},        // its length
    {51, {}},        // folded
    {52, {}},        // upper case
    {19, {3}},       // its left part
    {20, {2}},       // its right part
    {21, {1, 4}},    // a middle part
    {53, {0}, true}, // found in itself, from the start
    {54, {-1}, true},
};

ExpressionBuilder Clipboard() {
    ExpressionBuilder e;
    e.Raw(EventCodeOf(TypeSpecial, ClipboardFunction), {});
    return e;
}

ExpressionBuilder Applied(const TextFunction& f) {
    ExpressionBuilder e;
    e.Raw(EventCodeOf(TypeSpecial, f.number), {});
    e.Raw(EventCodeOf(TypeSpecial, ClipboardFunction), {});
    if (f.textTwice) e.Comma().Raw(EventCodeOf(TypeSpecial, ClipboardFunction), {});
    for (std::int32_t n : f.integers)
        e.Comma().Integer(n);
    return e.Close();
}

Frame& TheFrame() {
    static Frame* frame = [] {
        auto* f = new Frame;
        // After the frame, which starts from empty routine tables.
        InstallSystemObjectRoutines();
        RegisterConstants();
        f->Attach();
        return f;
    }();
    return *frame;
}

TypedValue Evaluate(const ExpressionBuilder& e) {
    const appwriter::Bytes bytes = ExpressionParameterBytes(e);
    return *EvaluateExpressionParameter(bytes.data());
}

// The layer's text block: zero-terminated within its size, and the text before the zero.
std::u16string LayerText() {
    std::u16string text;
    if (!win32::OpenClipboard(nullptr)) std::abort();
    if (win32::HANDLE block = win32::GetClipboardData(win32::CF_UNICODETEXT)) {
        const std::size_t units = win32::GlobalSize(block) / sizeof(char16_t);
        const auto* from = static_cast<const char16_t*>(win32::GlobalLock(block));
        if (!from || units == 0) std::abort();
        const char16_t* end = std::find(from, from + units, u'\0');
        if (end == from + units) std::abort();
        text.assign(from, end);
        win32::GlobalUnlock(block);
    }
    win32::CloseClipboard();
    return text;
}

void WriteSeeds(const std::filesystem::path& folder) {
    const std::string texts[] = {
        "Hello, world",
        "3.25e2",
        "-17 apples",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", // two-, three- and four-byte sequences
        "line one\r\nline two\n\ttabbed",
        "\xC3\x28 \xA0\xA1 \xE2\x28\xA1 \xF0\x28\x8C\x28", // bad continuations
        "\xC0\xAF \xE0\x80\xAF \xED\xA0\x80\xED\xB0\x80",  // overlong forms and encoded surrogates
        "\xF4\x90\x80\x80 \xF8\x88\x80\x80\x80 \xFF\xFE",  // past U+10FFFF, five bytes, never-used bytes
        std::string(300, 'x') + "\xE2\x82",                // long, cut inside a sequence
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const std::string& t : texts)
        seeds.emplace_back(t.begin(), t.end());
    framerun::WriteNumbered(folder, seeds);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (const auto folder = framerun::EmptyCorpusFolder(*argc, *argv); !folder.empty()) WriteSeeds(folder);
    CloseTargetStderr(argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The clipboard is the window system's once video runs (SDL's own under the dummy driver).
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    TheFrame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 16)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    SDL_SetClipboardText(bytes.c_str());
    const std::u16string text = LayerText();
    if (text.empty() != (bytes.c_str()[0] == 0)) std::abort();
    if ((win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT) != 0) == text.empty()) std::abort();
    appwriter::Bytes holds = RecordBytes(TypeSpecial, HoldsTextCondition, 0, {});
    if (ConditionDispatchOf(TypeSpecial)(holds.data()) != (text.empty() ? 0 : 1)) std::abort();
    if (Evaluate(Clipboard()).Text() != text) std::abort();
    for (const TextFunction& f : TextFunctions) {
        const TypedValue v = Evaluate(Applied(f));
        if (v.type != TypeInteger && v.type != TypeString && v.type != TypeDouble) std::abort();
        (void)v.Text();
    }
    // Written back by the special object, the text reads the same.
    appwriter::Bytes set =
        RecordBytes(TypeSpecial, SetClipboardAction, 0, {ExpressionParameterBytes(Clipboard())});
    TheFrame().RunAction(set);
    if (LayerText() != text) std::abort();
    FreeTemporaryStrings();
    return 0;
}
