// Vertex: the one vertex format of the toolkit's drawing path.
#pragma once

// 32 bytes: attribute 0 = (x, y), 1 = (u, v), 2 = (r, g, b, a). A default
// vertex sits at the origin with texture coordinate 0 and opaque white.
struct Vertex {
    float x { 0.0f };
    float y { 0.0f };
    float u { 0.0f };
    float v { 0.0f };
    float r { 1.0f };
    float g { 1.0f };
    float b { 1.0f };
    float a { 1.0f };
};
static_assert(sizeof(Vertex) == 32, "Vertex must stay 8 packed floats");
