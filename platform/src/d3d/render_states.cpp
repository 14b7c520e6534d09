/*
 * Turns the device's render and stage states into GL state. ApplyRenderStates reads the Direct3D
 * numbers from the state array, maps them through fixed tables to GL enums and hands the result to
 * gl_state, which sends only what differs from what the context has. SamplerOf turns a stage's
 * filters and addressing into a SamplerState. ApplySampler sends that state to the texture bound
 * to the active unit, so the caller must bind the texture first.
 */
#include "render_states.h"

#include "gl_context.h"
#include "gl_state.h"

#include <algorithm>

namespace win32::d3d {

namespace {

// Indexed by the Direct3D number; 0 is no value and falls back to the state's default.
constexpr std::array<GLenum, 12> BlendFactors = {GL_ONE,
                                                 GL_ZERO,
                                                 GL_ONE,
                                                 GL_SRC_COLOR,
                                                 GL_ONE_MINUS_SRC_COLOR,
                                                 GL_SRC_ALPHA,
                                                 GL_ONE_MINUS_SRC_ALPHA,
                                                 GL_DST_ALPHA,
                                                 GL_ONE_MINUS_DST_ALPHA,
                                                 GL_DST_COLOR,
                                                 GL_ONE_MINUS_DST_COLOR,
                                                 GL_SRC_ALPHA_SATURATE};
constexpr std::array<GLenum, 6> BlendOps = {
    GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
constexpr std::array<GLenum, 9> Compares = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                            GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// Any value past the table's end falls back to entry 0. For example, a blend op of 7 in the
// six-entry BlendOps gives GL_FUNC_ADD, and a compare of 0 gives GL_ALWAYS.
template <std::size_t N> GLenum Lookup(const std::array<GLenum, N>& table, DWORD value) {
    return value < N ? table[value] : table[0];
}

// Only 2, 3 and 4 are mapped; every other value, 0 and 1 included, wraps with GL_REPEAT.
GLenum Address(DWORD mode) {
    switch (mode) {
    case 2:
        return GL_MIRRORED_REPEAT;
    case 3:
        return GL_CLAMP_TO_EDGE;
    case 4:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// Anisotropic filtering counts as linear here, so it still picks the linear GL filters; the
// anisotropy itself is set apart from them in SamplerOf.
bool Linear(DWORD filter) {
    return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
}

} // namespace

void ApplyRenderStates(const RenderStates& rs, bool hasDepthBuffer, bool targetHasAlpha, bool opaqueSource) {
    const GLenum source = Lookup(BlendFactors, rs[D3DRS_SRCBLEND]);
    const GLenum destination = Lookup(BlendFactors, rs[D3DRS_DESTBLEND]);
    const GLenum op = Lookup(BlendOps, rs[D3DRS_BLENDOP]);
    // Weighed by an alpha of 1, an opaque source replaces what lies under it.
    const bool replaces =
        opaqueSource && source == GL_SRC_ALPHA && destination == GL_ONE_MINUS_SRC_ALPHA && op == GL_FUNC_ADD;
    // Blending is off when the state disables it, and also when `replaces` holds, because GL then
    // writes the source as it is.
    gl_state::SetBlend({rs[D3DRS_ALPHABLENDENABLE] != 0 && !replaces, source, destination, op});
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    gl_state::ColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                        (mask & D3DCOLORWRITEENABLE_BLUE) != 0,
                        targetHasAlpha && (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    // Without a depth buffer, depth testing and depth writes are both off, whatever the states
    // say.
    gl_state::DepthTest(hasDepthBuffer && rs[D3DRS_ZENABLE], Lookup(Compares, rs[D3DRS_ZFUNC]));
    gl_state::DepthMask(hasDepthBuffer && rs[D3DRS_ZWRITEENABLE]);
    // Rows run top first, which mirrors the screen: a triangle clockwise on screen is counter-clockwise here.
    const DWORD cull = rs[D3DRS_CULLMODE];
    // A cull mode of 2 culls with GL_CW as the front winding and a mode of 3 with GL_CCW; every
    // other value turns culling off.
    gl_state::Cull(cull == 2 || cull == 3, cull == 3 ? GL_CCW : GL_CW);
    // No render state turns scissoring on, so every draw runs with it off.
    gl_state::Scissor(false);
}

SamplerState SamplerOf(const StageStates& stage) {
    const DWORD mag = stage[D3DTSS_MAGFILTER], minification = stage[D3DTSS_MINFILTER];
    const DWORD mip = stage[D3DTSS_MIPFILTER];
    SamplerState s{};
    s.magFilter = Linear(mag) ? GL_LINEAR : GL_NEAREST;
    GLenum min = Linear(minification) ? GL_LINEAR : GL_NEAREST;
    // When the mip filter is neither point nor linear, the plain filter stays in place. Example: a
    // linear minification filter with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST.
    if (mip == D3DTEXF_POINT)
        min = Linear(minification) ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mip == D3DTEXF_LINEAR)
        min = Linear(minification) ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    s.minFilter = static_cast<GLint>(min);
    s.wrapS = static_cast<GLint>(Address(stage[D3DTSS_ADDRESSU]));
    s.wrapT = static_cast<GLint>(Address(stage[D3DTSS_ADDRESSV]));
    const GLfloat most = MaxAnisotropy();
    const bool anisotropic = mag == D3DTEXF_ANISOTROPIC || minification == D3DTEXF_ANISOTROPIC;
    // The anisotropy is used only when the context allows at least 2 and a filter asks for it. It
    // is clamped to [1, most], so a stage value of 0 gives 1 and a value of 32 gives 16 when most
    // is 16.
    s.anisotropy = most >= 2 && anisotropic
                       ? std::clamp(static_cast<GLfloat>(stage[D3DTSS_MAXANISOTROPY]), 1.0f, most)
                       : 1.0f;
    return s;
}

void ApplySampler(const SamplerState& s, const SamplerState* was) {
    if (!was || was->magFilter != s.magFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.magFilter);
    if (!was || was->minFilter != s.minFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.minFilter);
    if (!was || was->wrapS != s.wrapS) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.wrapS);
    if (!was || was->wrapT != s.wrapT) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.wrapT);
    // This checks the same limit as SamplerOf, so the anisotropy parameter is never sent to a
    // context that cannot take it.
    if (MaxAnisotropy() >= 2 && (!was || was->anisotropy != s.anisotropy))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, s.anisotropy);
}

} // namespace win32::d3d
