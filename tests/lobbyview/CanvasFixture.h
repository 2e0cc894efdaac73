// Test fixture piece: a recording canvas installed as the lobby view's canvas,
// 1600 × 900 pixels with glyph cells 0.6 × the pixel size wide, so one
// character at the view's text size (20) is 12 px = 0.015 x units wide and a
// line is 0.036 y units high.
#pragma once

#include "lobbyview/LobbyCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ombrixtest {

constexpr double kCharWidth = 0.015;

class CanvasTest : public ::testing::Test {
protected:
    lobbyview::RecordingCanvas canvas;

    // Every drawn text, in order.
    std::vector<std::string> Texts() const { return canvas.Texts(); }
    bool Drew(const std::string& text) const
    {
        const std::vector<std::string> texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Whether consecutive text items spell the text, as the wrapped text
    // layout draws it on more than one line (the spaces at the breaks go).
    bool DrewWrapped(const std::string& text) const
    {
        const auto squeezed = [](std::string value) {
            std::erase(value, ' ');
            return value;
        };
        const std::string wanted = squeezed(text);
        const std::vector<std::string> texts = Texts();
        for (size_t first = 0; first < texts.size(); ++first) {
            std::string joined;
            for (size_t last = first; last < texts.size() && joined.size() < wanted.size(); ++last)
                joined += squeezed(texts[last]);
            if (joined == wanted)
                return true;
        }
        return false;
    }
    // Whether any text item contains the fragment.
    bool AnyTextContains(const std::string& fragment) const
    {
        for (const std::string& text : Texts())
            if (text.find(fragment) != std::string::npos)
                return true;
        return false;
    }
    std::vector<lobbyview::DrawnItem> ItemsOf(lobbyview::DrawnItem::Kind kind) const
    {
        std::vector<lobbyview::DrawnItem> found;
        for (const lobbyview::DrawnItem& item : canvas.items)
            if (item.kind == kind)
                found.push_back(item);
        return found;
    }

private:
    lobbyview::ScopedCanvas m_installed { canvas };
};

inline bool SameColor(const GLColor& a, const GLColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace ombrixtest
