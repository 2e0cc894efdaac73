// DrawList: recording, merging and ordering of one batch of primitives, the
// removal of primitives hidden under opaque rectangles, and the digest.
#include "core/DrawList.h"

#include <GL/gl.h>

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rasterised pixels reach at most this far past a triangle's vertices, and
// past a line's width (smoothed lines fade over about a pixel).
constexpr float kTriangleMargin = 1.0f;
constexpr float kLineMargin = 2.0f;

bool SameKeyForMerge(const DrawKey& a, const DrawKey& b)
{
    return a == b;
}

template <class T>
void HashValue(XXH3_state_t* state, const T& value)
{
    XXH3_64bits_update(state, &value, sizeof(value));
}

void HashKey(XXH3_state_t* state, const DrawKey& key)
{
    // Field by field: the struct's padding holds no defined bytes.
    HashValue(state, key.mode);
    HashValue(state, key.texture);
    HashValue(state, key.lineWidth);
    HashValue(state, key.blurSigma);
    HashValue(state, key.state.scissor.enabled);
    HashValue(state, key.state.scissor.x);
    HashValue(state, key.state.scissor.y);
    HashValue(state, key.state.scissor.width);
    HashValue(state, key.state.scissor.height);
    HashValue(state, key.state.stencilTest);
    HashValue(state, key.state.blend);
}

PixelBounds Intersection(const PixelBounds& a, const PixelBounds& b)
{
    return { std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1) };
}

double BoundsArea(const PixelBounds& bounds)
{
    return std::max(0.0f, bounds.x1 - bounds.x0) * static_cast<double>(std::max(0.0f, bounds.y1 - bounds.y0));
}

} // namespace

void DrawList::Begin(int32_t viewportWidth, int32_t viewportHeight, uint64_t textureEpoch)
{
    m_width = std::max(viewportWidth, 1);
    m_height = std::max(viewportHeight, 1);
    m_vertices.clear();
    m_indices.clear();
    m_commands.clear();
    for (size_t i = 0; i < m_usedBatches; ++i) {
        m_batches[i].indices.clear();
        m_batches[i].pieces.clear();
    }
    m_usedBatches = 0;
    m_externals.clear();
    m_journal.clear();
    m_digestExempt = false;
    m_primitiveCount = 0;
    m_removedCount = 0;
    if (!m_hash)
        m_hash = std::unique_ptr<XXH3_state_s, void (*)(XXH3_state_s*)>(XXH3_createState(), [](XXH3_state_s* state) { XXH3_freeState(state); });
    XXH3_64bits_reset(m_hash.get());
    HashValue(m_hash.get(), m_width);
    HashValue(m_hash.get(), m_height);
    HashValue(m_hash.get(), textureEpoch);
}

void DrawList::HashBytes(const void* data, size_t size)
{
    if (!m_digestExempt && size > 0)
        XXH3_64bits_update(m_hash.get(), data, size);
}

uint64_t DrawList::Digest() const
{
    return m_hash ? XXH3_64bits_digest(m_hash.get()) : 0;
}

PixelBounds DrawList::BoundsOf(const DrawKey& key, const Vertex* vertices, int32_t count) const
{
    float minX = std::numeric_limits<float>::max();
    float minY = minX;
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = maxX;
    for (int32_t i = 0; i < count; ++i) {
        minX = std::min(minX, vertices[i].x);
        maxX = std::max(maxX, vertices[i].x);
        minY = std::min(minY, vertices[i].y);
        maxY = std::max(maxY, vertices[i].y);
    }
    const float margin = key.mode == GL_LINES ? key.lineWidth * 0.5f + kLineMargin : kTriangleMargin;
    PixelBounds bounds { (minX + 1.0f) * 0.5f * static_cast<float>(m_width) - margin,
        (minY + 1.0f) * 0.5f * static_cast<float>(m_height) - margin,
        (maxX + 1.0f) * 0.5f * static_cast<float>(m_width) + margin,
        (maxY + 1.0f) * 0.5f * static_cast<float>(m_height) + margin };
    // NaN or huge coordinates: the primitive may touch anything.
    if (!(std::isfinite(bounds.x0) && std::isfinite(bounds.x1) && std::isfinite(bounds.y0) && std::isfinite(bounds.y1)))
        return { std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
            std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
    // A scissor box limits where it can land.
    if (key.state.scissor.enabled) {
        const ScissorBox& box = key.state.scissor;
        const PixelBounds clip { static_cast<float>(box.x), static_cast<float>(box.y),
            static_cast<float>(box.x) + static_cast<float>(box.width),
            static_cast<float>(box.y) + static_cast<float>(box.height) };
        bounds = Intersection(bounds, clip);
    }
    return bounds;
}

double DrawList::AreaOf(const DrawKey& key, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
    int32_t indexCount, const PixelBounds& bounds) const
{
    const double w = static_cast<double>(m_width) * 0.5;
    const double h = static_cast<double>(m_height) * 0.5;
    double area = 0.0;
    if (key.mode == GL_LINES) {
        for (int32_t i = 0; i + 1 < indexCount; i += 2) {
            const Vertex& a = vertices[indices[i]];
            const Vertex& b = vertices[indices[i + 1]];
            area += std::hypot((b.x - a.x) * w, (b.y - a.y) * h) * key.lineWidth;
        }
    } else {
        for (int32_t i = 0; i + 2 < indexCount; i += 3) {
            const Vertex& a = vertices[indices[i]];
            const Vertex& b = vertices[indices[i + 1]];
            const Vertex& c = vertices[indices[i + 2]];
            area += std::fabs(((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * w * h) * 0.5;
        }
    }
    (void)vertexCount;
    // Only what lies inside the viewport and the scissor box is filled.
    const PixelBounds viewport { 0.0f, 0.0f, static_cast<float>(m_width), static_cast<float>(m_height) };
    const double whole = BoundsArea(bounds);
    if (whole > 0.0)
        area *= std::min(1.0, BoundsArea(Intersection(bounds, viewport)) / whole);
    return area;
}

bool DrawList::AsRect(const DrawKey& key, const Vertex* vertices, int32_t vertexCount, int32_t indexCount,
    Rect& rect) const
{
    if (key.mode != GL_TRIANGLES || key.texture != 0 || key.blurSigma > 0.0f || vertexCount != 4 || indexCount != 6)
        return false;
    rect = { vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y };
    for (int32_t i = 0; i < 4; ++i) {
        const Vertex& v = vertices[i];
        if (v.r != vertices[0].r || v.g != vertices[0].g || v.b != vertices[0].b || v.a != vertices[0].a)
            return false;
        rect.x0 = std::min(rect.x0, v.x);
        rect.x1 = std::max(rect.x1, v.x);
        rect.y0 = std::min(rect.y0, v.y);
        rect.y1 = std::max(rect.y1, v.y);
    }
    // Axis-aligned: every corner sits on a corner of the bounding box (the
    // quad layout every rectangle is made with).
    for (int32_t i = 0; i < 4; ++i) {
        const Vertex& v = vertices[i];
        if ((v.x != rect.x0 && v.x != rect.x1) || (v.y != rect.y0 && v.y != rect.y1))
            return false;
    }
    return std::isfinite(rect.x0) && std::isfinite(rect.x1) && std::isfinite(rect.y0) && std::isfinite(rect.y1)
        && rect.x0 < rect.x1 && rect.y0 < rect.y1;
}

PixelBounds DrawList::SureCover(const Rect& rect, const DrawKey& key) const
{
    const float W = static_cast<float>(m_width);
    const float H = static_cast<float>(m_height);
    const float px0 = (rect.x0 + 1.0f) * 0.5f * W;
    const float px1 = (rect.x1 + 1.0f) * 0.5f * W;
    const float py0 = (rect.y0 + 1.0f) * 0.5f * H;
    const float py1 = (rect.y1 + 1.0f) * 0.5f * H;
    // Pixels whose whole square lies a pixel inside the edges are surely covered.
    constexpr float kFar = 1e30f;
    PixelBounds cover { px0 <= 0.0f ? -kFar : px0 + 1.0f, py0 <= 0.0f ? -kFar : py0 + 1.0f,
        px1 >= W ? kFar : px1 - 1.0f, py1 >= H ? kFar : py1 - 1.0f };
    if (key.state.scissor.enabled) {
        const ScissorBox& box = key.state.scissor;
        cover = Intersection(cover,
            { static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.x + box.width),
                static_cast<float>(box.y + box.height) });
    }
    if (key.state.stencilTest || !(cover.x0 < cover.x1 && cover.y0 < cover.y1))
        return {};
    return cover;
}

size_t DrawList::Around(const Rect& rect, const Rect& hole, Rect strips[4])
{
    const Rect inner { std::max(rect.x0, hole.x0), std::max(rect.y0, hole.y0), std::min(rect.x1, hole.x1),
        std::min(rect.y1, hole.y1) };
    size_t count = 0;
    const auto keep = [&](const Rect& strip) {
        if (strip.x0 < strip.x1 && strip.y0 < strip.y1)
            strips[count++] = strip;
    };
    // Shared edges take the same coordinates, so the pieces and the hole
    // rasterise to exactly the rectangle's pixels.
    keep({ rect.x0, rect.y0, rect.x1, inner.y0 });
    keep({ rect.x0, inner.y1, rect.x1, rect.y1 });
    keep({ rect.x0, inner.y0, inner.x0, inner.y1 });
    keep({ inner.x1, inner.y0, rect.x1, inner.y1 });
    return count;
}

void DrawList::AddPieceIndices(Batch& batch, Piece piece, const uint32_t* indices, int32_t indexCount, uint32_t first)
{
    piece.first = static_cast<uint32_t>(batch.indices.size());
    piece.count = static_cast<uint32_t>(indexCount);
    for (int32_t i = 0; i < indexCount; ++i)
        batch.indices.push_back(first + indices[i]);
    batch.pieces.push_back(piece);
}

bool DrawList::FlattenOverSolid(const Rect& rect, const DrawKey& key, Vertex* vertices)
{
    const float W = static_cast<float>(m_width);
    const float H = static_cast<float>(m_height);
    const PixelBounds reach { (rect.x0 + 1.0f) * 0.5f * W - kTriangleMargin,
        (rect.y0 + 1.0f) * 0.5f * H - kTriangleMargin, (rect.x1 + 1.0f) * 0.5f * W + kTriangleMargin,
        (rect.y1 + 1.0f) * 0.5f * H + kTriangleMargin };
    if (key.state.scissor.enabled) {
        const ScissorBox& box = key.state.scissor;
        const PixelBounds clip { static_cast<float>(box.x), static_cast<float>(box.y),
            static_cast<float>(box.x + box.width), static_cast<float>(box.y + box.height) };
        if (!clip.Contains(reach))
            return false;
    }
    // The last piece drawn under the rectangle must be a solid one that
    // covers all of it.
    for (size_t c = m_commands.size(); c-- > 0;) {
        const Command& command = m_commands[c];
        if (command.kind != Command::Kind::Draw)
            return false;
        if (!command.bounds.Intersects(reach))
            continue;
        std::vector<Piece>& pieces = m_batches[c].pieces;
        for (size_t p = pieces.size(); p-- > 0;) {
            if (!pieces[p].alive || !pieces[p].bounds.Intersects(reach))
                continue;
            if (!pieces[p].solid || !pieces[p].cover.Contains(reach))
                return false;
            const Piece under = pieces[p];
            // What the blend would leave: source alpha over one minus source alpha, alpha included.
            const float a = vertices[0].a;
            const float blended[4] = { vertices[0].r * a + under.stored[0] * (1.0f - a),
                vertices[0].g * a + under.stored[1] * (1.0f - a), vertices[0].b * a + under.stored[2] * (1.0f - a),
                a * a + under.stored[3] * (1.0f - a) };
            for (int32_t i = 0; i < 4; ++i) {
                vertices[i].r = blended[0];
                vertices[i].g = blended[1];
                vertices[i].b = blended[2];
                vertices[i].a = blended[3];
            }
            // The rectangle under it keeps what lies around it, in its place.
            pieces[p].alive = false;
            Rect strips[4];
            const size_t count = Around({ under.rect[0], under.rect[1], under.rect[2], under.rect[3] }, rect, strips);
            std::vector<Piece> replaced;
            Batch& batch = m_batches[c];
            for (size_t i = 0; i < count; ++i) {
                const Rect& strip = strips[i];
                Vertex corners[4] = { under.corner, under.corner, under.corner, under.corner };
                corners[0].x = strip.x0, corners[0].y = strip.y0;
                corners[1].x = strip.x1, corners[1].y = strip.y0;
                corners[2].x = strip.x1, corners[2].y = strip.y1;
                corners[3].x = strip.x0, corners[3].y = strip.y1;
                static const uint32_t quad[6] = { 0, 1, 2, 0, 2, 3 };
                const auto first = static_cast<uint32_t>(m_vertices.size());
                m_vertices.insert(m_vertices.end(), corners, corners + 4);
                Piece piece = under;
                piece.alive = true;
                piece.rect[0] = strip.x0;
                piece.rect[1] = strip.y0;
                piece.rect[2] = strip.x1;
                piece.rect[3] = strip.y1;
                piece.bounds = BoundsOf(command.key, corners, 4);
                piece.area = AreaOf(command.key, corners, 4, quad, 6, piece.bounds);
                piece.cover = SureCover(strip, command.key);
                piece.first = static_cast<uint32_t>(batch.indices.size());
                piece.count = 6;
                for (uint32_t index : quad)
                    batch.indices.push_back(first + index);
                replaced.push_back(piece);
            }
            batch.pieces.insert(batch.pieces.begin() + static_cast<std::ptrdiff_t>(p) + 1, replaced.begin(),
                replaced.end());
            return true;
        }
    }
    return false;
}

void DrawList::RemoveCovered(const PixelBounds& cover, size_t coverCommand)
{
    for (size_t c = coverCommand + 1; c-- > 0;) {
        const Command& command = m_commands[c];
        // Other code's drawing is not looked into; nothing before it is dropped.
        if (command.kind == Command::Kind::External)
            return;
        if (command.kind != Command::Kind::Draw)
            continue;
        std::vector<Piece>& pieces = m_batches[c].pieces;
        // The cover itself is the last piece of its own command.
        const size_t end = c == coverCommand ? pieces.size() - 1 : pieces.size();
        for (size_t p = 0; p < end; ++p) {
            if (pieces[p].alive && cover.Contains(pieces[p].bounds)) {
                pieces[p].alive = false;
                ++m_removedCount;
            }
        }
    }
}

void DrawList::AddPrimitive(const DrawKey& key, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
    int32_t indexCount)
{
    if (vertices == nullptr || indices == nullptr || vertexCount <= 0 || indexCount <= 0)
        return;
    ++m_primitiveCount;
    auto first = static_cast<uint32_t>(m_vertices.size());

    const uint8_t tag = 1;
    HashBytes(&tag, 1);
    if (!m_digestExempt)
        HashKey(m_hash.get(), key);
    HashBytes(&vertexCount, sizeof vertexCount);
    HashBytes(vertices, static_cast<size_t>(vertexCount) * sizeof(Vertex));
    HashBytes(indices, static_cast<size_t>(indexCount) * sizeof(uint32_t));

    m_vertices.insert(m_vertices.end(), vertices, vertices + vertexCount);
    if (m_keepJournal)
        m_journal.push_back({ Command::Kind::Draw, key, first, static_cast<uint32_t>(vertexCount),
            std::vector<uint32_t>(indices, indices + indexCount), 0 });

    // A large translucent rectangle over one solid one is drawn as the
    // colour the blend gives, without blending, and the one under it shrinks
    // to what lies around it: each of those pixels is filled once.
    DrawKey placed = key;
    Vertex flattened[4];
    Rect rect;
    const bool isRect = AsRect(key, vertices, vertexCount, indexCount, rect);
    const float alpha = vertices[0].a;
    if (isRect && key.state.blend && !key.state.stencilTest && alpha > 0.0f && alpha < 1.0f
        && (rect.x1 - rect.x0) * (rect.y1 - rect.y0) >= 4.0f * kCoverShare) {
        std::copy(vertices, vertices + 4, flattened);
        if (FlattenOverSolid(rect, key, flattened)) {
            // The recorded vertices stay as they were asked for (the journal
            // draws them); the drawn ones carry the blended colour.
            placed.state.blend = false;
            first = static_cast<uint32_t>(m_vertices.size());
            m_vertices.insert(m_vertices.end(), flattened, flattened + 4);
            vertices = flattened;
        }
    }

    const PixelBounds bounds = BoundsOf(placed, vertices, vertexCount);
    // Look back for a draw of the same key this primitive may join: it may
    // move before every draw it does not overlap, never past a stencil clip
    // or other code's drawing.
    size_t target = m_commands.size();
    const size_t stop = m_commands.size() > kLookBack ? m_commands.size() - kLookBack : 0;
    for (size_t c = m_commands.size(); c-- > stop;) {
        const Command& command = m_commands[c];
        if (command.kind != Command::Kind::Draw)
            break;
        if (SameKeyForMerge(command.key, placed)) {
            target = c;
            break;
        }
        if (command.bounds.Intersects(bounds))
            break;
    }
    if (target == m_commands.size()) {
        Command command;
        command.kind = Command::Kind::Draw;
        command.key = placed;
        command.bounds = bounds;
        m_commands.push_back(command);
        if (m_usedBatches == m_batches.size())
            m_batches.emplace_back();
        ++m_usedBatches;
    } else {
        PixelBounds& united = m_commands[target].bounds;
        united = { std::min(united.x0, bounds.x0), std::min(united.y0, bounds.y0), std::max(united.x1, bounds.x1),
            std::max(united.y1, bounds.y1) };
    }
    Piece piece;
    piece.bounds = bounds;
    piece.area = AreaOf(placed, vertices, vertexCount, indices, indexCount, bounds);
    // A rectangle that replaces what it covers leaves a known value there.
    const bool replaces = isRect && (!placed.state.blend || vertices[0].a == 1.0f);
    PixelBounds cover;
    if (replaces)
        cover = SureCover(rect, placed);
    if (replaces && cover.x0 < cover.x1) {
        piece.solid = true;
        piece.rect[0] = rect.x0;
        piece.rect[1] = rect.y0;
        piece.rect[2] = rect.x1;
        piece.rect[3] = rect.y1;
        piece.cover = cover;
        piece.corner = vertices[0];
        const float value[4] = { vertices[0].r, vertices[0].g, vertices[0].b,
            placed.state.blend ? 1.0f : vertices[0].a };
        for (int i = 0; i < 4; ++i)
            piece.stored[i] = std::round(std::clamp(value[i], 0.0f, 1.0f) * 255.0f) / 255.0f;
    }
    AddPieceIndices(m_batches[target], piece, indices, indexCount, first);

    // Whatever lies wholly under a large rectangle that replaces its pixels
    // is not drawn at all.
    if (piece.solid && (rect.x1 - rect.x0) * (rect.y1 - rect.y0) >= 4.0f * kCoverShare)
        RemoveCovered(cover, target);
}

void DrawList::AddStencilClip(float x0, float y0, float x1, float y1, const DrawState& state)
{
    const Vertex corners[4] = {
        { x0, y0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { x1, y0, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { x1, y1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { x0, y1, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    };
    static const uint32_t quad[6] = { 0, 1, 2, 0, 2, 3 };
    DrawKey key;
    key.mode = GL_TRIANGLES;
    key.state = state;
    if (!state.stencilTest) {
        // Without the stencil test nothing fails: the rectangle is drawn.
        AddPrimitive(key, corners, 4, quad, 6);
        return;
    }
    ++m_primitiveCount;
    const uint8_t tag = 2;
    HashBytes(&tag, 1);
    if (!m_digestExempt)
        HashKey(m_hash.get(), key);
    HashBytes(corners, sizeof corners);

    Command command;
    command.kind = Command::Kind::StencilClip;
    command.key = key;
    command.clipFirstVertex = static_cast<uint32_t>(m_vertices.size());
    command.bounds = BoundsOf(key, corners, 4);
    if (m_keepJournal)
        m_journal.push_back({ Command::Kind::StencilClip, key, command.clipFirstVertex, 4,
            std::vector<uint32_t>(quad, quad + 6), 0 });
    m_vertices.insert(m_vertices.end(), corners, corners + 4);
    m_commands.push_back(command);
    if (m_usedBatches == m_batches.size())
        m_batches.emplace_back();
    ++m_usedBatches;
}

void DrawList::AddExternal(std::function<void()> draw, uint64_t digest)
{
    ++m_primitiveCount;
    const uint8_t tag = 3;
    HashBytes(&tag, 1);
    HashBytes(&digest, sizeof digest);
    Command command;
    command.kind = Command::Kind::External;
    command.external = m_externals.size();
    command.bounds = { std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
        std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
    if (m_keepJournal)
        m_journal.push_back({ Command::Kind::External, {}, 0, 0, {}, m_externals.size() });
    m_externals.push_back(std::move(draw));
    m_commands.push_back(command);
    if (m_usedBatches == m_batches.size())
        m_batches.emplace_back();
    ++m_usedBatches;
}

void DrawList::RunExternal(size_t index) const
{
    if (index < m_externals.size() && m_externals[index])
        m_externals[index]();
}

void DrawList::Finish()
{
    m_indices.clear();
    size_t kept = 0;
    for (size_t c = 0; c < m_commands.size(); ++c) {
        Command command = m_commands[c];
        if (command.kind == Command::Kind::Draw) {
            const Batch& batch = m_batches[c];
            command.firstIndex = static_cast<uint32_t>(m_indices.size());
            for (const Piece& piece : batch.pieces)
                if (piece.alive)
                    m_indices.insert(m_indices.end(), batch.indices.begin() + piece.first,
                        batch.indices.begin() + piece.first + piece.count);
            command.indexCount = static_cast<uint32_t>(m_indices.size()) - command.firstIndex;
            if (command.indexCount == 0)
                continue;
        } else if (command.kind == Command::Kind::StencilClip) {
            command.firstIndex = static_cast<uint32_t>(m_indices.size());
            for (uint32_t corner : { 0u, 1u, 2u, 0u, 2u, 3u })
                m_indices.push_back(command.clipFirstVertex + corner);
            command.indexCount = 6;
        }
        // Batches stay where they are; only the commands close up.
        m_commands[kept++] = command;
    }
    m_commands.resize(kept);
}

double DrawList::PixelsFilled() const
{
    double area = 0.0;
    for (size_t b = 0; b < m_usedBatches; ++b)
        for (const Piece& piece : m_batches[b].pieces)
            if (piece.alive)
                area += piece.area;
    return area / (static_cast<double>(m_width) * static_cast<double>(m_height));
}
