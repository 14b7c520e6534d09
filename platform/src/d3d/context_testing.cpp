// What tests read of the process's context itself.
#include "gl_context.h"

#include "win32/types.h"

namespace win32::testing {

DWORD TakeGlError() {
    d3d::GlScope gl;
    if (!gl.ok()) return 0;
    const GLenum error = glGetError();
    d3d::DrainGlErrors();
    return error;
}

} // namespace win32::testing
