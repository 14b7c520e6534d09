// Drawing through an effect pass's program: the textures of the stages it samples, each with its own
// sampler states, and the common uniforms of the draw.
#include "device.h"

#include "gl_state.h"
#include "render_states.h"
#include "texture.h"

namespace win32::d3d {

bool Device::PreparePass(bool line) {
    return PrepareProgram(pass_, line);
}

bool Device::PrepareProgram(const PassProgram& pass, bool line) {
    for (DWORD stage = 0; stage < D3DMAXTEXTURESTAGES; ++stage) {
        if (!(pass.stages & (1u << stage))) continue;
        const auto& s = stageStates_[stage];
        Texture* texture = dynamic_cast<Texture*>(textures_[stage]);
        // An empty stage samples as opaque black, as GL's incomplete texture 0 does.
        if (!texture || !texture->Bind(stage, SamplerOf(s))) gl_state::BindTexture(stage, 0);
    }
    gl_state::UseProgram(pass.program);
    SetCommonUniforms(
        pass.common, CommonInputs{static_cast<float>(target_->Width()), static_cast<float>(target_->Height()),
                                  line ? 0.5f : 0.0f, renderStates_[D3DRS_ALPHATESTENABLE] != 0,
                                  renderStates_[D3DRS_ALPHAFUNC], renderStates_[D3DRS_ALPHAREF]});
    return true;
}

} // namespace win32::d3d
