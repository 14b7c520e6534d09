// Direct3D render states as OpenGL state: blending, colour mask, depth and culling, and a stage's sampler
// states, set before each draw where they differ from what the context has.
#pragma once

#include "win32/d3d8.h"

#include <epoxy/gl.h>

#include <array>

namespace win32::d3d {

using RenderStates = std::array<DWORD, D3DRS_COUNT>;

// An opaque target (no alpha) keeps its alpha at 1: draws do not write it.
// `opaqueSource`: the draw's colours all have alpha 1, so that a blend that weighs by the source's alpha
// replaces the destination, which GL does without blending (and without reading the destination).
void ApplyRenderStates(const RenderStates& states, bool hasDepthBuffer, bool targetHasAlpha,
                       bool opaqueSource = false);

using StageStates = std::array<DWORD, D3DTSS_COUNT>;

// A stage's filters and addressing as the texture parameters a draw samples with.
struct SamplerState {
    GLint magFilter, minFilter, wrapS, wrapT;
    GLfloat anisotropy;
    bool operator==(const SamplerState&) const = default;
};
SamplerState SamplerOf(const StageStates& stage);
// Sets them on the texture bound to the active unit: all of them, or those that differ from `was`, what the
// texture was last given.
void ApplySampler(const SamplerState& state, const SamplerState* was);

} // namespace win32::d3d
