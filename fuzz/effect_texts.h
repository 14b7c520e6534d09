// Effect texts for the targets that read them (alone, and compiled for the 3D device): the built-in
// effects and a few more as seeds, and what a refusal must say.
#pragma once

#include "seed_folder.h"

#include "driver-d3d8/builtin_effects.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace effectseeds {

// Binds parameters of each kind by name into texture and pixel-shader-constant states, and also
// sets blend and per-stage sampler states. It includes a block comment and a ps.1.1 shader with a
// co-issued instruction; the second pass has one state and no shader.
inline constexpr const char* ParameterSeed = R"(dword Count = 3;
float Amount = 0.5;
vector Tint = (0.2, 0.4, 0.6, 0.8);
texture Tex0;
texture Tex1;
/* two passes */
technique tech_main
{
    pass P0
    {
        Texture[0] = <Tex0>;
        Texture[1] = <Tex1>;
        PixelShaderConstant[0] = <Amount>;
        PixelShaderConstant[1] = <Tint>;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        MinFilter[1] = Linear;
        MagFilter[1] = Point;
        AddressU[1] = Clamp;
        AddressV[1] = Wrap;
        PixelShader = asm
        {
            ps.1.1
            tex t0
            tex t1
            lrp r0.rgb, c0, t0, t1_bx2
            +mul_sat r0.a, t0.a, c1.b
        };
    }
    pass P1 { MipFilter[0] = None; }
}
)";

// A ps.1.4 shader split by phase, with def and with source and instruction modifiers, reading two
// float parameters as constants 2 and 3.
inline constexpr const char* PhaseSeed = R"(texture Tex0;
float fPixelWidth;
float fPixelHeight;
technique tech_main { pass P0 {
    PixelShaderConstant[2] = <fPixelWidth>;
    PixelShaderConstant[3] = <fPixelHeight>;
    PixelShader = asm {
        ps.1.4
        def c0, 0.5, -0.25, 1.0, 0.0
        texcrd r0.rgb, t0_dz
        texld r1, t0
        cmp r2, r1_bias, c0, -r1
        dp4_x2 r3, r2, c2
        phase
        texld r4, r0
        texkill r3
        cnd_d2 r0, r4.g, r2, 1-r1
    };
} }
)";

// Bare ps.1.2 assembly with no effect around it, carrying both ; and // comments.
inline constexpr const char* AssemblySeed =
    "ps.1.2\n; a comment\ndef c7, 1, 0, 1, 0\ntex t0\ntexcoord t1\n"
    "dp3 r1, t0, t1\nmad_x4 r0, r1, c7, -t0 // another\ncmp r0, r0, v0, v1\n";

// Writes the seeds into a corpus folder.
inline void Write(const std::filesystem::path& folder) {
    const std::pair<const char*, const char*> seeds[] = {{"invert", InvertEffectText},
                                                         {"grey", GreyEffectText},
                                                         {"parameters", ParameterSeed},
                                                         {"phase", PhaseSeed},
                                                         {"assembly", AssemblySeed}};
    // Each text is written under its short name without its terminating zero.
    for (const auto& [name, text] : seeds)
        framerun::WriteFile(folder / name, std::vector<std::uint8_t>(text, text + std::strlen(text)));
}

// A refusal names a line of the text and says why.
inline void CheckRefusal(const std::string& message, std::string_view text) {
    int line = 0;
    // A refusal must read "line N: " with a whole number N and at least one character of reason
    // after it; a number too large for int fails from_chars and traps.
    if (message.compare(0, 5, "line ") != 0) __builtin_trap();
    const auto [end, error] = std::from_chars(message.data() + 5, message.data() + message.size(), line);
    if (error != std::errc() || std::string_view(end, 2) != ": " ||
        end + 2 == message.data() + message.size())
        __builtin_trap();
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    if (line < 1 || line > lines) __builtin_trap();
}

} // namespace effectseeds
