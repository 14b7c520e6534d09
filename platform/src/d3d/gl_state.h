// The OpenGL state of the process's one context that the device's work sets, as it was last sent: a call
// that would set what is already set is not sent. Every change of these states in the layer goes through
// here, and names deleted are forgotten here, so that the record never falls behind the context. Used under
// the context's lock (GlScope).
#pragma once

#include <epoxy/gl.h>

namespace win32::d3d::gl_state {

void UseProgram(GLuint program);

// GL_FRAMEBUFFER binds both the draw and the read framebuffer.
void BindFramebuffer(GLenum target, GLuint framebuffer);
void DeleteFramebuffer(GLuint framebuffer);

// Binds a 2D texture to a unit, making that unit the active one.
void BindTexture(GLuint unit, GLuint texture);
void DeleteTexture(GLuint texture);

void BindVertexArray(GLuint vertexArray);
void DeleteVertexArray(GLuint vertexArray);

void Viewport(GLsizei width, GLsizei height);

struct Blend {
    bool on;
    GLenum source, destination, equation;
};
void SetBlend(const Blend& blend);
void ColorMask(bool red, bool green, bool blue, bool alpha);
void DepthMask(bool on);
void DepthTest(bool on, GLenum function);
// on: back faces culled, `front` the winding of front faces.
void Cull(bool on, GLenum front);
void Scissor(bool on);

} // namespace win32::d3d::gl_state
