// Reads arbitrary bytes as an effect text, and as pixel-shader assembly alone, without GL. A text read
// names valid parameters, stages and registers and gives each shader a program; a text refused says why and
// on which line. An empty first corpus folder receives the built-in effects and a few more.
#include "effect_texts.h"
#include "quiet_target.h"

#include "platform/src/d3d/effect_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace win32::d3d;

namespace {

void CheckProgram(const PixelShaderProgram& program) {
    if (program.glsl.rfind("#version 330 core\n", 0) != 0 || program.minorVersion > 4 ||
        program.stages > 0x3F || program.constantsRead > 0xFF)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (const auto folder = framerun::EmptyCorpusFolder(*argc, *argv); !folder.empty())
        effectseeds::Write(folder);
    CloseTargetStderr(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    EffectDescription effect;
    std::string message;
    if (ReadEffectText(text, &effect, &message)) {
        if (!message.empty() || effect.techniques.empty()) __builtin_trap();
        for (const EffectTechnique& technique : effect.techniques) {
            if (technique.passes.empty()) __builtin_trap();
            for (const EffectPass& pass : technique.passes) {
                if (pass.shader) CheckProgram(*pass.shader);
                for (const EffectState& s : pass.states) {
                    const bool parameter = s.kind == StateKind::Texture || s.kind == StateKind::Constant;
                    if (s.stage >= 8 || (parameter && s.parameter >= effect.parameters.size()))
                        __builtin_trap();
                }
            }
        }
    } else {
        effectseeds::CheckRefusal(message, text);
    }
    PixelShaderProgram program;
    message.clear();
    if (TranslatePixelShader(text, 1, &program, &message))
        CheckProgram(program);
    else
        effectseeds::CheckRefusal(message, text);
    return 0;
}
