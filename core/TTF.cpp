// TTF: per-size glyph atlases built with SDL2_ttf and text drawn as one
// textured quad per byte through the owning renderer's GL 4.6 path.
#include "core/TTF.h"

#include "core/Core.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Largest quad count whose six indices per quad still fit a 32-bit count.
constexpr size_t kMaxQuads = 357913941;

// SDL reports "no error" as an empty string, so the fallback text keeps the caller's message from
// being blank.
std::string SdlErrorOr(const char* fallback)
{
    const char* text = SDL_GetError();
    if (text != nullptr && text[0] != '\0') {
        return text;
    }
    return fallback;
}

// Tests a path by opening it for reading and closing it again. It proves that the file is
// readable, not that it holds a font; that shows only when OpenFontFile hands it to SDL2_ttf.
bool FileOpens(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// Opens the font through a stream of our own, close-on-exec, so no child
// process inherits the font file; the font closes the stream (also on failure).
TTF_Font* OpenFontFile(const std::string& path, int32_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        // Puts the reason into SDL's error slot, because OpenFont builds its message from there
        // whichever step failed.
        SDL_SetError("Couldn't open %s: %s", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    // SDL_TRUE gives the FILE to the stream, which closes it along with itself. If no stream was
    // made, the FILE is still ours and has to be closed here.
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (stream == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    return TTF_OpenFontRW(stream, 1, size);
}

} // namespace

// Returns the thread's one batch, emptied but with its capacity kept, so repeated text draws
// seldom allocate. Each call on the same thread hands out the same vector: submit the quads before
// acquiring again, or the earlier ones are lost.
std::vector<GlyphQuad>& AcquireGlyphBatch(size_t count)
{
    // One batch per thread; thread_local storage is freed when the thread ends.
    thread_local std::vector<GlyphQuad> batch;
    batch.clear();
    batch.reserve(count);
    return batch;
}

// Finds one cell size that fits every measured glyph, since text is laid out on a fixed pitch. The
// height is the tallest of the four measures plus padding; the width is the larger of the padded
// ink or advance and the height times halfSize/baseSize. With smoothing, a tallest measure of 24,
// a widest of 15 and a ratio of 0.5, the height is 26 and the width is max(17, 13) = 17.
GlyphCellSize ComputeGlyphCell(const GlyphCellInput& input)
{
    const int32_t pad = input.smooth ? 1 : 0;
    GlyphCellSize cell;
    const int32_t tallest = std::max({ input.size, input.inkHeight, input.fontHeight, input.lineSkip });
    cell.height = std::max(1, tallest + 2 * pad);
    const double ratio
        = input.baseSize <= 0 ? 0.5 : static_cast<double>(input.halfSize) / static_cast<double>(input.baseSize);
    const int32_t inkCell = std::max(1, std::max(input.inkWidth, input.advance) + 2 * pad);
    cell.width = std::max(inkCell, static_cast<int32_t>(std::lround(cell.height * ratio)));
    return cell;
}

// Lays out one cell per byte, with x as the left edge of the first cell and y as the vertical
// middle of the line. The caller supplies the cell size in the same units as x and y, and quads
// are appended without clearing what is already there.
void AppendGlyphQuads(const GlyphAtlas& atlas, const char* text, size_t length, float x, float y, float cw,
    float ch, std::vector<GlyphQuad>& quads)
{
    float pen = x;
    // The pen moves in the loop header, so a byte skipped by the continue below still takes up a
    // blank cell. A two-byte UTF-8 character therefore leaves a gap two cells wide, and the width
    // of a text stays its byte count times cw.
    for (size_t i = 0; i < length; ++i, pen += cw) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (code >= 128) {
            continue;
        }
        GlyphQuad quad;
        quad.x0 = pen;
        quad.y0 = y - ch / 2.0f;
        quad.x1 = pen + cw;
        quad.y1 = y + ch / 2.0f;
        quad.u0 = atlas.u0[code];
        quad.v1 = atlas.v1[code];
        quad.u1 = atlas.u1[code];
        quad.v0 = atlas.v0[code];
        quads.push_back(quad);
    }
}

// Only stores the settings; no font is opened and no GL call is made until Init. halfSize is an
// integer division, so a base size of 21 gives 10.
TTF::TTF(Rend& owner, int32_t baseFontSize, std::string configuredFontPath, std::string fallbackFontPath)
    : baseSize(baseFontSize)
    , halfSize(baseFontSize / 2)
    , fontPath(std::move(configuredFontPath))
    , cache(std::make_unique<FontCache>())
    , fallbackPath(std::move(fallbackFontPath))
    , m_owner(owner)
{
}

TTF::~TTF()
{
    // Textures belong to the GL context and are released by Release(); fonts
    // can still be closed here when teardown skipped it.
    if (cache && TTF_WasInit() > 0) {
        // Release empties this map, so fonts it has closed are not closed a second time here.
        for (auto& [size, font] : cache->fonts) {
            if (font != nullptr) {
                TTF_CloseFont(font);
            }
        }
        cache->fonts.clear();
    }
}

// Starts SDL2_ttf if needed, settles which font file to use and builds the atlas for the base
// size. Failures are printed and not thrown. The GL context must be current, because building an
// atlas creates a texture.
void TTF::Init()
{
    if (TTF_WasInit() == 0) {
        if (TTF_Init() != 0) {
            Core::Printf("<Error> TTF_Init() failed: %s\n", SDL_GetError());
            return;
        }
        // Remembered only when this object started the library, so that Release does not shut it
        // down under another user.
        cache->ownsTtfInit = true;
    }
    // Set before the font file is checked: with no usable file, later requests still reach
    // OpenFont and fail there with the real reason instead of "Init() was not called".
    cache->ready = true;

    if (!FileOpens(fontPath)) {
        if (fallbackPath == fontPath || !FileOpens(fallbackPath)) {
            std::string message = "<Error> Font File '" + fontPath + "' not found.\n";
            Core::Printf("%s", message.c_str());
            return;
        }
        // The switch is lasting: every size opened from now on is read from the fallback file
        // first.
        fontPath = fallbackPath;
    }

    try {
        GetAtlas(baseSize);
    } catch (const std::exception& error) {
        Core::Printf("<Error> TTF::Init() - %s\n", error.what());
    }
}

// Frees the textures, then the fonts, then the library; fonts have to be closed before TTF_Quit.
// It needs the GL context current. Afterwards GetAtlas throws until Init runs again, and a second
// Release finds nothing left to free.
void TTF::Release()
{
    if (!cache) {
        return;
    }
    for (auto& [size, atlas] : cache->atlases) {
        if (atlas.texture != 0) {
            NoteTextureChange();
            GLuint texture = atlas.texture;
            glDeleteTextures(1, &texture);
            atlas.texture = 0;
        }
    }
    cache->atlases.clear();
    for (auto& [size, font] : cache->fonts) {
        if (font != nullptr) {
            TTF_CloseFont(font);
        }
    }
    cache->fonts.clear();
    // Forgetting the failures lets a later Init try sizes that could not be opened before.
    cache->failedFonts.clear();
    if (cache->ownsTtfInit && TTF_WasInit() > 0) {
        TTF_Quit();
    }
    cache->ready = false;
    cache->ownsTtfInit = false;
}

// Clamps to 8..256 and rounds odd sizes up to even, so neighbouring sizes share an atlas: 13 and
// 14 both give 14, 3 gives 8, and 300 gives 256. The upper limit is even, so rounding cannot
// exceed it.
int32_t TTF::NormalizeSize(int32_t size)
{
    const int32_t clamped = std::clamp(size, 8, 256);
    return (clamped + 1) & ~1;
}

// Returns the cached font of a size or opens it, and throws when there is none. The cache keys are
// the sizes as passed in, so callers give a size that went through NormalizeSize, as GetAtlas
// does.
TTF_Font* TTF::OpenFont(int32_t size)
{
    auto cached = cache->fonts.find(size);
    if (cached != cache->fonts.end()) {
        if (cached->second == nullptr) {
            throw std::runtime_error("No TTF font available");
        }
        return cached->second;
    }
    // A size that failed once is not tried on disk again until Release; the stored message is
    // thrown with the flag that keeps ReportError quiet.
    auto failed = cache->failedFonts.find(size);
    if (failed != cache->failedFonts.end()) {
        throw FontUnavailableError(failed->second, false);
    }

    // Clears any older SDL error, so that the message stored below belongs to this attempt.
    SDL_ClearError();
    TTF_Font* font = OpenFontFile(fontPath, size);
    if (font == nullptr && fallbackPath != fontPath) {
        font = OpenFontFile(fallbackPath, size);
        if (font != nullptr) {
            // Remembers the file that worked, so that sizes opened later skip the failing one.
            fontPath = fallbackPath;
        }
    }
    if (font == nullptr) {
        std::string message = SdlErrorOr("TTF_OpenFont failed");
        cache->failedFonts[size] = message;
        throw FontUnavailableError(message, true);
    }
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    TTF_SetFontKerning(font, 1);
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    cache->fonts[size] = font;
    return font;
}

GlyphAtlas& TTF::GetAtlas(int32_t size)
{
    if (!cache) {
        throw std::runtime_error("TTF not constructed");
    }
    if (!cache->ready) {
        throw std::runtime_error("TTF::Init() was not called");
    }
    const int32_t normalized = NormalizeSize(size);
    auto existing = cache->atlases.find(normalized);
    if (existing != cache->atlases.end()) {
        return existing->second;
    }
    TTF_Font* font = OpenFont(normalized);
    // The atlas enters the map only once it is complete, so an exception while building leaves no
    // half-made entry to be found later.
    GlyphAtlas atlas;
    BuildAtlas(atlas, font, normalized);
    return cache->atlases.emplace(normalized, atlas).first->second;
}

// Measures the printable ASCII glyphs, sizes a grid with one equal cell per code, merges the
// glyphs' alpha into a single plane and uploads it as a white RGBA texture. The atlas is filled in
// place, and its texture name is set last.
void TTF::BuildAtlas(GlyphAtlas& atlas, TTF_Font* font, int32_t size)
{
    GlyphCellInput input;
    input.size = size;
    input.halfSize = halfSize;
    input.baseSize = baseSize;
    input.smooth = smooth;
    for (int code = 32; code <= 126; ++code) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphMetrics(font, static_cast<Uint16>(code), &minx, &maxx, &miny, &maxy, &advance) == 0) {
            input.inkWidth = std::max(input.inkWidth, maxx - minx);
            input.advance = std::max(input.advance, advance);
            input.inkHeight = std::max(input.inkHeight, maxy - miny);
        }
    }
    input.fontHeight = TTF_FontHeight(font);
    input.lineSkip = TTF_FontLineSkip(font);
    const GlyphCellSize cell = ComputeGlyphCell(input);
    const int32_t pad = smooth ? 1 : 0;

    const int32_t gridColumns = columns > 0 ? columns : 16;
    int32_t gridRows = rows > 0 ? rows : 8;
    if (gridColumns * gridRows < 128) {
        // A grid set too small gets more rows, rounded up, because the loop below gives all 128
        // codes a cell. Ten columns by eight rows hold 80, so the rows become 137 / 10 = 13, which
        // makes 130 cells.
        gridRows = (128 + gridColumns - 1) / gridColumns;
    }
    atlas.size = size;
    atlas.cellWidth = cell.width;
    atlas.cellHeight = cell.height;
    atlas.columns = gridColumns;
    atlas.rows = gridRows;
    atlas.textureWidth = cell.width * gridColumns;
    atlas.textureHeight = cell.height * gridRows;
    atlas.smooth = smooth ? 1 : 0;

    const size_t planeWidth = static_cast<size_t>(atlas.textureWidth);
    const size_t planeHeight = static_cast<size_t>(atlas.textureHeight);
    std::vector<uint8_t> plane(planeWidth * planeHeight, 0);
    const int ascent = TTF_FontAscent(font);
    // Linear filtering at a cell's very edge would mix in the neighbouring cell, so the
    // coordinates are pulled in by half a texel. Nearest filtering reads single texels and needs
    // no inset.
    const float inset = smooth ? 0.5f : 0.0f;
    const SDL_Color white { 255, 255, 255, 255 };

    for (int code = 0; code < 128; ++code) {
        // The code itself is the cell index, row by row. With 16 columns, 8 rows and cells of
        // 20x40, code 65 sits in column 1, row 4, so its cell starts at (20, 160) in a 320x320
        // texture; smoothed, u runs from 20.5/320 to 39.5/320.
        const int32_t cellX = (code % gridColumns) * cell.width;
        const int32_t cellY = (code / gridColumns) * cell.height;
        atlas.u0[code] = (static_cast<float>(cellX) + inset) / static_cast<float>(atlas.textureWidth);
        atlas.u1[code] = (static_cast<float>(cellX + cell.width) - inset) / static_cast<float>(atlas.textureWidth);
        atlas.v0[code] = (static_cast<float>(cellY) + inset) / static_cast<float>(atlas.textureHeight);
        atlas.v1[code] = (static_cast<float>(cellY + cell.height) - inset) / static_cast<float>(atlas.textureHeight);
        // Control codes and 127 keep valid coordinates but an empty cell, so the layout code may
        // look up any code below 128. Glyphs that fail to render below end up the same way.
        if (code < 32 || code > 126) {
            continue;
        }
        SDL_Surface* rendered = TTF_RenderGlyph_Blended(font, static_cast<Uint16>(code), white);
        if (rendered == nullptr) {
            continue;
        }
        SDL_Surface* glyph = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
        // The conversion made a surface of its own, so the rendered one is freed at once, before
        // the null check, and does not leak when the conversion fails.
        SDL_FreeSurface(rendered);
        if (glyph == nullptr) {
            continue;
        }
        if (glyph->w <= 0 || glyph->h <= 0 || glyph->pixels == nullptr) {
            SDL_FreeSurface(glyph);
            continue;
        }
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        const bool metrics
            = TTF_GlyphMetrics(font, static_cast<Uint16>(code), &minx, &maxx, &miny, &maxy, &advance) == 0;
        // xOffset is meant for the base size and grows with the cell: an offset of 1 with a cell
        // height of 40 and a base size of 20 moves the glyph by 2 pixels.
        const double offsetScale = baseSize <= 0 ? 1.0 : static_cast<double>(cell.height) / baseSize;
        const int32_t offsetX = static_cast<int32_t>(std::lround(xOffset * offsetScale));
        const int32_t innerWidth = std::max(1, cell.width - 2 * pad);
        // Centres the glyph between the paddings, then clamps it so that an offset cannot push a
        // fitting glyph out of its cell. With a 20-pixel cell, padding 1, no offset and an
        // 11-pixel glyph, left is 1 + 7 / 2 = 4.
        const int32_t left
            = std::clamp(offsetX + pad + (innerWidth - glyph->w) / 2, 0, std::max(0, cell.width - glyph->w));
        // With metrics the top follows from the font's ascent, so an ascent of 30, a maxy of 22
        // and padding 1 give 9. Without metrics the glyph is centred vertically instead.
        int32_t top = metrics ? pad + ascent - maxy : pad + (std::max(1, cell.height - 2 * pad) - glyph->h) / 2;
        top = std::clamp(top, 0, std::max(0, cell.height - glyph->h));

        const auto* pixels = static_cast<const uint8_t*>(glyph->pixels);
        for (int y = 0; y < glyph->h; ++y) {
            const int64_t planeY = static_cast<int64_t>(cellY) + top + y;
            if (planeY < 0 || planeY >= static_cast<int64_t>(planeHeight)) {
                continue;
            }
            for (int x = 0; x < glyph->w; ++x) {
                // Rows are stepped by pitch, since SDL may pad them beyond width times four bytes.
                // Only the alpha is taken; the glyph was rendered in white.
                const uint8_t alpha = pixels[static_cast<size_t>(y) * static_cast<size_t>(glyph->pitch)
                    + static_cast<size_t>(x) * 4 + 3];
                if (alpha == 0) {
                    continue;
                }
                const int64_t planeX = static_cast<int64_t>(cellX) + left + x;
                if (planeX < 0 || planeX >= static_cast<int64_t>(planeWidth)) {
                    continue;
                }
                uint8_t& target = plane[static_cast<size_t>(planeY) * planeWidth + static_cast<size_t>(planeX)];
                // Keeping the larger value means that coverage already written is not weakened by
                // a later pixel.
                target = std::max(target, alpha);
            }
        }
        SDL_FreeSurface(glyph);
    }

    // Every texel is white, the transparent ones too, so filtering at glyph edges brings in no
    // dark fringe. The text colour is carried by the vertices from SubmitGlyphQuads, which lets
    // one atlas serve all colours.
    std::vector<uint8_t> texels(plane.size() * 4, 255);
    for (size_t i = 0; i < plane.size(); ++i) {
        texels[i * 4 + 3] = plane[i];
    }
    GLuint texture = 0;
    NoteTextureChange();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    // The minifying filter must be set: GL's default expects mipmaps, and only level 0 is
    // uploaded, which would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlas.textureWidth, atlas.textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
        texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    atlas.texture = texture;
}

void TTF::ReportError(const char* operation, const std::exception& error) const
{
    // A font that cannot be opened is reported by the request that found it,
    // not again on every later request and frame.
    if (const auto* unavailable = dynamic_cast<const FontUnavailableError*>(&error)) {
        if (!unavailable->firstReport) {
            return;
        }
    }
    Core::Printf("<Error> TTF::%s() - %s\n", operation, error.what());
}

// Turns a failed atlas into texture 0, which PrepareGlyphTarget takes as the sign to draw nothing.
uint32_t TTF::GetAtlasTexture(int32_t size)
{
    try {
        return GetAtlas(size).texture;
    } catch (const std::exception& error) {
        ReportError("GetAtlasTexture", error);
        return 0;
    }
}

void TTF::GetGlyphUV(char character, int32_t size, float& u0, float& v0, float& u1, float& v1)
{
    // The zeros stand when the atlas is unavailable or the byte is outside ASCII, so the caller
    // does not get unset values.
    u0 = v0 = u1 = v1 = 0.0f;
    const auto code = static_cast<unsigned char>(character);
    try {
        const GlyphAtlas& atlas = GetAtlas(size);
        if (code >= 128) {
            return;
        }
        u0 = atlas.u0[code];
        v0 = atlas.v0[code];
        u1 = atlas.u1[code];
        v1 = atlas.v1[code];
    } catch (const std::exception& error) {
        ReportError("GetGlyphUV", error);
    }
}

// Gives the width of the cell for the normalised size, so 13 and 14 return the same. Without an
// atlas it estimates from the requested size and the base proportions, so layout can go on: size
// 20 with a ratio of 0.5 gives 10.
int32_t TTF::GetCellWidth(int32_t size)
{
    try {
        return std::max(1, GetAtlas(size).cellWidth);
    } catch (const std::exception& error) {
        ReportError("GetCellWidth", error);
        const double ratio = baseSize < 1
            ? 0.5
            : std::clamp(static_cast<double>(halfSize) / static_cast<double>(baseSize), 0.2, 1.5);
        return std::max(1, static_cast<int32_t>(std::lround(std::max(1, size) * ratio)));
    }
}

int32_t TTF::GetCellHeight(int32_t size)
{
    try {
        return std::max(1, GetAtlas(size).cellHeight);
    } catch (const std::exception& error) {
        ReportError("GetCellHeight", error);
        return std::max(1, size);
    }
}

void TTF::WindowSize(int32_t& width, int32_t& height) const
{
    if (!CoreWindowSize(width, height)) {
        // Without a platform layer (tools, tests) the owning renderer's drawable size stands in.
        width = m_owner.width;
        height = m_owner.height;
    }
    // Both sizes are used as divisors when pixels are turned into device coordinates, so a
    // zero-sized window must not get through.
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// The texture is asked for first because that call catches the exceptions; once it is not 0, the
// atlas is cached and GetAtlas below merely looks it up. The target holds a pointer into the
// cache, so use it at once and do not keep it past Release.
bool TTF::PrepareGlyphTarget(int32_t size, GlyphTarget& target)
{
    target.texture = GetAtlasTexture(size);
    if (target.texture == 0) {
        return false;
    }
    target.atlas = &GetAtlas(size);
    int32_t width = 1, height = 1;
    WindowSize(width, height);
    target.windowWidth = static_cast<float>(width);
    target.windowHeight = static_cast<float>(height);
    return true;
}

void TTF::DrawTextPixels(const char* text, int32_t size, const GLColor* color, float x, float y)
{
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    GlyphTarget target;
    if (!PrepareGlyphTarget(size, target)) {
        return;
    }
    const GlyphAtlas& atlas = *target.atlas;
    const float w = target.windowWidth;
    const float h = target.windowHeight;
    const size_t length = std::strlen(text);
    std::vector<GlyphQuad>& quads = AcquireGlyphBatch(length);
    const float cellW = static_cast<float>(atlas.cellWidth);
    const float cellH = static_cast<float>(atlas.cellHeight);
    for (size_t i = 0; i < length; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (code >= 128) {
            continue;
        }
        // Computed from the byte index, so skipped bytes leave a blank cell here as well.
        const float left = x + static_cast<float>(i) * cellW;
        GlyphQuad quad;
        quad.x0 = 2.0f * left / w - 1.0f;
        quad.y0 = 2.0f * (y - cellH) / h - 1.0f;
        quad.x1 = 2.0f * (left + cellW) / w - 1.0f;
        quad.y1 = 2.0f * y / h - 1.0f;
        quad.u0 = atlas.u0[code];
        quad.v1 = atlas.v1[code];
        quad.u1 = atlas.u1[code];
        quad.v0 = atlas.v0[code];
        quads.push_back(quad);
    }
    SubmitGlyphQuads(target.texture, quads, color);
}

// x is the left edge of the text and y its vertical middle, both in device coordinates.
void TTF::DrawText(const char* text, int32_t size, const GLColor* color, float x, float y)
{
    DrawTextShifted(text, size, color, x, y, 0.0f);
}

// Differs from DrawText in its anchor: the shift of one half centres the text on x.
void TTF::DrawTextColored(const char* text, int32_t size, const GLColor* color, float x, float y)
{
    DrawTextShifted(text, size, color, x, y, 0.5f);
}

void TTF::DrawTextShifted(const char* text, int32_t size, const GLColor* color, float x, float y, float shift)
{
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    GlyphTarget target;
    if (!PrepareGlyphTarget(size, target)) {
        return;
    }
    const float cw = target.CellWidthNdc();
    const float ch = target.CellHeightNdc();
    const size_t length = std::strlen(text);
    std::vector<GlyphQuad>& quads = AcquireGlyphBatch(length);
    // shift is the share of the text's width that lies left of x. Ten bytes at a cell width of
    // 0.05 are 0.5 wide, so a shift of 0.5 starts them at x - 0.25. Bytes that draw nothing count
    // towards the width too.
    const float left = shift == 0.0f ? x : x - static_cast<float>(length) * cw * shift;
    AppendGlyphQuads(*target.atlas, text, length, left, y, cw, ch, quads);
    SubmitGlyphQuads(target.texture, quads, color);
}

void TTF::DrawTextRightAligned(const char* text, int32_t size, const GLColor* color, float x, float y)
{
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    GlyphTarget target;
    if (!PrepareGlyphTarget(size, target)) {
        return;
    }
    const GlyphAtlas& atlas = *target.atlas;
    const float cw = target.CellWidthNdc();
    const float ch = target.CellHeightNdc();
    const size_t length = std::strlen(text);
    std::vector<GlyphQuad>& quads = AcquireGlyphBatch(length);
    // Laid out from the last byte backwards so the last cell ends exactly at x.
    float right = x;
    // i runs from length down to 1 and the byte drawn is i - 1, so the unsigned counter does not
    // have to pass below zero.
    for (size_t i = length; i > 0; --i, right -= cw) {
        AppendGlyphQuads(atlas, text + i - 1, 1, right - cw, y, cw, ch, quads);
    }
    SubmitGlyphQuads(target.texture, quads, color);
}

// Draws many strings of one size and colour in a single draw call, each at its own position. The
// bytes are counted first, so the batch is reserved once and an empty list returns before an atlas
// is requested.
void TTF::DrawTextRuns(const std::vector<TextRun>& runs, int32_t size, const GLColor* color)
{
    size_t total = 0;
    for (const TextRun& run : runs) {
        total += run.text.size();
    }
    if (total == 0) {
        return;
    }
    GlyphTarget target;
    if (!PrepareGlyphTarget(size, target)) {
        return;
    }
    const GlyphAtlas& atlas = *target.atlas;
    const float cw = target.CellWidthNdc();
    const float ch = target.CellHeightNdc();
    std::vector<GlyphQuad>& quads = AcquireGlyphBatch(total);
    for (const TextRun& run : runs) {
        if (!run.text.empty()) {
            AppendGlyphQuads(atlas, run.text.data(), run.text.size(), run.x, run.y, cw, ch, quads);
        }
    }
    SubmitGlyphQuads(target.texture, quads, color);
}

// The common end of all text drawing: expands each quad to four vertices and six indices in the
// renderer's scratch arrays and issues one indexed draw inside a batch of the owner.
void TTF::SubmitGlyphQuads(uint32_t texture, const std::vector<GlyphQuad>& quads, const GLColor* color)
{
    // The list is empty when a text holds nothing but non-ASCII bytes. At the limit the index
    // count is 2147483646; one more quad would make 2147483652 and overflow the int32_t passed to
    // Draw.
    if (quads.empty() || quads.size() > kMaxQuads) {
        return;
    }
    // Once this succeeds, EndModernBatch has to be reached, so add no early return in between. The
    // renderer is dereferenced only after this check.
    if (!m_owner.BeginModernBatch()) {
        return;
    }
    ModernRenderer& modern = *m_owner.modern;
    const size_t count = quads.size();
    modern.scratchVertices.resize(count * 4);
    modern.scratchIndices.resize(count * 6);
    Vertex base;
    // With a null colour the vertices keep the default colour of Vertex.
    if (color != nullptr) {
        base.r = color->r;
        base.g = color->g;
        base.b = color->b;
        base.a = color->a;
    }
    Vertex* vertex = modern.scratchVertices.data();
    uint32_t* index = modern.scratchIndices.data();
    for (size_t k = 0; k < count; ++k) {
        const GlyphQuad& quad = quads[k];
        vertex[0] = base;
        // Corners run from bottom left to bottom right, top right and top left. The bottom edge
        // takes v1 because device y grows upwards while the atlas stores a glyph's top row first;
        // swapping v0 and v1 would turn the text upside down.
        vertex[0].x = quad.x0, vertex[0].y = quad.y0, vertex[0].u = quad.u0, vertex[0].v = quad.v1;
        vertex[1] = base;
        vertex[1].x = quad.x1, vertex[1].y = quad.y0, vertex[1].u = quad.u1, vertex[1].v = quad.v1;
        vertex[2] = base;
        vertex[2].x = quad.x1, vertex[2].y = quad.y1, vertex[2].u = quad.u1, vertex[2].v = quad.v0;
        vertex[3] = base;
        vertex[3].x = quad.x0, vertex[3].y = quad.y1, vertex[3].u = quad.u0, vertex[3].v = quad.v0;
        vertex += 4;
        // Two triangles share the diagonal from corner 0 to corner 2. Quad 2 starts at vertex 8
        // and gives 8, 9, 10 and 8, 10, 11.
        const auto first = static_cast<uint32_t>(k * 4);
        index[0] = first;
        index[1] = first + 1;
        index[2] = first + 2;
        index[3] = first;
        index[4] = first + 2;
        index[5] = first + 3;
        index += 6;
    }
    modern.Draw(GL_TRIANGLES, modern.scratchVertices.data(), static_cast<int32_t>(count * 4),
        modern.scratchIndices.data(), static_cast<int32_t>(count * 6), 1.0f, texture);
    m_owner.EndModernBatch();
}
