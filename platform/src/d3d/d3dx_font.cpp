// The D3DX font: text laid out by the layer's DrawText rules, each glyph's coverage kept in the font's glyph
// texture (white, the coverage as alpha) and drawn as a quad modulated by the colour, with the device's
// blending.
#include "device_hold.h"
#include "text_target.h"

#include "win32/d3dx8.h"
#include "win32/kernel.h"
#include "win32/user.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace win32 {

namespace {

using d3d::HelperVertex;
using d3d::HelperVertexFormat;

// Side of the square A8R8G8B8 glyph texture, in texels; texture coordinates are cell positions
// divided by it.
constexpr UINT AtlasSide = 512;
// One empty texel after each glyph, to its right and below it, counted into the pen advance and
// the row height.
constexpr int CellGap = 1;
// Cell (0, 0) is a 2 x 2 block of full coverage that boxes (underlines) are drawn with.
constexpr int SolidSide = 2;

// Top-left texel of a glyph's cell in the texture.
struct Cell {
    int x, y;
};

// The glyphs of one font placed in rows on one texture; a full texture starts again empty. A glyph placed is
// written into its own cell of the texture, and only that cell is sent to the context.
class GlyphAtlas {
public:
    // The device is borrowed and not reference-counted here; the texture is made on the first
    // Ready.
    explicit GlyphAtlas(IDirect3DDevice8* device) : device_(device) {}
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;
    ~GlyphAtlas() {
        if (texture_) texture_->Release();
    }

    // The texture is created on first use, and Restart then clears it and draws the solid block
    // before any glyph is placed.
    bool Ready() {
        if (texture_) return true;
        if (FAILED(device_->CreateTexture(AtlasSide, AtlasSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                          &texture_)))
            return false;
        Restart();
        return true;
    }
    IDirect3DTexture8* Texture() const { return texture_; }
    // Where a glyph lies, placing it when new; false when it does not fit the texture's room left.
    bool Place(const fonts::Glyph& glyph, Cell* cell) {
        // Cells are keyed by the glyph's address, so the same Glyph object finds its cell again,
        // while a different object with the same picture gets a new one.
        if (auto found = cells_.find(&glyph); found != cells_.end()) {
            *cell = found->second;
            return true;
        }
        // A glyph wider or taller than the whole texture can never fit, and it fails again after a
        // restart.
        if (glyph.width + CellGap > static_cast<int>(AtlasSide) ||
            glyph.rows + CellGap > static_cast<int>(AtlasSide))
            return false;
        // Starts a new row when this glyph would cross the right edge, moving down by the tallest
        // glyph of the row. For example, at penX 500 a glyph 20 wide needs 521 > 512, so it goes
        // to x 0 of the next row.
        if (penX_ + glyph.width + CellGap > static_cast<int>(AtlasSide)) {
            penX_ = 0;
            penY_ += rowHeight_;
            rowHeight_ = 0;
        }
        // No room below: the caller draws what it queued, restarts and places the glyph again.
        if (penY_ + glyph.rows + CellGap > static_cast<int>(AtlasSide)) return false;
        *cell = Cell{penX_, penY_};
        Write(glyph, *cell);
        cells_.emplace(&glyph, *cell);
        penX_ += glyph.width + CellGap;
        // The row's height is its tallest glyph plus the gap, so the next row clears every glyph
        // in this one.
        rowHeight_ = std::max(rowHeight_, glyph.rows + CellGap);
        return true;
    }
    // Empties the texture's room: what was drawn from it must have been drawn first.
    void Restart() {
        cells_.clear();
        // The pen starts just past the solid block: penX 3 and rowHeight 3, so the first row sits
        // to the block's right and the second starts at y 3.
        penX_ = SolidSide + CellGap;
        penY_ = 0;
        rowHeight_ = SolidSide + CellGap;
        D3DLOCKED_RECT locked{};
        // The bookkeeping is reset even when the texture cannot be locked; only the clearing is
        // skipped.
        if (!texture_ || FAILED(texture_->LockRect(0, &locked, nullptr, 0))) return;
        for (UINT y = 0; y < AtlasSide; ++y) {
            D3DCOLOR* row = RowOf(locked, static_cast<int>(y));
            // Transparent white: modulated by the vertex colour it gives the colour's red, green
            // and blue at zero alpha, so texels with no coverage draw nothing under blending.
            std::fill_n(row, AtlasSide, 0x00FFFFFFu);
            if (y < SolidSide) std::fill_n(row, SolidSide, 0xFFFFFFFFu);
        }
        texture_->UnlockRect(0);
    }

private:
    // Rows are stepped by the locked Pitch in bytes, which may be wider than AtlasSide * 4.
    static D3DCOLOR* RowOf(const D3DLOCKED_RECT& locked, int y) {
        return reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) +
                                           static_cast<std::ptrdiff_t>(y) * locked.Pitch);
    }
    // Coverage is a tightly packed array of width bytes per row, and each byte becomes the texel's
    // alpha over white.
    void Write(const fonts::Glyph& glyph, Cell cell) {
        // An empty glyph such as a space still gets a cell and advances the pen, but nothing is
        // written.
        if (glyph.width <= 0 || glyph.rows <= 0) return;
        const RECT area{cell.x, cell.y, cell.x + glyph.width, cell.y + glyph.rows};
        D3DLOCKED_RECT locked{};
        // Only the cell is locked, so pBits points at its top-left texel and the rows in RowOf are
        // counted from the cell's top.
        if (FAILED(texture_->LockRect(0, &locked, &area, 0))) return;
        for (int y = 0; y < glyph.rows; ++y) {
            D3DCOLOR* row = RowOf(locked, y);
            for (int x = 0; x < glyph.width; ++x)
                row[x] = 0x00FFFFFFu |
                         static_cast<D3DCOLOR>(glyph.coverage[static_cast<std::size_t>(y) * glyph.width + x])
                             << 24;
        }
        texture_->UnlockRect(0);
    }

    IDirect3DDevice8* device_;
    IDirect3DTexture8* texture_ = nullptr;
    std::unordered_map<const fonts::Glyph*, Cell> cells_;
    int penX_ = 0, penY_ = 0, rowHeight_ = 0;
};

// Stage 0's states the font draws with, and the ones it finds, put back afterwards.
constexpr D3DTEXTURESTAGESTATETYPE FontStageStates[] = {D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                        D3DTSS_ALPHAOP,   D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
                                                        D3DTSS_MAGFILTER, D3DTSS_MINFILTER};
// Pairs index by index with FontStageStates: colour and alpha are the texture modulated by the
// vertex's diffuse colour, sampled with point filtering.
constexpr DWORD FontStageValues[] = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
                                     D3DTA_TEXTURE,   D3DTA_DIFFUSE, D3DTEXF_POINT, D3DTEXF_POINT};

class Font final : public ID3DXFont, private fonts::GlyphSink {
public:
    Font(IDirect3DDevice8* device, const LOGFONTA& font, HFONT gdiFont)
        : device_(device), font_(font), gdiFont_(gdiFont), atlas_(device) {}
    // The count starts at 1, which is the creator's reference; the destructor is private, so only
    // the last Release deletes.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return device_.Give(device); }
    HRESULT GetLogFont(LOGFONTA* font) override {
        if (!font) return D3DERR_INVALIDCALL;
        *font = font_;
        return D3D_OK;
    }
    INT DrawTextW(LPCWSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR colour) override;
    INT DrawTextA(LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR colour) override {
        if (!text) return 0;
        // A negative count means the text ends at its NUL.
        const int bytes = count < 0 ? static_cast<int>(std::char_traits<char>::length(text)) : count;
        if (bytes == 0) return 0;
        // The first call only measures the UTF-16 length and the second converts; the length is
        // passed on so DrawTextW does not scan the text again.
        const int units = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
        if (units <= 0) return 0;
        std::u16string wide(static_cast<std::size_t>(units), u'\0');
        MultiByteToWideChar(CP_ACP, 0, text, bytes, wide.data(), units);
        return DrawTextW(wide.c_str(), units, rect, format, colour);
    }

private:
    // Frees the GDI font that D3DXCreateFontIndirect made for this object.
    ~Font() { DeleteFont(gdiFont_); }

    void Glyph(const fonts::Glyph& glyph, int x, int y, const RECT& clip, COLORREF) override;
    void Box(const RECT& box, COLORREF) override;
    void Quad(RECT to, float u0, float v0, float u1, float v1, const RECT& clip);
    void DrawQueued();

    std::atomic<ULONG> refs_{1};
    d3d::DeviceHold device_;
    LOGFONTA font_;
    HFONT gdiFont_;
    GlyphAtlas atlas_;
    // Triangle-list vertices, six per quad, built up during a DrawText call and sent in one draw
    // by DrawQueued.
    std::vector<HelperVertex> queued_;
    // Set at the start of each DrawTextW and stamped into every vertex that call queues.
    D3DCOLOR colour_ = 0;
};

void Font::Quad(RECT to, float u0, float v0, float u1, float v1, const RECT& clip) {
    const float w = static_cast<float>(to.right - to.left), h = static_cast<float>(to.bottom - to.top);
    RECT cut{};
    // An empty quad has an empty intersection and returns here, so w and h below are never zero.
    if (!IntersectRect(&cut, &to, &clip)) return;
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    const float cu0 = lerp(u0, u1, static_cast<float>(cut.left - to.left) / w);
    const float cu1 = lerp(u0, u1, static_cast<float>(cut.right - to.left) / w);
    const float cv0 = lerp(v0, v1, static_cast<float>(cut.top - to.top) / h);
    const float cv1 = lerp(v0, v1, static_cast<float>(cut.bottom - to.top) / h);
    const auto vertex = [&](LONG x, LONG y, float u, float v) {
        return HelperVertex{static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f, colour_, u, v};
    };
    const HelperVertex corners[4] = {
        vertex(cut.left, cut.top, cu0, cv0), vertex(cut.right, cut.top, cu1, cv0),
        vertex(cut.right, cut.bottom, cu1, cv1), vertex(cut.left, cut.bottom, cu0, cv1)};
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from the top-left corner to the
    // bottom-right one.
    for (int i : {0, 1, 2, 0, 2, 3})
        queued_.push_back(corners[i]);
}

void Font::Glyph(const fonts::Glyph& glyph, int x, int y, const RECT& clip, COLORREF) {
    Cell cell{};
    // Quads already queued still point at cells of the old contents, so they must be drawn before
    // Restart overwrites them.
    if (!atlas_.Place(glyph, &cell)) {
        // The texture is full: what was queued is drawn from it first, then it starts again.
        DrawQueued();
        atlas_.Restart();
        // A second failure means the glyph is bigger than the texture, and it is dropped.
        if (!atlas_.Place(glyph, &cell)) return;
    }
    constexpr auto side = static_cast<float>(AtlasSide);
    Quad(RECT{x, y, x + glyph.width, y + glyph.rows}, static_cast<float>(cell.x) / side,
         static_cast<float>(cell.y) / side, static_cast<float>(cell.x + glyph.width) / side,
         static_cast<float>(cell.y + glyph.rows) / side, clip);
}

void Font::Box(const RECT& box, COLORREF) {
    // Every corner samples texel (1, 1), which is inside the 2 x 2 full-coverage block, so the
    // whole box gets the colour at full alpha; the box is its own clip, so it is not cut.
    constexpr float solid = 1.0f / static_cast<float>(AtlasSide);
    Quad(box, solid, solid, solid, solid, box);
}

void Font::DrawQueued() {
    if (queued_.empty()) return;
    IDirect3DDevice8* d = device_.get();
    // Stage 0's states are read before they are overridden and written back after the draw, so the
    // caller finds them as they were.
    DWORD saved[std::size(FontStageStates)] = {};
    for (std::size_t i = 0; i < std::size(FontStageStates); ++i) {
        d->GetTextureStageState(0, FontStageStates[i], &saved[i]);
        d->SetTextureStageState(0, FontStageStates[i], FontStageValues[i]);
    }
    DWORD shader = 0;
    d->GetVertexShader(&shader);
    d->SetTexture(0, atlas_.Texture());
    d->SetVertexShader(HelperVertexFormat);
    // Every quad adds six vertices, so the count divides by 3 exactly into triangles.
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(queued_.size() / 3), queued_.data(),
                       sizeof(HelperVertex));
    d->SetTexture(0, nullptr);
    d->SetVertexShader(shader);
    for (std::size_t i = 0; i < std::size(FontStageStates); ++i)
        d->SetTextureStageState(0, FontStageStates[i], saved[i]);
    // Emptied after the draw so a later flush does not draw the same quads again.
    queued_.clear();
}

INT Font::DrawTextW(LPCWSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR colour) {
    if (!text || !rect) return 0;
    const std::size_t length =
        count < 0 ? std::char_traits<char16_t>::length(text) : static_cast<std::size_t>(count);
    fonts::TextStyle style;
    style.font = fonts::FontFromHandle(gdiFont_);
    if (!style.font) return 0;
    const std::u16string_view view(text, length);
    // DT_CALCRECT only measures: there is no sink, and the device and glyph texture are not
    // touched.
    if (format & DT_CALCRECT) return fonts::DrawTextBox(nullptr, style, view, rect, format, nullptr);
    IDirect3DDevice8* d = device_.get();
    IDirect3DSurface8* target = nullptr;
    D3DSURFACE_DESC desc{};
    // The render target is read only for its size, which becomes the clip; the surface is released
    // right after GetDesc.
    if (FAILED(d->GetRenderTarget(&target))) return 0;
    target->GetDesc(&desc);
    target->Release();
    if (!atlas_.Ready()) return 0;
    fonts::TextTarget sink;
    sink.sink = this;
    sink.width = static_cast<int>(desc.Width);
    sink.height = static_cast<int>(desc.Height);
    sink.clip = RECT{0, 0, sink.width, sink.height};
    colour_ = colour;
    // DrawTextBox lays out the text and calls Glyph and Box for each piece, which queue quads; the
    // DrawQueued after it sends whatever a texture restart did not already draw.
    const int height = fonts::DrawTextBox(&sink, style, view, rect, format, nullptr);
    DrawQueued();
    return height;
}

} // namespace

// out is set to null before the other checks, so every failure after the first leaves it null.
HRESULT D3DXCreateFontIndirect(IDirect3DDevice8* device, const LOGFONTA* font, ID3DXFont** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device || !font) return D3DERR_INVALIDCALL;
    HFONT gdiFont = CreateFontIndirectA(font);
    if (!gdiFont) return D3DERR_INVALIDCALL;
    *out = new (std::nothrow) Font(device, *font, gdiFont);
    if (!*out) {
        DeleteFont(gdiFont);
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

} // namespace win32
