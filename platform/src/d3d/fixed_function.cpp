#include "fixed_function.h"

#include "gl_state.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace win32::d3d {

namespace {

// Operations and arguments carry their Direct3D numbers: 1 disable, 2 select 1, 3 select 2, 4 modulate;
// 0 diffuse, 1 current, 2 texture, 3 texture factor. Each combination of stage-0 states gets a program of
// its own, written with its operations as they are: a rasteriser without a GPU runs every fragment through
// the program, and choices left to uniforms cost it on every one.
enum Op : std::uint8_t { Diffuse, SelectFirst, SelectSecond, Modulate };
enum Arg : std::uint8_t { ArgDiffuse, ArgTexture, ArgFactor };

Op OpOf(DWORD op) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return SelectFirst;
    case D3DTOP_SELECTARG2:
        return SelectSecond;
    case D3DTOP_MODULATE:
        return Modulate;
    default: // disable, and what the program does not know, take the diffuse colour
        return Diffuse;
    }
}

Arg ArgOf(DWORD arg) {
    switch (arg & 0xF) {
    case D3DTA_TEXTURE:
        return ArgTexture;
    case D3DTA_TFACTOR:
        return ArgFactor;
    default: // diffuse, and the current colour, which is the diffuse colour at stage 0
        return ArgDiffuse;
    }
}

// Alpha functions by their Direct3D numbers (1 never ... 8 always); 0 for no test.
struct Variant {
    Op colourOp, alphaOp;
    Arg colour1, colour2, alpha1, alpha2;
    bool textured;
    std::uint8_t alphaFunc;

    std::uint32_t Key() const {
        return static_cast<std::uint32_t>(colourOp) | alphaOp << 2 | colour1 << 4 | colour2 << 6 |
               alpha1 << 8 | alpha2 << 10 | (textured ? 1u : 0u) << 12 |
               static_cast<std::uint32_t>(alphaFunc) << 13;
    }
};

Variant VariantOf(const FixedFunctionInputs& in) {
    const StageZero& s = in.stage;
    Variant v{};
    v.colourOp = OpOf(s.colourOp);
    // A disabled colour operation disables the alpha one too.
    v.alphaOp = s.colourOp == D3DTOP_DISABLE ? Diffuse : OpOf(s.alphaOp);
    v.colour1 = ArgOf(s.colourArg1);
    v.colour2 = ArgOf(s.colourArg2);
    v.alpha1 = ArgOf(s.alphaArg1);
    v.alpha2 = ArgOf(s.alphaArg2);
    v.textured = in.textured;
    const bool tested = in.alphaTest && in.alphaFunc >= D3DCMP_NEVER && in.alphaFunc < D3DCMP_ALWAYS;
    v.alphaFunc = tested ? static_cast<std::uint8_t>(in.alphaFunc) : 0;
    return v;
}

const char* ArgText(Arg a) {
    switch (a) {
    case ArgTexture:
        return "texel";
    case ArgFactor:
        return "textureFactor";
    default:
        return "vDiffuse";
    }
}

std::string StageText(Op op, Arg first, Arg second) {
    switch (op) {
    case SelectFirst:
        return ArgText(first);
    case SelectSecond:
        return ArgText(second);
    case Modulate:
        return std::string(ArgText(first)) + " * " + ArgText(second);
    default:
        return "vDiffuse";
    }
}

// The comparison of the alpha test, alpha and reference in 0..255.
const char* CompareText(std::uint8_t func) {
    switch (func) {
    case D3DCMP_NEVER:
        return "false";
    case D3DCMP_LESS:
        return "a < alphaRef";
    case D3DCMP_EQUAL:
        return "a == alphaRef";
    case D3DCMP_LESSEQUAL:
        return "a <= alphaRef";
    case D3DCMP_GREATER:
        return "a > alphaRef";
    case D3DCMP_NOTEQUAL:
        return "a != alphaRef";
    default:
        return "a >= alphaRef";
    }
}

std::string FragmentSource(const Variant& v) {
    std::string s = "#version 330 core\n";
    s += VertexStageOutputs;
    s += "uniform sampler2D stageTexture;\nuniform vec4 textureFactor;\nuniform int alphaRef;\nout vec4 "
         "colour;\n";
    s += "void main() {\n";
    s +=
        v.textured ? "    vec4 texel = texture(stageTexture, vTexCoord);\n" : "    vec4 texel = vec4(1.0);\n";
    s += "    vec4 c = " + StageText(v.colourOp, v.colour1, v.colour2) + ";\n";
    s += "    float alpha = (" + StageText(v.alphaOp, v.alpha1, v.alpha2) + ").a;\n";
    if (v.alphaFunc) {
        s += "    int a = int(round(clamp(alpha, 0.0, 1.0) * 255.0));\n";
        s += std::string("    if (!(") + CompareText(v.alphaFunc) + ")) discard;\n";
    }
    s += "    colour = vec4(c.rgb, alpha);\n}\n";
    return s;
}

// A program and the uniform values it was last given, so that only changed ones are sent.
struct Program {
    GLuint id = 0;
    GLint target = -1, offset = -1, textureFactor = -1, alphaRef = -1;
    float targetWidth = -1, targetHeight = -1, offsetValue = -1;
    D3DCOLOR factor = 0;
    bool factorSet = false;
    int alphaRefValue = -1;
};

Program Build(const Variant& v) {
    Program p;
    const std::string source = FragmentSource(v);
    std::string log;
    const GLuint program = LinkWithVertexStage(source.c_str(), &log);
    if (!program) {
        std::fprintf(stderr, "3D device: the fixed-function program does not build: %s\n", log.c_str());
        return p;
    }
    p.id = program;
    p.target = glGetUniformLocation(program, "target");
    p.offset = glGetUniformLocation(program, "offset");
    p.textureFactor = glGetUniformLocation(program, "textureFactor");
    p.alphaRef = glGetUniformLocation(program, "alphaRef");
    gl_state::UseProgram(program);
    glUniform1i(glGetUniformLocation(program, "stageTexture"), 0);
    return p;
}

float Channel(D3DCOLOR c, int shift) {
    return static_cast<float>((c >> shift) & 0xFF) / 255.0f;
}

} // namespace

bool UseFixedFunction(const FixedFunctionInputs& in) {
    // One context per process: its programs are the process's.
    static std::unordered_map<std::uint32_t, Program> programs;
    const Variant variant = VariantOf(in);
    auto found = programs.find(variant.Key());
    if (found == programs.end()) found = programs.emplace(variant.Key(), Build(variant)).first;
    Program& p = found->second;
    if (!p.id) return false;
    gl_state::UseProgram(p.id);
    if (p.targetWidth != in.targetWidth || p.targetHeight != in.targetHeight) {
        glUniform2f(p.target, in.targetWidth, in.targetHeight);
        p.targetWidth = in.targetWidth;
        p.targetHeight = in.targetHeight;
    }
    if (p.offsetValue != in.offset) {
        glUniform1f(p.offset, in.offset);
        p.offsetValue = in.offset;
    }
    const bool readsFactor = p.textureFactor >= 0;
    if (readsFactor && (!p.factorSet || p.factor != in.textureFactor)) {
        const D3DCOLOR f = in.textureFactor;
        glUniform4f(p.textureFactor, Channel(f, 16), Channel(f, 8), Channel(f, 0), Channel(f, 24));
        p.factor = f;
        p.factorSet = true;
    }
    const int reference = static_cast<int>(in.alphaRef & 0xFF);
    if (p.alphaRef >= 0 && p.alphaRefValue != reference) {
        glUniform1i(p.alphaRef, reference);
        p.alphaRefValue = reference;
    }
    return true;
}

} // namespace win32::d3d
