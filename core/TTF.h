// TTF: the toolkit's text renderer. Opens the configured monospaced font once
// per pixel size through SDL2_ttf, renders printable ASCII into a per-size
// glyph atlas texture and draws text as one textured quad per byte through the
// owning renderer's drawing path. Main thread only.
#pragma once

#include "core/GLColor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class Rend;
typedef struct _TTF_Font TTF_Font;

// One atlas per normalised pixel size. The tables cover codes 0..127; v grows
// downward in the texture, so v0 is a cell's top.
struct GlyphAtlas {
    int32_t size { 0 };
    int32_t cellWidth { 1 };
    int32_t cellHeight { 1 };
    int32_t columns { 16 };
    int32_t rows { 8 };
    int32_t textureWidth { 0 };
    int32_t textureHeight { 0 };
    int32_t smooth { 1 };
    // The font's ascent (above the baseline) and descent (below it, 0 or
    // negative) in pixels, and the margin inside each cell: a glyph's ink lies
    // within the rows pad .. pad + ascent - descent of its cell.
    int32_t ascent { 0 };
    int32_t descent { 0 };
    int32_t pad { 0 };
    uint32_t texture { 0 };
    float u0[128] {};
    float v0[128] {};
    float u1[128] {};
    float v1[128] {};
};

// A text's real extent at one size: every glyph is one cell wide, and its ink
// lies within the rows pad .. pad + ascent - descent from the cell's top.
struct GlyphCellMetrics {
    int32_t cellWidth { 1 };
    int32_t cellHeight { 1 };
    int32_t ascent { 0 };
    int32_t descent { 0 };
    int32_t pad { 0 };
};

// One drawn character in NDC (y0 bottom, y1 top) with its texture rectangle.
struct GlyphQuad {
    float x0 { 0.0f };
    float y0 { 0.0f };
    float x1 { 0.0f };
    float y1 { 0.0f };
    float u0 { 0.0f };
    float v1 { 0.0f };
    float u1 { 0.0f };
    float v0 { 0.0f };
};

// Input of TTF::DrawTextRuns: x is the run's left edge, y its vertical centre (NDC).
struct TextRun {
    std::string text;
    float x { 0.0f };
    float y { 0.0f };
};

struct FontCache {
    bool ready { false };
    bool ownsTtfInit { false };
    std::map<int32_t, TTF_Font*> fonts;
    std::map<int32_t, GlyphAtlas> atlases;
    // Sizes whose font could not be opened, with the error; they are reported
    // once and not opened again.
    std::map<int32_t, std::string> failedFonts;
};

// Thrown by TTF::GetAtlas when a size's font cannot be opened; `firstReport`
// is true only for the request that found the failure.
class FontUnavailableError : public std::runtime_error {
public:
    FontUnavailableError(const std::string& message, bool first)
        : std::runtime_error(message), firstReport(first)
    {
    }
    bool firstReport { true };
};

class TTF {
public:
    // fontPath is the configured font; fallbackPath the assets folder's font.
    TTF(Rend& owner, int32_t baseFontSize, std::string configuredFontPath, std::string fallbackFontPath);
    TTF(const TTF&) = delete;
    TTF& operator=(const TTF&) = delete;
    ~TTF();

    // Initialises SDL2_ttf when needed, checks the font file and builds the
    // base-size atlas. Failures are logged; text requests then fail quietly.
    void Init();
    // Deletes every atlas texture, closes every font and undoes TTF_Init when
    // this object did it. Needs the GL context.
    void Release();

    // clamp(size, 8, 256) rounded up to an even number.
    static int32_t NormalizeSize(int32_t size);

    // Builds on first use; throws std::runtime_error on failure.
    GlyphAtlas& GetAtlas(int32_t size);
    uint32_t GetAtlasTexture(int32_t size);
    void GetGlyphUV(char character, int32_t size, float& u0, float& v0, float& u1, float& v1);
    int32_t GetCellWidth(int32_t size);
    int32_t GetCellHeight(int32_t size);
    // The cell and the font's vertical extent at that size; on an error the
    // fallbacks of GetCellWidth and GetCellHeight, with the whole cell as ink.
    GlyphCellMetrics GetGlyphCell(int32_t size);

    // Pixels from the window's bottom-left corner; y is the top of the cells.
    void DrawTextPixels(const char* text, int32_t size, const GLColor* color, float x, float y);
    // NDC: x the left edge, y the vertical centre.
    void DrawText(const char* text, int32_t size, const GLColor* color, float x, float y);
    // NDC: x the horizontal centre.
    void DrawTextColored(const char* text, int32_t size, const GLColor* color, float x, float y);
    // NDC: x the right edge of the last cell.
    void DrawTextRightAligned(const char* text, int32_t size, const GLColor* color, float x, float y);
    // Every run from its own position, all in one draw.
    void DrawTextRuns(const std::vector<TextRun>& runs, int32_t size, const GLColor* color);

    void DrawTextPixels(const std::string& text, int32_t size, const GLColor* color, float x, float y)
    {
        DrawTextPixels(text.c_str(), size, color, x, y);
    }
    void DrawText(const std::string& text, int32_t size, const GLColor* color, float x, float y)
    {
        DrawText(text.c_str(), size, color, x, y);
    }
    void DrawTextColored(const std::string& text, int32_t size, const GLColor* color, float x, float y)
    {
        DrawTextColored(text.c_str(), size, color, x, y);
    }
    void DrawTextRightAligned(const std::string& text, int32_t size, const GLColor* color, float x, float y)
    {
        DrawTextRightAligned(text.c_str(), size, color, x, y);
    }

    // How many atlases have been built (one per normalised size).
    size_t AtlasCount() const { return cache ? cache->atlases.size() : 0; }

    int32_t baseSize { 32 };
    int32_t halfSize { 16 };
    int32_t xOffset { 0 };
    std::string fontPath;
    int32_t columns { 16 };
    int32_t rows { 8 };
    bool smooth { true };
    std::unique_ptr<FontCache> cache;
    std::string fallbackPath;

private:
    // What every drawing form needs: the atlas of a size, its texture and the
    // window in pixels.
    struct GlyphTarget {
        uint32_t texture { 0 };
        const GlyphAtlas* atlas { nullptr };
        float windowWidth { 1.0f };
        float windowHeight { 1.0f };
        // One cell in NDC.
        float CellWidthNdc() const { return 2.0f * static_cast<float>(atlas->cellWidth) / windowWidth; }
        float CellHeightNdc() const { return 2.0f * static_cast<float>(atlas->cellHeight) / windowHeight; }
    };
    // False when the atlas of that size cannot be made.
    bool PrepareGlyphTarget(int32_t size, GlyphTarget& target);
    // Lays the text out from x minus `shift` times its width (0 left edge, 0.5 centre).
    void DrawTextShifted(const char* text, int32_t size, const GLColor* color, float x, float y, float shift);
    void WindowSize(int32_t& width, int32_t& height) const;
    TTF_Font* OpenFont(int32_t size);
    void BuildAtlas(GlyphAtlas& atlas, TTF_Font* font, int32_t size);
    // Logs an atlas error for an operation unless it repeats a reported font failure.
    void ReportError(const char* operation, const std::exception& error) const;
    void SubmitGlyphQuads(uint32_t texture, const std::vector<GlyphQuad>& quads, const GLColor* color);

    Rend& m_owner;
};

// The calling thread's glyph batch, emptied and with room for `count` quads.
std::vector<GlyphQuad>& AcquireGlyphBatch(size_t count);

// Font measurements an atlas cell is sized from.
struct GlyphCellInput {
    int32_t size { 8 };        // normalised pixel size
    int32_t inkWidth { 0 };    // widest glyph ink over codes 32..126
    int32_t advance { 0 };     // largest advance
    int32_t inkHeight { 0 };   // tallest glyph ink
    int32_t fontHeight { 0 };
    int32_t lineSkip { 0 };
    int32_t halfSize { 16 };
    int32_t baseSize { 32 };
    bool smooth { true };
};

struct GlyphCellSize {
    int32_t width { 1 };
    int32_t height { 1 };
};


// What an atlas of the font file at that pixel size (normalised as atlases
// are) would measure, without building a texture: for tools and tests that lay
// text out without a GL context. Opens SDL2_ttf for the call when needed.
// False when the font cannot be opened.
bool MeasureFontCell(const std::string& fontPath, int32_t size, int32_t halfSize, int32_t baseSize, bool smooth,
    GlyphCellMetrics& metrics);

// The cell fits the tallest and widest glyph plus a 1-pixel margin when
// smooth, and is never narrower than height × halfSize / baseSize.
GlyphCellSize ComputeGlyphCell(const GlyphCellInput& input);

// Appends one quad per byte of text, left edge at x, vertical centre at y,
// advancing by cw. Bytes 128..255 have no cell: they advance but add no quad.
void AppendGlyphQuads(const GlyphAtlas& atlas, const char* text, size_t length, float x, float y, float cw,
    float ch, std::vector<GlyphQuad>& quads);
