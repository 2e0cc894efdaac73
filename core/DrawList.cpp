// DrawList: recording, merging and ordering of one batch of primitives, the
// removal of primitives hidden under opaque rectangles, and the digest.
#include "core/DrawList.h"

#include <GL/gl.h>

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Rasterised pixels reach at most this far past a triangle's vertices, and
// past a line's half width (a smoothed line fades out within half a pixel of
// its edge, and a touched pixel's square reaches half a pixel further).
constexpr float kTriangleMargin = 1.0f;
constexpr float kLineMargin = 1.0f;

bool SameKeyForMerge(const DrawKey& a, const DrawKey& b)
{
    return a == b;
}

template <class T>
void HashValue(XXH3_state_t* state, const T& value)
{
    XXH3_64bits_update(state, &value, sizeof(value));
}

// What a primitive is besides its vertices and indices, packed field by
// field (the structs' padding holds no defined bytes) so that it is hashed
// in one call: each call of the streaming hash has a cost of its own.
struct PackedHeader {
    unsigned char bytes[64];
    size_t size { 0 };

    template <class T>
    void Put(const T& value)
    {
        static_assert(sizeof(T) <= 8);
        std::memcpy(bytes + size, &value, sizeof(value));
        size += sizeof(value);
    }
};

PackedHeader HeaderOf(uint8_t tag, const DrawKey& key, int32_t vertexCount, int32_t indexCount)
{
    PackedHeader header;
    header.Put(tag);
    header.Put(key.mode);
    header.Put(key.texture);
    header.Put(key.lineWidth);
    header.Put(key.blurSigma);
    header.Put(key.state.scissor.enabled);
    header.Put(key.state.scissor.x);
    header.Put(key.state.scissor.y);
    header.Put(key.state.scissor.width);
    header.Put(key.state.scissor.height);
    header.Put(key.state.stencilTest);
    header.Put(key.state.blend);
    header.Put(vertexCount);
    header.Put(indexCount);
    return header;
}

PixelBounds Intersection(const PixelBounds& a, const PixelBounds& b)
{
    return { std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1) };
}

// Grows `into` to hold `bounds` too; an empty `into` (a new draw) takes it.
void Unite(PixelBounds& into, const PixelBounds& bounds)
{
    if (!(into.x0 < into.x1 && into.y0 < into.y1)) {
        into = bounds;
        return;
    }
    into = { std::min(into.x0, bounds.x0), std::min(into.y0, bounds.y0), std::max(into.x1, bounds.x1),
        std::max(into.y1, bounds.y1) };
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
    m_recorded.clear();
    m_pieces.clear();
    m_pieceIndices.clear();
    m_externals.clear();
    m_journal.clear();
    m_digestExempt = false;
    m_primitiveCount = 0;
    m_removedCount = 0;
    if (!m_hash)
        m_hash = std::unique_ptr<XXH3_state_s, void (*)(XXH3_state_s*)>(
            XXH3_createState(), [](XXH3_state_s* state) { XXH3_freeState(state); });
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
    for (size_t p = m_pieces.size(); p-- > 0;) {
        if (m_pieces[p].kind != Command::Kind::Draw)
            return false;
        if (!m_pieces[p].alive || !m_pieces[p].bounds.Intersects(reach))
            continue;
        if (!m_pieces[p].solid || !m_pieces[p].cover.Contains(reach))
            return false;
        const Piece under = m_pieces[p];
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
        m_pieces[p].alive = false;
        Rect strips[4];
        const size_t count = Around({ under.rect[0], under.rect[1], under.rect[2], under.rect[3] }, rect, strips);
        std::vector<Piece> replaced;
        for (size_t i = 0; i < count; ++i)
            replaced.push_back(PartOf(under, strips[i]));
        m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(p) + 1, replaced.begin(), replaced.end());
        return true;
    }
    return false;
}

DrawList::Piece DrawList::PartOf(const Piece& whole, const Rect& part)
{
    Vertex corners[4] = { whole.corner, whole.corner, whole.corner, whole.corner };
    corners[0].x = part.x0, corners[0].y = part.y0;
    corners[1].x = part.x1, corners[1].y = part.y0;
    corners[2].x = part.x1, corners[2].y = part.y1;
    corners[3].x = part.x0, corners[3].y = part.y1;
    static const uint32_t quad[6] = { 0, 1, 2, 0, 2, 3 };
    const auto first = static_cast<uint32_t>(m_vertices.size());
    m_vertices.insert(m_vertices.end(), corners, corners + 4);
    Piece piece = whole;
    piece.alive = true;
    piece.rect[0] = part.x0;
    piece.rect[1] = part.y0;
    piece.rect[2] = part.x1;
    piece.rect[3] = part.y1;
    piece.bounds = BoundsOf(whole.key, corners, 4);
    piece.area = AreaOf(whole.key, corners, 4, quad, 6, piece.bounds);
    piece.cover = SureCover(part, whole.key);
    piece.firstVertex = first;
    piece.vertexCount = 4;
    piece.first = static_cast<uint32_t>(m_pieceIndices.size());
    piece.count = 6;
    for (uint32_t index : quad)
        m_pieceIndices.push_back(first + index);
    return piece;
}

void DrawList::CarveHidden()
{
    const double window = static_cast<double>(m_width) * static_cast<double>(m_height);
    const float W = static_cast<float>(m_width);
    const float H = static_cast<float>(m_height);
    std::vector<Piece> carved;
    carved.reserve(m_pieces.size());
    std::vector<Rect> parts;
    std::vector<Rect> next;
    for (size_t s = 0; s < m_pieces.size(); ++s) {
        const Piece& whole = m_pieces[s];
        carved.push_back(whole);
        if (whole.kind != Command::Kind::Draw || !whole.alive || !whole.solid || whole.area < kCoverShare * window)
            continue;
        parts.assign(1, { whole.rect[0], whole.rect[1], whole.rect[2], whole.rect[3] });
        bool changed = false;
        for (size_t p = s + 1; p < m_pieces.size() && !parts.empty(); ++p) {
            const Piece& over = m_pieces[p];
            // Nothing is carved past a stencil clip or other code's drawing.
            if (over.kind != Command::Kind::Draw)
                break;
            // Only what a later solid rectangle surely replaces is left
            // out, and only where that saves a worthwhile share.
            if (!over.alive || !over.solid || !over.cover.Intersects(whole.bounds)
                || BoundsArea(Intersection(over.cover, whole.bounds)) < kCarveShare * window)
                continue;
            const Rect hole { over.cover.x0 / W * 2.0f - 1.0f, over.cover.y0 / H * 2.0f - 1.0f,
                over.cover.x1 / W * 2.0f - 1.0f, over.cover.y1 / H * 2.0f - 1.0f };
            next.clear();
            for (const Rect& part : parts) {
                if (!(part.x0 < hole.x1 && hole.x0 < part.x1 && part.y0 < hole.y1 && hole.y0 < part.y1)) {
                    next.push_back(part);
                    continue;
                }
                Rect strips[4];
                const size_t count = Around(part, hole, strips);
                next.insert(next.end(), strips, strips + count);
                changed = true;
            }
            if (next.size() > kMaxCarvedParts) {
                changed = false;
                break;
            }
            parts.swap(next);
        }
        if (!changed)
            continue;
        // The parts stay at the rectangle's place in the order.
        carved.back().alive = false;
        for (const Rect& part : parts)
            carved.push_back(PartOf(whole, part));
    }
    m_pieces.swap(carved);
}

void DrawList::RemoveCovered(const PixelBounds& cover)
{
    // The cover itself is the last piece.
    for (size_t p = m_pieces.size() - 1; p-- > 0;) {
        Piece& piece = m_pieces[p];
        // Other code's drawing is not looked into; nothing before it is dropped.
        if (piece.kind == Command::Kind::External)
            return;
        if (piece.kind == Command::Kind::Draw && piece.alive && cover.Contains(piece.bounds)) {
            piece.alive = false;
            ++m_removedCount;
        }
    }
}

void DrawList::AddPrimitive(const DrawKey& key, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
    int32_t indexCount)
{
    if (vertices == nullptr || indices == nullptr || vertexCount <= 0 || indexCount <= 0)
        return;
    ++m_primitiveCount;
    const PackedHeader header = HeaderOf(1, key, vertexCount, indexCount);
    HashBytes(header.bytes, header.size);
    HashBytes(vertices, static_cast<size_t>(vertexCount) * sizeof(Vertex));
    HashBytes(indices, static_cast<size_t>(indexCount) * sizeof(uint32_t));

    Piece piece;
    piece.key = key;
    piece.firstVertex = static_cast<uint32_t>(m_vertices.size());
    piece.vertexCount = static_cast<uint32_t>(vertexCount);
    piece.first = static_cast<uint32_t>(m_pieceIndices.size());
    piece.count = static_cast<uint32_t>(indexCount);
    m_vertices.insert(m_vertices.end(), vertices, vertices + vertexCount);
    const size_t at = m_pieceIndices.size();
    m_pieceIndices.resize(at + static_cast<size_t>(indexCount));
    uint32_t* placed = m_pieceIndices.data() + at;
    for (int32_t i = 0; i < indexCount; ++i)
        placed[i] = piece.firstVertex + indices[i];
    m_recorded.push_back(piece);
    if (m_keepJournal)
        m_journal.push_back({ Command::Kind::Draw, key, piece.firstVertex, piece.vertexCount,
            std::vector<uint32_t>(indices, indices + indexCount), 0 });
}

void DrawList::Prepare(Piece piece)
{
    // Copies: flattening appends to the arrays they come from.
    std::vector<Vertex> own(m_vertices.begin() + piece.firstVertex,
        m_vertices.begin() + piece.firstVertex + piece.vertexCount);
    std::vector<uint32_t> relative;
    relative.reserve(piece.count);
    for (uint32_t i = 0; i < piece.count; ++i)
        relative.push_back(m_pieceIndices[piece.first + i] - piece.firstVertex);
    const auto vertexCount = static_cast<int32_t>(own.size());
    const auto indexCount = static_cast<int32_t>(relative.size());

    // A large translucent rectangle over one solid one is drawn as the
    // colour the blend gives, without blending, and the one under it shrinks
    // to what lies around it: each of those pixels is filled once.
    Rect rect;
    const bool isRect = AsRect(piece.key, own.data(), vertexCount, indexCount, rect);
    const float alpha = own[0].a;
    const bool large = isRect && (rect.x1 - rect.x0) * (rect.y1 - rect.y0) >= 4.0f * kCoverShare;
    if (large && piece.key.state.blend && !piece.key.state.stencilTest && alpha > 0.0f && alpha < 1.0f
        && FlattenOverSolid(rect, piece.key, own.data())) {
        // The recorded vertices stay as they were asked for (the journal
        // draws them); the drawn ones carry the blended colour.
        piece.key.state.blend = false;
        piece.firstVertex = static_cast<uint32_t>(m_vertices.size());
        m_vertices.insert(m_vertices.end(), own.begin(), own.end());
        piece.first = static_cast<uint32_t>(m_pieceIndices.size());
        for (uint32_t index : relative)
            m_pieceIndices.push_back(piece.firstVertex + index);
    }
    piece.bounds = BoundsOf(piece.key, own.data(), vertexCount);
    piece.area = AreaOf(piece.key, own.data(), vertexCount, relative.data(), indexCount, piece.bounds);
    // A rectangle that replaces what it covers leaves a known value there.
    const bool replaces = isRect && (!piece.key.state.blend || own[0].a == 1.0f);
    const PixelBounds cover = replaces ? SureCover(rect, piece.key) : PixelBounds {};
    if (replaces && cover.x0 < cover.x1) {
        piece.solid = true;
        piece.rect[0] = rect.x0;
        piece.rect[1] = rect.y0;
        piece.rect[2] = rect.x1;
        piece.rect[3] = rect.y1;
        piece.cover = cover;
        piece.corner = own[0];
        const float value[4] = { own[0].r, own[0].g, own[0].b, piece.key.state.blend ? 1.0f : own[0].a };
        for (int i = 0; i < 4; ++i)
            piece.stored[i] = std::round(std::clamp(value[i], 0.0f, 1.0f) * 255.0f) / 255.0f;
    }
    bool allOpaque = true;
    for (const Vertex& vertex : own)
        allOpaque = allOpaque && vertex.a == 1.0f;
    piece.opaque = piece.key.mode == GL_TRIANGLES && piece.key.texture == 0 && piece.key.blurSigma <= 0.0f
        && (!piece.key.state.blend || allOpaque);
    m_pieces.push_back(piece);
    // Whatever lies wholly under a large rectangle that replaces its pixels
    // is not drawn at all.
    if (piece.solid && large)
        RemoveCovered(cover);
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
    const PackedHeader header = HeaderOf(2, key, 4, 6);
    HashBytes(header.bytes, header.size);
    HashBytes(corners, sizeof corners);

    Piece piece;
    piece.kind = Command::Kind::StencilClip;
    piece.key = key;
    piece.firstVertex = static_cast<uint32_t>(m_vertices.size());
    piece.vertexCount = 4;
    m_vertices.insert(m_vertices.end(), corners, corners + 4);
    m_recorded.push_back(piece);
    if (m_keepJournal)
        m_journal.push_back({ Command::Kind::StencilClip, key, piece.firstVertex, 4,
            std::vector<uint32_t>(quad, quad + 6), 0 });
}

void DrawList::AddExternal(std::function<void()> draw, uint64_t digest)
{
    ++m_primitiveCount;
    const uint8_t tag = 3;
    HashBytes(&tag, 1);
    HashBytes(&digest, sizeof digest);
    Piece piece;
    piece.kind = Command::Kind::External;
    piece.external = m_externals.size();
    m_recorded.push_back(piece);
    if (m_keepJournal)
        m_journal.push_back({ Command::Kind::External, {}, 0, 0, {}, m_externals.size() });
    m_externals.push_back(std::move(draw));
}

void DrawList::RunExternal(size_t index) const
{
    if (index < m_externals.size() && m_externals[index])
        m_externals[index]();
}

void DrawList::Finish()
{
    m_pieces.clear();
    // A stencil clip over the whole viewport leaves 1 in every pixel, so the
    // stencil test passes everywhere until the next clip: neither the clip
    // nor the test needs drawing.
    bool clipEverywhere = false;
    for (Piece piece : m_recorded) {
        if (piece.kind == Command::Kind::StencilClip) {
            const Vertex& low = m_vertices[piece.firstVertex];
            const Vertex& high = m_vertices[piece.firstVertex + 2];
            clipEverywhere = std::min(low.x, high.x) <= -1.0f && std::max(low.x, high.x) >= 1.0f
                && std::min(low.y, high.y) <= -1.0f && std::max(low.y, high.y) >= 1.0f
                && !piece.key.state.scissor.enabled;
            if (!clipEverywhere)
                m_pieces.push_back(piece);
            continue;
        }
        if (piece.kind != Command::Kind::Draw) {
            m_pieces.push_back(piece);
            continue;
        }
        if (clipEverywhere)
            piece.key.state.stencilTest = false;
        Prepare(piece);
    }
    CarveHidden();
    // Depths: later in the order is nearer, and the cleared depth (1) is
    // farthest. Steps of 2^-19 in NDC stay distinct in a 24-bit buffer.
    m_depths.assign(m_vertices.size(), 0.0f);
    for (size_t p = 0; p < m_pieces.size(); ++p) {
        const Piece& piece = m_pieces[p];
        const float depth = 1.0f - static_cast<float>(p + 1) * (1.0f / static_cast<float>(kMaxDepthOrdered));
        std::fill(m_depths.begin() + piece.firstVertex, m_depths.begin() + piece.firstVertex + piece.vertexCount,
            depth);
    }
    Merge(false);
    m_depthOrdered = false;
    if (m_depthAvailable && m_pieces.size() < kMaxDepthOrdered) {
        std::vector<Command> ordered;
        std::vector<uint32_t> orderedIndices;
        ordered.swap(m_commands);
        orderedIndices.swap(m_indices);
        Merge(true);
        m_depthOrdered = m_commands.size() < ordered.size();
        if (!m_depthOrdered) {
            m_commands.swap(ordered);
            m_indices.swap(orderedIndices);
        }
    }
}

int32_t DrawList::NewCommand(const Command& command)
{
    m_commands.push_back(command);
    if (m_drawIndices.size() < m_commands.size()) {
        m_drawIndices.emplace_back();
        m_drawBounds.emplace_back();
    }
    m_drawIndices[m_commands.size() - 1].clear();
    m_drawBounds[m_commands.size() - 1].clear();
    return static_cast<int32_t>(m_commands.size()) - 1;
}

bool DrawList::FitsAfter(int32_t target, const PixelBounds& bounds) const
{
    // Only ordered draws of this stretch follow the target; a barrier ends
    // the stretch, so none lies between.
    for (size_t c = static_cast<size_t>(target) + 1; c < m_commands.size(); ++c)
        for (const PixelBounds& other : m_drawBounds[c])
            if (other.Intersects(bounds))
                return false;
    return true;
}

void DrawList::Merge(bool depthOrdered)
{
    m_commands.clear();
    m_indices.clear();
    m_cells.assign(static_cast<size_t>(kGridColumns) * kGridRows, -1);
    for (size_t begin = 0; begin < m_pieces.size();) {
        const Piece& first = m_pieces[begin];
        if (first.kind != Command::Kind::Draw) {
            // Nothing moves past a stencil clip or other code's drawing.
            Command command;
            command.kind = first.kind;
            command.key = first.key;
            command.clipFirstVertex = first.firstVertex;
            command.external = first.external;
            NewCommand(command);
            ++begin;
            continue;
        }
        size_t end = begin;
        while (end < m_pieces.size() && m_pieces[end].kind == Command::Kind::Draw)
            ++end;
        if (depthOrdered) {
            // The opaque pieces of the stretch, one draw per key, the last
            // recorded first: the depth test then drops what they hide of
            // each other before it is shaded.
            std::vector<std::pair<DrawKey, int32_t>> opaqueOfKey;
            for (size_t p = end; p-- > begin;) {
                const Piece& piece = m_pieces[p];
                if (!piece.alive || !piece.opaque)
                    continue;
                // Replacing every pixel, they need no blending.
                DrawKey key = piece.key;
                key.state.blend = false;
                auto known = std::find_if(opaqueOfKey.begin(), opaqueOfKey.end(),
                    [&](const std::pair<DrawKey, int32_t>& entry) { return entry.first == key; });
                int32_t target = known != opaqueOfKey.end() ? known->second : -1;
                if (target < 0) {
                    Command command;
                    command.key = key;
                    command.writesDepth = true;
                    target = NewCommand(command);
                    opaqueOfKey.emplace_back(key, target);
                }
                std::vector<uint32_t>& indices = m_drawIndices[static_cast<size_t>(target)];
                indices.insert(indices.end(), m_pieceIndices.begin() + piece.first,
                    m_pieceIndices.begin() + piece.first + piece.count);
                Unite(m_commands[static_cast<size_t>(target)].bounds, piece.bounds);
            }
        }
        MergeOrdered(begin, end, depthOrdered, static_cast<int32_t>(m_commands.size()));
        begin = end;
    }
    for (size_t c = 0; c < m_commands.size(); ++c) {
        Command& command = m_commands[c];
        command.firstIndex = static_cast<uint32_t>(m_indices.size());
        if (command.kind == Command::Kind::Draw) {
            m_indices.insert(m_indices.end(), m_drawIndices[c].begin(), m_drawIndices[c].end());
        } else if (command.kind == Command::Kind::StencilClip) {
            for (uint32_t corner : { 0u, 1u, 2u, 0u, 2u, 3u })
                m_indices.push_back(command.clipFirstVertex + corner);
        }
        command.indexCount = static_cast<uint32_t>(m_indices.size()) - command.firstIndex;
    }
}

void DrawList::MergeOrdered(size_t begin, size_t end, bool depthOrdered, int32_t floor)
{
    // Keys seen in this stretch, with the last draw of each.
    std::vector<std::pair<DrawKey, int32_t>> lastOfKey;
    const float cellWidth = static_cast<float>(m_width) / kGridColumns;
    const float cellHeight = static_cast<float>(m_height) / kGridRows;
    const auto cellRange = [](float low, float high, float size, int32_t count, int32_t& first, int32_t& last) {
        first = static_cast<int32_t>(std::clamp(std::floor(low / size), 0.0f, static_cast<float>(count - 1)));
        last = static_cast<int32_t>(std::clamp(std::floor(high / size), 0.0f, static_cast<float>(count - 1)));
    };
    for (size_t p = begin; p < end; ++p) {
        const Piece& piece = m_pieces[p];
        if (!piece.alive || (depthOrdered && piece.opaque))
            continue;
        int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        cellRange(piece.bounds.x0, piece.bounds.x1, cellWidth, kGridColumns, x0, x1);
        cellRange(piece.bounds.y0, piece.bounds.y1, cellHeight, kGridRows, y0, y1);
        // The primitive may join the last draw of its key when no draw after
        // that one touched its cells: it is then drawn after everything it
        // overlaps, as it was recorded.
        int32_t earliest = floor;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                earliest = std::max(earliest, m_cells[static_cast<size_t>(y) * kGridColumns + x]);
        auto known = std::find_if(lastOfKey.begin(), lastOfKey.end(),
            [&](const std::pair<DrawKey, int32_t>& entry) { return SameKeyForMerge(entry.first, piece.key); });
        // The grid's cells are coarse: when they forbid joining, the bounds
        // of what the later draws hold decide.
        if (known != lastOfKey.end() && known->second < earliest && FitsAfter(known->second, piece.bounds))
            earliest = known->second;
        int32_t target = known != lastOfKey.end() && known->second >= earliest ? known->second : -1;
        if (target < 0) {
            Command command;
            command.key = piece.key;
            target = NewCommand(command);
            if (known != lastOfKey.end())
                known->second = target;
            else
                lastOfKey.emplace_back(piece.key, target);
        }
        std::vector<uint32_t>& indices = m_drawIndices[static_cast<size_t>(target)];
        indices.insert(indices.end(), m_pieceIndices.begin() + piece.first,
            m_pieceIndices.begin() + piece.first + piece.count);
        m_drawBounds[static_cast<size_t>(target)].push_back(piece.bounds);
        Unite(m_commands[static_cast<size_t>(target)].bounds, piece.bounds);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                m_cells[static_cast<size_t>(y) * kGridColumns + x] = target;
    }
}

double DrawList::PixelsFilled() const
{
    double area = 0.0;
    for (const Piece& piece : m_pieces)
        if (piece.kind == Command::Kind::Draw && piece.alive)
            area += piece.area;
    return area / (static_cast<double>(m_width) * static_cast<double>(m_height));
}
