// Test fixture piece for one tab painter at a time: the recording canvas, the
// lobby window harness and a view over it, with lookups of the regions and
// texts the painter recorded.
#pragma once

#include "lobbyview/CanvasFixture.h"

#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <memory>
#include <string>
#include <vector>

namespace ombrixtest {

class TabPainterTest : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        view = std::make_unique<VarnelLobbyView>(window);
    }
    // Empties the canvas and the regions before a painter runs.
    void Fresh()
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

    LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

} // namespace ombrixtest
