// Test fixture piece: draws what the renderer recorded one primitive at a
// time, in recording order, each with its own upload, state and draw call,
// with a shader program of its own. What the batched renderer puts on the
// screen must equal this drawing; tests compare the two. Needs a current GL
// context and a renderer that kept its journal (DrawList::KeepJournal).
#pragma once

#include "core/DrawList.h"

#include <cstdint>
#include <vector>

namespace ombrixtest {

class ReferenceDrawer {
public:
    ReferenceDrawer();
    ~ReferenceDrawer();
    ReferenceDrawer(const ReferenceDrawer&) = delete;
    ReferenceDrawer& operator=(const ReferenceDrawer&) = delete;

    bool Ready() const { return m_program != 0; }
    // Every journal entry of the list on its own, into a viewport of this size.
    void Draw(const DrawList& list, int width, int height);

private:
    uint32_t m_program { 0 };
    uint32_t m_vertexArray { 0 };
    uint32_t m_vertexBuffer { 0 };
    uint32_t m_indexBuffer { 0 };
    int32_t m_useTexture { -1 };
    int32_t m_blurSigma { -1 };
    int32_t m_texture { -1 };
};

} // namespace ombrixtest
