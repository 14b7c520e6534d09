// Drawing pre-transformed vertices with the fixed-function program into the render target.
#include "device.h"

#include "fixed_function.h"
#include "frame_commands.h"
#include "gl_context.h"
#include "gl_state.h"
#include "render_states.h"
#include "texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace win32::d3d {

HRESULT Device::SetVertexShader(DWORD handle) {
    vertexFormat_ = handle;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = vertexFormat_;
    return D3D_OK;
}

namespace {

struct VertexLayout {
    UINT size = 16; // x, y, z, rhw
    int diffuse = -1;
    int texCoord = -1;
};

constexpr DWORD PositionMask = 0x00E;
constexpr DWORD SpecularBit = 0x080;

bool LayoutOf(DWORD format, VertexLayout* out) {
    if ((format & PositionMask) != D3DFVF_XYZRHW) return false;
    VertexLayout layout;
    if (format & D3DFVF_DIFFUSE) {
        layout.diffuse = static_cast<int>(layout.size);
        layout.size += 4;
    }
    if (format & SpecularBit) layout.size += 4;
    const DWORD sets = (format >> 8) & 0xF;
    if (sets > 0) layout.texCoord = static_cast<int>(layout.size);
    layout.size += sets * 8;
    *out = layout;
    return true;
}

// The vertices a number of primitives takes, and the GL mode; 0 for a type that is none.
std::size_t VertexCount(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode) {
    const std::size_t n = primitives;
    switch (type) {
    case D3DPT_POINTLIST:
        *mode = GL_POINTS;
        return n;
    case D3DPT_LINELIST:
        *mode = GL_LINES;
        return 2 * n;
    case D3DPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        return n + 1;
    case D3DPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        return 3 * n;
    case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        return n + 2;
    case D3DPT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN;
        return n + 2;
    default:
        return 0;
    }
}

// Whether an alpha test passes a fully opaque fragment.
bool PassesOpaque(DWORD func, DWORD reference) {
    const DWORD r = reference & 0xFF;
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return 255 < r;
    case D3DCMP_EQUAL:
        return r == 255;
    case D3DCMP_LESSEQUAL:
        return true;
    case D3DCMP_GREATER:
        return 255 > r;
    case D3DCMP_NOTEQUAL:
        return r != 255;
    default:
        return true;
    }
}

// Whether stage 0's alpha reads its texture (which a stage without one reads as opaque white).
bool AlphaReadsTexture(const StageStates& s) {
    const auto texture = [](DWORD arg) { return (arg & 0xF) == D3DTA_TEXTURE; };
    if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE) return false;
    switch (s[D3DTSS_ALPHAOP]) {
    case D3DTOP_SELECTARG1:
        return texture(s[D3DTSS_ALPHAARG1]);
    case D3DTOP_SELECTARG2:
        return texture(s[D3DTSS_ALPHAARG2]);
    case D3DTOP_MODULATE:
        return texture(s[D3DTSS_ALPHAARG1]) || texture(s[D3DTSS_ALPHAARG2]);
    default:
        return false;
    }
}

const void* At(int offset) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
}

} // namespace

// Whether every fragment of a fixed-function draw has alpha 1 and passes the alpha test: its alpha reads no
// texture, and the diffuse colours and the texture factor are opaque, which any stage-0 alpha operation
// keeps so.
bool Device::OpaqueSource(const void* vertices, std::size_t count, UINT stride, int diffuse) const {
    if (pass_.program || (renderStates_[D3DRS_TEXTUREFACTOR] >> 24) != 0xFF) return false;
    if (textures_[0] && AlphaReadsTexture(stageStates_[0])) return false;
    if (renderStates_[D3DRS_ALPHATESTENABLE] &&
        !PassesOpaque(renderStates_[D3DRS_ALPHAFUNC], renderStates_[D3DRS_ALPHAREF]))
        return false;
    if (diffuse < 0) return true;
    const auto* bytes = static_cast<const std::uint8_t*>(vertices) + diffuse;
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i * stride + 3] != 0xFF) return false;
    return true;
}

bool Device::PrepareDraw(bool line, bool opaqueSource) {
    if (!BindTarget()) return false;
    target_->ContextWillWrite();
    const UINT width = target_->Width(), height = target_->Height();
    gl_state::Viewport(static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    ApplyRenderStates(renderStates_, target_->HasDepth(), target_->WritesAlpha(), opaqueSource);
    if (pass_.program) return PreparePass(line);
    const auto& s0 = stageStates_[0];
    Texture* texture = dynamic_cast<Texture*>(textures_[0]);
    // A texture without a GL texture samples as opaque black, as GL's incomplete texture 0 does.
    if (!texture || !texture->Bind(0, SamplerOf(s0))) gl_state::BindTexture(0, 0);
    FixedFunctionInputs in{};
    in.targetWidth = static_cast<float>(width);
    in.targetHeight = static_cast<float>(height);
    in.offset = line ? 0.5f : 0.0f;
    in.stage = StageZero{s0[D3DTSS_COLOROP], s0[D3DTSS_COLORARG1], s0[D3DTSS_COLORARG2],
                         s0[D3DTSS_ALPHAOP], s0[D3DTSS_ALPHAARG1], s0[D3DTSS_ALPHAARG2]};
    in.textured = texture != nullptr;
    in.textureFactor = renderStates_[D3DRS_TEXTUREFACTOR];
    // An opaque source passes the test everywhere: the program goes without it.
    in.alphaTest = renderStates_[D3DRS_ALPHATESTENABLE] != 0 && !opaqueSource;
    in.alphaFunc = renderStates_[D3DRS_ALPHAFUNC];
    in.alphaRef = renderStates_[D3DRS_ALPHAREF];
    return UseFixedFunction(in);
}

// The vertices go after those of the draws before them in one buffer, which is started again (its storage
// orphaned, so that draws still reading it keep theirs) when they do not fit: no draw waits for another and
// none allocates. The first vertex lies at a multiple of the stride, so that the attributes' offsets stay
// those of vertex 0 and are set again only when the layout changes.
GLint Device::StreamVertices(const void* vertices, std::size_t bytes, UINT stride) {
    constexpr std::size_t StreamBytes = std::size_t{4} << 20;
    if (!vertexArray_) {
        glGenVertexArrays(1, &vertexArray_);
        glGenBuffers(1, &vertexBuffer_);
    }
    gl_state::BindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    std::size_t first = (streamUsed_ + stride - 1) / stride;
    if (first * stride + bytes > streamCapacity_) {
        streamCapacity_ = std::max(StreamBytes, bytes);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity_), nullptr, GL_STREAM_DRAW);
        first = 0;
    }
    const std::size_t offset = first * stride;
    void* into =
        glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (!into) return -1;
    std::memcpy(into, vertices, bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    streamUsed_ = offset + bytes;
    return static_cast<GLint>(first);
}

void Device::PointAttributes(const StreamLayout& layout) {
    if (layout == streamLayout_) return;
    streamLayout_ = layout;
    const auto s = static_cast<GLsizei>(layout.stride);
    glEnableVertexAttribArray(PositionAttribute);
    glVertexAttribPointer(PositionAttribute, 4, GL_FLOAT, GL_FALSE, s, At(0));
    if (layout.diffuse >= 0) {
        glEnableVertexAttribArray(DiffuseAttribute);
        // D3DCOLOR's bytes are blue, green, red, alpha: GL reads them so as BGRA.
        glVertexAttribPointer(DiffuseAttribute, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, At(layout.diffuse));
    } else {
        glDisableVertexAttribArray(DiffuseAttribute);
    }
    if (layout.texCoord >= 0) {
        glEnableVertexAttribArray(TexCoordAttribute);
        glVertexAttribPointer(TexCoordAttribute, 2, GL_FLOAT, GL_FALSE, s, At(layout.texCoord));
    } else {
        glDisableVertexAttribArray(TexCoordAttribute);
    }
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                UINT stride) {
    constexpr UINT MostPrimitives = 0xFFFFF;
    VertexLayout layout;
    GLenum mode = GL_NONE;
    const std::size_t count = VertexCount(type, primitiveCount, &mode);
    if (!inScene_ || !vertices || primitiveCount == 0 || primitiveCount > MostPrimitives || count == 0 ||
        !LayoutOf(vertexFormat_, &layout) || stride < layout.size)
        return D3DERR_INVALIDCALL;
    FlushPendingBatch();
    // An effect pass's program reads more than the frame keeps: the frame goes first, and this draw with it.
    if (pass_.program && target_ == &backBuffer_) BackBufferUsed();
    if (target_ != &backBuffer_ || !Keeping()) return DrawNow(type, primitiveCount, vertices, stride);
    CountDraw();
    const auto* bytes = static_cast<const BYTE*>(vertices);
    FrameCommand& c = KeepCommand(FrameCommand::Kind::Draw,
                                  VertexBounds(bytes, count, stride, buffer_.width, buffer_.height));
    c.type = type;
    c.primitives = primitiveCount;
    c.stride = stride;
    c.vertexFormat = vertexFormat_;
    c.vertices.assign(bytes, bytes + count * stride);
    c.renderStates = renderStates_;
    c.stage = stageStates_[0];
    HoldTexture(c, dynamic_cast<Texture*>(textures_[0]));
    return D3D_OK;
}

HRESULT Device::DrawNow(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    VertexLayout layout;
    GLenum mode = GL_NONE;
    const std::size_t count = VertexCount(type, primitiveCount, &mode);
    if (!LayoutOf(vertexFormat_, &layout)) return D3DERR_INVALIDCALL;
    GlScope gl;
    if (!gl.ok()) return D3DERR_DRIVERINTERNALERROR;
    const bool line = mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_POINTS;
    if (!PrepareDraw(line, OpaqueSource(vertices, count, stride, layout.diffuse)))
        return D3DERR_DRIVERINTERNALERROR;
    ApplyLimit();
    const GLint first = StreamVertices(vertices, count * stride, stride);
    if (first < 0) return D3DERR_DRIVERINTERNALERROR;
    PointAttributes(StreamLayout{stride, layout.diffuse, layout.texCoord});
    // Attributes a vertex lacks take these values; they are the context's, outside the vertex array.
    if (layout.diffuse < 0) glVertexAttrib4f(DiffuseAttribute, 1, 1, 1, 1);
    if (layout.texCoord < 0) glVertexAttrib2f(TexCoordAttribute, 0, 0);
    glDrawArrays(mode, first, static_cast<GLsizei>(count));
    target_->ContextWrote();
    if (!sending_) CountDraw();
    return D3D_OK;
}

} // namespace win32::d3d
