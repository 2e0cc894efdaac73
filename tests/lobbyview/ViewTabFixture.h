// Test fixture piece: a lobby window harness with a view, painted through the
// recording canvas of CanvasTest one tab painter at a time, and lookups of
// what the painter recorded (regions by action, texts by position).
#pragma once

#include "lobbyview/CanvasFixture.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ombrixtest {

class ViewTabTest : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        view = std::make_unique<VarnelLobbyView>(window);
    }

    // A fresh frame for one painter: the canvas and the regions emptied as the
    // view's Draw does before painting.
    void StartFrame()
    {
        canvas.Clear();
        view->clickRegions.clear();
    }
    std::vector<lobbyview::ClickRegion> RegionsOf(int32_t action) const
    {
        std::vector<lobbyview::ClickRegion> found;
        for (const lobbyview::ClickRegion& region : view->clickRegions)
            if (region.action == action)
                found.push_back(region);
        return found;
    }
    // The first text item with exactly this text, or null.
    const lobbyview::DrawnItem* TextItem(const std::string& text) const
    {
        for (const lobbyview::DrawnItem& item : canvas.items)
            if (item.kind == lobbyview::DrawnItem::Kind::Text && item.text == text)
                return &item;
        return nullptr;
    }
    // Text items drawn with their left edge at x, in drawing order.
    std::vector<lobbyview::DrawnItem> TextsAt(double x) const
    {
        std::vector<lobbyview::DrawnItem> found;
        for (const lobbyview::DrawnItem& item : ItemsOf(lobbyview::DrawnItem::Kind::Text))
            if (std::abs(item.x0 - x) < 1e-6)
                found.push_back(item);
        return found;
    }
    // Rectangles filled in the colour, in drawing order.
    std::vector<lobbyview::DrawnItem> RectsIn(const GLColor& color) const
    {
        std::vector<lobbyview::DrawnItem> found;
        for (const lobbyview::DrawnItem& item : ItemsOf(lobbyview::DrawnItem::Kind::Rect))
            if (SameColor(item.color, color))
                found.push_back(item);
        return found;
    }

    LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

// Everything two paints recorded is the same: drawn items, regions and text
// lines, in order.
inline void ExpectSamePaint(const std::vector<lobbyview::DrawnItem>& a, const std::vector<lobbyview::DrawnItem>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_TRUE(SameColor(a[i].color, b[i].color));
        EXPECT_EQ(a[i].x0, b[i].x0);
        EXPECT_EQ(a[i].y0, b[i].y0);
        EXPECT_EQ(a[i].x1, b[i].x1);
        EXPECT_EQ(a[i].y1, b[i].y1);
        EXPECT_EQ(a[i].width, b[i].width);
        EXPECT_EQ(a[i].text, b[i].text);
    }
}

inline void ExpectSameRegions(const lobbyview::ClickRegions& a, const lobbyview::ClickRegions& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].x0, b[i].x0);
        EXPECT_EQ(a[i].top, b[i].top);
        EXPECT_EQ(a[i].x1, b[i].x1);
        EXPECT_EQ(a[i].bottom, b[i].bottom);
        EXPECT_EQ(a[i].action, b[i].action);
        EXPECT_EQ(a[i].param, b[i].param);
        EXPECT_EQ(a[i].text, b[i].text);
    }
}

} // namespace ombrixtest
