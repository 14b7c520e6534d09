// One EGL display and one OpenGL core context per process, never on an SDL window: the window layer
// presents through SDL's software surfaces, and devices draw into framebuffer objects of this context.
#include "gl_context.h"

#include "context_choice.h"
#include "win32/d3d8.h"

#include <epoxy/egl.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace win32::d3d {

namespace {

struct GlContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE; // the 1 x 1 pbuffer of the default display, else none
    GLint maxTextureSize = 0;
    GLfloat maxAnisotropy = 0;
    Direct3DRenderer renderer;
};

std::recursive_mutex& ContextLock() {
    static std::recursive_mutex lock;
    return lock;
}

// An EGL error code as the EGL headers name it.
const char* EglErrorName(EGLint error) {
    static constexpr const char* Names[] = {
        "EGL_SUCCESS",       "EGL_NOT_INITIALIZED", "EGL_BAD_ACCESS",        "EGL_BAD_ALLOC",
        "EGL_BAD_ATTRIBUTE", "EGL_BAD_CONFIG",      "EGL_BAD_CONTEXT",       "EGL_BAD_CURRENT_SURFACE",
        "EGL_BAD_DISPLAY",   "EGL_BAD_MATCH",       "EGL_BAD_NATIVE_PIXMAP", "EGL_BAD_NATIVE_WINDOW",
        "EGL_BAD_PARAMETER", "EGL_BAD_SURFACE",     "EGL_CONTEXT_LOST"};
    const EGLint at = error - EGL_SUCCESS;
    return at >= 0 && at < static_cast<EGLint>(std::size(Names)) ? Names[at] : "an unknown EGL error";
}

// Why a step failed, read at once: any EGL call after it, the clean-up's included, sets the error again.
std::string EglFailure(const char* step) {
    const EGLint error = eglGetError();
    if (error == EGL_SUCCESS) return step;
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(error));
    return std::string(step) + ": " + EglErrorName(error) + ", EGL error " + code;
}

// A core context of 3.3 or later on an initialised display; with a pbuffer when asked or when the display
// cannot make a context current without a surface. When none is made, `why` tells which step failed and why.
// `gotBy` names the call that gave the display.
bool MakeContextOn(EGLDisplay display, const char* gotBy, bool wantPbuffer, GlContext& out,
                   std::string& why) {
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY) {
        why = EglFailure((std::string(gotBy) + " gave no display").c_str());
        return false;
    }
    if (!eglInitialize(display, &major, &minor)) {
        why = EglFailure("eglInitialize");
        return false;
    }
    const bool surfaceless = !wantPbuffer && epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context");
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    if (!eglBindAPI(EGL_OPENGL_API)) {
        why = EglFailure("eglBindAPI");
        eglTerminate(display);
        return false;
    }
    const bool chosen = eglChooseConfig(display, configAttributes, &config, 1, &found);
    if (!chosen || found < 1) {
        why = chosen ? "no EGL config draws OpenGL into a pbuffer" : EglFailure("eglChooseConfig");
        eglTerminate(display);
        return false;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        why = EglFailure("eglCreateContext");
        eglTerminate(display);
        return false;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    if (!surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE) why = EglFailure("eglCreatePbufferSurface");
    }
    bool current = false;
    if (surfaceless || surface != EGL_NO_SURFACE) {
        current = eglMakeCurrent(display, surface, surface, context);
        if (!current) why = EglFailure("eglMakeCurrent");
    }
    if (current && epoxy_gl_version() < 33)
        why = "OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
              std::to_string(epoxy_gl_version() % 10) + " only";
    if (!current || epoxy_gl_version() < 33) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    out.display = display;
    out.context = context;
    out.surface = surface;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &out.maxTextureSize);
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &out.maxAnisotropy);
    DrainGlErrors();
    return true;
}

// libepoxy ends the process when a library it needs cannot be opened; without them there is simply no
// context. The handles stay open for the process's life, as libepoxy's own do.
bool LibrariesPresent() {
    if (!dlopen("libEGL.so.1", RTLD_LAZY | RTLD_GLOBAL)) return false;
    return dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_GLOBAL) || dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL);
}

// The EGL calls of the choice, on this process's EGL.
class ProcessEgl final : public EglSeam {
public:
    explicit ProcessEgl(GlContext& out) : out_(out) {}
    bool HasClientExtension(const char* name) override {
        return epoxy_has_egl_extension(EGL_NO_DISPLAY, name);
    }
    std::vector<std::string> DeviceExtensions() override {
        EGLint count = 0;
        if (!eglQueryDevicesEXT(0, nullptr, &count) || count <= 0) return {};
        devices_.resize(static_cast<std::size_t>(count));
        if (!eglQueryDevicesEXT(count, devices_.data(), &count) || count <= 0) count = 0;
        devices_.resize(static_cast<std::size_t>(count));
        // Without the query every device reads as unmarked; the renderer's name still tells software.
        const bool query = HasClientExtension("EGL_EXT_device_query");
        std::vector<std::string> extensions;
        for (EGLDeviceEXT device : devices_) {
            const char* list = query ? eglQueryDeviceStringEXT(device, EGL_EXTENSIONS) : nullptr;
            extensions.emplace_back(list ? list : "");
        }
        return extensions;
    }
    bool MakeContext(const ContextCandidate& candidate) override {
        switch (candidate.place) {
        case ContextPlace::Device:
            if (candidate.device >= devices_.size()) return false;
            return MakeContextOn(
                eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices_[candidate.device], nullptr),
                "eglGetPlatformDisplayEXT", false, out_, why_);
        case ContextPlace::Surfaceless:
            return MakeContextOn(
                eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
                "eglGetPlatformDisplayEXT", false, out_, why_);
        case ContextPlace::DefaultDisplay:
            break;
        }
        return MakeContextOn(eglGetDisplay(EGL_DEFAULT_DISPLAY), "eglGetDisplay", true, out_, why_);
    }
    // Why the last place tried gave no context.
    const std::string& Why() const { return why_; }

private:
    GlContext& out_;
    std::vector<EGLDeviceEXT> devices_;
    std::string why_ = "no place to make it";
};

std::string GlString(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// What the context draws with, read once it is current.
Direct3DRenderer RendererOf(const ContextCandidate& place) {
    Direct3DRenderer renderer;
    renderer.name = GlString(GL_RENDERER);
    renderer.version = GlString(GL_VERSION);
    renderer.place = DescribePlace(place);
    renderer.software = IsSoftwareRenderer(renderer.name, place.software);
    return renderer;
}

const GlContext* MadeContext() {
    static const GlContext* made = []() -> const GlContext* {
        static GlContext context;
        if (!LibrariesPresent()) {
            std::fprintf(
                stderr,
                "%s: 3D device: no OpenGL 3.3 core context could be made (no EGL or OpenGL library)\n",
                program_invocation_short_name);
            return nullptr;
        }
        ProcessEgl egl(context);
        const std::optional<ContextCandidate> place =
            ChooseContext(egl, SoftwarePinned(std::getenv("LIBGL_ALWAYS_SOFTWARE")));
        if (place) {
            context.renderer = RendererOf(*place);
            return &context;
        }
        std::fprintf(stderr, "%s: 3D device: no OpenGL 3.3 core context could be made (%s)\n",
                     program_invocation_short_name, egl.Why().c_str());
        return nullptr;
    }();
    return made;
}

} // namespace

bool EnsureGlContext() {
    std::lock_guard<std::recursive_mutex> hold(ContextLock());
    return MadeContext() != nullptr;
}

GlScope::GlScope() : lock_(ContextLock()) {
    const GlContext* made = MadeContext();
    if (!made) return;
    ok_ = eglGetCurrentContext() == made->context ||
          eglMakeCurrent(made->display, made->surface, made->surface, made->context);
}

namespace {
// A smaller limit that tests ask for, 0 for none.
GLint testingLimit = 0;
} // namespace

GLint MaxTextureSize() {
    const GlContext* made = MadeContext();
    if (!made) return 0;
    return testingLimit > 0 ? std::min(testingLimit, made->maxTextureSize) : made->maxTextureSize;
}

void LimitTextureSizeForTesting(GLint limit) {
    testingLimit = limit;
}

GLfloat MaxAnisotropy() {
    const GlContext* made = MadeContext();
    return made ? made->maxAnisotropy : 0;
}

void DrainGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace win32::d3d

namespace win32 {

bool GetDirect3DRenderer(Direct3DRenderer* renderer) {
    if (!renderer) return false;
    std::lock_guard<std::recursive_mutex> hold(d3d::ContextLock());
    const d3d::GlContext* made = d3d::MadeContext();
    if (!made) return false;
    *renderer = made->renderer;
    return true;
}

} // namespace win32
