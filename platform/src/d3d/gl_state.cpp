/*
 * Keeps one process-wide record of the OpenGL state last sent, so each setter makes a GL call only
 * when the value changes. Each value is an optional, and an empty one means unknown, so the first
 * call for it always sends. The deletion functions set the record to 0 wherever the deleted name
 * was recorded as bound, matching what GL does. State changed by GL calls outside these functions
 * leaves the record out of date, and later calls may then skip calls that are needed.
 */
#include "gl_state.h"

#include <array>
#include <optional>

namespace win32::d3d::gl_state {

namespace {

// Texture units 0..7 are cached; higher units are sent every time.
constexpr GLuint Units = 8;

// What was last sent; empty for what is not known yet (nothing was sent, or the context may differ).
struct Record {
    std::optional<GLuint> program;
    std::optional<GLuint> drawFramebuffer, readFramebuffer;
    std::optional<GLuint> activeUnit;
    std::array<std::optional<GLuint>, Units> textures;
    std::optional<GLuint> vertexArray;
    std::optional<std::array<GLsizei, 2>> viewport;
    std::optional<bool> blendOn;
    std::optional<std::array<GLenum, 3>> blendFunction;
    std::optional<std::array<bool, 4>> colourMask;
    std::optional<bool> depthMask;
    std::optional<bool> depthTest;
    std::optional<GLenum> depthFunction;
    std::optional<bool> cull;
    std::optional<GLenum> frontFace;
    std::optional<bool> scissor;
};

Record& Sent() {
    // One record for the whole process, with no lock taken here.
    static Record record;
    return record;
}

// True when the value differs from what was sent, which then becomes it.
template <typename T> bool Changes(std::optional<T>& sent, const T& value) {
    // An empty optional always counts as a change and is then filled.
    if (sent && *sent == value) return false;
    sent = value;
    return true;
}

void Capability(std::optional<bool>& sent, GLenum capability, bool on) {
    if (!Changes(sent, on)) return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

} // namespace

void UseProgram(GLuint program) {
    if (Changes(Sent().program, program)) glUseProgram(program);
}

void BindFramebuffer(GLenum target, GLuint framebuffer) {
    Record& r = Sent();
    // GL_FRAMEBUFFER means both draw and read.
    const bool draw = target != GL_READ_FRAMEBUFFER, read = target != GL_DRAW_FRAMEBUFFER;
    const bool drawChanges = draw && (!r.drawFramebuffer || *r.drawFramebuffer != framebuffer);
    const bool readChanges = read && (!r.readFramebuffer || *r.readFramebuffer != framebuffer);
    if (!drawChanges && !readChanges) return;
    // One combined bind is used when both sides change. When only one side differs, only that side
    // is bound, and both still end up at `framebuffer`.
    if (draw && read && drawChanges && readChanges)
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    else if (drawChanges)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    else
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (draw) r.drawFramebuffer = framebuffer;
    if (read) r.readFramebuffer = framebuffer;
}

void DeleteFramebuffer(GLuint framebuffer) {
    if (!framebuffer) return;
    glDeleteFramebuffers(1, &framebuffer);
    // The context binds 0 where the name was bound.
    Record& r = Sent();
    // An empty record compares unequal and stays unknown.
    if (r.drawFramebuffer == framebuffer) r.drawFramebuffer = 0;
    if (r.readFramebuffer == framebuffer) r.readFramebuffer = 0;
}

void BindTexture(GLuint unit, GLuint texture) {
    Record& r = Sent();
    // Units beyond the cache send both calls every time. The active unit is recorded, but the
    // texture is not.
    if (unit >= Units) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        r.activeUnit = unit;
        return;
    }
    if (r.textures[unit] == texture && r.activeUnit == unit) return;
    // The unit is made active first, so the bind lands on it.
    if (Changes(r.activeUnit, unit)) glActiveTexture(GL_TEXTURE0 + unit);
    if (Changes(r.textures[unit], texture)) glBindTexture(GL_TEXTURE_2D, texture);
}

void DeleteTexture(GLuint texture) {
    if (!texture) return;
    glDeleteTextures(1, &texture);
    // Every tracked unit that held the name now records 0.
    for (std::optional<GLuint>& bound : Sent().textures)
        if (bound == texture) bound = 0;
}

void BindVertexArray(GLuint vertexArray) {
    if (Changes(Sent().vertexArray, vertexArray)) glBindVertexArray(vertexArray);
}

void DeleteVertexArray(GLuint vertexArray) {
    if (!vertexArray) return;
    glDeleteVertexArrays(1, &vertexArray);
    if (Sent().vertexArray == vertexArray) Sent().vertexArray = 0;
}

void Viewport(GLsizei width, GLsizei height) {
    // The viewport origin is always 0,0.
    if (Changes(Sent().viewport, std::array<GLsizei, 2>{width, height})) glViewport(0, 0, width, height);
}

void SetBlend(const Blend& blend) {
    Record& r = Sent();
    Capability(r.blendOn, GL_BLEND, blend.on);
    // While blending is off, the function is neither sent nor forgotten, so turning blending back
    // on with the same function sends nothing more.
    if (!blend.on) return;
    // Source, destination and equation are compared together; any change sends both calls.
    if (!Changes(r.blendFunction, std::array<GLenum, 3>{blend.source, blend.destination, blend.equation}))
        return;
    glBlendFunc(blend.source, blend.destination);
    glBlendEquation(blend.equation);
}

void ColorMask(bool red, bool green, bool blue, bool alpha) {
    if (Changes(Sent().colourMask, std::array<bool, 4>{red, green, blue, alpha}))
        glColorMask(red, green, blue, alpha);
}

void DepthMask(bool on) {
    if (Changes(Sent().depthMask, on)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void DepthTest(bool on, GLenum function) {
    Record& r = Sent();
    Capability(r.depthTest, GL_DEPTH_TEST, on);
    // The function is sent only while the test is on, so a change made while it is off is sent
    // when it is turned on.
    if (on && Changes(r.depthFunction, function)) glDepthFunc(function);
}

void Cull(bool on, GLenum front) {
    Record& r = Sent();
    Capability(r.cull, GL_CULL_FACE, on);
    // Back faces are the only ones culled: glCullFace keeps its initial GL_BACK.
    if (on && Changes(r.frontFace, front)) glFrontFace(front);
}

void Scissor(bool on) {
    Capability(Sent().scissor, GL_SCISSOR_TEST, on);
}

} // namespace win32::d3d::gl_state
