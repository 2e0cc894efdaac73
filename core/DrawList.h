// DrawList: what one batch of the user interface draws, recorded on the CPU
// before anything reaches OpenGL. Recording only copies the primitives and
// feeds a digest of everything recorded, so a frame that would draw the same
// pixels as the last one can be skipped cheaply. Finish then prepares the
// submission: opaque rectangles drop whatever lies wholly under them, a large
// translucent rectangle over one solid rectangle becomes its blended colour,
// and a large solid rectangle keeps only what later solid rectangles leave of
// it (each background pixel is filled once). Primitives that share their
// draw key (primitive type, texture, line width, blur, scissor, stencil and
// blend state) are merged into one draw; a primitive may join an earlier draw
// of its key when nothing drawn after that draw overlaps it. Where it saves
// draws, opaque fills are drawn first and the depth test keeps them over
// what was recorded before them and under what was recorded after, so the
// pixels stay those of drawing every primitive in order. No GL calls;
// ModernRenderer submits the result.
#pragma once

#include "core/Vertex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct XXH3_state_s;

// The scissor test: on or off, and its box in window pixels from the
// bottom-left corner.
struct ScissorBox {
    bool enabled { false };
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t width { 0 };
    int32_t height { 0 };

    bool operator==(const ScissorBox&) const = default;
};

// The GL state a draw depends on besides its vertices and texture.
struct DrawState {
    ScissorBox scissor;
    bool stencilTest { false };
    bool blend { true };

    bool operator==(const DrawState&) const = default;
};

// What must be equal for two primitives to share one draw call.
struct DrawKey {
    uint32_t mode { 0 }; // GL_TRIANGLES or GL_LINES
    uint32_t texture { 0 };
    float lineWidth { 1.0f }; // lines only; 1 for triangles
    float blurSigma { 0.0f }; // above 0 only for the blur program
    DrawState state;

    bool operator==(const DrawKey&) const = default;
};

// A rectangle in window pixels (y up), half-open: [x0, x1) × [y0, y1).
struct PixelBounds {
    float x0 { 0.0f };
    float y0 { 0.0f };
    float x1 { 0.0f };
    float y1 { 0.0f };

    bool Intersects(const PixelBounds& other) const
    {
        return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
    bool Contains(const PixelBounds& other) const
    {
        return other.x0 >= x0 && other.x1 <= x1 && other.y0 >= y0 && other.y1 <= y1;
    }
};

class DrawList {
public:
    // One entry of the draw order.
    struct Command {
        enum class Kind {
            Draw,        // indices drawn with the key
            StencilClip, // clears the stencil buffer and writes the clip rectangle into it
            External,    // drawing of its own (the 3D map preview) run at its place
        };
        Kind kind { Kind::Draw };
        DrawKey key;
        // The union of the primitives' bounds; nothing may move past it.
        PixelBounds bounds;
        // Draw and StencilClip: where its indices start in Indices() and how
        // many (set by Finish).
        uint32_t firstIndex { 0 };
        uint32_t indexCount { 0 };
        // StencilClip: its rectangle's four vertices start here in Vertices().
        uint32_t clipFirstVertex { 0 };
        // External: the index into the external drawings.
        size_t external { 0 };
        // Draw: an opaque draw of the depth-ordered form (see Depths), which
        // writes depth; every other draw only tests it.
        bool writesDepth { false };
    };

    // One recorded primitive in recording order, for checking the batched
    // result against drawing every primitive on its own.
    struct JournalEntry {
        Command::Kind kind { Command::Kind::Draw };
        DrawKey key;
        uint32_t firstVertex { 0 };
        uint32_t vertexCount { 0 };
        // Indices relative to firstVertex.
        std::vector<uint32_t> indices;
        size_t external { 0 };
    };

    // Empties the list for a viewport of this size. `textureEpoch` changes
    // whenever a texture was made or deleted, so a texture name reused for
    // other pixels still counts as a change.
    void Begin(int32_t viewportWidth, int32_t viewportHeight, uint64_t textureEpoch);

    // Vertices in NDC; indices relative to the first vertex.
    void AddPrimitive(const DrawKey& key, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
        int32_t indexCount);
    // The stencil clip of Rend::SetStencilClipRect. With the stencil test off
    // the rectangle is an opaque white fill, as it always was.
    void AddStencilClip(float x0, float y0, float x1, float y1, const DrawState& state);
    // Drawing done by other code at this place of the order; `digest` stands
    // for what it draws.
    void AddExternal(std::function<void()> draw, uint64_t digest);

    // Primitives added while this is set do not count for the digest: a
    // frame that differs from the last one only in them is not worth drawing.
    void SetDigestExempt(bool exempt) { m_digestExempt = exempt; }
    bool DigestExempt() const { return m_digestExempt; }

    // Whether Finish may use the depth-ordered form: the target has a depth
    // buffer of at least 24 bits that the submission clears first.
    void SetDepthOrdering(bool available) { m_depthAvailable = available; }
    // Prepares the draws and the index array in draw order. Between stencil
    // clips and other code's drawing, opaque fills may be drawn first, in one
    // draw per key, each at a depth that stands for its place in the order;
    // what is drawn after them keeps its order and is hidden by the depth
    // test wherever an opaque fill recorded later covers it. That form is
    // taken when it needs fewer draws than keeping the order throughout.
    void Finish();
    // Whether the commands are of the depth-ordered form; then every vertex
    // carries its depth (NDC z; later in the order is nearer) in Depths().
    bool DepthOrdered() const { return m_depthOrdered; }
    const std::vector<float>& Depths() const { return m_depths; }

    bool Empty() const { return m_recorded.empty(); }
    uint64_t Digest() const;
    const std::vector<Vertex>& Vertices() const { return m_vertices; }
    const std::vector<uint32_t>& Indices() const { return m_indices; }
    const std::vector<Command>& Commands() const { return m_commands; }
    void RunExternal(size_t index) const;
    // Window-fulls of pixels the surviving primitives fill (each counted for
    // every primitive that covers it).
    double PixelsFilled() const;
    size_t PrimitiveCount() const { return m_primitiveCount; }
    size_t RemovedCount() const { return m_removedCount; }

    // The journal is kept only while on (tests).
    void KeepJournal(bool on) { m_keepJournal = on; }
    const std::vector<JournalEntry>& Journal() const { return m_journal; }

    // Tuning: the merge grid's cells across and up, and from what share of
    // the viewport a rectangle looks for what it covers or lies on.
    static constexpr int32_t kGridColumns = 240;
    static constexpr int32_t kGridRows = 135;
    static constexpr float kCoverShare = 0.05f;
    // Carving: the least share of the viewport a hole must save, and the
    // most parts a rectangle may fall into.
    static constexpr double kCarveShare = 0.002;
    static constexpr size_t kMaxCarvedParts = 96;
    // Pieces beyond this many have no distinct depth left in 24 bits.
    static constexpr size_t kMaxDepthOrdered = size_t { 1 } << 19;

private:
    // One primitive (or a stencil clip, or other code's drawing) in draw order.
    struct Piece {
        Command::Kind kind { Command::Kind::Draw };
        DrawKey key;
        uint32_t first { 0 }; // into m_pieceIndices, absolute vertex indices
        uint32_t count { 0 };
        uint32_t firstVertex { 0 };
        uint32_t vertexCount { 0 };
        size_t external { 0 };
        PixelBounds bounds;
        double area { 0.0 };
        bool alive { true };
        // Untextured triangles that replace every pixel they cover (opaque,
        // or drawn without blending): their pixels do not depend on what
        // was drawn before them.
        bool opaque { false };
        // A rectangle that leaves one known value in every pixel it surely
        // covers (opaque, or drawn without blending): its corners in NDC,
        // those pixels, its first vertex and the value it leaves (0..1 per
        // channel, as the 8-bit buffer holds it).
        bool solid { false };
        float rect[4] { 0.0f, 0.0f, 0.0f, 0.0f };
        PixelBounds cover;
        Vertex corner;
        float stored[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    };
    // An axis-aligned untextured rectangle of one colour.
    struct Rect {
        float x0 { 0.0f };
        float y0 { 0.0f };
        float x1 { 0.0f };
        float y1 { 0.0f };
    };

    PixelBounds BoundsOf(const DrawKey& key, const Vertex* vertices, int32_t count) const;
    double AreaOf(const DrawKey& key, const Vertex* vertices, int32_t vertexCount, const uint32_t* indices,
        int32_t indexCount, const PixelBounds& bounds) const;
    // Whether the primitive is an axis-aligned untextured rectangle of one colour.
    bool AsRect(const DrawKey& key, const Vertex* vertices, int32_t vertexCount, int32_t indexCount,
        Rect& rect) const;
    // The pixels a rectangle surely covers (its scissor box applied); past the
    // viewport's edges there are no pixels to leave out.
    PixelBounds SureCover(const Rect& rect, const DrawKey& key) const;
    // Places one recorded primitive: flattening, its solid value, what it hides.
    void Prepare(Piece piece);
    void RemoveCovered(const PixelBounds& cover);
    // A large solid rectangle keeps only the parts that no solid rectangle
    // recorded after it surely replaces: each background pixel is filled
    // once. Parts are made for the pixels left, at the rectangle's place.
    void CarveHidden();
    // A solid rectangle's piece for a part of it.
    Piece PartOf(const Piece& whole, const Rect& part);
    // A large translucent rectangle over one solid rectangle and nothing
    // else is drawn as the colour the blend would give, without blending;
    // the rectangle under it keeps only what lies around it. False when the
    // pixels under it are not all one known value.
    bool FlattenOverSolid(const Rect& rect, const DrawKey& key, Vertex* vertices);
    // Merges the prepared pieces into draws, with the opaque ones first in
    // each stretch between barriers when `depthOrdered`.
    void Merge(bool depthOrdered);
    // The draws of the ordered pieces of one stretch of pieces.
    void MergeOrdered(size_t begin, size_t end, bool depthOrdered, int32_t floor);
    int32_t NewCommand(const Command& command);
    // Whether nothing drawn after the target draw overlaps the bounds.
    bool FitsAfter(int32_t target, const PixelBounds& bounds) const;
    // Pieces of `rect` around `hole` (up to four), as rectangles.
    static size_t Around(const Rect& rect, const Rect& hole, Rect strips[4]);
    void HashBytes(const void* data, size_t size);

    int32_t m_width { 1 };
    int32_t m_height { 1 };
    std::vector<Vertex> m_vertices;
    std::vector<uint32_t> m_indices;
    std::vector<Command> m_commands;
    // What was recorded, in order, and the same prepared for drawing.
    std::vector<Piece> m_recorded;
    std::vector<Piece> m_pieces;
    std::vector<uint32_t> m_pieceIndices;
    // Merging: each draw's indices, and per cell of a coarse grid over the
    // viewport the last draw that touched it.
    std::vector<std::vector<uint32_t>> m_drawIndices;
    // Each draw's pieces' bounds, for the exact check behind the grid.
    std::vector<std::vector<PixelBounds>> m_drawBounds;
    std::vector<int32_t> m_cells;
    std::vector<float> m_depths;
    bool m_depthAvailable { false };
    bool m_depthOrdered { false };
    std::vector<std::function<void()>> m_externals;
    std::vector<JournalEntry> m_journal;
    bool m_keepJournal { false };
    bool m_digestExempt { false };
    size_t m_primitiveCount { 0 };
    size_t m_removedCount { 0 };
    std::unique_ptr<XXH3_state_s, void (*)(XXH3_state_s*)> m_hash { nullptr, nullptr };
};
